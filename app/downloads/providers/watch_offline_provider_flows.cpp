// The disk-changing flows of WatchOfflineProvider: the issue fix, repairs and deletions, with their
// busy sets, snack bars and the return to the library screen.
#include <QPointer>
#include <exception>

#include "components/dialogs/dialogs.h"
#include "components/snack_bars.h"
#include "downloads/logic/download_issues_fix_service.h"
#include "downloads/logic/offline_deletion_service.h"
#include "downloads/logic/offline_repair_service.h"
#include "downloads/models/download_job.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/providers/watch_offline_provider.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"

namespace watch_offline_provider_flows_detail {

// Brings a name to composed form so that visually equal names compare equal: "й" stored as one
// code point and "й" stored as "и" plus a combining breve both become the single code point.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Runs `fn` when the scope ends (every way out of a flow clears its busy marks).
template <typename F>
struct Finally {
    F fn;
    // Being a destructor, this runs on `co_return`, on an exception and when a suspended coroutine
    // frame is destroyed. `fn` must therefore not throw, and it has to check for itself that what
    // it touches still exists.
    ~Finally() { fn(); }
};
// Lets `Finally done{lambda}` deduce `F`; a lambda's type has no name that could be written in its
// place.
template <typename F>
Finally(F) -> Finally<F>;

} // namespace watch_offline_provider_flows_detail

// Keeps the two services together behind the provider's `std::shared_ptr<void>`, so the header
// needs only a forward declaration. Both are built on the same metadata store.
struct WatchOfflineServices {
    OfflineRepairService repair;
    OfflineDeletionService deletion;
    WatchOfflineServices(const DownloadMetadataStore& store, QStringList roots) : repair(store), deletion(store, std::move(roots)) {}
};

// Creates the services at the first repair or deletion and returns the same object from then on.
// Sharing it matters: `cancelRepairFile` has to reach the very `repair` object on which
// `repairFile` started its work. The download roots are read once, at that first call.
WatchOfflineServices& WatchOfflineProvider::services()
{
    if (!services_)
        services_ = std::make_shared<WatchOfflineServices>(*metadataStore_, downloadRoots());
    // The cast restores the type erased by `shared_ptr<void>`; it is valid because the line above
    // is where `services_` gets its value, and it stores exactly this type.
    return *std::static_pointer_cast<WatchOfflineServices>(services_);
}

// Uses the same key function as `deleteFolderNow`, so the answer holds for any `AnimeFolder`
// object with that key, including one rebuilt by a reload during the deletion.
bool WatchOfflineProvider::isDeletingFolder(const AnimeFolder& folder) const
{
    return deletingFolderKeys_.contains(OfflineDeletionService::folderKey(folder));
}

// ---- the fix ------------------------------------------------------------------------------------

QCoro::Task<void> WatchOfflineProvider::fixIssues(QSet<QString> pathsToKeep)
{
    // A second call while a fix runs ends at once, without an error and without its `pathsToKeep`
    // being considered.
    if (isFixingIssues_)
        co_return;
    isFixingIssues_ = true;
    notifyListeners();
    // A copy of the shared flag lives in the coroutine frame, so it can still be read after the
    // provider is gone; `this` may only be used once the flag was found true.
    const std::shared_ptr<bool> alive = alive_;
    watch_offline_provider_flows_detail::Finally done{[this, alive] {
        if (!*alive)
            return;
        isFixingIssues_ = false;
        notifyListeners();
    }};
    // The fix works on a snapshot of the roots, names and metadata taken here, before the wait;
    // the store is written only after the result is back.
    DownloadIssuesFixRequest request;
    request.roots = downloadRoots();
    request.downloadedNames = metadataStore_->downloadedEpisodes();
    request.metadataJson = metadataStore_->rawMetadata();
    request.activePaths = pathsToKeep;
    const DownloadIssuesFixResult result = co_await DownloadIssuesFixService::fix(request);
    if (!*alive)
        co_return;
    // Names and metadata are separate records: the name list is replaced as a whole, while
    // metadata is dropped file by file for what the fix removed. If the fix throws, neither is
    // touched and only the busy flag is cleared.
    metadataStore_->setDownloadedEpisodes(result.downloadedNames);
    for (const QString& name : result.removedFileNames)
        metadataStore_->removeMetadataForFile(name);
}

