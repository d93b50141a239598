#pragma once
// The download state holder. The download engine and its queues arrive with the downloads
// subsystem; until then the holder knows no downloads: its start-up restore finds nothing to
// resume and it never notifies on its own.
#include <QCoroTask>
#include <QString>

#include "utils/change_notifier.h"

class DownloadProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit DownloadProvider(QObject* parent = nullptr);

    // Start-up operation run once by the application root (not awaited): restores the stored
    // download state.
    QCoro::Task<void> restorePendingDownloads();
    // Cancels every download of one title folder.
    QCoro::Task<void> cancelFolderDownloads(QString folder);
    // Clears the cached lookup of downloaded episodes and notifies.
    void refreshDownloadedState();

    bool isRestored() const { return restored_; }

private:
    bool restored_ = false;
};

// A DownloadProvider without changes; what the locator's DownloadProvider factory creates.
class DummyDownloadProvider final : public DownloadProvider {
    Q_OBJECT
public:
    using DownloadProvider::DownloadProvider;
};
