/*
 * Reduces what is known about one episode to a single phase, then derives the text, the bar and
 * the busy flag from it. The checks in from run in order of priority and return at the first hit.
 * The other methods read only the stored phase and percent, so they need neither the queue item
 * nor the disk again.
 */
#include "downloads/logic/download_lifecycle_state.h"

#include "downloads/logic/episode_downloader.h"
#include "downloads/models/offline_library_values.h"

DownloadLifecycleState DownloadLifecycleState::from(const EpisodeDownload* task, const DownloadedEpisode& episode,
                                                    bool isDeleting, bool isRepairQueued, bool isRepairing,
                                                    std::optional<int> repairProgress)
{
    using P = DownloadLifecyclePhase;
    if (isDeleting)
        return {P::deleting, std::nullopt, false};
    if (isRepairQueued)
        return {P::repairingQueued, std::nullopt, false};
    if (isRepairing)
        return {P::repairing, repairProgress, false};
    // A complete item falls through to the disk check below, so a finished download that is not
    // playable on disk shows as incomplete.
    if (task && task->status != DownloadTaskStatus::complete) {
        P phase = P::downloading;
        switch (task->status) {
        // An undefined status is shown as downloading, the same as a running one.
        case DownloadTaskStatus::undefined:
        case DownloadTaskStatus::running: phase = P::downloading; break;
        case DownloadTaskStatus::enqueued: phase = P::queued; break;
        case DownloadTaskStatus::failed: phase = P::failed; break;
        case DownloadTaskStatus::canceled: phase = P::canceled; break;
        case DownloadTaskStatus::paused: phase = P::paused; break;
        // Ruled out by the test above; the case only keeps the switch complete.
        case DownloadTaskStatus::complete: break;
        }
        // The percent is passed on even for a paused or failed item; showsProgressBar decides by
        // phase whether it is seen.
        return {phase, task->progress, true};
    }
    return {OfflineLibrary::isPlayable(episode) ? P::playable : P::incomplete, std::nullopt, false};
}

std::optional<QString> DownloadLifecycleState::statusText() const
{
    using P = DownloadLifecyclePhase;
    switch (phase) {
    case P::queued:
    case P::repairingQueued: return QStringLiteral("В очереди");
    case P::downloading:
    case P::repairing: return QStringLiteral("Скачивается");
    case P::failed: return QStringLiteral("Ошибка");
    case P::deleting: return QStringLiteral("Удаляется");
    case P::incomplete: return QStringLiteral("Не завершено");
    case P::canceled: return QStringLiteral("Отменено");
    case P::paused: return QStringLiteral("Пауза");
    case P::playable: break;
    }
    return std::nullopt;
}

bool DownloadLifecycleState::showsProgressBar() const
{
    const bool moving = phase == DownloadLifecyclePhase::downloading || phase == DownloadLifecyclePhase::repairing;
    // A missing percent, 0 and 100 all hide the bar. The null test must come before the two
    // dereferences.
    return moving && progressPercent && *progressPercent > 0 && *progressPercent < 100;
}

std::optional<double> DownloadLifecycleState::progressValue() const
{
    if (!showsProgressBar())
        return std::nullopt;
    // showsProgressBar has already ruled out a missing percent, so the dereference is valid; 45
    // gives 0.45.
    return double(*progressPercent) / 100.0;
}

bool DownloadLifecycleState::isBusy() const
{
    using P = DownloadLifecyclePhase;
    // Paused, failed and canceled items do not count as busy, although they are still in the
    // queue.
    return phase == P::queued || phase == P::downloading || phase == P::repairingQueued || phase == P::repairing
           || phase == P::deleting;
}
