#pragma once
// The offline library's state holder. The library scanner, repair and progress sync arrive with
// the offline-library subsystem; until then the library is empty, has no issues and syncs nothing.
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "anime_description_page/providers/player/offline_progress_store.h"
#include "downloads/models/download_issue_type.h"
#include "utils/change_notifier.h"

class ConnectivityProvider;

struct DownloadIssue {
    DownloadIssueType type = DownloadIssueType::orphanFile;
    QString path;
};

class WatchOfflineProvider : public ChangeNotifier, public OfflineProgressStore {
    Q_OBJECT
public:
    using ReloadHook = std::function<QCoro::Task<void>()>;
    using FolderCancelHook = std::function<QCoro::Task<void>(QString folder)>;

    WatchOfflineProvider(ConnectivityProvider* connectivity, ReloadHook reloadHook, QObject* parent = nullptr);

    void setFolderCancelHook(FolderCancelHook hook) { folderCancelHook_ = std::move(hook); }

    // Syncs locally saved offline progress with the backend (nothing is saved offline yet).
    QCoro::Task<void> syncProgressWithServer(std::optional<QSet<qint64>> episodeIds = std::nullopt,
                                             bool force = false) override;
    // Stores the progress in the downloaded episode's metadata and marks it for a later sync.
    // Nothing when either duration is zero or the episode is not in the offline library (the
    // library holds nothing yet, so nothing is stored).
    QCoro::Task<void> saveLocalProgress(qint64 episodeId, bool hasFinished, std::chrono::milliseconds length,
                                        std::chrono::milliseconds stopped) override;
    // Nothing is stored offline yet: nothing to reset.
    QCoro::Task<void> resetLocalProgress(qint64 episodeId) override;
    QCoro::Task<void> loadDownloads();
    QCoro::Task<void> fixIssues(QSet<QString> pathsToKeep);

    const QList<DownloadIssue>& issues() const { return issues_; }
    QString issueSummary() const { return issueSummary_; }
    bool isFixing() const { return fixing_; }
    int syncRuns() const { return syncRuns_; }
    int localSaveRuns() const { return localSaveRuns_; }

private:
    ConnectivityProvider* connectivity_;
    ReloadHook reloadHook_;
    FolderCancelHook folderCancelHook_;
    QList<DownloadIssue> issues_;
    QString issueSummary_;
    bool fixing_ = false;
    int syncRuns_ = 0;
    int localSaveRuns_ = 0;
};
