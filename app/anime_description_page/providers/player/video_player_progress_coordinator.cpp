/*
 * Turns the playing position into stored watch progress. A timer that re-arms itself samples the
 * player and calls maybeFireProgressWatcher, which starts addLastWatched at two thresholds; that
 * method hands downloaded episodes to the offline store and others to saveToBackend. Both routes
 * work from a playbackProgressSnapshot taken before their first suspension. Code that resumes
 * after a suspension checks an alive watcher before it touches the player state again, because the
 * page may close in between.
 */
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"

#include <QCoreApplication>
#include <QSet>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/offline_progress_store.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/services/episodes_service.h"
#include "utils/app_rating_provider.h"
#include "utils/async.h"
#include "utils/att_consent_service.h"
#include "utils/connectivity_provider.h"
#include "provider_container.h"
#include "utils/shared_prefs.h"

namespace video_player_progress_coordinator_detail {
// The function-local static gives all players in the process one shared counter.
int& savesInFlight()
{
    static int count = 0;
    return count;
}
// Counts one save for as long as the object lives, so a return and an exception both lower the
// counter. Copying is deleted because a copy would lower it twice for one increase.
struct InFlight {
    InFlight() { ++savesInFlight(); }
    ~InFlight() { --savesInFlight(); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};
} // namespace video_player_progress_coordinator_detail

int VideoPlayerProgressCoordinator::savesInFlight()
{
    return video_player_progress_coordinator_detail::savesInFlight();
}

VideoPlayerProgressCoordinator::VideoPlayerProgressCoordinator(VideoPlayerProvider& state) : p_(state) {}

VideoPlayerProgressCoordinator::~VideoPlayerProgressCoordinator()
{
    stopProgressWatcher();
}

void VideoPlayerProgressCoordinator::startProgressWatcher()
{
    // Clearing both flags lets the new load save at each threshold again. The old timer is stopped
    // before a new one is scheduled, so two chains of ticks do not run side by side.
    p_.halfDoneSaved = false;
    p_.thirdDoneSaved = false;
    stopProgressWatcher();
    scheduleTick();
}

void VideoPlayerProgressCoordinator::scheduleTick()
{
    timer_ = Clock::instance().schedule(kSampleIntervalMs, &p_, [this] {
        // The next tick is set up before the save starts, so a slow save does not hold up the
        // sampling.
        scheduleTick();
        spawn([](VideoPlayerProgressCoordinator* self) -> QCoro::Task<void> {
            try {
                co_await self->maybeFireProgressWatcher();
            } catch (...) {
                // A failing tick never stops the sampler.
            }
        }(this));
    });
}

void VideoPlayerProgressCoordinator::stopProgressWatcher()
{
    if (timer_)
        timer_->cancel();
    // isProgressWatcherRunning tests this handle for null, so it has to be dropped as well as
    // cancelled.
    timer_.reset();
}

std::optional<VideoPlayerProgressCoordinator::Snapshot> VideoPlayerProgressCoordinator::playbackProgressSnapshot() const
{
    // Duration and position come from the same player: the engine's pair if both are above zero,
    // otherwise the web player's. A position of zero gives no snapshot, so an episode that has not
    // moved yet is not saved.
    const PlayerEngine& engine = p_.engine();
    const auto duration = engine.duration.value();
    const Duration position = engine.position.value();
    if (duration && duration->count() > 0 && position.count() > 0)
        return Snapshot{*duration, position};
    if (p_.webPlayerDuration && p_.webPlayerPosition && p_.webPlayerDuration->count() > 0
        && p_.webPlayerPosition->count() > 0)
        return Snapshot{*p_.webPlayerDuration, *p_.webPlayerPosition};
    return std::nullopt;
}

bool VideoPlayerProgressCoordinator::isFinished(const Snapshot& snapshot)
{
    // Both values are cut to whole seconds first. With a duration of 1000 s the limit is 800 s:
    // 800.9 s is cut to 800 and is not finished, 801 s is.
    const qint64 positionSecs = snapshot.position.count() / 1000;
    const qint64 durationSecs = snapshot.duration.count() / 1000;
    return double(positionSecs) > kFinishedRatio * double(durationSecs);
}

QCoro::Task<void> VideoPlayerProgressCoordinator::maybeFireProgressWatcher()
{
    if (p_.playerType() != PlayerType::localFile && !SharedPrefs::instance().user())
        co_return;
    if (!p_.hasStarted() || !p_.currentEpisodeOrNull())
        co_return;
    const auto snapshot = playbackProgressSnapshot();
    if (!snapshot)
        co_return;
    const double ratio = double(snapshot->position.count()) / double(snapshot->duration.count());
    // Each flag is set before the await, so a tick during a slow save does not start the same one
    // again. One tick handles one threshold: playback resumed at 90 % uses the 0.5 step on the
    // first tick and the 0.85 step on the next.
    if (!p_.halfDoneSaved && ratio >= kHalfDoneRatio) {
        p_.halfDoneSaved = true;
        co_await addLastWatched();
    } else if (!p_.thirdDoneSaved && ratio >= kThirdDoneRatio) {
        p_.thirdDoneSaved = true;
        co_await addLastWatched();
    }
}

void VideoPlayerProgressCoordinator::applyEpisodeStatus(AnimeEpisode& episode, bool finished, const Snapshot& snapshot)
{
    if (!episode.status) {
        AnimeEpisodeStatus status;
        status.hasFinished = finished;
        status.stopped = snapshot.position;
        status.length = snapshot.duration;
        status.lastTimeVisited = Clock::instance().now();
        episode.status = status;
        return;
    }
    // An existing status keeps its length and visit time; only the stop position and the finished
    // flag are replaced.
    episode.status->stopped = snapshot.position;
    episode.status->hasFinished = finished;
}

void VideoPlayerProgressCoordinator::scheduleHistoryReload()
{
    // Nobody holds this timer: the application owns it, so one still pending when the
    // application ends goes with it.
    Clock::instance().schedule(kHistoryReloadDelayMs, QCoreApplication::instance(),
                               [] { providers().reloadLastWatched(); });
}

QCoro::Task<bool> VideoPlayerProgressCoordinator::saveToBackend(Save save)
{
    // Lives in the coroutine frame, so the save stays counted while it is suspended.
    const video_player_progress_coordinator_detail::InFlight inFlight;
    bool updated = false;
    const auto& status = save.episode->status;
    // An equal position is skipped too: with 600 s stored, a snapshot at 600 s sends nothing and
    // one at 601 s is sent.
    if (!status || status->stopped < save.snapshot.position) {
        const bool finished = isFinished(save.snapshot);
        std::exception_ptr error;
        try {
            const bool ok = co_await save.service->addLastWatched(save.episode->id, finished, save.snapshot.position,
                                                                  save.snapshot.duration);
            if (ok) {
                applyEpisodeStatus(*save.episode, finished, save.snapshot);
                updated = true;
            }
            if (finished) {
                co_await attConsentProvider().markReadyToAsk();
                // The rating provider is looked up when the timer fires and may be absent by then,
                // hence the null test.
                Clock::instance().schedule(kRatingBannerDelayMs, QCoreApplication::instance(), [] {
                    if (auto* rating = providers().appRatingProvider())
                        rating->tryShowRatingBanner();
                });
            }
        } catch (...) {
            // The error is kept so that the history reload is scheduled before the caller sees the
            // failure.
            error = std::current_exception();
        }
        if (error) {
            scheduleHistoryReload();
            std::rethrow_exception(error);
        }
    }
    scheduleHistoryReload();
    co_return updated;
}

QCoro::Task<void> VideoPlayerProgressCoordinator::addLastWatched(AnimeEpisodePtr episode)
{
    const bool localFile = p_.playerType() == PlayerType::localFile;
    if (!localFile && !SharedPrefs::instance().user())
        co_return;
    if (!p_.hasStarted() || !p_.currentEpisodeOrNull() || p_.isSavingProgress)
        co_return;
    p_.isSavingProgress = true;
    AliveWatcher alive = p_.alive_.watch();
    VideoPlayerProvider* state = &p_;
    // Cleared on every path, unless the state itself is gone.
    struct Guard {
        // The guard has its own watcher and raw pointer, so its destructor can run after the state
        // has been destroyed without writing to it.
        AliveWatcher alive;
        VideoPlayerProvider* state;
        ~Guard()
        {
            if (alive)
                state->isSavingProgress = false;
        }
    } guard{alive, state};

    if (!episode)
        episode = p_.currentEpisodeOrNull();
    if (localFile) {
        co_await saveOfflineLastWatched(episode);
        co_return;
    }
    const auto snapshot = playbackProgressSnapshot();
    if (!snapshot) {
        scheduleHistoryReload();
        co_return;
    }
    // Save holds everything the backend step needs, so p_ is left alone until the alive check
    // below.
    Save save{p_.episodesService_, episode, *snapshot};
    const bool updated = co_await saveToBackend(std::move(save));
    if (alive && updated)
        p_.safeNotify();
}

QCoro::Task<void> VideoPlayerProgressCoordinator::saveOfflineLastWatched(AnimeEpisodePtr episode)
{
    const auto snapshot = playbackProgressSnapshot();
    if (!snapshot || !episode)
        co_return;
    const bool finished = isFinished(*snapshot);
    AliveWatcher alive = p_.alive_.watch();
    if (auto* offline = providers().offlineProgressStore())
        co_await offline->saveLocalProgress(episode->id, finished, snapshot->duration, snapshot->position);
    // The episode is held by the shared pointer parameter, so it can be updated even if the page
    // closed during the await.
    applyEpisodeStatus(*episode, finished, *snapshot);
    if (alive)
        p_.safeNotify();
    auto* connectivity = providers().connectivityRiverpod();
    // Syncing needs a signed-in user and a reachable server, and is limited to the episode just
    // saved.
    if (SharedPrefs::instance().user() && connectivity && connectivity->isConnected()
        && connectivity->isServerReachable()) {
        if (auto* offline = providers().offlineProgressStore())
            spawn(offline->syncProgressWithServer(QSet<qint64>{episode->id}));
    }
}

void VideoPlayerProgressCoordinator::saveOnClose()
{
    if (p_.playerType() == PlayerType::localFile || !SharedPrefs::instance().user())
        return;
    const auto episode = p_.currentEpisodeOrNull();
    if (!p_.hasStarted() || !episode || p_.isSavingProgress)
        return;
    const auto snapshot = playbackProgressSnapshot();
    if (!snapshot)
        return;
    // The shared pointers in Save keep the service and the episode alive after the closing player
    // drops its own.
    Save save{p_.episodesService_, episode, *snapshot};
    spawn(saveToBackend(std::move(save)));
}
