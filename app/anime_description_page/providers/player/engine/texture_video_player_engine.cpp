/*
 * Drives one platform video player at a time and covers network drops by reopening the media near
 * the last good position. `initialize` and the recovery path both open through `openOnce` and
 * `runOpen`, which replace the controller; its listener then feeds `sync`, which turns raw player
 * values into the notifiers and may schedule a recovery. The stable position, last known duration,
 * play wish, rate and volume are kept outside the controller, so a reopened player can be restored
 * from them. Coroutines that use members after an await first check an alive watcher, because the
 * engine may be destroyed meanwhile.
 */
#include "anime_description_page/providers/player/engine/texture_video_player_engine.h"

#include <QDebug>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "utils/crash_reporter.h"

namespace texture_video_player_engine_detail {

qint64 nowMs()
{
    // Monotonic time keeps a wall-clock change from disturbing the seek and jump-back intervals.
    return Clock::instance().monotonicMs();
}

QString errorText(const std::exception_ptr& error)
{
    return exceptionText(error);
}

// Runs a platform call whose failure is ignored.
QCoro::Task<void> ignoring(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace texture_video_player_engine_detail

TextureVideoPlayerEngine::TextureVideoPlayerEngine(PlatformVideoPlayerCreator creator) : creator_(std::move(creator))
{
    animeEnhancementDebugInfo.setValue(AnimeEnhancementDebugInfo::unsupported(QString::fromLatin1(kEngineLabel)));
    nativePipSupported.setValue(false);
}

TextureVideoPlayerEngine::~TextureVideoPlayerEngine()
{
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    // A suspended coroutine may still hold the controller, so the listener, which captures `this`,
    // is removed before the engine goes away.
    if (controller_)
        controller_->setListener({});
}

bool TextureVideoPlayerEngine::isNetworkFailure(const QString& text)
{
    qDebug().noquote() << "_isNetworkFailure " + text;
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("source error")))
        return true;
    // Matches on lower-cased text with no digit between the prefix and the status: "Response code:
    // 503" counts as a network failure, "Response code: 404" does not.
    static const QRegularExpression http(QStringLiteral("(http|response code)[^0-9]*(408|429|500|502|503|504)"));
    return http.match(lower).hasMatch();
}

// ---- opening ------------------------------------------------------------------------------------

QCoro::Task<void> TextureVideoPlayerEngine::initialize(bool autoPlay, Duration startPosition, QString source,
                                                       PlayerEngineOpenOptions options)
{
    AliveWatcher alive = alive_.watch();
    desiredPlaying_ = autoPlay;
    recovering_ = false;
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    // A recovery that is still waiting or running belongs to the previous open; with a new
    // generation its timer callback does nothing and its result is dropped.
    ++generation_;
    isLocalFile_ = options.isLocalFile;
    co_await openOnce(autoPlay, std::move(options.headers), options.isLocalFile, startPosition, std::move(source));
    if (!alive)
        co_return;
    sync(false);
}

