/*
 * Carries out the playback commands of a VideoPlayerProvider: each one changes the provider's
 * state, passes the change to its engine and, where needed, refreshes listeners and controls.
 * Commands that need not wait are spawned through `quietly`, while play, seekTo and scrubTo await
 * the engine and let its errors reach the caller. Speed and volume changes are saved after a delay
 * through one shared timer, but the stretch mode is saved at once. Call dispose before
 * destruction, because the destructor drops a waiting save.
 */
#include "anime_description_page/providers/player/video_player_playback_coordinator.h"

#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"
#include "utils/wake_lock.h"

namespace video_player_playback_coordinator_detail {
// Takes the task by value, so it lives in this coroutine's frame until the engine command ends,
// even when the caller has long returned.
QCoro::Task<void> quietly(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Engine commands fail only when the engine is going away; the next load starts fresh.
    }
}
} // namespace video_player_playback_coordinator_detail

using video_player_playback_coordinator_detail::quietly;

VideoPlayerPlaybackCoordinator::VideoPlayerPlaybackCoordinator(VideoPlayerProvider& state) : p_(state) {}

VideoPlayerPlaybackCoordinator::~VideoPlayerPlaybackCoordinator()
{
    // The timer's callback holds `this`, so it must not outlive the object.
    if (saveTimer_)
        saveTimer_->cancel();
}

// The engine's duration goes before the web player's. With 60 s known, a target of 65 s becomes 60
// s and -5 s becomes 0; with no duration or a zero one, only the lower limit applies.
VideoPlayerPlaybackCoordinator::Duration VideoPlayerPlaybackCoordinator::clampToDuration(Duration target) const
{
    Duration duration{0};
    if (const auto d = p_.engine().duration.value())
        duration = *d;
    else if (p_.webPlayerDuration)
        duration = *p_.webPlayerDuration;
    if (target.count() < 0)
        return Duration{0};
    if (duration.count() >= 1 && target > duration)
        return duration;
    return target;
}

// Mode 2 and any unknown number fall through to `fill`.
ResizeMode VideoPlayerPlaybackCoordinator::resizeModeFor(int stretchMode)
{
    if (stretchMode == 3)
        return ResizeMode::cover;
    if (stretchMode == 1)
        return ResizeMode::contain;
    return ResizeMode::fill;
}

QCoro::Task<void> VideoPlayerPlaybackCoordinator::play()
{
    p_.closePlaybackOverlays();
    AliveWatcher alive = p_.alive_.watch();
    co_await p_.engine().play();
    // The provider may have been destroyed while the engine was starting, so nothing of it is
    // touched before this check.
    if (!alive)
        co_return;
    p_.safeNotify();
    p_.showControls();
    if (!p_.hasStarted())
        p_.setHasStarted(true);
}

void VideoPlayerPlaybackCoordinator::pause(bool closePip, bool toggleInterface)
{
    p_.closePlaybackOverlays();
    // The engine's pause is not awaited; the state below changes at once, whether or not the
    // command succeeds.
    spawn(quietly(p_.engine().pause()));
    p_.setIsPlaying(false);
    p_.kodikPause();
    if (auto* ui = p_.playerInterface(); ui && !p_.isDisposed)
        ui->togglePlayerInterface(toggleInterface);
    if (closePip && p_.closeFloatingPlayer)
        p_.closeFloatingPlayer();
}

QCoro::Task<void> VideoPlayerPlaybackCoordinator::togglePlayPause()
{
    if (p_.isPlaying) {
        pause();
        co_return;
    }
    co_await play();
}

void VideoPlayerPlaybackCoordinator::setWakelock(bool on)
{
    spawn(AppWakelockService::setEnabled(QString::fromLatin1(VideoPlayerProvider::kWakelockOwner), on));
}

QCoro::Task<void> VideoPlayerPlaybackCoordinator::seekTo(Duration position)
{
    AliveWatcher alive = p_.alive_.watch();
    co_await p_.engine().seekTo(clampToDuration(position));
    if (alive)
        p_.showControls();
}

