#pragma once
// The status line and progress of one library tile, from the tile's queue item (if any), what the
// library holder is doing with the episode (deleting, repair queued, repairing) and what lies on
// disk. The first rule that applies wins: deleting, repair queued, repairing (with its percent), a
// queue item that is not complete (its phase and percent, `fromTask`), else playable or incomplete
// from the disk. A complete queue item is ignored. Plain value; nothing here throws.
#include <QString>
#include <optional>

#include "downloads/models/anime_folder.h"

class EpisodeDownload;

enum class DownloadLifecyclePhase {
    queued,
    downloading,
    failed,
    deleting,
    incomplete,
    canceled,
    paused,
    playable,
    repairingQueued,
    repairing
};

class DownloadLifecycleState {
public:
    DownloadLifecyclePhase phase = DownloadLifecyclePhase::playable;
    std::optional<int> progressPercent;
    bool fromTask = false;

    // `task`: the episode's queue item, or null.
    static DownloadLifecycleState from(const EpisodeDownload* task, const DownloadedEpisode& episode, bool isDeleting,
                                       bool isRepairQueued, bool isRepairing,
                                       std::optional<int> repairProgress = std::nullopt);

    // "В очереди", "Скачивается", "Ошибка", "Удаляется", "Не завершено", "Отменено", "Пауза";
    // none for a playable episode.
    std::optional<QString> statusText() const;
    // Downloading or repairing with a percent of 1..99.
    bool showsProgressBar() const;
    // percent / 100 when the bar shows, else none.
    std::optional<double> progressValue() const;
    // Queued, downloading, repair queued, repairing or deleting.
    bool isBusy() const;

    bool operator==(const DownloadLifecycleState&) const = default;
};
