/*
 * Sends player commands as method calls on a channel named after the view id and mirrors what the
 * native side reports into notifiers. State arrives two ways: handleEvent applies single events,
 * and syncState asks for a snapshot when events seem to leave a gap. Events flow from a successful
 * initialize, or from attach, until disposeSurface or dispose ends the subscription. The
 * controller can be destroyed while an answer is pending, so initialize, dispose and syncState
 * test an alive_ watcher before touching members again. After dispose, endedClosed_ keeps later
 * events and late snapshots away from the notifiers.
 */
#include "anime_description_page/providers/player/engine/ios_native_player_controller.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "qt/qt_event_channel.h"
#include "utils/crash_reporter.h"

namespace ios_native_player_controller_detail {

// Missing details become the text "null", so the exception and the log line built from it have
// printable text.
QString detailsText(const QVariant& details)
{
    return details.isValid() && !details.isNull() ? details.toString() : QStringLiteral("null");
}

QVariantMap headersMap(const QHash<QString, QString>& headers)
{
    QVariantMap out;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// The switch has no default, which lets a compiler warn when a new mode is left out; a value that
// matches no case is sent as "contain".
QString resizeName(ResizeMode mode)
{
    switch (mode) {
    case ResizeMode::contain:
        return QStringLiteral("contain");
    case ResizeMode::cover:
        return QStringLiteral("cover");
    case ResizeMode::fill:
        return QStringLiteral("fill");
    }
    return QStringLiteral("contain");
}

} // namespace ios_native_player_controller_detail

// For view 7 the method channel is "velmora/native_av_player/7". No events are subscribed yet;
// that waits for initialize or attach.
IosNativePlayerController::IosNativePlayerController(int viewId, embedder::BinaryMessenger& messenger)
    : viewId_(viewId), messenger_(messenger),
      channel_(messenger, QString::fromLatin1(kMethodChannelPrefix) + QString::number(viewId))
{
}

IosNativePlayerController::~IosNativePlayerController() = default;

// The commands all pass through here: a normal answer comes back as its value, and both kinds of
// failed answer leave as a PlatformException, so callers need one catch type for them.
QCoro::Task<QVariant> IosNativePlayerController::call(QString method, QVariant arguments)
{
    // The name is moved into the call below, so this copy is what the "not implemented" message
    // can still use.
    const QString name = method;
    const embedder::MethodResult result = co_await channel_.invoke(std::move(method), std::move(arguments));
    if (result.isError())
        throw PlatformException(result.errorCode, result.errorMessage,
                                ios_native_player_controller_detail::detailsText(result.errorDetails));
    if (result.isNotImplemented())
        throw PlatformException(QStringLiteral("MissingPluginException"),
                                QStringLiteral("No implementation found for method ") + name + QStringLiteral(" on channel ")
                                    + channel_.name());
    co_return result.value;
}

QCoro::Task<void> IosNativePlayerController::initialize(bool animeEnhancement, bool autoPlay,
                                                        QHash<QString, QString> headers, Duration startPosition,
                                                        QString url)
{
    qDebug().noquote() << QStringLiteral("IosNativePlayerController.initialize(autoPlay=%1)")
                              .arg(autoPlay ? QStringLiteral("true") : QStringLiteral("false"));
    // Taken before the await because it lives in the coroutine frame and can still be asked when
    // the controller itself is gone.
    AliveWatcher alive = alive_.watch();
    const QVariantMap arguments{
        {QStringLiteral("url"), url},
        {QStringLiteral("headers"), ios_native_player_controller_detail::headersMap(headers)},
        {QStringLiteral("autoPlay"), autoPlay},
        {QStringLiteral("startPosition"), IosNativePlayerEvent::toSeconds(startPosition)},
        {QStringLiteral("animeEnhancement"), animeEnhancement},
    };
    try {
        co_await call(QStringLiteral("prepare"), arguments);
    } catch (const PlatformException& e) {
        // Message and details are optional in the exception; "null" stands in for an absent one so
        // the log line keeps its shape.
        const QString message = e.message().value_or(QStringLiteral("null"));
        const QString details = e.details().value_or(QStringLiteral("null"));
        qDebug().noquote() << QStringLiteral("AVPlayer prepare failed: ") + e.code() + QLatin1Char(' ') + message;
        PlayerCrashlyticsLogger::setKey(QStringLiteral("ios_av_player_prepare_error_code"), e.code());
        PlayerCrashlyticsLogger::log(QStringLiteral("ios_av_player_prepare_failed code=") + e.code()
                                     + QStringLiteral(" details=") + details + QStringLiteral(" message=") + message);
        throw;
    }
    // startEvents uses members, so it must not run on a controller destroyed during "prepare".
    if (!alive)
        co_return;
    // Reached only when "prepare" succeeded. If dispose ran meanwhile, endedClosed_ turns this
    // into a no-op.
    startEvents();
}

QCoro::Task<void> IosNativePlayerController::reset()
{
    co_await call(QStringLiteral("reset"));
}

QCoro::Task<bool> IosNativePlayerController::isPipSupported()
{
    try {
        const QVariant answer = co_await call(QStringLiteral("isPipSupported"));
        // Only a real boolean counts: an answer of 1 or "true" gives false.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QVariantMap> IosNativePlayerController::getState()
{
    const QVariant answer = co_await call(QStringLiteral("getState"));
    // An answer that is not a map is treated like no answer, so syncState sees a map without
    // members.
    co_return answer.typeId() == QMetaType::QVariantMap ? answer.toMap() : QVariantMap();
}

QCoro::Task<void> IosNativePlayerController::play()
{
    co_await call(QStringLiteral("play"));
}

QCoro::Task<void> IosNativePlayerController::pause()
{
    co_await call(QStringLiteral("pause"));
}

QCoro::Task<void> IosNativePlayerController::seekTo(Duration position)
{
    // Positions cross the channel as fractional seconds: 1500 ms is sent as 1.5.
    const QVariantMap arguments{{QStringLiteral("position"), IosNativePlayerEvent::toSeconds(position)}};
    co_await call(QStringLiteral("seekTo"), arguments);
}

QCoro::Task<void> IosNativePlayerController::scrubTo(Duration position)
{
    const QVariantMap arguments{{QStringLiteral("position"), IosNativePlayerEvent::toSeconds(position)}};
    co_await call(QStringLiteral("scrubTo"), arguments);
}

QCoro::Task<void> IosNativePlayerController::setRate(double rate)
{
    const QVariantMap arguments{{QStringLiteral("rate"), rate}};
    co_await call(QStringLiteral("setRate"), arguments);
}

QCoro::Task<void> IosNativePlayerController::setVolume(double volume)
{
    // A request for 1.4 is sent as 1.0. The volume notifier is not set here; it changes when a
    // volume event arrives.
    const QVariantMap arguments{{QStringLiteral("volume"), std::clamp(volume, 0.0, 1.0)}};
    co_await call(QStringLiteral("setVolume"), arguments);
}

QCoro::Task<void> IosNativePlayerController::setResize(ResizeMode mode)
{
    const QVariantMap arguments{{QStringLiteral("mode"), ios_native_player_controller_detail::resizeName(mode)}};
    co_await call(QStringLiteral("setResize"), arguments);
}

QCoro::Task<void> IosNativePlayerController::setAnimeEnhancement(bool enabled)
{
    const QVariantMap arguments{{QStringLiteral("enabled"), enabled}};
    co_await call(QStringLiteral("setAnimeEnhancement"), arguments);
}

QCoro::Task<void> IosNativePlayerController::exitPip()
{
    co_await call(QStringLiteral("exitPip"));
}

QCoro::Task<void> IosNativePlayerController::attach()
{
    // Subscribing first means a change that happens while "getState" is pending can still arrive
    // as an event.
    startEvents();
    co_await syncState();
}

QCoro::Task<void> IosNativePlayerController::disposeSurface()
{
    qDebug().noquote() << QStringLiteral("DISPOSE SURFACE ") + QString::number(viewId_);
    // The subscription ends before the native surface is told to close, so events sent during
    // closing are not applied. endedClosed_ stays false, unlike in dispose.
    stopEvents();
    co_await call(QStringLiteral("dispose"));
}

QCoro::Task<void> IosNativePlayerController::dispose()
{
    qDebug().noquote() << QStringLiteral("DISPOSE SESSION");
    AliveWatcher alive = alive_.watch();
    stopEvents();
    // Set before the await: a "getState" answer that arrives while the session is closing is then
    // discarded, and startEvents refuses a new subscription.
    endedClosed_ = true;
    // The error is kept rather than thrown at once so that the notifiers are put back even when
    // "disposeSession" fails; the caller gets it at the end.
    std::exception_ptr error;
    try {
        co_await call(QStringLiteral("disposeSession"));
    } catch (...) {
        error = std::current_exception();
    }
    // The notifiers are members, so a controller destroyed during the call has nothing left to put
    // back.
    if (!alive)
        co_return;
    playing.setValue(false);
    position.setValue(Duration(0));
    buffered.setValue(0.0);
    duration.setValue(std::nullopt);
    pipState.setValue(std::nullopt);
    pipActive.setValue(false);
    if (error)
        std::rethrow_exception(error);
}

void IosNativePlayerController::startEvents()
{
    // Keeps at most one subscription per controller, so attach after initialize does not make
    // events arrive twice, and allows none after dispose.
    if (events_ || endedClosed_)
        return;
    const QString name = QString::fromLatin1(kEventChannelPrefix) + QString::number(viewId_);
    events_ = std::make_unique<embedder::QtEventChannel>(messenger_, name);
    // Both handlers are connected before listen, so even the first event finds a receiver.
    connect(events_.get(), &embedder::QtEventChannel::received, this,
            [this](const QVariant& value) { handleEvent(value); });
    connect(events_.get(), &embedder::QtEventChannel::errorReceived, this, [](const embedder::MethodResult& error) {
        const PlatformException e(error.errorCode, error.errorMessage,
                                  ios_native_player_controller_detail::detailsText(error.errorDetails));
        qDebug().noquote() << QStringLiteral("IosNativePlayerController error: ") + QString::fromUtf8(e.what());
        PlayerCrashlyticsLogger::record(e, std::nullopt, QStringLiteral("IosAvPlayer::eventChannelError"));
    });
    events_->listen();
}

void IosNativePlayerController::stopEvents()
{
    if (!events_)
        return;
    // Handlers are cut off before cancel, so whatever the channel emits while closing reaches
    // nobody. Clearing the pointer lets startEvents build a new channel later.
    events_->disconnect(this);
    events_->cancel();
    events_.reset();
}

void IosNativePlayerController::handleEvent(const QVariant& value)
{
    qDebug().noquote() << QStringLiteral("[IosNativePlayerController]{%1} ").arg(viewId_) << value;
    const std::optional<IosNativePlayerEvent> event = IosNativePlayerEvent::parse(value);
    if (!event || endedClosed_)
        return;
    using Kind = IosNativePlayerEvent::Kind;
    switch (event->kind) {
    case Kind::state:
        playing.setValue(event->isPlaying);
        break;
    case Kind::timeControl:
        // Status 2 means playing, 0 and 1 mean not playing. Another number or a missing status
        // leaves the notifier as it was.
        if (event->timeControl == 2)
            playing.setValue(true);
        else if (event->timeControl == 0 || event->timeControl == 1)
            playing.setValue(false);
        break;
    case Kind::position:
        position.setValue(event->position);
        // A position event without a usable duration keeps the duration already known.
        if (event->duration)
            duration.setValue(event->duration);
        // Progress while playing is false may mean a missed state change, so the native side is
        // asked. A position of 3000 ms triggers this; position 0 without a duration does not. In a
        // paused player such events keep asking, and syncState drops requests that overlap.
        if (!playing.value() && (event->position > Duration(0) || (event->duration && *event->duration > Duration(0))))
            syncFromEvent();
        break;
    case Kind::duration:
        // There is a value here: parse drops a duration event whose number is unusable and reads
        // an absent one as 0.
        duration.setValue(event->duration);
        break;
    case Kind::pip:
        pipState.setValue(event->pipState);
        pipActive.setValue(event->pipActive);
        break;
    case Kind::size:
        if (event->aspectRatio)
            aspectRatio.setValue(*event->aspectRatio);
        break;
    case Kind::buffered:
        if (event->buffered) {
            buffered.setValue(*event->buffered);
            // Data is buffering but the length is unknown or implausibly short, so a snapshot is
            // requested: 800 ms triggers it, 1000 ms does not.
            if (!duration.value() || *duration.value() < kOneSecond)
                syncFromEvent();
        }
        break;
    case Kind::ended:
        emit ended();
        break;
    case Kind::volume:
        if (event->volume)
            volume.setValue(*event->volume);
        break;
    case Kind::error: {
        qDebug().noquote() << QStringLiteral("[IosNativePlayerController] native error: ") + event->code
                                  + QLatin1Char(' ') + event->message;
        PlayerCrashlyticsLogger::setKey(QStringLiteral("ios_av_player_native_error_code"), event->code);
        PlayerCrashlyticsLogger::setKey(QStringLiteral("ios_av_player_native_error_message"), event->message);
        // The event carries only text, and the crash log records exceptions, so one is built from
        // the code and message without being thrown.
        const std::runtime_error error(
            (QStringLiteral("iOS native player error ") + event->code + QStringLiteral(": ") + event->message)
                .toStdString());
        PlayerCrashlyticsLogger::record(error, std::nullopt, QStringLiteral("IosAvPlayer::nativeErrorEvent"));
        break;
    }
    case Kind::info:
        PlayerCrashlyticsLogger::log(QStringLiteral("ios_av_player_info message=") + event->message
                                     + QStringLiteral(" reason=") + event->reason);
        PlayerCrashlyticsLogger::setKey(QStringLiteral("ios_av_player_last_info"), event->message);
        PlayerCrashlyticsLogger::setKey(QStringLiteral("ios_av_player_last_info_reason"), event->reason);
        break;
    }
}

// The lambda takes the pointer as a parameter because parameters are copied into the coroutine
// frame, while captures would die with the temporary lambda at the first suspension.
void IosNativePlayerController::syncFromEvent()
{
    // An event handler waits for nobody: a failed "getState" leaves the state as it is.
    spawn([](QPointer<IosNativePlayerController> self) -> QCoro::Task<void> {
        try {
            co_await self->syncState();
        } catch (const std::exception& e) {
            qDebug().noquote() << QStringLiteral("_maybeSyncState failed: ") + QString::fromUtf8(e.what());
        }
    }(QPointer<IosNativePlayerController>(this)));
}

QCoro::Task<void> IosNativePlayerController::syncState()
{
    // A second caller returns at once without fresh values; it does not wait for the running
    // request.
    if (syncing_)
        co_return;
    qDebug().noquote() << QStringLiteral("_maybeSyncState");
    syncing_ = true;
    AliveWatcher alive = alive_.watch();
    QVariantMap state;
    try {
        state = co_await getState();
    } catch (...) {
        // Without this reset one failed request would block every later synchronisation.
        if (alive)
            syncing_ = false;
        throw;
    }
    if (!alive)
        co_return;
    syncing_ = false;
    // dispose has put the notifiers back or is about to, and an old snapshot must not overwrite
    // that.
    if (endedClosed_)
        co_return;
    const QVariant isPlaying = state.value(QStringLiteral("isPlaying"));
    if (isPlaying.typeId() == QMetaType::Bool)
        playing.setValue(isPlaying.toBool());
    // A numeric position is applied and a non-numeric one is ignored. When the member is absent
    // the current position is cut to whole seconds: 12345 ms becomes 12000 ms.
    if (state.contains(QStringLiteral("position"))) {
        // number yields only finite values, and fromSeconds is empty only for non-finite ones, so
        // the result can be dereferenced.
        if (const auto n = IosNativePlayerEvent::number(state.value(QStringLiteral("position"))))
            position.setValue(*IosNativePlayerEvent::fromSeconds(*n));
    } else {
        position.setValue(std::chrono::duration_cast<std::chrono::seconds>(position.value()));
    }
    if (const auto n = IosNativePlayerEvent::number(state.value(QStringLiteral("duration"))))
        duration.setValue(IosNativePlayerEvent::fromSeconds(*n));
    // A ratio that is missing, zero or negative keeps the last one, so the view is never given an
    // unusable shape.
    if (const auto r = IosNativePlayerEvent::number(state.value(QStringLiteral("aspectRatio"))); r && *r > 0)
        aspectRatio.setValue(*r);
    if (const auto b = IosNativePlayerEvent::number(state.value(QStringLiteral("buffered"))))
        buffered.setValue(std::clamp(*b, 0.0, 1.0));
}