QCoro::Task<void> VideoPlayerPlaybackCoordinator::scrubTo(Duration position)
{
    co_await p_.engine().scrubTo(clampToDuration(position));
}

void VideoPlayerPlaybackCoordinator::seekForward(int seconds)
{
    // A press against the running direction starts the count afresh: at +20, a press of -10 shows
    // -10, not +10.
    const bool against = (p_.seekOffsetSeconds < 0 && seconds >= 0) || (p_.seekOffsetSeconds >= 0 && seconds < 0);
    if (against)
        p_.seekOffsetSeconds = 0;
    p_.seekOffsetSeconds += seconds;
    // Only this press is added to the current position, not the running total, which is for
    // display. At 95 s of 100 s, +10 seeks to 100 s while the total still grows by 10.
    const Duration target = clampToDuration(p_.currentPosition() + Duration{qint64(seconds) * 1000});
    spawn(quietly(p_.engine().seekTo(target)));
    // Each press restarts the wait, so quick presses add up and the total is cleared only after
    // the last one.
    if (p_.seekOffsetTimer)
        p_.seekOffsetTimer->cancel();
    VideoPlayerProvider* state = &p_;
    p_.seekOffsetTimer = Clock::instance().schedule(kSeekBadgeMs, &p_, [state] {
        state->hideTooltip();
        state->seekOffsetSeconds = 0;
    });
    p_.showControls();
    if (auto* ui = p_.playerInterface())
        ui->resetHideTimer();
}

QCoro::Task<void> VideoPlayerPlaybackCoordinator::startFromLastPosition()
{
    const auto episode = p_.currentEpisodeOrNull();
    // Without an episode or a saved status, playback starts from the beginning.
    const Duration stop = episode && episode->status ? episode->status->stopped : Duration{0};
    AliveWatcher alive = p_.alive_.watch();
    // The seek is awaited before play so that playback is not started ahead of the jump to the
    // saved position.
    co_await p_.engine().seekTo(clampToDuration(stop));
    if (!alive)
        co_return;
    co_await play();
}

void VideoPlayerPlaybackCoordinator::hideTooltip()
{
    if (p_.removeTooltipOverlay)
        p_.removeTooltipOverlay();
}

void VideoPlayerPlaybackCoordinator::setEngineRate(double rate)
{
    spawn(quietly(p_.engine().setRate(rate)));
}

void VideoPlayerPlaybackCoordinator::togglePlaybackSpeed()
{
    // A speed that is not in the cycle matches nothing and leads back to 1.0; the last entry wraps
    // round to the first.
    double next = 1.0;
    for (size_t i = 0; i < kSpeedCycle.size(); ++i)
        if (kSpeedCycle[i] == p_.playbackSpeed)
            next = kSpeedCycle[(i + 1) % kSpeedCycle.size()];
    p_.playbackSpeed = next;
    setEngineRate(next);
    schedulePersistPreferences();
    p_.safeNotify();
    p_.showControls();
}

void VideoPlayerPlaybackCoordinator::setPlaybackSpeed(double speed)
{
    p_.playbackSpeed = speed;
    setEngineRate(speed);
    schedulePersistPreferences();
    p_.safeNotify();
}

void VideoPlayerPlaybackCoordinator::resetPlaybackSpeed()
{
    p_.playbackSpeed = 1.0;
    setEngineRate(1.0);
    schedulePersistPreferences();
    p_.safeNotify();
    p_.showControls();
}

void VideoPlayerPlaybackCoordinator::setTempPlaybackSpeed(std::optional<double> factor)
{
    if (p_.seekOffsetTimer)
        p_.seekOffsetTimer->cancel();
    // The temporary rate goes to the engine only: `playbackSpeed` is neither changed nor saved. At
    // 1.5 a factor of 2 plays at 3.0, and a call without a factor restores 1.5.
    setEngineRate(factor ? p_.playbackSpeed * *factor : p_.playbackSpeed);
    p_.safeNotify();
}

