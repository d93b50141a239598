#include "downloads/logic/pending_download_recovery.h"

#include <memory>

#include "downloads/logic/download_engine.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/save_debouncer.h"

namespace pending_download_recovery_detail {

// A plain coroutine (its own copies of the arguments), run under the folder's lock.
QCoro::Task<void> cancelUnderLock(QString folder, std::shared_ptr<bool> done)
{
    if (!JobFolderRegistry::isHeld(folder))
        *done = PendingDownloadRecovery::cancelJobInFolderSync(folder);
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
        auto done = std::make_shared<bool>(false);
        std::function<QCoro::Task<void>()> action = [folder, done] {
            return pending_download_recovery_detail::cancelUnderLock(folder, done);
        };
        try {
            co_await SaveDebouncer::withLock(folder, std::move(action));
        } catch (...) {
        }
        if (*done)
            ++rewritten;
    }
    co_return rewritten;
}
