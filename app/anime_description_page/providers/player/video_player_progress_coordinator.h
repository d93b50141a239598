#pragma once
// Records how far the user has watched, for one video player state. A signed-in user's position
// goes to the backend ("Episode") at 50 % and 85 % of each load (sampled every 5 s) and whenever
// playback is left (lifecycle, episode change, player teardown, page close); a downloaded episode's
// position goes to the offline library and is synced when the backend is reachable.
//
// Positions earlier than the stored stop position are never sent. One save at a time:
// `isSavingProgress` makes concurrent triggers skip (they are not repeated). After a save reaches
// the backend step the watch history reloads 1 s later; a finished episode may lead to the rating
// prompt. The snapshot is taken synchronously when a save starts.
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime_episode.h"
#include "utils/clock.h"

class EpisodesService;
class VideoPlayerProvider;

class VideoPlayerProgressCoordinator {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr qint64 kSampleIntervalMs = 5'000;
    static constexpr double kHalfDoneRatio = 0.5;
    static constexpr double kThirdDoneRatio = 0.85;
    static constexpr double kFinishedRatio = 0.8;
    static constexpr qint64 kRatingBannerDelayMs = 500;
    static constexpr qint64 kHistoryReloadDelayMs = 1'000;

    struct Snapshot {
        Duration duration{0};
        Duration position{0};
    };

    explicit VideoPlayerProgressCoordinator(VideoPlayerProvider& state);
    ~VideoPlayerProgressCoordinator();

    void startProgressWatcher();
    void stopProgressWatcher();
    bool isProgressWatcherRunning() const { return timer_ != nullptr; }
    QCoro::Task<void> maybeFireProgressWatcher();
    QCoro::Task<void> addLastWatched(AnimeEpisodePtr episode = nullptr);
    QCoro::Task<void> saveOfflineLastWatched(AnimeEpisodePtr episode);
    // The one save of a closing page: snapshots now and spawns a save that needs nothing of the
    // state afterwards.
    void saveOnClose();

    std::optional<Snapshot> playbackProgressSnapshot() const;
    // Backend saves of any player still running in this process (a save on close outlives its page).
    static int savesInFlight();
    // Whole seconds of the position strictly above 0.8 times the whole seconds of the duration.
    static bool isFinished(const Snapshot& snapshot);

private:
    struct Save {
        std::shared_ptr<EpisodesService> service;
        AnimeEpisodePtr episode;
        Snapshot snapshot;
    };
    // Backend save of an already taken snapshot; true when the episode's status was updated.
    static QCoro::Task<bool> saveToBackend(Save save);
    static void applyEpisodeStatus(AnimeEpisode& episode, bool finished, const Snapshot& snapshot);
    static void scheduleHistoryReload();
    void scheduleTick();

    VideoPlayerProvider& p_;
    ClockTimerHandle timer_;
};
