#pragma once
// The download queue of one source. The dialog hands in download requests (`Download`); each
// becomes a persistent job (its manifest saved, its folder added to the pending jobs) and one queue
// item (`EpisodeDownload`) with a status and a percent. Items run one after another, each through a
// fresh engine; finished downloads that are whole on disk are recorded in the metadata store. A full
// disk fails the running item, cancels the waiting ones and opens the storage dialog; nothing is
// deleted. Queues of different sources run side by side.
//
// Statuses (DownloadTaskStatus):
//   enqueued → running → complete | failed | canceled; running goes back to enqueued when a newer
//   operation took the queue over (a new batch, a pause, a cancel) or the queue is paused or
//   cancelled before the engine started; running/enqueued → paused (pauseForBackground) →
//   enqueued (resumeAfterBackground); cancelAll cancels running/enqueued/paused and empties the
//   queue; cancelDownload cancels and removes any item but a complete one (a complete one is only
//   removed); the no-space rule cancels enqueued items; requeue puts failed/canceled back.
//
// Every operation that invalidates running work raises `runGeneration` before the engine is
// cancelled; a run captures the generation it started under and leaves its item alone once it has
// changed (`activeRuns` says which run owns an item). Partial files of cancelled items are deleted
// only after the engine has returned (at most 10 s of the Clock), and only the item's own job folder
// and output file, never through a symbolic link; a folder another queue has enqueued again stays,
// and so does a folder another engine (a repair) holds then.
//
// One engine per job folder, process-wide: a run whose folder is held by another engine (a repair)
// waits until it is free (the wait ends early when the run is superseded).
//
// `itemChanged` is emitted for every change of an item's status, and for engine updates when the
// item's percent changed; `queueChanged` when items are added or removed. UI thread only; nothing
// here throws to its caller except `downloadSelected`, which passes on an error of the root lookup
// or of saving the first job.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "downloads/logic/download_engine.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_stores.h"
#include "utils/async.h"

// The order is part of the contract (`undefined` is never assigned).
enum class DownloadTaskStatus { undefined, enqueued, running, complete, failed, canceled, paused };
QString downloadTaskStatusName(DownloadTaskStatus status);

// One request of the dialog.
struct Download {
    QString name;        // display name of the episode
    QString sourceLink;  // playlist, file or Kodik episode link
    EpisodeQuality quality = EpisodeQuality::hd;
    QString storageName; // HLS: job folder name; single file: storage form of the file name
    std::optional<DownloadedEpisodeMetadata> metadata;
    std::optional<QString> animeVostEpisodeId;
    bool isAnimeVostSingleFile = false;
};

// The identity of a queue item.
struct DownloadTask {
    QString jobId;    // the storage name
    QString url;      // the request's link
    QString fileName; // the storage name
    QString saveDir;  // the download root the job was created under
};

// One queue item; shared by reference with the screens and compared by identity.
class EpisodeDownload {
public:
    DownloadTask task;
    DownloadTaskStatus status = DownloadTaskStatus::enqueued;
    int progress = -1; // whole percent, -1 while nothing is known
    EpisodeQuality quality = EpisodeQuality::hd;
    DownloadJob job;
    DownloadedEpisodeMetadata metadata;
    QString name;
    std::optional<QString> animeVostEpisodeId;
    bool isAnimeVostSingleFile = false;

    // `name`, else the task's file name without its last extension.
    QString episodeName() const;
};
using EpisodeDownloadPtr = std::shared_ptr<EpisodeDownload>;

// What runs one job: the download engine, or a scripted stand-in in tests. One per run.
class QueueEngine {
public:
    virtual ~QueueEngine() = default;
    virtual QCoro::Task<DownloadJob> download(DownloadJob job, DownloadEngine::UpdateCallback onUpdate,
                                              DownloadEngine::SourceUrlResolver resolver) = 0;
    virtual void cancel() = 0;
};
using QueueEnginePtr = std::shared_ptr<QueueEngine>;

