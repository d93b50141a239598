#pragma once
// The offline library's one application-wide state holder: the downloaded titles (one
// `AnimeFolder` per title and dub), the scan indicator, the issues of the last scan, the busy sets
// of repairs and deletions, and the local watch progress of downloaded episodes with its sync to
// the backend. Screens observe `changed` and call its operations; they never read the disk.
//
// Loads (`loadDownloads`) are ordered by a generation: every load raises it, and only the newest
// load may change `folders`, `issues`, `scanProgress`, `isScanning` and `isLoading`. A load first
// waits for the pending manifest writes, then scans on a worker thread (the scan runner) that posts
// progress and one result; 120 s without any message counts as a time-out (a `Clock` timer
// restarted by every message), after which a one-shot scan limited to 60 s runs instead. While a
// scan runs the list only grows; the final result replaces it. Scan failures never leave a load:
// they are logged and reported, and the load ends normally. Only a failure before the scan starts
// (roots, preferences, the manifest flush) propagates, after the flags were reset.
//
// Busy flags (`isScanning`, `isLoading`, `isFixingIssues`, the busy sets) are cleared on every
// way out of the operation that set them. Progress sync keeps newer local values: its write-back
// re-reads the episode's current metadata and never overwrites a save made while it waited.
// Progress reaches a job's manifest as it is on disk (never the job as scanned); a folder an engine
// holds (a repair, a queue's run) is left to that engine and gets the progress, with its stored
// record, once the engine has let go.
//
// Nothing here throws to a screen except where stated (`loadDownloads` before the scan, `fixIssues`,
// `deleteFile`): those propagate after their flags were cleared.
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/offline_progress_store.h"
#include "downloads/models/anime_folder.h"
#include "downloads/models/download_issue_type.h"
#include "utils/change_notifier.h"

class ConnectivityProvider;
class DownloadMetadataStore;
class EpisodesService;
class OfflineLibraryScanRunner;
struct WatchOfflineServices;
class OfflineLibraryScanReplyPort;
struct OfflineLibraryScanProgress;
struct OfflineLibraryScanResult;
struct AnimeEpisodeStatus;
enum class OfflineRepairResult;

struct DownloadIssue {
    DownloadIssueType type = DownloadIssueType::orphanFile;
    std::optional<QString> path; // the file or folder the issue is about, when it has one
};

// The scan indicator's value.
struct DownloadScanProgress {
    bool isActive = false;
    bool isIndeterminate = false;
    int processed = 0;
    int total = 0;

    static DownloadScanProgress idle() { return {}; }
    static DownloadScanProgress starting() { return {true, true, 0, 0}; }
    // processed / total clamped to 0..1; none unless active, determinate and total > 0.
    std::optional<double> value() const;
    bool operator==(const DownloadScanProgress&) const = default;
};

class WatchOfflineProvider : public ChangeNotifier, public OfflineProgressStore {
    Q_OBJECT
public:
    static constexpr qint64 kScanSilenceLimitMs = 120'000;
    static constexpr qint64 kFallbackScanLimitMs = 60'000;
    static constexpr qint64 kSlowScanMs = 8'000;
    static constexpr qint64 kSyncThrottleMs = 30'000;

    using ReloadHook = std::function<QCoro::Task<void>()>;
    // Cancels the folder's downloads known to the queue; gives the file names of those that had
    // completed.
    using FolderCancelHook = std::function<QCoro::Task<QStringList>(AnimeFolderPtr folder)>;

    WatchOfflineProvider(ConnectivityProvider* connectivity, ReloadHook onProgressSynced, QObject* parent = nullptr);
    ~WatchOfflineProvider() override;

    void setFolderCancelHook(FolderCancelHook hook) { onCancelFolderDownloads_ = std::move(hook); }
    // The worker that scans (tests install a scripted one). Not owned when given as a pointer.
    void setScanRunner(std::shared_ptr<OfflineLibraryScanRunner> runner);
    // The download roots (the download queue's one list by default).
    void setRootsFunction(std::function<QStringList()> roots) { roots_ = std::move(roots); }

    // ---- library ---------------------------------------------------------------------------------
    QCoro::Task<void> loadDownloads(bool showLoader = true, bool syncProgress = true);
    // The first folder whose NFC anime and dub names equal the given ones (compared in NFC).
    AnimeFolderPtr findAnimeFolder(const QString& animeName, const QString& dubName) const;

    const QList<AnimeFolderPtr>& folders() const { return folders_; }
    bool isLoading() const { return isLoading_; }
    bool isScanning() const { return isScanning_; }
    bool isFixingIssues() const { return isFixingIssues_; }
    bool isFixing() const { return isFixingIssues_; }
    DownloadScanProgress scanProgress() const { return scanProgress_; }
    bool hasIssues() const { return hasIssues_; }
    const QList<DownloadIssue>& issues() const { return issues_; }
    QString issuesSummary() const { return issuesSummary_; }
    QString issueSummary() const { return issuesSummary_; }
    quint64 loadGeneration() const { return loadGeneration_; }

