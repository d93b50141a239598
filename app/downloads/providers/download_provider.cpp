#include "downloads/providers/download_provider.h"

DownloadProvider::DownloadProvider(QObject* parent) : ChangeNotifier(parent) {}

QCoro::Task<void> DownloadProvider::restorePendingDownloads()
{
    restored_ = true;
    co_return;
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
