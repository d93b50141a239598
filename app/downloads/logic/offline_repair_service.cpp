#include "downloads/logic/offline_repair_service.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

#include "downloads/logic/download_engine.h"
#include "downloads/logic/download_engine_run.h"
#include "downloads/logic/download_source_restorer.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/models/download_stores.h"

namespace offline_repair_service_detail {

QString candidateKey(const DownloadedEpisode& e)
{
    return e.metadata ? e.metadata->fileName : DownloadJob::fileNameOf(OfflineLibrary::entryPath(e));
}

// Keeps a repair's job folder on the pending jobs list while the repair runs, the way a queue's
// job is there from its enqueue to its end: a start after the process was killed then finds the
// manifest the engine left "downloading" and writes it canceled, so the library offers to continue
// the episode. The folder leaves the list with the repair, unless it was listed before (a queue
// item of the same job keeps it).
class PendingListing {
public:
    explicit PendingListing(QString folder) : folder_(std::move(folder)), added_(!store_.contains(folder_))
    {
        if (added_)
            store_.add(folder_);
    }
    ~PendingListing()
    {
        if (added_)
            store_.remove(folder_);
    }
    PendingListing(const PendingListing&) = delete;
    PendingListing& operator=(const PendingListing&) = delete;

    QCoro::Task<bool> whenWritten() const { return store_.whenWritten(); }

private:
    DownloadQueueStore store_;
    QString folder_;
    bool added_;
};

} // namespace offline_repair_service_detail

using namespace offline_repair_service_detail;

struct OfflineRepairService::State {
    DownloadMetadataStore store;
    EngineFactory factory;
    SourceRestore restore;
    std::unique_ptr<DownloadSourceRestorer> restorer;
    QHash<QString, QueueEnginePtr> engines;
    // Storage names whose source link is being restored, and whether a cancel came meanwhile.
    QHash<QString, bool> restoring;
};

OfflineRepairService::OfflineRepairService(DownloadMetadataStore store, EngineFactory factory, SourceRestore restore)
    : state_(std::make_shared<State>())
{
    state_->store = store;
    state_->factory = factory ? std::move(factory) : EngineFactory([] { return std::make_shared<DownloadEngineRun>(); });
    if (restore) {
        state_->restore = std::move(restore);
    } else {
        state_->restorer = std::make_unique<DownloadSourceRestorer>();
        DownloadSourceRestorer* restorer = state_->restorer.get();
        state_->restore = [restorer](DownloadJob job) { return restorer->restore(std::move(job)); };
    }
}

OfflineRepairService::~OfflineRepairService() = default;

QList<DownloadedEpisodePtr> OfflineRepairService::repairCandidates(const AnimeFolder& folder,
                                                                   const DownloadedEpisodePtr& episode)
{
    QList<DownloadedEpisodePtr> all = folder.episodes;
    if (episode && !all.contains(episode))
        all.append(episode);
    QList<DownloadedEpisodePtr> kept;
    QHash<QString, int> byKey;
    for (const DownloadedEpisodePtr& e : std::as_const(all)) {
        if (!e || !OfflineLibrary::canResume(*e))
            continue;
        const QString key = candidateKey(*e);
        const auto found = byKey.constFind(key);
        if (found != byKey.cend()) {
            kept[found.value()] = e;
            continue;
        }
        byKey.insert(key, int(kept.size()));
        kept.append(e);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DownloadedEpisodePtr& a, const DownloadedEpisodePtr& b) {
        if (a->number.has_value() != b->number.has_value())
            return a->number.has_value();
        if (a->number)
            return *a->number < *b->number;
        return a->name.normalized(QString::NormalizationForm_C) < b->name.normalized(QString::NormalizationForm_C);
    });
    return kept;
}

QCoro::Task<OfflineRepairResult> OfflineRepairService::repairFile(DownloadedEpisodePtr episode,
                                                                 ProgressCallback onProgress)
{
    if (!episode || !episode->job)
        co_return OfflineRepairResult::skipped;
    const std::shared_ptr<State> state = state_;
    const QString key = OfflineLibrary::storageName(*episode);
    const DownloadJob job = *episode->job;
    if (!JobFolderRegistry::tryAcquire(job.folderName))
        co_return OfflineRepairResult::skipped;
    const JobFolderLease lease(job.folderName);
    const PendingListing listing(job.folderName);

    OfflineRepairResult result = OfflineRepairResult::failed;
    QueueEnginePtr engine;
    try {
        state->restoring.insert(key, false);
        DownloadJob restored = co_await state->restore(job);
        // The listing is on disk before the engine marks the job running.
        co_await listing.whenWritten();
        const bool canceled = state->restoring.value(key, false);
        state->restoring.remove(key);
        if (canceled)
            co_return OfflineRepairResult::canceled;
        engine = state->factory();
        state->engines.insert(key, engine);
        DownloadEngine::UpdateCallback update = [onProgress](const DownloadJob& j) {
            if (onProgress)
                onProgress(j.progress());
        };
        DownloadJob end = co_await engine->download(std::move(restored), std::move(update), {});
        if (end.status == DownloadStatus::completed) {
            const QStringList roots{QFileInfo(end.folderName).absolutePath()};
            if (const auto local = EpisodePreviewDownloader::storedLocalPreview(end.metadata, state->store, roots)) {
                end.metadata.preview = local;
                try {
                    co_await end.save();
                } catch (...) {
                    // The record below still gets the local preview.
                }
            }
            state->store.addDownloadedEpisode(end.metadata.fileName);
            state->store.saveMetadata(end.metadata);
            result = OfflineRepairResult::completed;
        } else if (end.status == DownloadStatus::canceled) {
            result = OfflineRepairResult::canceled;
        }
    } catch (...) {
        result = OfflineRepairResult::failed;
    }
    state->restoring.remove(key);
    // Only this repair's engine: a newer repair of the same name may have replaced it.
    if (engine && state->engines.value(key) == engine)
        state->engines.remove(key);
    co_return result;
}

void OfflineRepairService::cancel(const DownloadedEpisode& episode)
{
    const QString key = OfflineLibrary::storageName(episode);
    if (const QueueEnginePtr engine = state_->engines.value(key)) {
        engine->cancel();
        return;
    }
    if (state_->restoring.contains(key))
        state_->restoring[key] = true;
}

QStringList OfflineRepairService::runningRepairs() const
{
    return state_->engines.keys();
}