// ---- repairs ------------------------------------------------------------------------------------

QCoro::Task<void> WatchOfflineProvider::repairBrokenEpisodes(AnimeFolderPtr folder, DownloadedEpisodePtr episode)
{
    if (!folder || !episode)
        co_return;
    const QList<DownloadedEpisodePtr> candidates = OfflineRepairService::repairCandidates(*folder, episode);
    if (candidates.isEmpty())
        co_return;
    // All candidates are marked as queued before the first one starts, so screens can show the
    // waiting ones and `cancelRepairFile` can take them out. A name already being repaired is not
    // queued a second time.
    for (const auto& c : candidates) {
        const QString name = OfflineLibrary::storageName(*c);
        if (!repairingNames_.contains(name))
            repairQueuedNames_.insert(name);
    }
    notifyListeners();
    const std::shared_ptr<bool> alive = alive_;
    QList<OfflineRepairResult> outcomes;
    for (const auto& c : candidates) {
        const QString name = OfflineLibrary::storageName(*c);
        // A name missing from both sets was removed by `cancelRepairFile` while earlier candidates
        // ran. With episodes 1, 2 and 3 queued and 2 cancelled during 1, the loop repairs 1 and 3.
        // A name that is only in `repairingNames_` goes on to `repairFile`, which answers
        // `skipped`.
        if (!repairQueuedNames_.remove(name) && !repairingNames_.contains(name))
            continue; // taken out of the queue
        // Repairs run one after another, since each is awaited before the next candidate is looked
        // at.
        const OfflineRepairResult outcome = co_await repairFile(c);
        if (!*alive)
            co_return;
        // Skipped episodes are left out so that they do not affect the wording of the summary.
        if (outcome != OfflineRepairResult::skipped)
            outcomes.append(outcome);
    }
    // Reloads without the loader, so the list reflects the repaired files before the summary
    // appears.
    co_await loadDownloads(false, true);
    if (!*alive)
        co_return;
    showRepairSummarySnack(outcomes);
}

// Repairs one episode and keeps its busy mark and percentage for as long as that takes. An episode
// without a job, or one already in repair, gives `skipped`; an exception from the service becomes
// `failed`, so one bad episode does not stop the loop in `repairBrokenEpisodes`.
QCoro::Task<OfflineRepairResult> WatchOfflineProvider::repairFile(DownloadedEpisodePtr episode)
{
    if (!episode->job)
        co_return OfflineRepairResult::skipped;
    const QString name = OfflineLibrary::storageName(*episode);
    if (repairingNames_.contains(name))
        co_return OfflineRepairResult::skipped;
    repairingNames_.insert(name);
    // Starts from the progress the job already has, so the indicator does not begin at zero for a
    // partly downloaded episode.
    repairProgressByName_[name] = episode->job->progress();
    notifyListeners();
    const std::shared_ptr<bool> alive = alive_;
    watch_offline_provider_flows_detail::Finally done{[this, alive, name] {
        if (!*alive)
            return;
        repairingNames_.remove(name);
        repairProgressByName_.remove(name);
        notifyListeners();
    }};
    QPointer<WatchOfflineProvider> self = this;
    OfflineRepairResult outcome = OfflineRepairResult::failed;
    try {
        outcome = co_await services().repair.repairFile(episode, [self, name](int percent) {
            // A percentage that arrives after the mark was cleared is dropped; otherwise it would
            // put back an entry that nothing removes.
            if (!self || !self->repairingNames_.contains(name))
                return;
            self->repairProgressByName_[name] = percent;
            self->notifyListeners();
        });
    } catch (...) {
        outcome = OfflineRepairResult::failed;
    }
    co_return outcome;
}

