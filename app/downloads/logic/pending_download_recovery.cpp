#include "downloads/logic/pending_download_recovery.h"

#include <memory>

#include "downloads/logic/download_engine.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/save_debouncer.h"

namespace pending_download_recovery_detail {

struct Outcome {
    bool rewritten = false;
    bool ended = false; // no job left there that a run could still own
};

// A plain coroutine (its own copies of the arguments), run under the folder's lock.
QCoro::Task<void> cancelUnderLock(QString folder, std::shared_ptr<Outcome> outcome)
{
    if (!JobFolderRegistry::isHeld(folder)) {
        outcome->rewritten = PendingDownloadRecovery::cancelJobInFolderSync(folder);
        const auto job = DownloadJob::readFromDirectorySync(folder);
        outcome->ended = !job || (job->status != DownloadStatus::queued && job->status != DownloadStatus::downloading);
    }
    co_return;
}

} // namespace pending_download_recovery_detail

bool PendingDownloadRecovery::cancelJobInFolderSync(const QString& folder)
{
    try {
        const auto job = DownloadJob::readFromDirectorySync(folder);
        if (!job || (job->status != DownloadStatus::queued && job->status != DownloadStatus::downloading))
            return false;
        DownloadJob::Changes c;
        c.status = DownloadStatus::canceled;
        c.error = QString::fromLatin1(DownloadEngine::kCanceledText);
        SaveDebouncer::writeManifestNow(job->copyWith(c));
        DownloadLogger::emitEvent(QStringLiteral("job.interrupted"), {{QStringLiteral("job"), job->id}});
        return true;
    } catch (...) {
        return false;
    }
}

void PendingDownloadRecovery::cancelRunningJobsSync()
{
    for (const QString& folder : JobFolderRegistry::heldFolders())
        cancelJobInFolderSync(folder);
}

QCoro::Task<int> PendingDownloadRecovery::cancelInterruptedJobs()
{
    int rewritten = 0;
    const QStringList folders = DownloadQueueStore().paths();
    for (const QString& folder : folders) {
        if (JobFolderRegistry::isHeld(folder))
            continue; // a run of this process owns it
        auto outcome = std::make_shared<pending_download_recovery_detail::Outcome>();
        std::function<QCoro::Task<void>()> action = [folder, outcome] {
            return pending_download_recovery_detail::cancelUnderLock(folder, outcome);
        };
        try {
            co_await SaveDebouncer::withLock(folder, std::move(action));
        } catch (...) {
        }
        if (outcome->rewritten)
            ++rewritten;
        // The list holds jobs a run may still own: one that has ended (or is gone) leaves it.
        if (outcome->ended)
            DownloadQueueStore().remove(folder);
    }
    co_return rewritten;
}