// What a queue uses from outside; every member has a production default.
struct EpisodeDownloaderEnv {
    // A fresh engine per run (default: a DownloadEngine).
    std::function<QueueEnginePtr()> engineFactory;
    // The mirror plan of an AnimeVost single file (default: the queue's own resolver).
    std::function<QCoro::Task<AnimeVostUrlPlan>(QString episodeId, EpisodeQuality quality, QString url)> urlPlan;
    // The download root (default: Downloader::findLocalPath).
    std::function<QCoro::Task<std::optional<QString>>()> rootLookup;
    // Free bytes of a path's volume, or none (default: DownloadStorageService::availableBytes).
    std::function<QCoro::Task<std::optional<qint64>>(QString path)> availableBytes;
    // A success message (default: a success snack bar through the global navigator).
    std::function<void(const QString&)> showSuccess;
    // Opens the storage dialog (default: DownloadStorageService::openStorageDialog).
    std::function<void()> openStorageDialog;
};

// The queue list and the states the screens read.
class Downloader : public QObject {
    Q_OBJECT
public:
    Downloader(QString label, KodikStudioPtr studio, QObject* parent = nullptr);

    const QString& label() const { return label_; }
    const KodikStudioPtr& studio() const { return studio_; }
    const QList<EpisodeDownloadPtr>& queue() const { return queue_; }

    // Not empty, every item complete.
    bool finished() const;
    // Not empty, every item failed, canceled or complete.
    bool settled() const;
    // Some item running or enqueued.
    bool isDownloading() const;
    bool showProgress() const { return !queue_.isEmpty() && (isDownloading() || settled()); }

    // The dialog's done action on a finished queue.
    void clearQueue();

    // The download root (DownloadStorageService::findLocalPath), and whether a removable card can
    // hold downloads (never here).
    static QCoro::Task<std::optional<QString>> findLocalPath();
    static QCoro::Task<bool> hasSdCardStorage();

signals:
    void itemChanged(const EpisodeDownloadPtr& item);
    void queueChanged();

protected:
    QString label_;
    KodikStudioPtr studio_;
    QList<EpisodeDownloadPtr> queue_;
};

class EpisodeDownloader final : public Downloader {
    Q_OBJECT
public:
    static constexpr qint64 kMinFreeBytes = 268'435'456; // 256 MiB
    static constexpr qint64 kEngineIdleTimeoutMs = 10'000;
    static constexpr const char* kFinishedText = "Загрузка завершена";
    static constexpr const char* kCanceledText = "Загрузка отменена";
    static constexpr const char* kCanceledByQuitText = "Download canceled";

    // AnimeVost studios: one MP4 per episode ("Vost").
    static std::shared_ptr<EpisodeDownloader> singleFile(KodikStudioPtr studio, EpisodeDownloaderEnv env = {});
    // AniLibria studios: playlists ("Lib").
    static std::shared_ptr<EpisodeDownloader> hls(KodikStudioPtr studio, EpisodeDownloaderEnv env = {});
    // Kodik sources: Kodik episode links, the given label and client address.
    static std::shared_ptr<EpisodeDownloader> kodik(QString label, KodikStudioPtr studio, QString address,
                                                    EpisodeDownloaderEnv env = {});

    EpisodeDownloader(QString label, KodikStudioPtr studio, DownloadJobKind kind, DownloadSourceType sourceType,
                      std::optional<QString> serverSideIp, EpisodeDownloaderEnv env);
    ~EpisodeDownloader() override;

    DownloadJobKind kind() const { return kind_; }
    DownloadSourceType sourceType() const { return sourceType_; }
    const std::optional<QString>& serverSideIp() const { return serverSideIp_; }
    void setServerSideIp(std::optional<QString> ip) { serverSideIp_ = std::move(ip); }
    int runGeneration() const { return runGeneration_; }
    bool cancelRequested() const { return cancelRequested_; }
    bool enqueueing() const { return enqueueing_; }
    bool pausedForBackground() const { return pausedForBackground_; }
    // Whether an engine run has not returned yet.
    bool engineRunPending() const { return engineRun_ && !engineRun_->isCompleted(); }

    // Enqueues a batch and starts its first item; the rest is enqueued in the background.
    QCoro::Task<void> downloadSelected(QList<Download> requests);
    // Runs one item through a fresh engine, then advances the queue (callers do not wait).
    QCoro::Task<void> startLoading(EpisodeDownloadPtr item);