void VideoPlayerPlaybackCoordinator::setVolume(double volume)
{
    p_.preferredVolume = std::clamp(volume, 0.0, 1.0);
    applyVolume();
    p_.safeNotify();
    p_.showControls();
}

void VideoPlayerPlaybackCoordinator::toggleVolume()
{
    const double v = p_.engine().volume.value();
    // Steps 0 to 0.5 to 1 and back to 0, starting from the engine's actual volume; any value in
    // between, such as 0.3, goes to 0.
    p_.preferredVolume = v == 0.0 ? 0.5 : v == 0.5 ? 1.0 : 0.0;
    applyVolume();
    p_.safeNotify();
    if (auto* ui = p_.playerInterface())
        ui->resetHideTimer();
}

void VideoPlayerPlaybackCoordinator::adjustVolumeStep(int direction)
{
    const double v = p_.engine().volume.value();
    // Stepping up takes 0.2 to 0.5 and 0.5 to 1; stepping down takes 1 to 0.5 and 0.5 to 0. A
    // direction of 0 counts as down.
    if (direction >= 1)
        p_.preferredVolume = v >= 0.5 ? 1.0 : 0.5;
    else
        p_.preferredVolume = v > 0.5 ? 0.5 : 0.0;
    applyVolume();
    p_.safeNotify();
    p_.showControls();
    if (auto* ui = p_.playerInterface())
        ui->resetHideTimer();
}

void VideoPlayerPlaybackCoordinator::applyVolume()
{
    // std::clamp lets NaN through, so a non-finite volume is first replaced by full volume.
    p_.preferredVolume = std::clamp(std::isfinite(p_.preferredVolume) ? p_.preferredVolume : 1.0, 0.0, 1.0);
    spawn(quietly(p_.engine().setVolume(p_.preferredVolume)));
    schedulePersistPreferences();
}

void VideoPlayerPlaybackCoordinator::toggleStretch()
{
    // The order is 3, 1, 2 and again 3, that is cover, contain, fill; any other value moves to 3.
    p_.stretchMode = p_.stretchMode == 3 ? 1 : p_.stretchMode == 1 ? 2 : 3;
    spawn(quietly(p_.engine().setResize(resizeModeFor(p_.stretchMode))));
    spawn(SharedPrefs::instance().setStretchVideo(p_.stretchMode));
    p_.safeNotify();
    p_.showControls();
}

void VideoPlayerPlaybackCoordinator::setPreferredStretch()
{
    // Applies the current mode to the engine again without changing or saving it.
    spawn(quietly(p_.engine().setResize(resizeModeFor(p_.stretchMode))));
}

void VideoPlayerPlaybackCoordinator::schedulePersistPreferences()
{
    // Every change restarts the delay, so a run of quick changes ends in one write with the last
    // values.
    if (saveTimer_)
        saveTimer_->cancel();
    saveTimer_ = Clock::instance().schedule(kPersistDelayMs, &p_, [this] { persistPreferences(); });
}

void VideoPlayerPlaybackCoordinator::persistPreferences()
{
    // dispose also calls this while the timer may still be waiting; cancelling it prevents a
    // second save.
    if (saveTimer_)
        saveTimer_->cancel();
    saveTimer_.reset();
    auto& prefs = SharedPrefs::instance();
    spawn(prefs.setPlayerPlaybackSpeed(p_.playbackSpeed));
    spawn(prefs.setPlayerVolume(p_.preferredVolume));
}

void VideoPlayerPlaybackCoordinator::restorePersistedPreferences()
{
    const auto& prefs = SharedPrefs::instance();
    // Only the state is filled here. The engine gets these values when setEngineRate and
    // applyVolume run.
    p_.playbackSpeed = prefs.playerPlaybackSpeed();
    p_.preferredVolume = prefs.playerVolume();
}

void VideoPlayerPlaybackCoordinator::dispose()
{
    // Writes a waiting change now, since its timer may not get to fire any more.
    if (hasPendingSave())
        persistPreferences();
}