// Picks one message for the whole run. Only completed gives success, only failed gives an error,
// and cancelled ones without failures give the cancel message even if some completed. The rest is
// a mix with failures: 2 completed and 1 failed, or 1 failed and 1 cancelled, gives the partial
// error.
void WatchOfflineProvider::showRepairSummarySnack(const QList<OfflineRepairResult>& outcomes)
{
    if (outcomes.isEmpty())
        return;
    const auto count = [&](OfflineRepairResult r) { return outcomes.count(r); };
    const qsizetype c = count(OfflineRepairResult::completed);
    const qsizetype f = count(OfflineRepairResult::failed);
    const qsizetype x = count(OfflineRepairResult::canceled);
    GlobalNavigator& nav = GlobalNavigator::instance();
    if (f == 0 && x == 0)
        nav.showSnackBar(SnackBars::success(outcomes.size() == 1 ? QStringLiteral("Эпизод докачан")
                                                                 : QStringLiteral("Эпизоды докачаны")));
    else if (c == 0 && x == 0)
        nav.showSnackBar(SnackBars::error(QStringLiteral("Не удалось докачать эпизоды")));
    else if (x >= 1 && f == 0)
        nav.showSnackBar(SnackBars::success(QStringLiteral("Докачка отменена")));
    else
        nav.showSnackBar(SnackBars::error(QStringLiteral("Часть эпизодов не удалось докачать")));
}

void WatchOfflineProvider::cancelRepairFile(const DownloadedEpisodePtr& episode)
{
    if (!episode)
        return;
    // A queued repair has not started, so taking its name out of the set is enough: the loop in
    // `repairBrokenEpisodes` then passes over it. Otherwise the request goes to the repair
    // service.
    if (repairQueuedNames_.remove(OfflineLibrary::storageName(*episode))) {
        notifyListeners();
        return;
    }
    services().repair.cancel(*episode);
}

// ---- deletions ----------------------------------------------------------------------------------

QCoro::Task<void> WatchOfflineProvider::deleteFile(DownloadedEpisodePtr episode)
{
    if (!episode)
        co_return;
    const QString name = OfflineLibrary::storageName(*episode);
    if (deletingEpisodeNames_.contains(name))
        co_return;
    deletingEpisodeNames_.insert(name);
    notifyListeners();
    const std::shared_ptr<bool> alive = alive_;
    watch_offline_provider_flows_detail::Finally done{[this, alive, name] {
        if (!*alive)
            return;
        deletingEpisodeNames_.remove(name);
        notifyListeners();
    }};
    const QStringList failed = co_await services().deletion.deleteEpisodeFiles(episode);
    if (!*alive)
        co_return;
    // When files could not be deleted, the records and the list entry stay, so the episode remains
    // visible and can be deleted again.
    if (!failed.isEmpty()) {
        GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Не удалось удалить эпизод")));
        co_return;
    }
    // Records go first, then the entry in memory, and the index is saved last because it is
    // written from `folders_`.
    services().deletion.removeEpisodeRecords(*episode);
    removeEpisodeFromMemory(name);
    saveFolderIndex();
}

void WatchOfflineProvider::removeEpisodeFromMemory(const QString& name)
{
    bool emptied = false;
    for (auto& f : folders_) {
        const qsizetype before = f->episodes.size();
        f->episodes.removeIf([&](const DownloadedEpisodePtr& e) {
            return DownloadMetadataStore::sameDownloadName(OfflineLibrary::storageName(*e), name);
        });
        // Counts only folders that lose their last episode in this call; one that was already
        // empty is dropped below without causing navigation.
        if (before > 0 && f->episodes.isEmpty())
            emptied = true;
    }
    folders_.removeIf([](const AnimeFolderPtr& f) { return f->episodes.isEmpty(); });
    // The open screen may belong to a folder that no longer exists, so navigation returns to the
    // library.
    if (emptied)
        GlobalNavigator::instance().popUntil(QStringLiteral("/downloads"));
}

QString WatchOfflineProvider::deleteFolderQuestion(const AnimeFolder& folder)
{
    if (OfflineLibrary::episodeCount(folder) <= 0)
        return QStringLiteral("Удалить «") + folder.animeName + QStringLiteral("» из загрузок?");
    return QStringLiteral("Удалить все скачанные серии «") + folder.animeName + QStringLiteral("»?");
}

void WatchOfflineProvider::deleteFolder(AnimeFolderPtr folder)
{
    if (!folder)
        return;
    QPointer<WatchOfflineProvider> self = this;
    auto* dialog = Dialogs::deleteDownloadedFolderConfirmationDialog(deleteFolderQuestion(*folder), [self, folder] {
        // Deletion starts only from the dialog's confirmation, and the guarded pointer covers a
        // provider destroyed while the dialog was open.
        if (self)
            spawn(self->deleteFolderNow(folder));
    });
    // The dialog is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, whereas captures would die with this temporary lambda at the end of the statement.
    spawn([](QWidget* dialog) -> QCoro::Task<void> { co_await GlobalNavigator::instance().openDialog(dialog); }(dialog));
}