    // Cancels every unfinished item, empties the queue and deletes their partial files once the
    // engine has stopped.
    void cancelAll();
    // Cancels one item (a complete one only leaves the queue), deletes its files once the engine
    // has stopped (a complete item's only with `purgeCompleted`), removes it and starts the next.
    QCoro::Task<void> cancelDownload(EpisodeDownloadPtr item, bool purgeCompleted = false);
    // Puts a failed or canceled item back as enqueued with `percent`.
    void requeue(const EpisodeDownloadPtr& item, int percent);
    // Parks running and enqueued items; false when nothing was paused or already paused.
    bool pauseForBackground();
    QCoro::Task<void> resumeAfterBackground();
    // Starts the first enqueued item when nothing runs, no batch is being enqueued and the queue
    // was not cancelled.
    void startNextIfIdle();

    // Completes when the purges started so far have ended (tests, the quit).
    QCoro::Task<void> whenPurged();

    // Whether an error text means the disk is full.
    static bool isNoSpaceError(const QString& errorText);

signals:
    // The background enqueueing of a batch has stopped (all enqueued, taken over or failed).
    void enqueueingEnded();

private:
    QCoro::Task<EpisodeDownloadPtr> enqueue(Download request, QString root);
    QCoro::Task<void> enqueueRemaining(QList<Download> requests, QString root, int generation);
    QCoro::Task<void> runItem(EpisodeDownloadPtr item);
    QCoro::Task<std::optional<QStringList>> resolveSourceUrls(EpisodeDownloadPtr item);
    void onEngineUpdate(const EpisodeDownloadPtr& item, int generation, const DownloadJob& job);
    // A stored job resumed with the request's link, this queue's server address and output path.
    DownloadJob takeOverStoredJob(const DownloadJob& stored, const QString& sourceLink, const QString& base) const;
    void markCompleted(const DownloadJob& job);
    void advanceQueue(int generation);
    void startFirstEnqueued();
    void announceEnd();
    void releaseIfStillRunning(const EpisodeDownloadPtr& item, int generation);
    void cancelQueuedAfterNoSpace();
    void bumpGeneration();
    void setStatus(const EpisodeDownloadPtr& item, DownloadTaskStatus status);
    int countWithStatus(DownloadTaskStatus status) const;
    struct PurgeCount {
        int running = 0;
        std::optional<Completer<void>> done;
    };
    // The purge of a cancel-all goes on when the queue itself goes (a dialog reopened on an emptied
    // queue builds fresh queues): it holds only its items and plain values.
    static QCoro::Task<void> purgeAfterCancel(QList<EpisodeDownloadPtr> items, DownloadJobKind kind,
                                              std::optional<Completer<void>> run, std::shared_ptr<PurgeCount> count);
    // Waits for `run` (the engine run current when a cancel was given) at most 10 s of the Clock.
    static QCoro::Task<bool> awaitEngineIdle(std::optional<Completer<void>> run);
    static void deleteJobArtifactsIfNotReused(const EpisodeDownloadPtr& item, DownloadJobKind kind, bool purgeCompleted);
    static void deleteJobArtifacts(const EpisodeDownloadPtr& item, DownloadJobKind kind, bool purgeCompleted);
    static QString jobFolderFor(const EpisodeDownloadPtr& item, DownloadJobKind kind);
    QString jobFolderOf(const EpisodeDownloadPtr& item) const { return jobFolderFor(item, kind_); }

    DownloadJobKind kind_;
    DownloadSourceType sourceType_;
    std::optional<QString> serverSideIp_;
    EpisodeDownloaderEnv env_;
    DownloadMetadataStore metadataStore_;
    DownloadQueueStore queueStore_;
    std::unique_ptr<AnimeVostFallbackResolver> resolver_;
    QueueEnginePtr engine_;
    int runGeneration_ = 0;
    QMap<QString, int> activeRuns_;
    std::optional<Completer<void>> engineRun_;
    bool cancelRequested_ = false;
    bool enqueueing_ = false;
    bool pausedForBackground_ = false;
    int enqueueingBatch_ = -1;
    QList<Completer<void>> folderWaits_;
    std::shared_ptr<PurgeCount> purges_ = std::make_shared<PurgeCount>();
    // Dropped first thing in the destructor: a run the engine's cancel resumes finds the queue gone.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    AliveWatcher watch() const { return AliveWatcher(life_); }
};
using EpisodeDownloaderPtr = std::shared_ptr<EpisodeDownloader>;
