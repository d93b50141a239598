#pragma once
// The download state holder. The download engine and its queues arrive with the downloads
// subsystem; until then the holder knows no downloads: its start-up restore finds nothing to
// resume and it never notifies on its own.
#include <QCoroTask>
#include <QList>
#include <QString>

#include "utils/change_notifier.h"

// A download still running: its job's folder name (empty while the job has none) and its task's
// save directory and file name (either may be empty).
struct ActiveDownloadEntry {
    QString jobFolderName;
    QString taskDirectory;
    QString taskFileName;
};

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
    // The downloads of every open download session, in queue order (the download queue's
    // activeDownloads); none while no download runs.
    QList<ActiveDownloadEntry> activeDownloads() const { return activeDownloads_; }

    bool isRestored() const { return restored_; }

protected:
    QList<ActiveDownloadEntry> activeDownloads_;

private:
    bool restored_ = false;
};

// A DownloadProvider without changes; what the locator's DownloadProvider factory creates.
class DummyDownloadProvider final : public DownloadProvider {
    Q_OBJECT
public:
    using DownloadProvider::DownloadProvider;
};
