#pragma once
// Carries out the user's playback commands on the current engine for one video player state:
// play and pause, step and absolute seeks, scrubbing, speed (a cycle and a temporary hold speed),
// volume (value, toggle, steps) and the picture fit. The chosen speed and volume are written to the
// preference store at most once per 400 ms of changes; `dispose` writes a pending change at once.
#include <QCoroTask>
#include <array>
#include <chrono>
#include <optional>

#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/clock.h"

class VideoPlayerProvider;

class VideoPlayerPlaybackCoordinator {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr qint64 kPersistDelayMs = 400;
    static constexpr qint64 kSeekBadgeMs = 1'500;
    static constexpr std::array<double, 6> kSpeedCycle{1.0, 1.25, 1.5, 1.75, 2.0, 0.75};

    explicit VideoPlayerPlaybackCoordinator(VideoPlayerProvider& state);
    ~VideoPlayerPlaybackCoordinator();

    QCoro::Task<void> play();
    void pause(bool closePip = false, bool toggleInterface = true);
    QCoro::Task<void> togglePlayPause();
    void setWakelock(bool on);
    QCoro::Task<void> seekTo(Duration position);
    QCoro::Task<void> scrubTo(Duration position);
    void seekForward(int seconds);
    QCoro::Task<void> startFromLastPosition();
    void hideTooltip();
    void togglePlaybackSpeed();
    void setPlaybackSpeed(double speed);
    void resetPlaybackSpeed();
    void setTempPlaybackSpeed(std::optional<double> factor);
    void setVolume(double volume);
    void toggleVolume();
    void adjustVolumeStep(int direction);
    void toggleStretch();
    void setPreferredStretch();
    void applyVolume();
    void restorePersistedPreferences();
    void dispose();

    // The engine's duration, else the web player's, else zero; negative targets become zero and
    // targets past a known duration become the duration.
    Duration clampToDuration(Duration target) const;
    static ResizeMode resizeModeFor(int stretchMode);
    bool hasPendingSave() const { return saveTimer_ && saveTimer_->isActive(); }

private:
    void schedulePersistPreferences();
    void persistPreferences();
    void setEngineRate(double rate);

    VideoPlayerProvider& p_;
    ClockTimerHandle saveTimer_;
};