    // ---- issues, repair, deletion ----------------------------------------------------------------
    static QString issuesSummaryOf(const QList<DownloadIssue>& issues);
    QCoro::Task<void> fixIssues(QSet<QString> pathsToKeep);
    QCoro::Task<void> repairBrokenEpisodes(AnimeFolderPtr folder, DownloadedEpisodePtr episode);
    void cancelRepairFile(const DownloadedEpisodePtr& episode);
    std::optional<int> repairProgress(const DownloadedEpisode& episode) const;
    bool isRepairQueued(const DownloadedEpisode& episode) const;
    bool isRepairing(const DownloadedEpisode& episode) const;
    QCoro::Task<void> deleteFile(DownloadedEpisodePtr episode);
    // Asks for confirmation, then deletes the folder.
    void deleteFolder(AnimeFolderPtr folder);
    static QString deleteFolderQuestion(const AnimeFolder& folder);
    bool isDeletingEpisode(const DownloadedEpisode& episode) const;
    bool isDeletingFolder(const AnimeFolder& folder) const;

    // ---- local progress --------------------------------------------------------------------------
    QCoro::Task<void> saveLocalProgress(qint64 episodeId, bool hasFinished, std::chrono::milliseconds length,
                                        std::chrono::milliseconds stopped) override;
    QCoro::Task<void> resetLocalProgress(qint64 episodeId) override;
    QCoro::Task<void> syncProgressWithServer(std::optional<QSet<qint64>> episodeIds = std::nullopt,
                                             bool force = false) override;
    bool isSyncingProgress() const { return isSyncingProgress_; }
    // Calls of the two progress operations (for the player's tests).
    int syncRuns() const { return syncRuns_; }
    int localSaveRuns() const { return localSaveRuns_; }

    // Test access: replace the library as a scan would.
    void setFoldersForTest(QList<AnimeFolderPtr> folders) { folders_ = std::move(folders); }
    EpisodesService& episodesService() { return *episodes_; }

    static void sortFolders(QList<AnimeFolderPtr>& folders);
    static QString episodeStableKey(const DownloadedEpisode& episode);

signals:
    // A newer load started: the waits of older loads end without touching the state.
    void loadSuperseded();

private:
    friend class WatchOfflineScan;

    // library
    QStringList downloadRoots() const;
    void saveFolderIndex();
    void cancelActiveScan();
    QCoro::Task<void> runProgressiveScan(quint64 generation, QStringList roots, QStringList names,
                                         QStringList metadata);
    void logSlowOrEmptyScan(qint64 elapsedMs, quint64 generation, bool requestHadRecords);
    void logScanIssue(const QString& reason, const QString& error, quint64 generation);
    void resetLoadFlags();
    void applyScanProgress(const OfflineLibraryScanProgress& message);
    void applyScanResult(const OfflineLibraryScanResult& result);

    // issues, repair, deletion
    WatchOfflineServices& services();
    QCoro::Task<OfflineRepairResult> repairFile(DownloadedEpisodePtr episode);
    void showRepairSummarySnack(const QList<OfflineRepairResult>& outcomes);
    void removeEpisodeFromMemory(const QString& name);
    QCoro::Task<void> deleteFolderNow(AnimeFolderPtr folder);
    QCoro::Task<QStringList> incompleteJobRootsFor(AnimeFolderPtr folder);

    // progress
    bool canSyncProgress() const;
    DownloadedEpisodePtr findEpisodeById(qint64 episodeId) const;
    QCoro::Task<void> saveEpisodeMetadata(DownloadedEpisodeMetadata metadata, DownloadedEpisodePtr episode);
    void replaceEpisodeMetadataInMemory(qint64 episodeId, std::optional<DownloadJob> job,
                                        const DownloadedEpisodeMetadata& metadata);
    QCoro::Task<void> applyServerProgress(DownloadedEpisodePtr episode, AnimeEpisodeStatus status);
    void scheduleProgressSync();

    ConnectivityProvider* connectivity_;
    ReloadHook onProgressSynced_;
    FolderCancelHook onCancelFolderDownloads_;
    std::function<QStringList()> roots_;
    std::unique_ptr<DownloadMetadataStore> metadataStore_;
    std::unique_ptr<EpisodesService> episodes_;
    std::shared_ptr<OfflineLibraryScanRunner> scanRunner_;
    std::shared_ptr<void> services_; // the repair and deletion services, created on first use
    std::shared_ptr<OfflineLibraryScanReplyPort> activeScan_;
    struct RequestCounts {
        int roots = 0;
        int metadata = 0;
        int names = 0;
        std::shared_ptr<std::atomic<int>> active; // the request's, filled in on the worker
    } lastRequestCounts_;

    QList<AnimeFolderPtr> folders_;
    bool isLoading_ = false;
    bool isScanning_ = false;
    bool isFixingIssues_ = false;
    bool isSyncingProgress_ = false;
    DownloadScanProgress scanProgress_;
    quint64 loadGeneration_ = 0;
    bool hasIssues_ = false;
    QList<DownloadIssue> issues_;
    QString issuesSummary_;
    QSet<QString> repairingNames_;
    QSet<QString> repairQueuedNames_;
    QHash<QString, int> repairProgressByName_;
    QSet<QString> deletingEpisodeNames_;
    QSet<QString> deletingFolderKeys_;
    QHash<qint64, qint64> lastStudioFetch_; // monotonic ms of the clock
    QHash<qint64, qint64> lastEpisodePush_;
    int syncRuns_ = 0;
    int localSaveRuns_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
