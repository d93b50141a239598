#pragma once
// The download state holder: the dialog's session (source, quality, selection, order), the answer
// whether an episode is already downloaded or queued, the start of a batch, and every action the
// screens take on the running queues (retry, cancel, finish), plus the per-folder views of the
// library screens. It owns the download queue service and lives for the whole run.
//
// Selection: at most `maxBatchLimit` (24) episodes; downloaded or queued ones cannot be chosen;
// changes beyond the limit are ignored silently.
//
// Downloaded answers are cached (name map from the stored metadata, alias set of the stored names,
// the answers themselves) until `openDownloads`, `refreshDownloadedState` or a folder
// cancellation drops them; `selectLoader` and `selectQuality` drop only the answers.
//
// Wake lock: the owner "downloads" holds the screen awake exactly while some item of any queue is
// enqueued or running. It is re-evaluated after every operation here and on every change of a
// queue (so the last download ending by itself releases it), and released when the holder goes;
// an unchanged value makes no call.
//
// Failures: a batch that fails while being prepared or handed to its queue clears the spinner,
// goes to the crash reporter with the reason "DownloadProvider::downloadSelected" and shows the
// error snack bar; the selection stays. The episode load of `openDownloads` reports its error
// with "DownloadProvider::loadSourceEpisodes". `selectLoader` and `retryDownload` pass on the
// errors of the source and the queue after restoring the wake lock and notifying.
//
// The start-up restore rewrites the manifests of downloads that an earlier run left unfinished
// (queued or downloading) as canceled, so the library offers to resume them. UI thread only.
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "downloads/logic/download_queue_service.h"
#include "downloads/models/download_stores.h"
#include "utils/change_notifier.h"
#include "utils/connectivity_monitor.h"

class SharedPrefs;

// A download still running: its job's folder (empty while the job has none) and its task's save
// directory and file name (either may be empty).
struct ActiveDownloadEntry {
    QString jobFolderName;
    QString taskDirectory;
    QString taskFileName;
};

// The batch gate's verdict.
enum class DownloadAdMode { none, blocked };
QString downloadAdModeName(DownloadAdMode mode);

class DownloadProvider;

// What the holder uses from outside; every member has a production default.
struct DownloadProviderEnv {
    SharedPrefs* prefs = nullptr; // SharedPrefs::instance()
    // Shows the download dialog over this holder (default: Dialogs::downloadDialog through the
    // global navigator, dismissible by a tap outside).
    std::function<void(DownloadProvider*)> openDialog;
    // The current connection kinds (default: the platform's connectivity monitor).
    std::function<std::optional<ConnectionKinds>()> currentConnections;
    // Warning and error snack bars (default: through the global navigator).
    std::function<void(const QString&)> showWarning;
    std::function<void()> showError;
    // The download root (default: Downloader::findLocalPath).
    std::function<QCoro::Task<std::optional<QString>>()> rootLookup;
    // A local preview copy (default: EpisodePreviewDownloader::download).
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> address, QString root, QString name)>
        previewDownload;
};

class DownloadProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr const char* kWakelockOwner = "downloads";
    static constexpr const char* kMobileDataWarning = "Вы на мобильных данных!";
    static constexpr const char* kLoadErrorReason = "DownloadProvider::loadSourceEpisodes";
    static constexpr const char* kBatchErrorReason = "DownloadProvider::downloadSelected";
    static constexpr int kPreviewCacheLimit = 30;
    static constexpr int kRequestsPerYield = 50;

    explicit DownloadProvider(QObject* parent = nullptr);
    explicit DownloadProvider(DownloadProviderEnv env, QObject* parent = nullptr);
    ~DownloadProvider() override;

    // Start-up operation run once by the application root (not awaited).
    QCoro::Task<void> restorePendingDownloads();
    bool isRestored() const { return restored_; }

    // ---- the dialog session ----
    // Opens (or reuses) the session of this title, dub and sources, shows the dialog and starts
    // loading the selected source's episodes after one turn of the event loop.
    QCoro::Task<void> openDownloads(QList<AnimeEpisodePtr> episodes, QString animeName, QList<EpisodeSourcePtr> sources,
                                    QString dubName, std::optional<QString> backgroundUrl, QList<qint64> fillers,
                                    std::optional<QString> posterUrl, std::optional<qint64> animeId = std::nullopt);
    QCoro::Task<void> loadSourceEpisodes();
    QCoro::Task<void> selectLoader(EpisodeSourcePtr source);
    void selectQuality(EpisodeQuality quality);
    void toggleEpisodeSelection(const AnimeEpisodePtr& episode);
    void toggleAll();
    void selectAll();
    void unselectAll();
    void reverse();

    DownloadSessionPtr activeSession() const { return queueService_.activeSession(); }
    EpisodeSourcePtr selectedLoader() const;
    QList<EpisodeSourcePtr> downloaders() const;
    QList<AnimeEpisodePtr> episodes() const;
    QList<AnimeEpisodePtr> selectedEpisodes() const;
    int selectedCount() const;
    EpisodeQuality selectedQuality() const;
    QList<DownloadQuality> availableQuality() const;
    bool isLoading() const;
    bool isLoadingDownloads() const;
    bool reversed() const;
    QString dubName() const;
    // The session's anime name without : { } ' # & % * < > + = ` / @ |.
    QString animeName() const;
    QList<qint64> fillerEpisodeNumbers() const;
    std::optional<QString> animePosterUrl() const;
    std::optional<QString> animeBackgroundUrl() const;

    DownloadBatchPolicy batchPolicy() const;
    int regularBatchLimit() const { return batchPolicy().regularLimit; }
    int maxBatchLimit() const { return batchPolicy().maxLimit; }
    int displayBatchLimit() const { return maxBatchLimit(); }
    QList<AnimeEpisodePtr> selectableEpisodes() const;
    bool allSelected() const;
    DownloadAdMode downloadAdMode() const;
    bool canDownload() const;

    bool isEpisodeSelected(const AnimeEpisodePtr& episode) const;
    bool isEpisodeDownloaded(const AnimeEpisode& episode);
    bool isEpisodeInQueue(const AnimeEpisode& episode) const;
    // The episode's display file name.
    QString getFileName(const AnimeEpisode& episode) const;
    // Drops every cached lookup and notifies.
    void refreshDownloadedState();

    // ---- a batch ----
    // Turns the selection into requests, in episode-number order, and hands them to the selected
    // source's queue. Completes when the batch has been enqueued, refused or has failed.
    QCoro::Task<void> downloadSelected();
    bool mobileDataWarned() const { return mobileDataWarned_; }
    // The batch's preview step (started, not awaited, once the batch is handed to `queue`): the
    // first kPreviewCacheLimit requests get a local copy of their preview, saved into their record
    // and their job's manifest. A request waits for its turn until `queue` holds it; one cancelled
    // before (or never queued) is skipped, and one cancelled while its picture was fetched leaves
    // nothing behind (no record, no manifest write, no picture). A finished one that has left the
    // queue still gets its preview.
    QCoro::Task<void> cachePreviews(QList<Download> requests, std::weak_ptr<EpisodeDownloader> queue);

    // ---- the queues ----
    QList<EpisodeDownloadPtr> activeDownloads() const { return queueService_.activeDownloads(); }
    QList<AnimeFolderPtr> activeFolders() const { return queueService_.activeFolders(); }
    AnimeFolderPtr findActiveFolder(const QString& animeName, const QString& dubName) const
    {
        return queueService_.findActiveFolder(animeName, dubName);
    }
    // The active downloads of a library folder: its anime id and studio id when it has them, and
    // its dub name in Unicode form C (the anime name is not compared).
    QList<EpisodeDownloadPtr> downloadsForFolder(const AnimeFolder& folder) const;
    // The active downloads as the library's issue fixer needs them.
    QList<ActiveDownloadEntry> activeDownloadEntries() const;
    bool finished() const;
    bool downloadInProgress() const;

    QCoro::Task<void> retryDownload(EpisodeDownloadPtr item);
    QCoro::Task<void> retryFailedDownloadsForFolder(AnimeFolderPtr folder);
    QCoro::Task<void> cancelDownload(EpisodeDownloadPtr item);
    QCoro::Task<void> cancelAll();
    // Cancels every download of the folder (completed ones purged too); gives the file names of
    // the entries that had completed.
    QCoro::Task<QStringList> cancelFolderDownloads(AnimeFolderPtr folder);
    QCoro::Task<void> finishDownloading();

    // The link a request takes: a Kodik queue hd, sd, fhd; another source by the chosen quality
    // (fhd: fhd, hd, sd; hd: hd, sd; sd: sd, hd; other: none); the first present, else "".
    static QString sourceLinkForDownload(const AnimeEpisode& episode, const EpisodeDownloader& downloader,
                                         EpisodeQuality quality);

    DownloadQueueService& queueService() { return queueService_; }
    const DownloadQueueService& queueService() const { return queueService_; }
    bool wakelockHeld() const { return wakelockHeld_; }

private:
    QCoro::Task<void> loadEpisodesAfterOpen();
    QCoro::Task<void> runBatch(DownloadSessionPtr session, EpisodeSourcePtr source);
    QCoro::Task<void> syncWakelock();
    void syncWakelockDetached();
    void watchQueues();
    void dropCachedLookups();
    bool isDownloadedIn(const DownloadSession& session, const AnimeEpisode& episode);
    bool isQueuedIn(const DownloadSession& session, const AnimeEpisode& episode) const;
    QList<AnimeEpisodePtr> selectableIn(const DownloadSession& session) const;
    QString fileNameIn(const DownloadSession& session, const AnimeEpisode& episode) const;
    Download createDownload(const DownloadSession& session, const EpisodeSource& source, const AnimeEpisode& episode) const;
    std::optional<DownloadedEpisodeMetadata> createManagedDownloadMetadata(const DownloadSession& session,
                                                                           const EpisodeSource& source,
                                                                           const AnimeEpisode& episode,
                                                                           const QString& storageName) const;
    void warnAboutMobileDataOnce();
    // Runs the manifest rewrite only while `wanted` (when given) holds.
    static QCoro::Task<void> updateHlsManifestMetadataIfExists(DownloadedEpisodeMetadata metadata, QString root,
                                                               QString storageName, std::function<bool()> wanted = {});
    const QHash<QString, QString>& metadataFileNameMap();
    const QSet<QString>& downloadedAliasSet();

    DownloadProviderEnv env_;
    SharedPrefs* prefs_;
    DownloadMetadataStore metadataStore_;
    DownloadQueueService queueService_;
    std::optional<QHash<QString, QString>> metadataFileNameMap_;
    std::optional<QSet<QString>> downloadedAliasSet_;
    QHash<QString, bool> downloadedAnswers_;
    bool wakelockHeld_ = false;
    bool mobileDataWarned_ = false;
    bool restored_ = false;
    std::unique_ptr<ConnectivityMonitor> monitor_;
    std::vector<std::weak_ptr<EpisodeDownloader>> watched_;
};

// A DownloadProvider without changes; what the locator's DownloadProvider factory creates.
class DummyDownloadProvider final : public DownloadProvider {
    Q_OBJECT
public:
    using DownloadProvider::DownloadProvider;
};
