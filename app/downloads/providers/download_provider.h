#pragma once
// The download state holder. It owns the download queue service: the sessions of the download
// dialog with their per-source queues, and the queries the library screens ask about everything
// queued (active downloads, their library folders). Its start-up restore rewrites the manifests
// of downloads that an earlier run left unfinished (queued or downloading) as canceled, so the
// library offers to resume them. The rest of the holder (dialog, batches, wake lock) comes with
// the offline library. Constructing it has no side effects.
#include <QCoroTask>
#include <QList>
#include <QString>

#include "downloads/logic/download_queue_service.h"
#include <QPointer>

#include "utils/change_notifier.h"

// A download still running: its job's folder (empty while the job has none) and its task's save
// directory and file name (either may be empty).
struct ActiveDownloadEntry {
    QString jobFolderName;
    QString taskDirectory;
    QString taskFileName;
};

class DownloadProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit DownloadProvider(QObject* parent = nullptr);

    // Start-up operation run once by the application root (not awaited).
    QCoro::Task<void> restorePendingDownloads();
    // Cancels every download of one title folder.
    QCoro::Task<void> cancelFolderDownloads(QString folder);
    // Clears the cached lookup of downloaded episodes and notifies.
    void refreshDownloadedState();

    DownloadQueueService& queueService() { return queueService_; }
    const DownloadQueueService& queueService() const { return queueService_; }

    // Every queue item of every session but the canceled ones.
    QList<EpisodeDownloadPtr> activeDownloads() const { return queueService_.activeDownloads(); }
    QList<AnimeFolderPtr> activeFolders() const { return queueService_.activeFolders(); }
    AnimeFolderPtr findActiveFolder(const QString& animeName, const QString& dubName) const
    {
        return queueService_.findActiveFolder(animeName, dubName);
    }
    QList<EpisodeDownloadPtr> downloadsForFolder(const QString& animeName, const QString& dubName) const
    {
        return queueService_.downloadsForFolder(animeName, dubName);
    }
    // The active downloads as the library's issue fixer needs them.
    QList<ActiveDownloadEntry> activeDownloadEntries() const;

    bool isRestored() const { return restored_; }

private:
    DownloadQueueService queueService_;
    bool restored_ = false;
};

// A DownloadProvider without changes; what the locator's DownloadProvider factory creates.
class DummyDownloadProvider final : public DownloadProvider {
    Q_OBJECT
public:
    using DownloadProvider::DownloadProvider;
};
