/*
 * Works through a queue of episode downloads: a batch has its first request enqueued and started
 * while the others are still being added, and each run that ends hands over to the next waiting
 * item. A run checks free space, takes the job folder, lets an engine do the transfer and then
 * settles the item's status and records. The queue, the generation counter and the map of active
 * runs are shared by all coroutines here, so after a wait a coroutine first tests whether the
 * downloader still exists and whether its run or batch is still current. A new batch, a pause, a
 * cancel of everything and a full disk raise the generation, which makes older runs step back
 * without advancing the queue. Files of cancelled jobs are deleted only once the engine has
 * stopped.
 */
#include "downloads/logic/episode_downloader.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "components/snack_bars.h"
#include "downloads/logic/download_engine_run.h"
#include "downloads/logic/download_logger.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/models/download_error.h"
#include "downloads/models/save_debouncer.h"
#include "navigation/global_navigator.h"

namespace episode_downloader_detail {

// Rethrows the stored exception to get its type back, so the pointer must hold one: rethrowing a
// null exception_ptr is undefined.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return downloadErrorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// A storage name is one plain file or folder name directly under the root.
bool isPlainName(const QString& name)
{
    // Callers join the name to the root with a slash, so a separator or ".." would lead out of the
    // root. "ep1.mp4" passes; "a/b", "a\b" and ".." are refused, and so is a name with an embedded
    // NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Removes `path` without following a link: a link is unlinked, a folder removed with what it holds
// (std::filesystem::remove_all does not follow links inside), a file deleted. Errors are ignored.
void removeWithoutFollowing(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p = fs::path(path.toStdU16String());
    // symlink_status describes the link itself. A link to a folder is therefore not a directory
    // here and goes to fs::remove, which takes away just the link, and a link whose target is gone
    // still counts as existing.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st))
        return;
    if (fs::is_directory(st))
        fs::remove_all(p, ec);
    else
        fs::remove(p, ec);
}

} // namespace episode_downloader_detail

using namespace episode_downloader_detail;

QString downloadTaskStatusName(DownloadTaskStatus status)
{
    switch (status) {
    case DownloadTaskStatus::undefined: return QStringLiteral("undefined");
    case DownloadTaskStatus::enqueued: return QStringLiteral("enqueued");
    case DownloadTaskStatus::running: return QStringLiteral("running");
    case DownloadTaskStatus::complete: return QStringLiteral("complete");
    case DownloadTaskStatus::failed: return QStringLiteral("failed");
    case DownloadTaskStatus::canceled: return QStringLiteral("canceled");
    case DownloadTaskStatus::paused: return QStringLiteral("paused");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status lacks a name.
    return {};
}

// Falls back to the file name without its last extension: "ep.1.mp4" gives "ep.1". A dot at
// position 0 does not count, so ".mp4" stays whole instead of becoming empty.
QString EpisodeDownload::episodeName() const
{
    if (!name.isEmpty())
        return name;
    const QString& file = task.fileName;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

// ---- Downloader -----------------------------------------------------------------------------

Downloader::Downloader(QString label, KodikStudioPtr studio, QObject* parent)
    : QObject(parent), label_(std::move(label)), studio_(std::move(studio))
{
}

// An empty queue is not finished, and one failed or canceled item keeps the answer false. The
// end-of-queue message depends on this, so it appears only when everything in the list is
// complete.
bool Downloader::finished() const
{
    if (queue_.isEmpty())
        return false;
    for (const auto& item : queue_)
        if (item->status != DownloadTaskStatus::complete)
            return false;
    return true;
}

// Looser than finished(): failed and canceled items count as ended too. A paused item does not,
// because it can still go on.
bool Downloader::settled() const
{
    if (queue_.isEmpty())
        return false;
    for (const auto& item : queue_)
        if (item->status != DownloadTaskStatus::failed && item->status != DownloadTaskStatus::canceled
            && item->status != DownloadTaskStatus::complete)
            return false;
    return true;
}

bool Downloader::isDownloading() const
{
    for (const auto& item : queue_)
        if (item->status == DownloadTaskStatus::running || item->status == DownloadTaskStatus::enqueued)
            return true;
    return false;
}

// Only empties the list. It neither cancels the engine nor deletes files, and a run under way
// keeps its own reference to its item.
void Downloader::clearQueue()
{
    queue_.clear();
    emit queueChanged();
}

QCoro::Task<std::optional<QString>> Downloader::findLocalPath()
{
    return DownloadStorageService::findLocalPath();
}

QCoro::Task<bool> Downloader::hasSdCardStorage()
{
    return DownloadStorageService::hasSdCardStorage();
}

// ---- EpisodeDownloader: construction -------------------------------------------------------

std::shared_ptr<EpisodeDownloader> EpisodeDownloader::singleFile(KodikStudioPtr studio, EpisodeDownloaderEnv env)
{
    return std::make_shared<EpisodeDownloader>(QStringLiteral("Vost"), std::move(studio), DownloadJobKind::singleFile,
                                               DownloadSourceType::direct, std::nullopt, std::move(env));
}

std::shared_ptr<EpisodeDownloader> EpisodeDownloader::hls(KodikStudioPtr studio, EpisodeDownloaderEnv env)
{
    return std::make_shared<EpisodeDownloader>(QStringLiteral("Lib"), std::move(studio), DownloadJobKind::hls,
                                               DownloadSourceType::direct, std::nullopt, std::move(env));
}

// The address becomes the serverSideIp of the jobs this downloader creates, and replaces the
// stored one in jobs it takes over from disk.
std::shared_ptr<EpisodeDownloader> EpisodeDownloader::kodik(QString label, KodikStudioPtr studio, QString address,
                                                            EpisodeDownloaderEnv env)
{
    return std::make_shared<EpisodeDownloader>(std::move(label), std::move(studio), DownloadJobKind::hls,
                                               DownloadSourceType::kodik, std::move(address), std::move(env));
}

EpisodeDownloader::EpisodeDownloader(QString label, KodikStudioPtr studio, DownloadJobKind kind,
                                     DownloadSourceType sourceType, std::optional<QString> serverSideIp,
                                     EpisodeDownloaderEnv env)
    : Downloader(std::move(label), std::move(studio)), kind_(kind), sourceType_(sourceType),
      serverSideIp_(std::move(serverSideIp)), env_(std::move(env)),
      resolver_(std::make_unique<AnimeVostFallbackResolver>())
{
    // Hooks the caller left empty get the real services; those it supplied stay. This has to come
    // before the engine is created at the end, which calls the factory.
    if (!env_.engineFactory)
        env_.engineFactory = [] { return std::make_shared<DownloadEngineRun>(); };
    if (!env_.urlPlan) {
        // The lambda holds a plain pointer, valid because resolver_ was built in the initializer
        // list and belongs to the same object as env_.
        AnimeVostFallbackResolver* resolver = resolver_.get();
        env_.urlPlan = [resolver](QString id, EpisodeQuality q, QString url) {
            return resolver->resolveUrlPlan(std::move(id), q, std::move(url));
        };
    }
    if (!env_.rootLookup)
        env_.rootLookup = [] { return DownloadStorageService::findLocalPath(); };
    if (!env_.availableBytes)
        env_.availableBytes = [](QString path) { return DownloadStorageService::availableBytes(std::move(path)); };
    if (!env_.showSuccess)
        env_.showSuccess = [](const QString& text) { GlobalNavigator::instance().showSnackBar(SnackBars::success(text)); };
    if (!env_.openStorageDialog)
        env_.openStorageDialog = [] { DownloadStorageService::openStorageDialog(); };
    engine_ = env_.engineFactory();
}

EpisodeDownloader::~EpisodeDownloader()
{
    // A run still under way ends canceled; its continuation finds this queue gone.
    life_.reset();
    // life_ is released before this because cancel() may resume the waiting run at once, and that
    // run must already find its watcher expired so that it leaves without touching members.
    if (engine_)
        engine_->cancel();
    resolver_->dispose();
}

// ---- batches --------------------------------------------------------------------------------

QCoro::Task<void> EpisodeDownloader::downloadSelected(QList<Download> requests)
{
    // Starts a batch. Only the first request is awaited here, so an exception from enqueuing it
    // reaches the caller; the others are added by a spawned coroutine while the first one already
    // loads. Nothing changes when no root is found or the list is empty.
    AliveWatcher w = watch();
    const std::optional<QString> root = co_await env_.rootLookup();
    if (!w || !root || requests.isEmpty())
        co_return;
    cancelRequested_ = false;
    bumpGeneration();
    const int g = runGeneration_;
    // While this flag is set, a first item that finishes early does not announce the end of the
    // queue. enqueueingBatch_ remembers which batch set it, so an older batch that ends late
    // cannot clear a newer one's flag.
    enqueueing_ = requests.size() > 1;
    enqueueingBatch_ = g;
    EpisodeDownloadPtr first;
    try {
        first = co_await enqueue(requests.first(), *root);
    } catch (...) {
        // After a newer batch, a pause or a cancel the generation differs, and the flag is no
        // longer this batch's to clear.
        if (w && runGeneration_ == g)
            enqueueing_ = false;
        throw;
    }
    if (!w)
        co_return;
    // A refused first request gives null. The rest is still enqueued, and enqueueRemaining then
    // starts the first waiting item because nothing is running.
    if (first)
        spawn(startLoading(first));
    if (requests.size() < 2) {
        enqueueing_ = false;
        co_return;
    }
    spawn(enqueueRemaining(requests.mid(1), *root, g));
}

// Turns a request into a job manifest on disk, an entry among the pending jobs and a queue item,
// in that order. A manifest already in the folder is taken over, so an interrupted download keeps
// its progress. Returns null when the request has no metadata or no plain name, or when the
// downloader went away during a wait; nothing is started here.
QCoro::Task<EpisodeDownloadPtr> EpisodeDownloader::enqueue(Download request, QString root)
{
    if (!request.metadata || !isPlainName(request.storageName))
        co_return EpisodeDownloadPtr();
    AliveWatcher w = watch();
    const bool single = kind_ == DownloadJobKind::singleFile;
    // With root "/d" and name "ep1.mp4", an HLS job uses the folder "/d/ep1.mp4". A single file
    // has that path as its output, and its job folder is the same path plus the suffix.
    // jobFolderFor must build the same paths, or cancelling would look in the wrong place.
    const QString base = root + QLatin1Char('/') + request.storageName;
    const QString folder = single ? base + QLatin1String(DownloadJob::kFolderSuffix) : base;

    DownloadJob job;
    const std::optional<DownloadJob> stored = co_await DownloadJob::readFromDirectory(folder);
    if (!w)
        co_return EpisodeDownloadPtr();
    if (stored) {
        job = takeOverStoredJob(*stored, request.sourceLink, base);
    } else {
        job.id = request.storageName;
        job.folderName = folder;
        job.kind = kind_;
        job.sourceType = sourceType_;
        job.metadata = *request.metadata;
        job.sourceLink = request.sourceLink;
        job.selectedQuality = request.quality;
        job.outputPath = single ? std::optional<QString>(base) : std::nullopt;
        job.serverSideIp = serverSideIp_;
        job.status = DownloadStatus::queued;
    }
    // A folder another engine (a repair) holds keeps that engine's manifest and pending save; the
    // run reads the manifest again once it has the folder.
    if (!JobFolderRegistry::isHeld(folder)) {
        co_await job.save();
        if (!w)
            co_return EpisodeDownloadPtr();
    }
    queueStore_.add(folder);

    auto item = std::make_shared<EpisodeDownload>();
    item->task = DownloadTask{job.id, request.sourceLink, request.storageName, root};
    item->status = DownloadTaskStatus::enqueued;
    // A stored progress of 42 is shown at once, while 0 becomes -1 until runItem sets the job's
    // own figure just before the engine starts.
    const int stored_progress = job.progress();
    item->progress = stored_progress != 0 ? stored_progress : -1;
    item->quality = request.quality;
    item->job = job;
    item->metadata = *request.metadata;
    item->name = request.name;
    item->animeVostEpisodeId = request.animeVostEpisodeId;
    item->isAnimeVostSingleFile = request.isAnimeVostSingleFile;
    // Appended before the log call, so the logged count includes this item.
    queue_.append(item);
    DownloadLogger::queueEnqueue(job.id, countWithStatus(DownloadTaskStatus::enqueued));
    emit queueChanged();
    co_return item;
}

// Adds the rest of a batch in order and stops at a cancel, a newer generation or the first
// failure. The failure is kept rather than thrown, because the flag must still be cleared and the
// items already added must still be started; it is logged at the end.
QCoro::Task<void> EpisodeDownloader::enqueueRemaining(QList<Download> requests, QString root, int generation)
{
    AliveWatcher w = watch();
    std::exception_ptr failure;
    for (const Download& request : requests) {
        if (cancelRequested_ || runGeneration_ != generation)
            break;
        try {
            co_await enqueue(request, root);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!w)
            co_return;
        if (failure)
            break;
    }
    // Also after a pause or a cancel took the batch over; a newer batch keeps its own flag.
    if (enqueueingBatch_ == generation)
        enqueueing_ = false;
    // Covers a first item that ended while the others were still being saved: its advance found
    // nothing enqueued and, with the flag set, announced nothing. With three requests and the
    // first done before the second is in the list, the second is started here.
    if (runGeneration_ == generation && countWithStatus(DownloadTaskStatus::running) == 0 && !cancelRequested_) {
        if (countWithStatus(DownloadTaskStatus::enqueued) > 0)
            startFirstEnqueued();
        else if (finished())
            announceEnd();
    }
    if (failure)
        DownloadLogger::emitEvent(QStringLiteral("queue.enqueue.fail"),
                                  {{QStringLiteral("err"), DownloadLogger::compactError(errorText(failure))}});
    emit enqueueingEnded();
}

// ---- one run --------------------------------------------------------------------------------

QCoro::Task<void> EpisodeDownloader::startLoading(EpisodeDownloadPtr item)
{
    // Meant to be spawned, with no caller left to receive an exception, so whatever escapes
    // runItem goes to the error report.
    try {
        co_await runItem(std::move(item));
    } catch (...) {
        reportSpawnError(std::current_exception());
    }
}

QCoro::Task<void> EpisodeDownloader::runItem(EpisodeDownloadPtr item)
{
    // Carries one item from enqueued to its final status. The item is held by value, so it
    // survives a cleared queue. The generation is read before the first wait and stays this run's
    // identity: each later step compares against it.
    const int g = runGeneration_;
    if (item->status == DownloadTaskStatus::running)
        co_return;
    const QString id = item->task.jobId;
    setStatus(item, DownloadTaskStatus::running);
    // Maps the job id to the generation of the run that owns it. For a run of generation 3,
    // cancelDownload removing the entry makes the lookup give -1, and a later run of the same job
    // overwrites it with a higher number; either way this run no longer owns the item.
    activeRuns_[id] = g;
    AliveWatcher w = watch();
    const auto owns = [this, &id, g] { return activeRuns_.value(id, -1) == g; };

    // A lookup that throws or knows no figure leaves this empty, and the download goes on. Only a
    // known figure below the minimum fails the item, together with the items waiting behind it.
    std::optional<qint64> freeBytes;
    try {
        freeBytes = co_await env_.availableBytes(item->task.saveDir);
    } catch (...) {
        freeBytes.reset();
    }
    if (!w || !owns())
        co_return;
    if (freeBytes && *freeBytes < kMinFreeBytes) {
        activeRuns_.remove(id);
        setStatus(item, DownloadTaskStatus::failed);
        DownloadLogger::jobFail(QStringLiteral("nospace"), id, item->progress);
        cancelQueuedAfterNoSpace();
        co_return;
    }
    // Asks whether the queue as a whole was halted or superseded, while owns() asks about this one
    // item. Both are tested after a wait, since a single cancel changes only the second.
    const auto stopped = [this, g] { return pausedForBackground_ || cancelRequested_ || runGeneration_ != g; };
    if (stopped()) {
        releaseIfStillRunning(item, g);
        co_return;
    }

    // One engine per job folder: wait while another engine (a repair) holds it.
    const QString folder = jobFolderOf(item);
    bool waited = false;
    while (!JobFolderRegistry::tryAcquire(folder)) {
        waited = true;
        // The wake-up comes either from the registry or from bumpGeneration, so it does not prove
        // that the folder is free. The loop therefore checks again and makes a fresh completer for
        // each turn.
        Completer<void> wake;
        folderWaits_.append(wake);
        JobFolderRegistry::notifyWhenFree(folder, wake);
        co_await wake.future();
        if (!w)
            co_return;
        if (!owns() || stopped()) {
            releaseIfStillRunning(item, g);
            co_return;
        }
    }
    // Declared outside the try block, so the lease lasts through the handlers below until the
    // coroutine ends. A later run of the same job has to wait for it before it can write the
    // folder.
    JobFolderLease lease(folder);
    // A repair of the same job that ended since the enqueue has taken the folder off the pending
    // jobs: the run lists it again.
    queueStore_.add(folder);
    // The other engine has written the folder meanwhile: go on from what it left.
    if (waited) {
        if (const std::optional<DownloadJob> now = DownloadJob::readFromDirectorySync(folder))
            item->job = takeOverStoredJob(*now, item->task.url, item->task.saveDir + QLatin1Char('/') + item->task.fileName);
    }

    try {
        // Each run gets a new engine. engine_ is the handle through which cancel and pause reach
        // it, and the local pointer keeps this engine alive should another run replace engine_
        // meanwhile.
        QueueEnginePtr engine = env_.engineFactory();
        engine_ = engine;
        item->progress = item->job.progress();
        emit itemChanged(item);
        Completer<void> run;
        engineRun_ = run;
        DownloadEngine::SourceUrlResolver resolver;
        // Only single files get a resolver; an HLS job passes an empty function.
        if (kind_ == DownloadJobKind::singleFile) {
            resolver = [this, w, item]() -> QCoro::Task<std::optional<QStringList>> {
                // With the downloader gone, the item's own address is the whole answer. This inner
                // lambda captures nothing and takes the address as a parameter, because the lambda
                // object dies at the return while its coroutine may still run; parameters live in
                // the coroutine's frame.
                if (!w)
                    return [](QString url) -> QCoro::Task<std::optional<QStringList>> {
                        co_return QStringList{url};
                    }(item->task.url);
                return resolveSourceUrls(item);
            };
        }
        DownloadEngine::UpdateCallback onUpdate = [this, w, item, g](const DownloadJob& job) {
            if (w)
                onEngineUpdate(item, g, job);
        };
        DownloadJob result;
        // The exception is parked so that the run is marked as over on failure as well. Otherwise
        // a purge waiting for this run would sit until its time-out and then leave the files
        // behind.
        std::exception_ptr engineError;
        try {
            result = co_await engine->download(item->job, std::move(onUpdate), std::move(resolver));
        } catch (...) {
            engineError = std::current_exception();
        }
        // Waiters of the run (a cancel's purge) go on once this step has settled the item, as
        // when the engine's future completes.
        run.completeThenResumeLater();
        if (!w)
            co_return;
        // By now engineRun_ may belong to a later run; one that is not yet completed stays, so a
        // cancel can still wait for it.
        if (engineRun_ && engineRun_->isCompleted())
            engineRun_.reset();
        // Goes to the outer handler, which marks the item failed and moves the queue on.
        if (engineError)
            std::rethrow_exception(engineError);

        // The batch saved a local preview while the engine wrote its own copy of the metadata: the
        // finished job (manifest and record) keeps the local one.
        if (result.status == DownloadStatus::completed) {
            if (const auto local = EpisodePreviewDownloader::storedLocalPreview(result.metadata, metadataStore_,
                                                                                {item->task.saveDir})) {
                result.metadata.preview = local;
                try {
                    co_await result.save();
                } catch (...) {
                    // The record below still gets the local preview.
                }
                if (!w)
                    co_return;
            }
        }

        item->job = result;
        item->progress = result.progress();
        // The item has already taken over the engine's last state, so a superseded run loses no
        // progress. It then only gives up its claim: the newer generation decides what starts
        // next.
        if (runGeneration_ != g) {
            releaseIfStillRunning(item, g);
            emit itemChanged(item);
            co_return;
        }
        activeRuns_.remove(id);
        // For a completed job the records are written before the status changes, so listeners of
        // itemChanged find them in place. A result that is neither completed nor canceled counts
        // as failed, and a failure for lack of space stops the queue instead of trying the next
        // item.
        switch (result.status) {
        case DownloadStatus::completed:
            markCompleted(result);
            item->progress = 100;
            setStatus(item, DownloadTaskStatus::complete);
            advanceQueue(g);
            break;
        case DownloadStatus::canceled:
            setStatus(item, DownloadTaskStatus::canceled);
            advanceQueue(g);
            break;
        default:
            setStatus(item, DownloadTaskStatus::failed);
            if (isNoSpaceError(result.error.value_or(QString())))
                cancelQueuedAfterNoSpace();
            else
                advanceQueue(g);
            break;
        }
    } catch (...) {
        if (!w)
            co_return;
        const QString text = errorText(std::current_exception());
        activeRuns_.remove(id);
        setStatus(item, DownloadTaskStatus::failed);
        DownloadLogger::jobFail(text, id, item->progress);
        if (isNoSpaceError(text))
            cancelQueuedAfterNoSpace();
        else
            advanceQueue(g);
    }
}

// Mirrors the engine's reports into the item. Completion is not set here, because runItem must
// first store the records. The signal goes out only on a change: two reports at 42 percent with
// the same status emit it once at most.
void EpisodeDownloader::onEngineUpdate(const EpisodeDownloadPtr& item, int generation, const DownloadJob& job)
{
    if (runGeneration_ != generation)
        return;
    const int before = item->progress;
    const DownloadTaskStatus statusBefore = item->status;
    item->job = job;
    item->progress = job.progress();
    if (job.status == DownloadStatus::failed)
        item->status = DownloadTaskStatus::failed;
    else if (job.status == DownloadStatus::canceled)
        item->status = DownloadTaskStatus::canceled;
    if (item->progress != before || item->status != statusBefore)
        emit itemChanged(item);
}

// Lists the addresses to try, the item's own first and then the plan's others without duplicates:
// own address a with plan b, a, c gives a, b, c. Items without an episode id keep their single
// address. A failure while planning is recorded and also gives the single address, so it does not
// fail the download.
QCoro::Task<std::optional<QStringList>> EpisodeDownloader::resolveSourceUrls(EpisodeDownloadPtr item)
{
    const QStringList single{item->task.url};
    if (!item->isAnimeVostSingleFile || !item->animeVostEpisodeId || item->animeVostEpisodeId->isEmpty())
        co_return single;
    const QString episodeId = *item->animeVostEpisodeId;
    try {
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_download_fallback_resolve_start episodeId=") + episodeId);
        const AnimeVostUrlPlan plan = co_await env_.urlPlan(episodeId, item->quality, item->task.url);
        if (!plan.hasFallbacks())
            co_return single;
        const auto& first = plan.candidates.first();
        const QString via = first.result ? animeVostFallbackStrategyName(first.result->strategy) : QString();
        DownloadLogger::emitEvent(QStringLiteral("mirror.plan"),
                                  {{QStringLiteral("job"), item->task.jobId},
                                   {QStringLiteral("count"), QString::number(plan.candidates.size())},
                                   {QStringLiteral("via"), via}});
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_download_fallback_candidate count=%1 strategy=%2")
                                         .arg(plan.candidates.size())
                                         .arg(via));
        QStringList urls = single;
        for (const QString& url : plan.allUrls())
            if (!urls.contains(url))
                urls.append(url);
        co_return urls;
    } catch (const std::exception& e) {
        PlayerCrashlyticsLogger::record(e, std::nullopt, QStringLiteral("AnimeVostFallback::downloadResolve"));
    } catch (...) {
        PlayerCrashlyticsLogger::record(std::runtime_error("unknown error"), std::nullopt,
                                        QStringLiteral("AnimeVostFallback::downloadResolve"));
    }
    co_return single;
}

// Keeps the stored job's state but points it at the current source address. The stored
// serverSideIp stays when this downloader has none of its own.
DownloadJob EpisodeDownloader::takeOverStoredJob(const DownloadJob& stored, const QString& sourceLink,
                                                 const QString& base) const
{
    DownloadJob::Changes c;
    c.sourceLink = sourceLink;
    if (serverSideIp_)
        c.serverSideIp = *serverSideIp_;
    DownloadJob job = stored.copyWith(c);
    // A stored output path is never taken over: a single file's is always <root>/<name>, an HLS job
    // has none.
    job.outputPath = kind_ == DownloadJobKind::singleFile ? std::optional<QString>(base) : std::nullopt;
    return job;
}

// A job whose files are not playable on disk gets no record, and its folder stays among the
// pending jobs.
void EpisodeDownloader::markCompleted(const DownloadJob& job)
{
    if (!job.isPlayableOnDisk())
        return;
    metadataStore_.addDownloadedEpisode(job.metadata.fileName);
    metadataStore_.saveMetadata(job.metadata);
    queueStore_.remove(job.folderName);
}

// ---- advancing ------------------------------------------------------------------------------

void EpisodeDownloader::advanceQueue(int generation)
{
    // Called by a run that has just settled its item; a superseded run starts nothing. Items
    // already in the list start even while the batch is still growing, and only the end message
    // waits for enqueueing_ to clear.
    if (cancelRequested_ || runGeneration_ != generation)
        return;
    if (countWithStatus(DownloadTaskStatus::enqueued) > 0)
        startFirstEnqueued();
    else if (!enqueueing_ && finished())
        announceEnd();
}

// For callers that are not a run ending, so it also checks that none is under way. During a batch
// it does nothing, because enqueueRemaining starts a waiting item itself when it is through.
void EpisodeDownloader::startNextIfIdle()
{
    if (cancelRequested_ || enqueueing_ || countWithStatus(DownloadTaskStatus::running) > 0)
        return;
    if (countWithStatus(DownloadTaskStatus::enqueued) > 0)
        startFirstEnqueued();
    else if (finished())
        announceEnd();
}

void EpisodeDownloader::startFirstEnqueued()
{
    for (const auto& item : queue_) {
        if (item->status == DownloadTaskStatus::enqueued) {
            DownloadLogger::queueNext(item->task.jobId, countWithStatus(DownloadTaskStatus::enqueued));
            // Returns right after this: one call starts one item, and the loop does not go on over
            // a queue the new run may change.
            spawn(startLoading(item));
            return;
        }
    }
}

// Callers check finished() first, so the failed count logged here is 0.
void EpisodeDownloader::announceEnd()
{
    DownloadLogger::queueEmpty(countWithStatus(DownloadTaskStatus::complete), countWithStatus(DownloadTaskStatus::failed));
    env_.showSuccess(QString::fromUtf8(kFinishedText));
}

// Gives up a run's claim without settling the item. A generation that no longer matches means that
// another run owns the job, and nothing is touched. Only an item still marked running returns to
// enqueued; one already paused or canceled keeps that status.
void EpisodeDownloader::releaseIfStillRunning(const EpisodeDownloadPtr& item, int generation)
{
    const QString& id = item->task.jobId;
    if (activeRuns_.value(id, -1) != generation)
        return;
    activeRuns_.remove(id);
    if (item->status == DownloadTaskStatus::running)
        setStatus(item, DownloadTaskStatus::enqueued);
}

// The failing item already has its status, so only those waiting behind it are canceled.
// cancelRequested_ stays set until a new batch or a requeue clears it, which keeps the queue from
// starting anything in between.
void EpisodeDownloader::cancelQueuedAfterNoSpace()
{
    bumpGeneration();
    cancelRequested_ = true;
    enqueueing_ = false;
    for (const auto& item : queue_)
        if (item->status == DownloadTaskStatus::enqueued)
            setStatus(item, DownloadTaskStatus::canceled);
    env_.openStorageDialog();
}

void EpisodeDownloader::bumpGeneration()
{
    ++runGeneration_;
    // Runs waiting for their job folder look again (and find themselves superseded).
    const auto waits = std::exchange(folderWaits_, {});
    // Loops over a list taken out of the member beforehand, since a woken run may resume at once
    // and change folderWaits_ during the iteration.
    for (Completer<void> wake : waits)
        wake.complete();
}

void EpisodeDownloader::setStatus(const EpisodeDownloadPtr& item, DownloadTaskStatus status)
{
    if (item->status == status)
        return;
    item->status = status;
    emit itemChanged(item);
}

int EpisodeDownloader::countWithStatus(DownloadTaskStatus status) const
{
    int n = 0;
    for (const auto& item : queue_)
        if (item->status == status)
            ++n;
    return n;
}

QString EpisodeDownloader::jobFolderFor(const EpisodeDownloadPtr& item, DownloadJobKind kind)
{
    const QString base = item->task.saveDir + QLatin1Char('/') + item->task.fileName;
    return kind == DownloadJobKind::singleFile ? base + QLatin1String(DownloadJob::kFolderSuffix) : base;
}

bool EpisodeDownloader::isNoSpaceError(const QString& errorText)
{
    return DownloadStorageService::isNoSpaceError(errorText);
}

// ---- cancellation, retry, pause -------------------------------------------------------------

void EpisodeDownloader::cancelAll()
{
    // The generation and the flags change before the engine is cancelled. A run that resumes
    // inside cancel() then finds itself superseded and does not start the next item.
    bumpGeneration();
    cancelRequested_ = true;
    enqueueing_ = false;
    // The run to wait for is the one under way now: a cancel may end it at once, and the advance
    // after it must not make the purge wait for a later run.
    const std::optional<Completer<void>> run = engineRun_;
    if (engine_)
        engine_->cancel();
    QList<EpisodeDownloadPtr> collected;
    // Finished and failed items leave the list with their files kept; only unfinished ones are
    // collected for deletion. Their folders leave the pending jobs now, so that a folder listed
    // again when the purge runs must belong to a newer download.
    for (const auto& item : queue_) {
        if (item->status == DownloadTaskStatus::running || item->status == DownloadTaskStatus::enqueued
            || item->status == DownloadTaskStatus::paused) {
            setStatus(item, DownloadTaskStatus::canceled);
            DownloadLogger::jobCancel(item->task.jobId, item->progress, QStringLiteral("cancelAll"));
            queueStore_.remove(jobFolderOf(item));
            collected.append(item);
        }
    }
    queue_.clear();
    activeRuns_.clear();
    emit queueChanged();
    spawn(purgeAfterCancel(std::move(collected), kind_, run, purges_));
    env_.showSuccess(QString::fromUtf8(kCanceledText));
}

// Deletes the collected jobs once their run has ended. If the engine does not stop in time,
// nothing is deleted, since it may still be writing. It works on its arguments and on store
// objects of its own rather than on members, so it can outlast the downloader.
QCoro::Task<void> EpisodeDownloader::purgeAfterCancel(QList<EpisodeDownloadPtr> items, DownloadJobKind kind,
                                                    std::optional<Completer<void>> run, std::shared_ptr<PurgeCount> count)
{
    if (items.isEmpty())
        co_return;
    ++count->running;
    try {
        const bool idle = co_await awaitEngineIdle(std::move(run));
        if (!idle) {
            DownloadLogger::emitEvent(QStringLiteral("cancel.purge.skip"),
                                      {{QStringLiteral("jobs"), QString::number(items.size())},
                                       {QStringLiteral("reason"), QStringLiteral("engine-stuck")}});
        } else {
            for (const auto& item : items)
                deleteJobArtifactsIfNotReused(item, kind, false);
        }
    } catch (...) {
    }
    // Only the last of several overlapping purges reports the end: with two under way the count
    // goes 2, 1, 0. The completer is taken out before it completes, so a waiter that resumes and
    // asks again does not meet the used one.
    if (--count->running == 0 && count->done) {
        Completer<void> done = *count->done;
        count->done.reset();
        done.complete();
    }
}

// Returns at once when no purge is under way. Several waiters share one completer, and the local
// pointer keeps the count alive if the downloader goes away meanwhile.
QCoro::Task<void> EpisodeDownloader::whenPurged()
{
    const std::shared_ptr<PurgeCount> count = purges_;
    if (count->running == 0)
        co_return;
    if (!count->done)
        count->done = Completer<void>();
    const Completer<void> done = *count->done;
    co_await done.future();
}

// True means that the run is over or that there was none; false means that the time ran out and
// the folder must be left alone.
QCoro::Task<bool> EpisodeDownloader::awaitEngineIdle(std::optional<Completer<void>> run)
{
    if (!run || run->isCompleted())
        co_return true;
    const auto finished = co_await withTimeout(run->future(), kEngineIdleTimeoutMs);
    if (finished)
        co_return true;
    DownloadLogger::emitEvent(QStringLiteral("cancel.engine.stuck"),
                              {{QStringLiteral("err"), DownloadLogger::compactError(QStringLiteral(
                                                           "TimeoutException: engine did not stop within 10 s"))}});
    co_return false;
}

void EpisodeDownloader::deleteJobArtifactsIfNotReused(const EpisodeDownloadPtr& item, DownloadJobKind kind,
                                                      bool purgeCompleted)
{
    const QString folder = jobFolderFor(item, kind);
    // Callers took the folder off the pending jobs when they cancelled, so finding it there means
    // that the same name was enqueued again and the files belong to that download.
    if (DownloadQueueStore().contains(folder)) {
        DownloadLogger::emitEvent(QStringLiteral("cancel.purge.skip"),
                                  {{QStringLiteral("job"), item->task.jobId},
                                   {QStringLiteral("reason"), QStringLiteral("folder-reused")}});
        return;
    }
    // Another engine (a repair) writes into the folder: its files and its pending save are its own.
    // This queue's own run has released the folder by the time a purge gets here.
    if (JobFolderRegistry::isHeld(folder)) {
        DownloadLogger::emitEvent(QStringLiteral("cancel.purge.skip"),
                                  {{QStringLiteral("job"), item->task.jobId},
                                   {QStringLiteral("reason"), QStringLiteral("folder-held")}});
        return;
    }
    deleteJobArtifacts(item, kind, purgeCompleted);
}

void EpisodeDownloader::deleteJobArtifacts(const EpisodeDownloadPtr& item, DownloadJobKind kind, bool purgeCompleted)
{
    const QString folder = jobFolderFor(item, kind);
    DownloadQueueStore().remove(folder);
    // A delayed manifest save has to be dropped before the folder goes, or it could write the
    // manifest back afterwards.
    SaveDebouncer::cancelFor(folder);
    removeWithoutFollowing(folder);
    // Only a single file has an output file, always <saveDir>/<storage name>.
    if (kind == DownloadJobKind::singleFile
        && (purgeCompleted || item->status != DownloadTaskStatus::complete))
        removeWithoutFollowing(item->task.saveDir + QLatin1Char('/') + item->task.fileName);
    // A cancelled download that never finished leaves no record: the batch's metadata record and
    // its local preview go too (a finished download of the same name keeps both).
    if (item->status == DownloadTaskStatus::complete)
        return;
    const QString name = item->task.fileName;
    DownloadMetadataStore metadataStore;
    // The record is looked up by name, not by item, so an earlier finished download of the same
    // name protects its metadata from this cancel.
    const QStringList downloaded = metadataStore.downloadedEpisodes();
    if (std::any_of(downloaded.cbegin(), downloaded.cend(),
                    [&name](const QString& d) { return DownloadMetadataStore::sameDownloadName(d, name); }))
        return;
    // The preview may be an address or a path elsewhere; only a local preview belonging to this
    // save folder is deleted.
    for (const DownloadedEpisodeMetadata& m : metadataStore.removeMetadataForFile(name))
        if (EpisodePreviewDownloader::isLocalPreviewPath(m.preview, {item->task.saveDir}))
            removeWithoutFollowing(*m.preview);
}

// Cancels one item and leaves the rest of the queue going. The generation stays as it is, so a
// cancelled run can advance the queue itself. With purgeCompleted false, a finished item only
// leaves the list and keeps its files.
QCoro::Task<void> EpisodeDownloader::cancelDownload(EpisodeDownloadPtr item, bool purgeCompleted)
{
    AliveWatcher w = watch();
    queueStore_.remove(jobFolderOf(item));
    activeRuns_.remove(item->task.jobId);
    bool idle = true;
    if (item->status == DownloadTaskStatus::running) {
        const std::optional<Completer<void>> run = engineRun_;
        if (engine_)
            engine_->cancel();
        idle = co_await awaitEngineIdle(run);
        if (!w)
            co_return;
    }
    // Read after the wait, because the run may have completed the item before the cancel took
    // hold; such an item is treated as finished, not canceled.
    const bool wasComplete = item->status == DownloadTaskStatus::complete;
    if (!wasComplete) {
        setStatus(item, DownloadTaskStatus::canceled);
        DownloadLogger::jobCancel(item->task.jobId, item->progress, QStringLiteral("single"));
    }
    if (!wasComplete || purgeCompleted) {
        if (idle)
            deleteJobArtifactsIfNotReused(item, kind_, purgeCompleted);
        else
            DownloadLogger::emitEvent(QStringLiteral("cancel.purge.skip"),
                                      {{QStringLiteral("job"), item->task.jobId},
                                       {QStringLiteral("reason"), QStringLiteral("engine-stuck")}});
    }
    if (queue_.removeOne(item))
        emit queueChanged();
    // Needed when the item was not running, as no run then ends to advance the queue. If the
    // cancelled run has already started the next item, this does nothing.
    startNextIfIdle();
}

// Only marks the item as waiting; starting it is up to the caller. cancelRequested_ must be
// cleared, or the advancing methods would refuse to start anything after an earlier cancel.
void EpisodeDownloader::requeue(const EpisodeDownloadPtr& item, int percent)
{
    cancelRequested_ = false;
    item->progress = percent;
    item->status = DownloadTaskStatus::enqueued;
    emit itemChanged(item);
}

// Returns true only if this call paused something; a second call, or one with nothing running or
// waiting, changes nothing.
bool EpisodeDownloader::pauseForBackground()
{
    if (pausedForBackground_)
        return false;
    // Collected before the engine is cancelled, because a run that ends at once may change its
    // item's status, and the item must still end up paused.
    QList<EpisodeDownloadPtr> active;
    for (const auto& item : queue_)
        if (item->status == DownloadTaskStatus::running || item->status == DownloadTaskStatus::enqueued)
            active.append(item);
    if (active.isEmpty())
        return false;
    pausedForBackground_ = true;
    bumpGeneration();
    if (engine_)
        engine_->cancel();
    for (const auto& item : active)
        setStatus(item, DownloadTaskStatus::paused);
    DownloadLogger::emitEvent(QStringLiteral("queue.paused"), {{QStringLiteral("tasks"), QString::number(active.size())}});
    return true;
}

QCoro::Task<void> EpisodeDownloader::resumeAfterBackground()
{
    pausedForBackground_ = false;
    int resumed = 0;
    for (const auto& item : queue_) {
        // The cancelled run of such an item may still be winding down. The pause raised the
        // generation, so the old run cannot settle the item's new run, which waits for the folder
        // until the old one lets go.
        if (item->status == DownloadTaskStatus::paused) {
            setStatus(item, DownloadTaskStatus::enqueued);
            ++resumed;
        }
    }
    if (resumed > 0) {
        DownloadLogger::emitEvent(QStringLiteral("queue.resumed"), {{QStringLiteral("tasks"), QString::number(resumed)}});
        startNextIfIdle();
    }
    co_return;
}