QCoro::Task<QStringList> WatchOfflineProvider::incompleteJobRootsFor(AnimeFolderPtr folder)
{
    QStringList roots;
    // The list is copied because a reload may replace `issues_` while a manifest is being read in
    // the loop.
    const QList<DownloadIssue> issues = issues_;
    for (const auto& issue : issues) {
        if (issue.type != DownloadIssueType::brokenHlsFolder || !issue.path)
            continue;
        const std::optional<DownloadJob> job = co_await DownloadJob::readFromDirectory(*issue.path);
        if (!job)
            continue;
        // The folder path alone does not tell which title a broken job belongs to, so the anime
        // and dub names in its manifest decide, compared in composed form.
        if (watch_offline_provider_flows_detail::nfc(job->metadata.animeName) == watch_offline_provider_flows_detail::nfc(folder->animeName) && watch_offline_provider_flows_detail::nfc(job->metadata.dubName) == watch_offline_provider_flows_detail::nfc(folder->dubName))
            roots << *issue.path;
    }
    co_return roots;
}

QCoro::Task<void> WatchOfflineProvider::deleteFolderNow(AnimeFolderPtr folder)
{
    const QString key = OfflineDeletionService::folderKey(*folder);
    if (deletingFolderKeys_.contains(key))
        co_return;
    // Episodes and names are fixed before the first wait. A reload may change the library
    // meanwhile, and the same names must be unmarked at the end.
    const QList<DownloadedEpisodePtr> episodes = folder->episodes;
    QStringList names;
    for (const auto& e : episodes)
        names << OfflineLibrary::storageName(*e);
    deletingFolderKeys_.insert(key);
    for (const auto& n : names)
        deletingEpisodeNames_.insert(n);
    notifyListeners();
    const std::shared_ptr<bool> alive = alive_;
    watch_offline_provider_flows_detail::Finally done{[this, alive, key, names] {
        if (!*alive)
            return;
        deletingFolderKeys_.remove(key);
        for (const auto& n : names)
            deletingEpisodeNames_.remove(n);
        notifyListeners();
    }};

    QStringList canceled;
    if (onCancelFolderDownloads_) {
        // The local copy keeps the callable, and whatever it captured, alive until its coroutine
        // has finished.
        const FolderCancelHook hook = onCancelFolderDownloads_;
        // Downloads are cancelled before anything is deleted, so that the queue does not go on
        // writing into the directories removed below.
        canceled = co_await hook(folder);
        if (!*alive)
            co_return;
    }
    const QStringList jobRoots = co_await incompleteJobRootsFor(folder);
    if (!*alive)
        co_return;
    if (!jobRoots.isEmpty()) {
        co_await services().deletion.deleteJobDirectories(jobRoots);
        if (!*alive)
            co_return;
    }
    const QStringList failed = co_await services().deletion.deleteEpisodesFiles(episodes);
    if (!*alive)
        co_return;
    if (!failed.isEmpty()) {
        // Some files may be gone already, so the list is rebuilt from disk before the error is
        // shown.
        co_await loadDownloads(false, true);
        if (!*alive)
            co_return;
        GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Не удалось удалить папку")));
        co_return;
    }
    for (const auto& n : names)
        services().deletion.removeEpisodeRecordsByName(n);
    // Downloads that had completed in the queue may not be among the folder's episodes yet, so
    // their records are removed by the names the hook returned.
    for (const auto& n : canceled) {
        metadataStore_->removeDownloadedEpisode(n);
        metadataStore_->removeMetadataForFile(n);
    }
    // Removes by key, not by pointer, because a reload during the waits may have put a new object
    // for the same folder into the list.
    folders_.removeIf([&](const AnimeFolderPtr& f) { return OfflineDeletionService::folderKey(*f) == key; });
    saveFolderIndex();
    // The deleted job directories are still listed in `issues_`; a new scan rebuilds that list.
    // Progress sync is left out of this load.
    if (!jobRoots.isEmpty())
        spawn(loadDownloads(false, false));
    GlobalNavigator::instance().popUntil(QStringLiteral("/downloads"));
    GlobalNavigator::instance().showSnackBar(SnackBars::success(QStringLiteral("Папка удалена")));
}
