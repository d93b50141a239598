/*
 * Works out which paths belong to downloads still waiting or running, then hands a scan to the
 * library's worker pool. Both ways of starting put the request into a pool task that fills in the
 * active paths before the scanner runs. The progressive way returns its port at once, while the
 * one-shot way returns a future that carries the result.
 */
#include "downloads/providers/offline_library_scan_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "downloads/logic/offline_library_workers.h"
#include "downloads/models/download_job.h"

QSet<QString> OfflineLibraryScanRunner::activeDownloadFilePaths(const QStringList& roots)
{
    QSet<QString> active;
    for (const QString& root : roots) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.filePath();
            if (!path.endsWith(QLatin1String(".velmoradl")))
                continue;
            const std::optional<DownloadJob> job = DownloadJob::readFromDirectorySync(path);
            if (!job || (job->status != DownloadStatus::queued && job->status != DownloadStatus::downloading))
                continue;
            // NFC makes composed and decomposed spellings of one path a single entry.
            active.insert(path.normalized(QString::NormalizationForm_C));
            if (job->outputPath && !job->outputPath->isEmpty())
                active.insert(job->outputPath->normalized(QString::NormalizationForm_C));
        }
    }
    return active;
}

void OfflineLibraryScanRunner::fillActivePaths(OfflineLibraryScanRequest& request)
{
    request.activePaths = activeDownloadFilePaths(request.roots);
    // This counts paths, not downloads: one running download with an output path adds its folder
    // and its file, so 2 is stored.
    if (request.activePathCount)
        request.activePathCount->store(int(request.activePaths.size()));
}

OfflineLibraryScanReplyPortPtr DefaultOfflineLibraryScanRunner::startProgressive(OfflineLibraryScanRequest request)
{
    OfflineLibraryScanReplyPortPtr port = OfflineLibraryScanReplyPort::createShared();
    OfflineLibraryProgressiveScanJob job{std::move(request), port};
    // The worker holds the port until it ends; the manifests of running downloads are read there.
    (void)QtConcurrent::run(OfflineLibraryWorkers::pool(), [job]() mutable {
        // A scan stopped while it waited for a pool thread ends here, before any manifest is read.
        if (job.replyPort->isStopped())
            return;
        OfflineLibraryScanRunner::fillActivePaths(job.request);
        runOfflineLibraryProgressiveScan(job);
    });
    return port;
}

QFuture<OfflineLibraryScanResult> DefaultOfflineLibraryScanRunner::startOneShot(OfflineLibraryScanRequest request)
{
    // The task works on its own copy of the request, and mutable lets fillActivePaths write into
    // it.
    return QtConcurrent::run(OfflineLibraryWorkers::pool(), [request]() mutable {
        OfflineLibraryScanRunner::fillActivePaths(request);
        return OfflineLibraryScanner::scan(request);
    });
}
