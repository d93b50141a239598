#include "downloads/providers/download_provider.h"

#include "downloads/logic/pending_download_recovery.h"

DownloadProvider::DownloadProvider(QObject* parent) : ChangeNotifier(parent) {}

QCoro::Task<void> DownloadProvider::restorePendingDownloads()
{
    QPointer<DownloadProvider> self(this);
    co_await PendingDownloadRecovery::cancelInterruptedJobs();
    if (!self)
        co_return;
    restored_ = true;
}

QCoro::Task<void> DownloadProvider::cancelFolderDownloads(QString folder)
{
    Q_UNUSED(folder);
    co_return;
}

void DownloadProvider::refreshDownloadedState()
{
    notifyListeners();
}

QList<ActiveDownloadEntry> DownloadProvider::activeDownloadEntries() const
{
    QList<ActiveDownloadEntry> out;
    for (const auto& item : activeDownloads())
        out.append({item->job.folderName, item->task.saveDir, item->task.fileName});
    return out;
}
