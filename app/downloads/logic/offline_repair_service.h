#pragma once
// Resumes incomplete job downloads from the library ("Докачать"): picks the episodes of a folder
// that can be resumed and runs each through a fresh download engine with a refreshed source link.
//
// repairFile, per episode:
//   no job: `skipped` at once. A job folder held by a queue's engine (JobFolderRegistry): `skipped`;
//   otherwise the folder is held for the whole repair, and is on the pending jobs list meanwhile
//   (as a queue's job is), so that the start after a killed process ends the interrupted run
//   canceled and the library offers to continue it. The source link is restored
//   (DownloadSourceRestorer), then a fresh engine from the factory runs the job; each reported
//   job's percent goes to the progress callback. `completed`: its name is added to the
//   downloaded-episodes list (unless one denotes the same download) and its metadata saved;
//   `canceled` and every other end: `canceled` / `failed`. An error of the restore or the engine
//   gives `failed`. The engine is reachable for `cancel` (by the episode's storage name) only
//   while it runs and is gone when the result is given.
// cancel: stops the engine of that episode; a cancel that arrives while the source link is still
//   being restored is remembered, and the repair then ends `canceled` without starting an engine.
//   Nothing when no repair of that episode runs.
//
// UI thread only; repairFile never throws. A repair keeps its own state alive, so it may finish
// after the service is gone.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "downloads/logic/episode_downloader.h"
#include "downloads/models/anime_folder.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"

class OfflineRepairService {
public:
    using EngineFactory = std::function<QueueEnginePtr()>;
    using SourceRestore = std::function<QCoro::Task<DownloadJob>(DownloadJob job)>;
    using ProgressCallback = std::function<void(int percent)>;

    // `factory` null: a fresh DownloadEngine per repair. `restore` null: the service's own
    // DownloadSourceRestorer (over a new EpisodesService).
    explicit OfflineRepairService(DownloadMetadataStore store = DownloadMetadataStore(), EngineFactory factory = {},
                                  SourceRestore restore = {});
    ~OfflineRepairService();
    OfflineRepairService(const OfflineRepairService&) = delete;
    OfflineRepairService& operator=(const OfflineRepairService&) = delete;

    // The folder's episodes (and `episode` when it is not one of them) whose job is not whole on
    // disk, one per download name (metadata file name, else the path's last component; a later
    // one replaces an earlier one in its place), numbered ones first by number, then the rest by
    // the NFC form of their label.
    static QList<DownloadedEpisodePtr> repairCandidates(const AnimeFolder& folder, const DownloadedEpisodePtr& episode);

    QCoro::Task<OfflineRepairResult> repairFile(DownloadedEpisodePtr episode, ProgressCallback onProgress = {});
    void cancel(const DownloadedEpisode& episode);

    // Storage names whose engine is reachable now (tests, diagnostics).
    QStringList runningRepairs() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
