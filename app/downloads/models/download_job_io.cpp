#include "downloads/models/download_job.h"

#include <functional>

#include "downloads/models/save_debouncer.h"

// The asynchronous reads and writes of a job folder (kept apart from the record: the readers stay
// plain functions).

QCoro::Task<std::optional<DownloadJob>> DownloadJob::readFromDirectory(QString directory)
{
    co_return readFromDirectorySync(directory);
}

QCoro::Task<void> DownloadJob::save() const
{
    const DownloadJob job = *this;
    SaveDebouncer::cancelFor(job.folderName);
    std::function<QCoro::Task<void>()> write = [job]() -> QCoro::Task<void> {
        SaveDebouncer::writeManifestNow(job);
        co_return;
    };
    co_await SaveDebouncer::withLock(job.folderName, std::move(write));
}
