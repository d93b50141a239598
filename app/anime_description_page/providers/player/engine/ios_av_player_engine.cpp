/*
 * Drives a native iOS player view through a controller that arrives only once the view exists,
 * while callers may open a source or send commands earlier. initialize stores the source and
 * either prepares the present controller or waits on firstPrepare_ until prepareCreatedView
 * completes it. Commands pass through send, which runs them on the controller or keeps them in
 * pending_ until a view is ready. State flows back through bindNotifiers, which copies the
 * controller's values into the engine's own notifiers. Code that resumes after a wait checks alive
 * before touching members, since the engine may be gone by then.
 */
#include "anime_description_page/providers/player/engine/ios_av_player_engine.h"

#include <QDebug>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <utility>

#include "anime_description_page/providers/player/engine/ios_native_player_view.h"
#include "anime_description_page/providers/player/engine/platform_view_host.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "utils/crash_reporter.h"

namespace ios_av_player_engine_detail {

using Controller = std::shared_ptr<IosNativePlayerController>;

// The command is a parameter so that it lives as long as the call it makes.
QCoro::Task<void> runCommand(Controller controller,
                             std::function<QCoro::Task<void>(const Controller&)> command)
{
    co_await command(controller);
}

bool isStateError(const std::exception_ptr& error)
{
    // An exception_ptr cannot be inspected directly, so the error is thrown again and caught by
    // type.
    try {
        std::rethrow_exception(error);
    } catch (const PlayerStateError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString bool_(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace ios_av_player_engine_detail

IosAvPlayerEngine::IosAvPlayerEngine(PlatformViewHost* host)
    : host_(host), sessionId_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    animeEnhancementDebugInfo.setValue(AnimeEnhancementDebugInfo::unsupported(QString::fromLatin1(kEngineLabel)));
    // An assumption until a view exists; onViewCreated replaces it with the controller's own
    // answer.
    nativePipSupported.setValue(true);
}

IosAvPlayerEngine::~IosAvPlayerEngine()
{
    // A wait for the view's first prepare ends with the engine, as on dispose: the task waiting on
    // it (an initialize, or its timed-out wait) would otherwise stay suspended for ever.
    failFirstPrepare(std::make_exception_ptr(PlayerStateError(kDisposed)));
    // The copy functions hold a raw pointer to this engine, and a shared controller can outlive
    // it.
    for (const auto& c : std::as_const(bindings_))
        QObject::disconnect(c);
}

void IosAvPlayerEngine::registerPlatform(PlatformViewHost* host)
{
    PlatformViewHost::setInstance(host);
    if (!host) {
        PlayerEngineFactory::setPlatformCreator(PlayerEngineKind::iosNative, {});
        return;
    }
    // The host is looked up when an engine is made, not captured here, so an engine created after
    // a later registration gets the newer host.
    PlayerEngineFactory::setPlatformCreator(PlayerEngineKind::iosNative, [](PlayerEngineKind) {
        return std::make_shared<IosAvPlayerEngine>(PlatformViewHost::instance());
    });
}

// ---- opening ------------------------------------------------------------------------------------

QCoro::Task<void> IosAvPlayerEngine::initialize(bool autoPlay, Duration startPosition, QString source,
                                                PlayerEngineOpenOptions options)
{
    qDebug().noquote() << QStringLiteral("IosNativePlayerView::initialize: ") + source;
    PlayerCrashlyticsLogger::setKey(QStringLiteral("player_source_host"), PlayerCrashlyticsLogger::sourceHost(source));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("player_source_format"), PlayerCrashlyticsLogger::sourceFormat(source));
    // Done after the crash keys are set, so those are derived from the path as given, while url_
    // holds the file URL.
    if (options.isLocalFile)
        source = QUrl::fromLocalFile(source).toString();
    url_ = source;
    headers_ = std::move(options.headers);
    startPosition_ = startPosition;
    autoPlay_ = autoPlay;
    initialized.setValue(false);
    // Cleared so that a view created from now on runs a full prepare for this source instead of
    // only attaching.
    prepared_ = false;

    AliveWatcher alive = alive_.watch();
    if (controller_ && !prepareInFlight_) {
        const auto controller = controller_;
        co_await prepare(controller);
        // The view may have been replaced during the wait. The newer one has its own
        // prepareCreatedView, so this call must not announce readiness on its behalf.
        if (!alive || controller_ != controller)
            co_return;
        initialized.setValue(true);
        runPending();
        co_return;
    }
    if (prepareInFlight_)
        co_return;

    // No view yet: wait for the prepare the view makes when it is created.
    failFirstPrepare(std::make_exception_ptr(PlayerStateError(kSuperseded)));
    waitTimedOut_ = false;
    Completer<PrepareOutcome> waiter;
    // Stored so that prepareCreatedView or failFirstPrepare can end the wait below from outside
    // this coroutine.
    firstPrepare_ = waiter;
    QCoro::Task<PrepareOutcome> future = waiter.future();
    const std::optional<PrepareOutcome> outcome = co_await withTimeout(std::move(future), kFirstPrepareWaitMs);
    if (!alive)
        co_return;
    if (!outcome) {
        // The waiter stays in firstPrepare_, so a view that appears later still prepares the
        // source and sets initialized. The flag tells failFirstPrepare that a later error has no
        // listener and must be recorded instead.
        waitTimedOut_ = true;
        PlayerCrashlyticsLogger::log(QStringLiteral("ios_av_player_prepare_wait_timeout"));
        co_return;
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

// Resets the controller, then opens the stored source on it, with prepareInFlight_ set across both
// steps. An error clears the flag and goes on to the caller. initialized is left to the callers,
// which first check that the controller is still the current one.
QCoro::Task<void> IosAvPlayerEngine::prepare(std::shared_ptr<IosNativePlayerController> controller)
{
    AliveWatcher alive = alive_.watch();
    prepareInFlight_ = true;
    try {
        co_await controller->reset();
        if (!alive)
            co_return;
        // Read after the reset, so a source stored by an initialize call that arrived during that
        // wait is the one opened.
        const QString url = url_.value_or(QString());
        const QHash<QString, QString> headers = headers_;
        co_await controller->initialize(animeEnhancement_, autoPlay_, headers, startPosition_, url);
    } catch (...) {
        if (alive)
            prepareInFlight_ = false;
        throw;
    }
    if (!alive)
        co_return;
    prepared_ = true;
    prepareInFlight_ = false;
}

void IosAvPlayerEngine::onViewCreated(std::shared_ptr<IosNativePlayerController> controller)
{
    qDebug().noquote() << QStringLiteral("IosNativePlayerView::onCreated: ") + QString::number(controller->viewId());
    if (disposed_)
        return; // the view closes its own surface when it goes
    controller_ = controller;
    // Bound before the prepare or attach starts, so changes the controller reports during either
    // already reach the engine's notifiers.
    bindNotifiers(*controller);

    // The values are passed as parameters because a coroutine keeps those in its own frame.
    // Captures would live in the temporary lambda, which is gone after this statement while the
    // query may still be suspended.
    spawn([](std::shared_ptr<IosNativePlayerController> c, IosAvPlayerEngine* self,
             AliveWatcher alive) -> QCoro::Task<void> {
        const bool supported = co_await c->isPipSupported();
        if (alive && self->controller_ == c)
            self->nativePipSupported.setValue(supported);
    }(controller, this, alive_.watch()));

    spawn(prepareCreatedView(std::move(controller)));
}

QCoro::Task<void> IosAvPlayerEngine::prepareCreatedView(std::shared_ptr<IosNativePlayerController> controller)
{
    AliveWatcher alive = alive_.watch();
    // A full prepare is needed only for a known source that is neither open nor being opened. A
    // second view for a prepared source therefore attaches and does not start playback afresh.
    if (prepared_ || prepareInFlight_ || !url_) {
        try {
            co_await controller->attach();
        } catch (const std::exception& e) {
            // A failed state query leaves the mirrored state as it is; the queue still runs.
            qDebug().noquote() << QStringLiteral("IosNativePlayerView::attach failed: ") + QString::fromUtf8(e.what());
        }
    } else {
        try {
            co_await prepare(controller);
        } catch (...) {
            if (!alive)
                co_return;
            // The error ends here rather than leaving the spawned task: it goes to the waiting
            // initialize or to the crash record. initialized stays false and the queued commands
            // stay queued.
            failFirstPrepare(std::current_exception());
            prepareInFlight_ = false;
            co_return;
        }
    }
    if (!alive || controller_ != controller)
        co_return;
    // The order matters: listeners see the engine ready and the queued commands are started before
    // the waiting initialize resumes its caller.
    initialized.setValue(true);
    runPending();
    // Emptied before completing, so whatever resumes cannot find the finished waiter and may
    // install a new one.
    if (auto waiter = std::exchange(firstPrepare_, std::nullopt)) {
        waitTimedOut_ = false;
        waiter->complete(PrepareOutcome{});
    }
}

// Ends the wait for the first prepare with an error, choosing who hears of it. A live waiter gets
// the error and initialize rethrows it. With no waiter, or one whose wait timed out, the error is
// recorded instead, unless it is a PlayerStateError: being superseded or disposed is a normal end
// and not worth a report.
void IosAvPlayerEngine::failFirstPrepare(std::exception_ptr error)
{
    auto waiter = std::exchange(firstPrepare_, std::nullopt);
    const bool timedOut = std::exchange(waitTimedOut_, false);
    const bool nobodyWaits = !waiter || waiter->isCompleted();
    if (nobodyWaits || timedOut) {
        if (!ios_av_player_engine_detail::isStateError(error))
            PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                            QStringLiteral("IosAvPlayer::prepareFailedUnawaited"));
        if (nobodyWaits)
            return;
    }
    // Delivered as a value: a waiter whose wait already ran out drops it without raising.
    waiter->complete(PrepareOutcome{error});
}

void IosAvPlayerEngine::bindNotifiers(IosNativePlayerController& c)
{
    // The previous view's links go first; otherwise two controllers would write to the same
    // notifiers.
    for (const auto& connection : std::as_const(bindings_))
        QObject::disconnect(connection);
    bindings_.clear();
    auto bind = [this](ValueNotifierBase* from, ValueNotifierBase* to, std::function<void()> copy) {
        bindings_ << QObject::connect(from, &ValueNotifierBase::changed, to, std::move(copy));
    };
    // A raw pointer is enough, because the signal comes from a member of this controller, which
    // therefore exists whenever a copy runs.
    IosNativePlayerController* from = &c;
    bind(&c.playing, &playing, [this, from] { playing.setValue(from->playing.value()); });
    bind(&c.pipActive, &nativePipActive, [this, from] { nativePipActive.setValue(from->pipActive.value()); });
    bind(&c.position, &position, [this, from] { position.setValue(from->position.value()); });
    bind(&c.duration, &duration, [this, from] { duration.setValue(from->duration.value()); });
    bind(&c.aspectRatio, &aspectRatio, [this, from] { aspectRatio.setValue(from->aspectRatio.value()); });
    bind(&c.buffered, &bufferedFraction, [this, from] { bufferedFraction.setValue(from->buffered.value()); });
    bind(&c.volume, &volume, [this, from] { volume.setValue(from->volume.value()); });
}

// ---- commands -----------------------------------------------------------------------------------

void IosAvPlayerEngine::send(Command command)
{
    if (controller_)
        spawn(ios_av_player_engine_detail::runCommand(controller_, std::move(command)));
    else
        pending_.push_back(std::move(command));
}

void IosAvPlayerEngine::runPending()
{
    // The queue is moved out first because send appends to pending_ when there is no controller,
    // which would invalidate a loop running over it. In that case the commands return to the queue
    // in the same order.
    std::vector<Command> commands = std::exchange(pending_, {});
    for (auto& command : commands)
        send(std::move(command));
}

QCoro::Task<void> IosAvPlayerEngine::play()
{
    send([](const auto& c) { return c->play(); });
    // Shown at once, even while the command is only queued; the controller's next change
    // overwrites it. pause does not do this and leaves the value to the controller's report.
    playing.setValue(true);
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::pause()
{
    send([](const auto& c) { return c->pause(); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::seekTo(Duration target)
{
    send([target](const auto& c) { return c->seekTo(target); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::scrubTo(Duration target)
{
    AliveWatcher alive = alive_.watch();
    // The position jumps when the command runs, not when it is queued, so a scrub made before any
    // view exists does not move it yet. seekTo leaves the position to the controller entirely.
    send([this, alive, target](const auto& c) {
        if (alive)
            position.setValue(target);
        return c->scrubTo(target);
    });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::setRate(double rate)
{
    send([rate](const auto& c) { return c->setRate(rate); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::setVolume(double value)
{
    // Out-of-range values are cut to the limits, so 1.4 becomes 1.0 and -0.2 becomes 0.0. The
    // notifier and the player receive the same clamped number.
    const double clamped = std::clamp(value, 0.0, 1.0);
    volume.setValue(clamped);
    send([clamped](const auto& c) { return c->setVolume(clamped); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::setResize(ResizeMode mode)
{
    send([mode](const auto& c) { return c->setResize(mode); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::exitPip()
{
    send([](const auto& c) { return c->exitPip(); });
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::setAnimeEnhancement(bool enabled)
{
    using ios_av_player_engine_detail::bool_;
    // Kept for prepare, which passes it along with each source it opens; the command at the end
    // tells a controller that already exists.
    animeEnhancement_ = enabled;
    PlayerCrashlyticsLogger::setKey(QStringLiteral("anime_enhancement_supported"), bool_(false));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("anime_enhancement_enabled"), bool_(enabled));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("anime_enhancement_status"),
                                    enabled ? QStringLiteral("unsupported_ios_av_player") : QStringLiteral("disabled"));
    if (enabled)
        PlayerCrashlyticsLogger::log(QStringLiteral("anime_enhancement_unsupported engine=ios_av_player"));
    AnimeEnhancementDebugInfo info = AnimeEnhancementDebugInfo::unsupported(QString::fromLatin1(kEngineLabel));
    // The record can say enabled while supported stays false: it shows the user's choice, and the
    // status gives the reason nothing is applied.
    info.enabled = enabled;
    info.status = enabled ? QString::fromLatin1(kEnhancementNeedsMpv) : QStringLiteral("disabled");
    animeEnhancementDebugInfo.setValue(info);
    send([enabled](const auto& c) { return c->setAnimeEnhancement(enabled); });
    co_return;
}

QWidget* IosAvPlayerEngine::buildView(QWidget* parent)
{
    AliveWatcher alive = alive_.watch();
    // The widget may outlive the engine or report its controller late, so the callback checks
    // alive before using it.
    auto created = [this, alive](std::shared_ptr<IosNativePlayerController> controller) {
        if (alive)
            onViewCreated(std::move(controller));
    };
    return new IosNativePlayerView(sessionId_, aspectRatio.value(), created, host_, parent);
}

// ---- reset and release --------------------------------------------------------------------------

QCoro::Task<void> IosAvPlayerEngine::resetData()
{
    // Queued commands are dropped, not run. url_, headers_ and the controller are kept, and the
    // notifier values below change without a command being sent to the player.
    pending_.clear();
    initialized.setValue(false);
    prepared_ = false;
    prepareInFlight_ = false;
    autoPlay_ = false;
    position.setValue(Duration(0));
    bufferedFraction.setValue(0.0);
    volume.setValue(1.0);
    co_return;
}

QCoro::Task<void> IosAvPlayerEngine::dispose()
{
    // Comes first so that an initialize still waiting for a view ends with the disposed error.
    failFirstPrepare(std::make_exception_ptr(PlayerStateError(kDisposed)));
    co_await resetData();
    qDebug().noquote() << QStringLiteral("IosNativePlayerView::dispose: ")
                              + (controller_ ? QString::number(controller_->viewId()) : QStringLiteral("null"));
    // From here on onViewCreated ignores any view that appears late.
    disposed_ = true;
    const auto controller = std::exchange(controller_, nullptr);
    // Cut before the controller is disposed, so changes it reports while closing do not reach the
    // engine's notifiers.
    for (const auto& connection : std::as_const(bindings_))
        QObject::disconnect(connection);
    bindings_.clear();
    if (controller)
        co_await controller->dispose();
}
