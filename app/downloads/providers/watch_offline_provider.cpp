/*
 * Keeps the watch progress of downloaded episodes and reconciles it with the server, beside
 * queries on the library folders and on repair state. A progress change goes into the folder list
 * in memory first, then into the metadata store, then into the job's manifest, which waits while
 * an engine holds the folder. Episodes in memory are replaced by new objects, so code that resumes
 * after an await has to look its episode up again. The sync takes the server's progress where that
 * is ahead and otherwise pushes local progress that is ahead or marked pending.
 */
#include "downloads/providers/watch_offline_provider.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/services/episodes_service.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/models/save_debouncer.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"
#include "utils/shared_prefs.h"

namespace watch_offline_provider_detail {

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Both values must be present and above zero, so a stored position of 0 counts as no progress and
// is not pushed by the sync.
bool hasLocalProgress(const DownloadedEpisodeMetadata& m)
{
    return m.localStopped && m.localLength && *m.localStopped > 0 && *m.localLength > 0;
}

std::chrono::seconds secondsOf(std::optional<qint64> s)
{
    return std::chrono::seconds(s.value_or(0));
}

// Cuts off the fraction: 59,999 ms gives 59. Local and server positions both pass through here
// before they are compared, so a difference within the same second does not make either side look
// ahead.
qint64 wholeSeconds(std::chrono::milliseconds d)
{
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// `base` with the local watch progress of `progress`.
DownloadedEpisodeMetadata withProgressOf(DownloadedEpisodeMetadata base, const DownloadedEpisodeMetadata& progress)
{
    base.localStopped = progress.localStopped;
    base.localLength = progress.localLength;
    base.localHasFinished = progress.localHasFinished;
    base.pendingProgressSync = progress.pendingProgressSync;
    base.lastWatchedAt = progress.lastWatchedAt;
    return base;
}

// Puts the progress of `progress` into the manifest in `folder` as it is on disk now (pending
// debounced writes first), under the folder's lock. Nothing when an engine holds the folder
// (nullopt) or when there is no readable manifest (the record as it stands is given).
QCoro::Task<std::optional<std::optional<DownloadedEpisodeMetadata>>>
writeProgressIntoManifest(QString folder, DownloadedEpisodeMetadata progress)
{
    co_await SaveDebouncer::flushAll();
    // Shared with the lambda, which reports through it. The outer optional stays empty when the
    // folder is held; the inner one is empty when the manifest could not be read.
    auto written = std::make_shared<std::optional<std::optional<DownloadedEpisodeMetadata>>>();
    std::function<QCoro::Task<void>()> write = [folder, progress, written]() -> QCoro::Task<void> {
        // Asked again under the lock, because an engine may have taken the folder while this task
        // waited for the flush or the lock.
        if (JobFolderRegistry::isHeld(folder))
            co_return;
        const std::optional<DownloadJob> job = DownloadJob::readFromDirectorySync(folder);
        if (!job) {
            *written = std::optional<DownloadedEpisodeMetadata>();
            co_return;
        }
        // The job just read is the base and only the five progress fields are laid over its
        // metadata, so parts, status and other metadata written since the scan survive.
        DownloadJob::Changes c;
        c.metadata = withProgressOf(job->metadata, progress);
        SaveDebouncer::writeManifestNow(job->copyWith(c));
        *written = c.metadata;
    };
    co_await SaveDebouncer::withLock(folder, std::move(write));
    co_return *written;
}

// The same once no engine holds the folder any more; the stored record then takes the progress
// too (a repair that finished meanwhile stored the record it started with).
QCoro::Task<void> writeProgressWhenFree(QString folder, DownloadedEpisodeMetadata progress, DownloadMetadataStore store)
{
    try {
        for (;;) {
            // A loop rather than a single wait: by the time this task resumes, another engine may
            // hold the folder again.
            while (JobFolderRegistry::isHeld(folder)) {
                Completer<void> free;
                JobFolderRegistry::notifyWhenFree(folder, free);
                co_await free.future();
            }
            const auto written = co_await writeProgressIntoManifest(folder, progress);
            if (!written)
                continue; // another engine took the folder meanwhile
            // With no readable manifest there is no merged record to store, and the task ends
            // without another try.
            if (*written)
                store.saveMetadata(**written);
            co_return;
        }
    } catch (...) {
        // The manifest keeps the progress it had; the stored record has the new one.
    }
}

} // namespace watch_offline_provider_detail

std::optional<double> DownloadScanProgress::value() const
{
    // No fraction can be given without a positive total, and this check also keeps the division
    // below from dividing by zero.
    if (!isActive || isIndeterminate || total <= 0)
        return std::nullopt;
    // 30 of 120 gives 0.25; a count that overshoots, such as 130 of 120, is held at 1.0.
    return std::clamp(double(processed) / double(total), 0.0, 1.0);
}

// The connectivity provider is not owned and may be null, in which case canSyncProgress counts the
// device as online. The store and the episodes service belong to this object.
WatchOfflineProvider::WatchOfflineProvider(ConnectivityProvider* connectivity, ReloadHook onProgressSynced,
                                           QObject* parent)
    : ChangeNotifier(parent), connectivity_(connectivity), onProgressSynced_(std::move(onProgressSynced)),
      metadataStore_(std::make_unique<DownloadMetadataStore>()), episodes_(std::make_unique<EpisodesService>())
{
}

// The flag is lowered before anything else is torn down. syncProgressWithServer holds its own
// reference to it and checks it after the awaits in its loop, before it touches members again.
WatchOfflineProvider::~WatchOfflineProvider()
{
    *alive_ = false;
    cancelActiveScan();
}

// ---- library queries ----------------------------------------------------------------------------

AnimeFolderPtr WatchOfflineProvider::findAnimeFolder(const QString& animeName, const QString& dubName) const
{
    // Names are compared in NFC, so a letter such as й matches whether it is stored as one code
    // point or as a base letter with a combining mark. Case still matters, and the first match
    // wins.
    const QString anime = watch_offline_provider_detail::nfc(animeName);
    const QString dub = watch_offline_provider_detail::nfc(dubName);
    for (const auto& f : folders_) {
        if (f && watch_offline_provider_detail::nfc(f->animeName) == anime && watch_offline_provider_detail::nfc(f->dubName) == dub)
            return f;
    }
    return nullptr;
}

void WatchOfflineProvider::sortFolders(QList<AnimeFolderPtr>& folders)
{
    for (auto& f : folders) {
        if (!f || f->episodes.size() < 2)
            continue;
        std::stable_sort(f->episodes.begin(), f->episodes.end(),
                         [](const DownloadedEpisodePtr& a, const DownloadedEpisodePtr& b) {
                             // Episodes without a number go first and keep their order among
                             // themselves: 3, none, 1 becomes none, 1, 3. Two without a number
                             // compare as equal, which the strict ordering of the sort requires.
                             if (!a->number || !b->number)
                                 return !a->number && b->number;
                             return *a->number < *b->number;
                         });
    }
    // The most recently used folder comes first; equal usage dates fall back to the newer
    // download, then to the name in ascending order.
    std::stable_sort(folders.begin(), folders.end(), [](const AnimeFolderPtr& a, const AnimeFolderPtr& b) {
        if (a->lastUsageDate != b->lastUsageDate)
            return a->lastUsageDate > b->lastUsageDate;
        if (a->lastDownloadDate != b->lastDownloadDate)
            return a->lastDownloadDate > b->lastDownloadDate;
        return a->animeName < b->animeName;
    });
}

QString WatchOfflineProvider::episodeStableKey(const DownloadedEpisode& e)
{
    // The quality is part of the key, so the same episode saved in two qualities has two keys.
    // Anime 12, studio 3 and episode 456 give id:12:3:456: followed by the quality's name.
    if (e.metadata) {
        const auto& m = *e.metadata;
        return QStringLiteral("id:%1:%2:%3:%4")
            .arg(m.animeId)
            .arg(m.studioId)
            .arg(m.episodeId)
            .arg(episodeQualityName(m.quality));
    }
    // Without metadata the storage name has to serve. The differing prefixes keep such a key from
    // ever equalling one built from ids.
    return QStringLiteral("storage:") + watch_offline_provider_detail::nfc(OfflineLibrary::storageName(e));
}

QString WatchOfflineProvider::issuesSummaryOf(const QList<DownloadIssue>& issues)
{
    struct Line {
        DownloadIssueType type;
        const char* text;
    };
    // The table fixes the order of the summary, whatever order the issues come in. A type that is
    // not listed here does not appear in the text.
    static const Line lines[] = {
        {DownloadIssueType::missingFile, "• Нет файла: "},
        {DownloadIssueType::orphanFile, "• Файл без записи: "},
        {DownloadIssueType::duplicateFile, "• Дубликаты: "},
        {DownloadIssueType::brokenFile, "• Повреждённые: "},
        {DownloadIssueType::brokenHlsFolder, "• Незавершённые загрузки: "},
    };
    QStringList out;
    for (const auto& line : lines) {
        const auto n = std::count_if(issues.cbegin(), issues.cend(),
                                     [&](const DownloadIssue& i) { return i.type == line.type; });
        // Types with no issues get no line, so two missing files and one broken file give two
        // lines, and an empty list gives an empty string.
        if (n > 0)
            out << QString::fromUtf8(line.text) + QString::number(n);
    }
    return out.join(QLatin1Char('\n'));
}

std::optional<int> WatchOfflineProvider::repairProgress(const DownloadedEpisode& episode) const
{
    // Repair and deletion state is keyed by the storage name, so it still matches after the
    // episode object has been replaced.
    const auto it = repairProgressByName_.constFind(OfflineLibrary::storageName(episode));
    if (it == repairProgressByName_.cend())
        return std::nullopt;
    return *it;
}

bool WatchOfflineProvider::isRepairQueued(const DownloadedEpisode& episode) const
{
    const QString name = OfflineLibrary::storageName(episode);
    // A name can be in both sets at once; a repair that is already running does not count as
    // queued.
    return repairQueuedNames_.contains(name) && !repairingNames_.contains(name);
}

bool WatchOfflineProvider::isRepairing(const DownloadedEpisode& episode) const
{
    const QString name = OfflineLibrary::storageName(episode);
    // Wider than the name suggests: a repair still waiting in the queue counts too. isRepairQueued
    // tells the two apart.
    return repairingNames_.contains(name) || repairQueuedNames_.contains(name);
}

bool WatchOfflineProvider::isDeletingEpisode(const DownloadedEpisode& episode) const
{
    return deletingEpisodeNames_.contains(OfflineLibrary::storageName(episode));
}

// ---- local progress -----------------------------------------------------------------------------

DownloadedEpisodePtr WatchOfflineProvider::findEpisodeById(qint64 episodeId) const
{
    // A linear search that returns the first match; episodes without metadata cannot be found. The
    // result is a snapshot, since a later progress change puts a new object in the list and leaves
    // this one as it was.
    for (const auto& f : folders_) {
        for (const auto& e : f->episodes) {
            if (e && e->metadata && e->metadata->episodeId == episodeId)
                return e;
        }
    }
    return nullptr;
}

QCoro::Task<void> WatchOfflineProvider::saveEpisodeMetadata(DownloadedEpisodeMetadata metadata,
                                                            DownloadedEpisodePtr episode)
{
    // The store takes the record before the manifest is tried, so the progress is kept even while
    // an engine holds the folder. An episode without a job has no manifest and is finished after
    // this.
    metadataStore_->saveMetadata(metadata);
    if (!episode || !episode->job)
        co_return;
    // The progress goes into the manifest as it is on disk, never into the job as scanned (its
    // parts and status may be stale). A folder an engine holds (a repair, a queue's run) is the
    // engine's: its manifest and pending save stay untouched, and the progress follows once the
    // engine has let go.
    const QString folder = episode->job->folderName;
    if (!JobFolderRegistry::isHeld(folder)) {
        const auto written = co_await watch_offline_provider_detail::writeProgressIntoManifest(folder, metadata);
        // An empty result means an engine took the folder between the check above and the lock, so
        // the write falls through to the deferred path.
        if (written)
            co_return;
    }
    // Spawned so that the caller does not wait for the engine to finish. The task gets its own
    // copies of the folder, the metadata and the store object, and does not use this provider.
    spawn(watch_offline_provider_detail::writeProgressWhenFree(folder, metadata, *metadataStore_));
}

void WatchOfflineProvider::replaceEpisodeMetadataInMemory(qint64 episodeId, std::optional<DownloadJob> job,
                                                          const DownloadedEpisodeMetadata& metadata)
{
    bool replaced = false;
    for (auto& f : folders_) {
        bool inFolder = false;
        for (auto& e : f->episodes) {
            if (!e || !e->metadata || e->metadata->episodeId != episodeId)
                continue;
            // A copy replaces the entry instead of the shared object being edited. The sync relies
            // on this: the episodes it grouped keep the values they had, which it later compares
            // with the current ones.
            auto next = std::make_shared<DownloadedEpisode>(*e);
            next->metadata = metadata;
            // Without a job from the caller, the copy keeps the one it already had.
            if (job)
                next->job = job;
            e = next;
            inFolder = true;
        }
        if (inFolder) {
            replaced = true;
            // The usage date only moves forward, so older progress from the server cannot push a
            // folder down the list.
            if (metadata.lastWatchedAt && *metadata.lastWatchedAt > f->lastUsageDate)
                f->lastUsageDate = *metadata.lastWatchedAt;
        }
    }
    // A newer usage date can change the folder order, so the list is sorted again, but only if an
    // episode was replaced.
    if (replaced)
        sortFolders(folders_);
}

QCoro::Task<void> WatchOfflineProvider::saveLocalProgress(qint64 episodeId, bool hasFinished,
                                                          std::chrono::milliseconds length,
                                                          std::chrono::milliseconds stopped)
{
    // Counts calls, including those that return just below without saving.
    ++localSaveRuns_;
    if (stopped.count() <= 0 || length.count() <= 0)
        co_return;
    const DownloadedEpisodePtr episode = findEpisodeById(episodeId);
    if (!episode || !episode->metadata)
        co_return;
    const DownloadedEpisodeMetadata& stored = *episode->metadata;
    const qint64 position = watch_offline_provider_detail::wholeSeconds(stopped);
    // An unfinished view does not move the position back: with 600 s stored, stopping at 300 s
    // keeps 600, while 700 s replaces it. A finished view is stored whatever its position.
    const bool keep = !hasFinished && position <= stored.localStopped.value_or(0);
    DownloadedEpisodeMetadata::Changes c;
    if (!keep) {
        c.localStopped = std::optional<qint64>(position);
        c.localLength = std::optional<qint64>(watch_offline_provider_detail::wholeSeconds(length));
        c.localHasFinished = hasFinished;
        c.pendingProgressSync = true;
    }
    // Set even when the old position is kept, so the folder still rises in the list. The sync also
    // compares this time to notice a save made while it was waiting.
    c.lastWatchedAt = std::optional<QDateTime>(Clock::instance().now());
    const DownloadedEpisodeMetadata next = stored.copyWith(c);
    std::optional<DownloadJob> job;
    // The job carries its own copy of the metadata, so both are changed together and stay in step.
    if (episode->job) {
        DownloadJob::Changes jc;
        jc.metadata = next;
        job = episode->job->copyWith(jc);
    }
    // The memory copy first: a sync that reads the episode while the manifest is written sees it.
    replaceEpisodeMetadataInMemory(episodeId, job, next);
    notifyListeners();
    co_await saveEpisodeMetadata(next, episode);
}

QCoro::Task<void> WatchOfflineProvider::resetLocalProgress(qint64 episodeId)
{
    const DownloadedEpisodePtr episode = findEpisodeById(episodeId);
    if (!episode || !episode->metadata)
        co_return;
    DownloadedEpisodeMetadata::Changes c;
    c.clearLocalProgress = true;
    // Dropping the mark along with the progress leaves no push pending for values that are gone.
    c.pendingProgressSync = false;
    const DownloadedEpisodeMetadata next = episode->metadata->copyWith(c);
    std::optional<DownloadJob> job;
    if (episode->job) {
        DownloadJob::Changes jc;
        jc.metadata = next;
        job = episode->job->copyWith(jc);
    }
    replaceEpisodeMetadataInMemory(episodeId, job, next);
    notifyListeners();
    co_await saveEpisodeMetadata(next, episode);
}

bool WatchOfflineProvider::canSyncProgress() const
{
    if (!SharedPrefs::instance().user())
        return false;
    // Without a connectivity provider only the signed-in user is required.
    return !connectivity_ || (connectivity_->isConnected() && connectivity_->isServerReachable());
}

QCoro::Task<void> WatchOfflineProvider::applyServerProgress(DownloadedEpisodePtr episode, AnimeEpisodeStatus status)
{
    if (!episode || !episode->metadata)
        co_return;
    DownloadedEpisodeMetadata::Changes c;
    c.localStopped = std::optional<qint64>(watch_offline_provider_detail::wholeSeconds(status.stopped));
    c.localLength = std::optional<qint64>(watch_offline_provider_detail::wholeSeconds(status.length));
    c.localHasFinished = status.hasFinished;
    // These values came from the server, so there is nothing to send back.
    c.pendingProgressSync = false;
    c.lastWatchedAt = status.lastTimeVisited.isValid() ? std::optional<QDateTime>(status.lastTimeVisited)
                                                       : std::optional<QDateTime>();
    const DownloadedEpisodeMetadata next = episode->metadata->copyWith(c);
    std::optional<DownloadJob> job;
    if (episode->job) {
        DownloadJob::Changes jc;
        jc.metadata = next;
        job = episode->job->copyWith(jc);
    }
    // Listeners are not told here; scheduleProgressSync notifies them once after the whole run
    // instead of once per episode.
    replaceEpisodeMetadataInMemory(next.episodeId, job, next);
    co_await saveEpisodeMetadata(next, episode);
}

QCoro::Task<void> WatchOfflineProvider::syncProgressWithServer(std::optional<QSet<qint64>> episodeIds, bool force)
{
    ++syncRuns_;
    // A call made during a running sync returns at once; it neither waits for that run nor queues
    // another.
    if (!canSyncProgress() || isSyncingProgress_)
        co_return;
    isSyncingProgress_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // Cleared on every way out (the holder lives for the run; the flag is its own).
    struct Guard {
        std::shared_ptr<bool> alive;
        WatchOfflineProvider* self;
        ~Guard()
        {
            if (*alive)
                self->isSyncingProgress_ = false;
        }
    } guard{alive, this};

    // The episodes as they are now, grouped by studio in order of first appearance.
    struct Group {
        qint64 studioId = 0;
        QList<DownloadedEpisodePtr> episodes;
    };
    QList<Group> groups;
    for (const auto& f : folders_) {
        if (!f->studioId)
            continue;
        for (const auto& e : f->episodes) {
            if (!e || !e->metadata)
                continue;
            // No set means every episode, whereas an empty set matches none.
            if (episodeIds && !episodeIds->contains(e->metadata->episodeId))
                continue;
            // Folders of the same studio share a group, so two such folders cost one request.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.studioId == *f->studioId; });
            if (it == groups.end()) {
                groups.append(Group{*f->studioId, {}});
                // The iterator is taken afresh because appending can move the list's storage.
                it = groups.end() - 1;
            }
            it->episodes.append(e);
        }
    }

    bool changed = false;
    Clock& clock = Clock::instance();
    for (const Group& group : groups) {
        if (!force) {
            const auto last = lastStudioFetch_.constFind(group.studioId);
            // A studio fetched within the window is skipped whole, pushes included; force bypasses
            // this.
            if (last != lastStudioFetch_.cend() && clock.monotonicMs() - *last <= kSyncThrottleMs)
                continue;
        }
        EpisodesService* service = episodes_.get();
        const std::optional<AnimeEpisodesResponse> answer = co_await service->getAnimeEpisodes(group.studioId);
        if (!*alive)
            co_return;
        if (!answer)
            continue;
        // Noted only after an answer, so a studio whose fetch failed can be asked again on the
        // next run.
        lastStudioFetch_[group.studioId] = clock.monotonicMs();
        QHash<qint64, std::optional<AnimeEpisodeStatus>> statuses;
        for (const auto& ep : answer->episodes) {
            if (ep)
                statuses.insert(ep->id, ep->status);
        }
        for (const DownloadedEpisodePtr& grouped : group.episodes) {
            const DownloadedEpisodeMetadata sent = *grouped->metadata; // as grouped
            // An episode missing from the answer and one listed without a status both come out
            // empty here, meaning the server has no progress for it.
            const std::optional<AnimeEpisodeStatus> server = statuses.value(sent.episodeId);
            const bool local = watch_offline_provider_detail::hasLocalProgress(sent);
            const qint64 localStopped = sent.localStopped.value_or(0);
            // Local 300 s against 420 s on the server takes the server's values; local 600 s goes
            // on to the push checks. A view finished only on the server wins even at a lower
            // position.
            if (server
                && (!local || localStopped < watch_offline_provider_detail::wholeSeconds(server->stopped) || (server->hasFinished && !sent.localHasFinished))) {
                // Taken only when no local save happened since the grouping.
                const DownloadedEpisodePtr current = findEpisodeById(sent.episodeId);
                if (current && current->metadata && current->metadata->lastWatchedAt == sent.lastWatchedAt) {
                    co_await applyServerProgress(current, *server);
                    if (!*alive)
                        co_return;
                }
                // Reached even when a newer local save kept the server's values out; that save is
                // left for a later run.
                continue;
            }
            if (!local)
                continue;
            if (!force) {
                const auto last = lastEpisodePush_.constFind(sent.episodeId);
                if (last != lastEpisodePush_.cend() && clock.monotonicMs() - *last <= kSyncThrottleMs)
                    continue;
            }
            // Progress can be sent without the pending mark: local 600 s against 420 s on the
            // server counts as ahead. With equal positions and finished states, only the mark
            // causes a push.
            const bool localAhead = !server || watch_offline_provider_detail::wholeSeconds(server->stopped) < localStopped
                                    || (sent.localHasFinished && !server->hasFinished);
            if (!sent.pendingProgressSync && !localAhead)
                continue;
            // Noted before the call, unlike the studio's time, so a failed push also waits out the
            // window unless the sync is forced.
            lastEpisodePush_[sent.episodeId] = clock.monotonicMs();
            const bool ok = co_await service->addLastWatched(sent.episodeId, sent.localHasFinished,
                                                             watch_offline_provider_detail::secondsOf(sent.localStopped), watch_offline_provider_detail::secondsOf(sent.localLength));
            if (!*alive)
                co_return;
            // The pending mark is left as it was, so a marked episode remains due for another
            // push.
            if (!ok)
                continue;
            changed = true;
            // The write-back reads the episode afresh and clears the pending mark only while the
            // local values are still those that were sent: a save made meanwhile stays pending.
            const DownloadedEpisodePtr current = findEpisodeById(sent.episodeId);
            if (!current || !current->metadata)
                continue;
            const DownloadedEpisodeMetadata& now = *current->metadata;
            if (now.localStopped != sent.localStopped || now.localLength != sent.localLength
                || now.localHasFinished != sent.localHasFinished || !now.pendingProgressSync)
                continue;
            DownloadedEpisodeMetadata::Changes c;
            c.pendingProgressSync = false;
            const DownloadedEpisodeMetadata next = now.copyWith(c);
            std::optional<DownloadJob> job;
            if (current->job) {
                DownloadJob::Changes jc;
                jc.metadata = next;
                job = current->job->copyWith(jc);
            }
            replaceEpisodeMetadataInMemory(next.episodeId, job, next);
            co_await saveEpisodeMetadata(next, current);
            if (!*alive)
                co_return;
        }
    }
    isSyncingProgress_ = false;
    // The hook runs only if at least one push succeeded; taking progress from the server does not
    // trigger it.
    if (changed && onProgressSynced_)
        co_await onProgressSynced_();
}

void WatchOfflineProvider::scheduleProgressSync()
{
    QPointer<WatchOfflineProvider> self = this;
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension.
    spawn([](QPointer<WatchOfflineProvider> self) -> QCoro::Task<void> {
        if (!self)
            co_return;
        bool ok = true;
        try {
            co_await self->syncProgressWithServer(std::nullopt, false);
        } catch (...) {
            ok = false;
        }
        // The provider may have been destroyed during the await, so the pointer is checked again.
        // Listeners are told even if nothing changed, but not after an exception.
        if (ok && self)
            self->notifyListeners();
    }(self));
}