QCoro::Task<void> TextureVideoPlayerEngine::openOnce(bool play, QHash<QString, QString> headers, bool isLocalFile,
                                                     Duration start, QString url)
{
    if (opening_ && openCompleter_) {
        // One platform player at a time: this call's arguments are dropped.
        auto inFlight = openCompleter_->future();
        co_await std::move(inFlight);
        co_return;
    }
    opening_ = true;
    openCompleter_.emplace();
    // Remembered so that `recover` can open the same media again without its caller.
    url_ = url;
    headers_ = headers;
    startPosition_ = start;
    isLocalFile_ = isLocalFile;
    AliveWatcher alive = alive_.watch();
    std::exception_ptr error;
    try {
        co_await runOpen(play, start);
    } catch (...) {
        // A handler cannot contain co_await, and the opening state must be cleared before the
        // error goes on, so the exception is stored and rethrown at the end.
        error = std::current_exception();
    }
    // The engine is gone, so no member may be touched, but the caller still gets the error.
    if (!alive) {
        if (error)
            std::rethrow_exception(error);
        co_return;
    }
    opening_ = false;
    if (openCompleter_) {
        // The completer is taken out of the member before it completes, so a resumed waiter finds
        // no open in progress. Waiters are completed normally even after a failure; the exception
        // goes to the call that started the open.
        Completer<void> done = *openCompleter_;
        openCompleter_.reset();
        done.complete();
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> TextureVideoPlayerEngine::runOpen(bool play, Duration start)
{
    using namespace texture_video_player_engine_detail;
    AliveWatcher alive = alive_.watch();
    textureReady.setValue(false);
    // On a reopening `initialized` stays true and the interface is frozen at the last good
    // position, so screens do not fall back to their not-yet-loaded state.
    if (initialized.value())
        pinInterface();
    else
        initialized.setValue(false);
    // The old player is released before the new one is created, which keeps to one platform player
    // at a time.
    co_await releaseController();
    if (!alive)
        co_return;
    std::shared_ptr<PlatformVideoPlayer> player = creator_(*url_, isLocalFile_, headers_);
    if (!player)
        throw std::runtime_error("no platform video player");
    controller_ = player;
    // The raw pointer identifies the player without the listener owning it. Comparing it with
    // `controller_` drops late notifications from a player that has already been replaced.
    player->setListener([this, alive, raw = player.get()] {
        if (alive && controller_.get() == raw)
            sync(true);
    });
    co_await player->initialize();
    if (!alive)
        co_return;
    duration.setValue(lastKnownDuration_);
    bufferedFraction.setValue(recovering_ ? 0.0 : player->value().bufferedFraction);
    if (start > Duration(0)) {
        co_await player->seekTo(start);
        if (!alive)
            co_return;
        // Recording the start as stable lets `sync` hold this position if the new player later
        // reports a place near zero.
        stablePosition_ = start;
        position.setValue(start);
    }
    // A new platform player knows nothing of the earlier rate and volume, so they are applied
    // again; a failure here does not fail the open.
    if (storedRate_) {
        co_await ignoring(player->setPlaybackSpeed(*storedRate_));
        if (!alive)
            co_return;
    }
    if (storedVolume_) {
        co_await ignoring(player->setVolume(std::clamp(*storedVolume_, 0.0, 1.0)));
        if (!alive)
            co_return;
    }
    // `pause` may clear the wish while the open is running, so an open begun with `play` true can
    // still end paused. A failing play fails the open, a failing pause does not.
    if (play && desiredPlaying_) {
        co_await player->play();
    } else {
        co_await ignoring(player->pause());
    }
    if (!alive)
        co_return;
    // Syncing first means that listeners of `initialized` find position, duration and aspect ratio
    // already filled in.
    sync(false);
    initialized.setValue(true);
    textureReady.setValue(true);
}

QCoro::Task<void> TextureVideoPlayerEngine::releaseController()
{
    using namespace texture_video_player_engine_detail;
    std::shared_ptr<PlatformVideoPlayer> old = std::move(controller_);
    controller_.reset();
    if (!old)
        co_return;
    // Detached first, so that pausing and disposing the old player cannot feed `sync`.
    old->setListener({});
    co_await ignoring(old->pause());
    co_await ignoring(old->dispose());
}

// ---- synchronising ------------------------------------------------------------------------------

void TextureVideoPlayerEngine::sync(bool asListener)
{
    if (!controller_)
        return;
    const PlatformVideoValue v = controller_->value();
    // Only a positive duration replaces the known one, so a player that briefly reports none does
    // not blank the display.
    if (v.duration && v.duration->count() > 0)
        lastKnownDuration_ = v.duration;
    if (v.size.width() > 0 && v.size.height() > 0)
        aspectRatio.setValue(double(v.size.width()) / double(v.size.height()));
    const Duration p = std::max(v.position, Duration(0));
    const bool hasError = !v.errorDescription.isEmpty();
    if (hasError && errorHandler_) {
        // Called through a copy, because the handler may replace or remove itself while it runs.
        // It is called on every sync for as long as the player reports the error.
        auto handler = errorHandler_;
        handler({v.errorDescription, p});
    }
    // Only player notifications start a recovery from here; the syncs that follow commands just
    // refresh the notifiers. `scheduleRecover` sets `recovering_`, which the rest of this call
    // already takes into account.
    if (asListener && !recovering_ && hasError && isNetworkFailure(v.errorDescription))
        scheduleRecover(QStringLiteral("error:") + v.errorDescription);
    duration.setValue(lastKnownDuration_);
    const bool networkError = hasError && isNetworkFailure(v.errorDescription);
    const qint64 now = texture_video_player_engine_detail::nowMs();
    // A position near the start counts as a jump back when playback is wanted, no seek is recent
    // and the stable position is well past the start. It is then treated as a restarted stream,
    // not as progress.
    const bool jumpBack = now - lastSeekAtMs_ > kJumpBackGuardMs && desiredPlaying_
        && p.count() <= kJumpBackNearStartMs && stablePosition_.count() > kJumpBackStableMs;

    Duration shown = p;
    // The target is shown until the player gets there, so the progress bar does not flick back to
    // the old place. The wait ends when the position is close enough, when both target and
    // position are near the start, or after `kSeekGiveUpMs`; the player's own position shows from
    // the next sync.
    if (pendingSeekTarget_) {
        const Duration t = *pendingSeekTarget_;
        stablePosition_ = t;
        shown = t;
        const bool reached = std::llabs(p.count() - t.count()) <= kSeekReachedMs
            || (t.count() <= kSeekNearStartMs && p.count() <= kSeekNearStartReachedMs)
            || (seekTargetSetAtMs_ && now - *seekTargetSetAtMs_ > kSeekGiveUpMs);
        if (reached) {
            pendingSeekTarget_.reset();
            seekTargetSetAtMs_.reset();
        }
    } else if ((!jumpBack && !networkError && !recovering_) || p > stablePosition_) {
        // While recovering, the stable position can only move forward. With 90000 ms stable, a
        // report of 0 leaves it alone and 90000 is shown; a report of 91000 moves it to 91000.
        stablePosition_ = p;
    }
    if (jumpBack || networkError || recovering_)
        shown = std::max(shown, stablePosition_);
    playing.setValue(v.isPlaying && !v.isBuffering && !networkError && !recovering_);
    position.setValue(shown);
    volume.setValue(std::clamp(v.volume, 0.0, 1.0));
    bufferedFraction.setValue(recovering_ ? 0.0 : v.bufferedFraction);
}

void TextureVideoPlayerEngine::pinInterface()
{
    // A zero stable position or an unknown duration leaves the matching notifier alone instead of
    // clearing it.
    if (stablePosition_ > Duration(0))
        position.setValue(stablePosition_);
    if (lastKnownDuration_)
        duration.setValue(lastKnownDuration_);
    playing.setValue(false);
    bufferedFraction.setValue(0.0);
}

// ---- recovery -----------------------------------------------------------------------------------

void TextureVideoPlayerEngine::scheduleRecover(const QString& reason, qint64 delayMs)
{
    if (!url_)
        return;
    PlayerCrashlyticsLogger::log(
        QStringLiteral("texture_player_recover_schedule reason=%1 delayMs=%2").arg(reason).arg(delayMs));
    // Set before the delay starts, so that play, pause, seek, rate and volume calls made meanwhile
    // are only stored for the reopened player.
    recovering_ = true;
    pinInterface();
    // Makes any earlier timer or running recovery stale, so the newest schedule is the one that
    // counts.
    const quint64 generation = ++generation_;
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    AliveWatcher alive = alive_.watch();
    recoveryTimer_ = Clock::instance().schedule(delayMs, nullptr, [this, alive, generation] {
        if (alive && generation == generation_ && url_)
            spawn(recover(generation));
    });
}

QCoro::Task<void> TextureVideoPlayerEngine::recover(quint64 generation)
{
    using namespace texture_video_player_engine_detail;
    AliveWatcher alive = alive_.watch();
    Duration resume;
    // An unfinished seek is resumed exactly at its target. Otherwise playback restarts
    // `kResumeLeadMs` before the stable position, or before the original start if nothing has
    // played, and never below zero.
    if (pendingSeekTarget_) {
        resume = *pendingSeekTarget_;
    } else {
        const Duration base = stablePosition_ > Duration(0) ? stablePosition_ : startPosition_;
        resume = std::max(Duration(0), base - Duration(kResumeLeadMs));
    }
    std::exception_ptr error;
    try {
        QString url = *url_;
        QHash<QString, QString> headers = headers_;
        // Passing true leaves the choice to `desiredPlaying_`, which `runOpen` checks as well.
        co_await openOnce(true, std::move(headers), isLocalFile_, resume, std::move(url));
    } catch (...) {
        error = std::current_exception();
    }
    // A newer open, reset or schedule now owns the state, so this attempt leaves it alone.
    if (!alive || generation != generation_)
        co_return;
    if (!error) {
        pendingSeekTarget_.reset();
        seekTargetSetAtMs_.reset();
        recovering_ = false;
        if (auto player = controller_) {
            // Play and pause calls made during the recovery only changed the wish; it is carried
            // out here, once `recovering_` is cleared.
            if (desiredPlaying_)
                co_await ignoring(player->play());
            else
                co_await ignoring(player->pause());
            if (!alive)
                co_return;
        }
        sync(false);
        co_return;
    }
    recordFailure(error, QStringLiteral("[AndroidVP][Recover] failed: "), QStringLiteral("TextureVideoPlayer::recoverFailed"));
    pinInterface();
    if (!url_ || !recovering_) {
        recovering_ = false;
        qDebug().noquote() << "[AndroidVP][Recover] stop retries";
        co_return;
    }
    // Every failed attempt schedules another, whatever the kind of error. A successful open ends
    // the chain, as do `initialize` and `resetData` by raising the generation.
    scheduleRecover(QStringLiteral("recoverFailed:") + errorText(error), kRetryDelayMs);
}

void TextureVideoPlayerEngine::recordFailure(const std::exception_ptr& error, const QString& debugPrefix,
                                             const QString& reason)
{
    // Failures of play, seek and recovery end here and in the notifiers; they are not thrown to
    // the caller.
    qDebug().noquote() << debugPrefix + texture_video_player_engine_detail::errorText(error);
    PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt, reason);
}

// ---- commands -----------------------------------------------------------------------------------

QCoro::Task<void> TextureVideoPlayerEngine::play()
{
    AliveWatcher alive = alive_.watch();
    desiredPlaying_ = true;
    if (recovering_) {
        pinInterface();
        co_return;
    }
    auto player = controller_;
    if (!player)
        co_return;
    const PlatformVideoValue v = player->value();
    // A player stopped by a network error is reopened instead of being told to play.
    if (!v.errorDescription.isEmpty() && isNetworkFailure(v.errorDescription) && !v.isPlaying) {
        scheduleRecover(QStringLiteral("networkErrorOnPlay:") + v.errorDescription);
        co_return;
    }
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    std::exception_ptr error;
    try {
        co_await player->play();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (error) {
        recordFailure(error, QStringLiteral("[AndroidVP][Play] failed: "), QStringLiteral("TextureVideoPlayer::playFailed"));
        const QString text = texture_video_player_engine_detail::errorText(error);
        // Only a network failure leads to a reopening; after other failures the sync below shows
        // the player's real state.
        if (isNetworkFailure(text)) {
            scheduleRecover(QStringLiteral("networkPlayThrow:") + text);
            co_return;
        }
    }
    sync(false);
}

QCoro::Task<void> TextureVideoPlayerEngine::pause()
{
    using namespace texture_video_player_engine_detail;
    AliveWatcher alive = alive_.watch();
    // Stored even when there is no player or a recovery is running, so a later step does not
    // resume playback against the user's wish.
    desiredPlaying_ = false;
    if (recovering_) {
        pinInterface();
        co_return;
    }
    auto player = controller_;
    if (!player)
        co_return;
    co_await ignoring(player->pause());
    if (alive)
        sync(false);
}

QCoro::Task<void> TextureVideoPlayerEngine::seekTo(Duration target)
{
    AliveWatcher alive = alive_.watch();
    const qint64 now = texture_video_player_engine_detail::nowMs();
    // Starts the guard interval in which `sync` does not take a position near the start for a jump
    // back, so seeking to the beginning works.
    lastSeekAtMs_ = now;
    target = std::max(target, Duration(0));
    stablePosition_ = target;
    position.setValue(target);
    pendingSeekTarget_ = target;
    seekTargetSetAtMs_ = now;
    if (recovering_)
        co_return; // the target becomes the resume position
    auto player = controller_;
    if (!player) {
        pendingSeekTarget_.reset();
        seekTargetSetAtMs_.reset();
        co_return;
    }
    std::exception_ptr error;
    try {
        co_await player->seekTo(target);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (error) {
        recordFailure(error, QStringLiteral("[AndroidVP][Seek] failed: "), QStringLiteral("TextureVideoPlayer::seekFailed"));
        // Without a pending target the sync below can return to the position the player really
        // has.
        pendingSeekTarget_.reset();
        seekTargetSetAtMs_.reset();
    }
    sync(false);
}

QCoro::Task<void> TextureVideoPlayerEngine::setRate(double rate)
{
    // Stored before the early return, so `runOpen` can apply a rate chosen while no player is
    // ready.
    storedRate_ = rate;
    if (recovering_ || !controller_)
        co_return;
    auto player = controller_;
    co_await texture_video_player_engine_detail::ignoring(player->setPlaybackSpeed(rate));
}

QCoro::Task<void> TextureVideoPlayerEngine::setVolume(double value)
{
    const double v = std::clamp(value, 0.0, 1.0);
    storedVolume_ = v;
    // Shown at once, even when no player can take the value yet.
    volume.setValue(v);
    if (recovering_ || !controller_)
        co_return;
    auto player = controller_;
    co_await texture_video_player_engine_detail::ignoring(player->setVolume(v));
}

QWidget* TextureVideoPlayerEngine::buildView(QWidget* parent)
{
    // During a reopening `initialized` stays true, so it is `textureReady` that selects the blank
    // widget.
    if (initialized.value() && textureReady.value() && controller_)
        return controller_->buildView(parent);
    return new QWidget(parent);
}

QCoro::Task<void> TextureVideoPlayerEngine::resetData()
{
    initialized.setValue(false);
    textureReady.setValue(false);
    position.setValue(Duration(0));
    bufferedFraction.setValue(0.0);
    volume.setValue(1.0);
    stablePosition_ = Duration(0);
    lastKnownDuration_.reset();
    desiredPlaying_ = false;
    recovering_ = false;
    if (recoveryTimer_)
        recoveryTimer_->cancel();
    // Stops a recovery that is already past its timer from acting on the cleared state.
    ++generation_;
    pendingSeekTarget_.reset();
    seekTargetSetAtMs_.reset();
    // Cleared so that the next media does not inherit this one's rate and volume.
    storedRate_.reset();
    storedVolume_.reset();
    // Last, because releasing waits for the old player and the state must already be reset if
    // other calls arrive meanwhile.
    co_await releaseController();
}
