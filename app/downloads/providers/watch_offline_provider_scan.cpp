// The library load of WatchOfflineProvider: generations, the progressive scan with its silence
// guard, the one-shot fall-back, merging partial results and the scan diagnostics.
#include <QFutureWatcher>
#include <QPointer>
#include <QCoroSignal>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

#include "downloads/logic/offline_folder_index_store.h"
#include "downloads/logic/offline_library_scanner.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/offline_library_values.h"
#include "downloads/models/save_debouncer.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "downloads/providers/watch_offline_provider.h"
#include "downloads/providers/watch_offline_scan_wait.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

namespace watch_offline_provider_scan_detail {

// Composed form makes a folder's key independent of how a file system or manifest encoded the
// accents in its names.
QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Identifies a folder across scans by ids and names, for example "12::3::Title::Dub"; a missing id
// counts as 0. The two names are filled in by a single `arg` call, so a name that itself contains
// "%4" is not taken for a placeholder.
QString folderKeyOf(const AnimeFolder& f)
{
    return QStringLiteral("%1::%2::%3::%4")
        .arg(f.animeId.value_or(0))
        .arg(f.studioId.value_or(0))
        .arg(nfc(f.animeName), nfc(f.dubName));
}

QList<AnimeFolderPtr> foldersFromScan(const QList<OfflineFolderRecord>& records)
{
    QList<AnimeFolderPtr> out;
    out.reserve(records.size());
    for (const auto& r : records)
        out.append(OfflineLibraryScanner::toAnimeFolder(r));
    return out;
}

// Copies the folder object only; its episode list still points to the same episode objects.
AnimeFolderPtr copyFolder(const AnimeFolder& f)
{
    return std::make_shared<AnimeFolder>(f);
}

// Joins a folder from a partial scan with the one already shown, so episodes do not vanish while
// the scan is still on its way. Neither input is changed: the result is a new folder, or `fresh`
// itself when there is nothing to merge.
AnimeFolderPtr mergeProgressFolder(const AnimeFolderPtr& fresh, const AnimeFolderPtr& previous)
{
    if (!previous)
        return fresh;
    QList<DownloadedEpisodePtr> episodes = fresh->episodes;
    QSet<QString> keys;
    for (const auto& e : fresh->episodes)
        keys.insert(WatchOfflineProvider::episodeStableKey(*e));
    // For an episode known to both sides the fresh one wins. With 1 and 2 shown and 2 and 3
    // scanned, the result holds the old 1 and the fresh 2 and 3.
    for (const auto& e : previous->episodes) {
        if (!keys.contains(WatchOfflineProvider::episodeStableKey(*e)))
            episodes.append(e);
    }
    // Numbered episodes come first in ascending order, then those without a number by name: 10,
    // none, 2 becomes 2, 10, none. Equal elements keep their order, so fresh ones stay ahead of
    // old ones.
    std::stable_sort(episodes.begin(), episodes.end(), [](const DownloadedEpisodePtr& a, const DownloadedEpisodePtr& b) {
        if (a->number && b->number)
            return *a->number < *b->number;
        if (a->number || b->number)
            return bool(a->number);
        return nfc(a->name) < nfc(b->name);
    });
    auto out = std::make_shared<AnimeFolder>();
    out->animeName = fresh->animeName;
    out->dubName = fresh->dubName;
    out->animeId = fresh->animeId;
    out->studioId = fresh->studioId;
    // The later of the two dates is kept, so a partial result cannot move a folder back in time.
    out->lastDownloadDate = fresh->lastDownloadDate > previous->lastDownloadDate ? fresh->lastDownloadDate
                                                                                 : previous->lastDownloadDate;
    out->lastUsageDate = fresh->lastUsageDate > previous->lastUsageDate ? fresh->lastUsageDate : previous->lastUsageDate;
    out->episodes = episodes;
    return out;
}

} // namespace watch_offline_provider_scan_detail

void WatchOfflineProvider::setScanRunner(std::shared_ptr<OfflineLibraryScanRunner> runner)
{
    scanRunner_ = std::move(runner);
}

// An installed function replaces the default list; it is called each time, so a load sees the
// roots current at its start.
QStringList WatchOfflineProvider::downloadRoots() const
{
    return roots_ ? roots_() : DownloadStorageService::downloadRoots();
}

// Stores `folders_` as it is now, so callers change the list first. `loadDownloads` reads this
// index to show something before its scan has delivered.
void WatchOfflineProvider::saveFolderIndex()
{
    OfflineFolderIndexStore().save(folders_);
}

void WatchOfflineProvider::cancelActiveScan()
{
    if (activeScan_) {
        // The port is stopped before the reference is dropped, because a waiting load still holds
        // its own reference and would keep it running.
        activeScan_->stop();
        activeScan_.reset();
    }
}

void WatchOfflineProvider::resetLoadFlags()
{
    isScanning_ = false;
    isLoading_ = false;
    scanProgress_ = DownloadScanProgress::idle();
    notifyListeners();
}

// Runs one load from the cached list to the final flags. After every wait it checks `alive` first
// and then, before changing state, whether its generation is still the newest.
QCoro::Task<void> WatchOfflineProvider::loadDownloads(bool showLoader, bool syncProgress)
{
    // Raised before the signal below: the slots of older loads compare their generation with this
    // counter and would see no difference otherwise.
    const quint64 generation = ++loadGeneration_;
    emit loadSuperseded();
    const qint64 startedMs = Clock::instance().monotonicMs();
    cancelActiveScan();
    isScanning_ = true;
    scanProgress_ = DownloadScanProgress::starting();
    if (showLoader) {
        // The cached index is used only for an empty list, and the loader shows only if that is
        // empty too. A load without the loader leaves `isLoading_` as it was, so it does not hide
        // the loader of a load it replaces until there is something to show.
        if (folders_.isEmpty()) {
            const QList<AnimeFolderPtr> cached = OfflineFolderIndexStore().load();
            if (!cached.isEmpty())
                folders_ = cached;
        }
        isLoading_ = folders_.isEmpty();
    }
    notifyListeners();

    const std::shared_ptr<bool> alive = alive_;
    QStringList roots, names, metadata;
    try {
        roots = downloadRoots();
        names = metadataStore_->downloadedEpisodes();
        metadata = metadataStore_->rawMetadata();
        // Every pending manifest write reaches the disk before the scan reads it.
        co_await SaveDebouncer::flushAll();
    } catch (...) {
        // An older load that fails here must not clear the flags a newer one has set; the
        // exception is passed on in both cases.
        if (*alive && generation == loadGeneration_)
            resetLoadFlags();
        throw;
    }
    if (!*alive)
        co_return;
    // Remembered for the diagnostics: an empty library is only worth a log entry if records said
    // there should be something in it.
    const bool hadRecords = !names.isEmpty() || !metadata.isEmpty();
    co_await runProgressiveScan(generation, roots, names, metadata);
    if (!*alive)
        co_return;
    if (syncProgress)
        scheduleProgressSync();
    logSlowOrEmptyScan(Clock::instance().monotonicMs() - startedMs, generation, hadRecords);
    // Only the newest load ends the indicator. When load 4 returns after load 5 has begun, the
    // flags belong to load 5 and stay set.
    if (generation == loadGeneration_) {
        isScanning_ = false;
        isLoading_ = false;
        scanProgress_ = DownloadScanProgress::idle();
        notifyListeners();
    }
}

// Starts the worker, turns its messages into state changes and waits for a single outcome. Applied
// or superseded ends here; a time-out or failure leads to the one-shot scan. The port's slots do
// the work on the list, while this coroutine only waits and cleans up.
QCoro::Task<void> WatchOfflineProvider::runProgressiveScan(quint64 generation, QStringList roots, QStringList names,
                                                           QStringList metadata)
{
    const std::shared_ptr<bool> alive = alive_;
    OfflineLibraryScanRequest request;
    request.roots = roots;
    request.downloadedNames = names;
    request.metadataJson = metadata;
    // -1 means not counted yet. The worker writes the real number into the same atomic, which
    // `logScanIssue` reads later through `lastRequestCounts_`.
    request.activePathCount = std::make_shared<std::atomic<int>>(-1);
    lastRequestCounts_ = {int(roots.size()), int(metadata.size()), int(names.size()), request.activePathCount};
    if (!scanRunner_)
        scanRunner_ = std::make_shared<DefaultOfflineLibraryScanRunner>();
    // A local reference keeps the runner alive for the fall-back even if `setScanRunner` installs
    // another one during the wait.
    std::shared_ptr<OfflineLibraryScanRunner> runner = scanRunner_;

    auto scan = std::make_unique<WatchOfflineScan>();
    QPointer<WatchOfflineScan> watch = scan.get();
    OfflineLibraryScanReplyPortPtr port;
    ClockTimerHandle silence;
    // Restarts the silence timer by cancelling the old one first. The limit is on the gap between
    // messages, not on the whole scan: messages at 100 s and 200 s keep a scan going past 120 s,
    // and it then times out at 320 s.
    auto armSilence = [&silence, watch] {
        if (silence)
            silence->cancel();
        silence = Clock::instance().schedule(kScanSilenceLimitMs, watch, [watch] {
            if (watch)
                watch->end(WatchOfflineScan::Outcome::timedOut,
                           QStringLiteral("Downloads folder progressive scan timed out after 120s"));
        });
    };
    try {
        port = runner->startProgressive(request);
    } catch (const std::exception& e) {
        // With no worker started, the outcome is set at once, so the wait below is skipped and the
        // fall-back begins.
        scan->end(WatchOfflineScan::Outcome::failed, QString::fromUtf8(e.what()));
    } catch (...) {
        scan->end(WatchOfflineScan::Outcome::failed, QStringLiteral("spawn failed"));
    }
    if (port) {
        activeScan_ = port;
        // `scan` is the context object of these connections, so they end with it. `armSilence` can
        // be captured by reference because it lives in the coroutine frame, which stays in place
        // while the coroutine is suspended.
        QObject::connect(port.get(), &OfflineLibraryScanReplyPort::progress, scan.get(),
                         [this, generation, watch, &armSilence](const OfflineLibraryScanProgress& message) {
                             // Once an outcome is set, messages still on their way are ignored; a
                             // late one would otherwise change the list after a time-out.
                             if (!watch || watch->outcome != WatchOfflineScan::Outcome::pending)
                                 return;
                             if (generation != loadGeneration_) {
                                 watch->end(WatchOfflineScan::Outcome::superseded);
                                 return;
                             }
                             armSilence();
                             applyScanProgress(message);
                             // Partial folders are enough to replace the loader with the list,
                             // while `isScanning_` stays set until the load ends.
                             isLoading_ = false;
                             notifyListeners();
                         });
        QObject::connect(port.get(), &OfflineLibraryScanReplyPort::finished, scan.get(),
                         [this, generation, watch](const OfflineLibraryScanResult& result) {
                             if (!watch || watch->outcome != WatchOfflineScan::Outcome::pending)
                                 return;
                             if (generation != loadGeneration_) {
                                 watch->end(WatchOfflineScan::Outcome::superseded);
                                 return;
                             }
                             // The order matters: the result fills `folders_`, the index is saved
                             // from it, listeners are told, and only then does the outcome release
                             // the waiting load.
                             applyScanResult(result);
                             scanProgress_ = DownloadScanProgress::idle();
                             saveFolderIndex();
                             isLoading_ = false;
                             notifyListeners();
                             watch->end(WatchOfflineScan::Outcome::applied);
                         });
        QObject::connect(port.get(), &OfflineLibraryScanReplyPort::failed, scan.get(),
                         [this, generation, watch](const QString& error) {
                             if (!watch || watch->outcome != WatchOfflineScan::Outcome::pending)
                                 return;
                             if (generation != loadGeneration_) {
                                 watch->end(WatchOfflineScan::Outcome::superseded);
                                 return;
                             }
                             // Leaves the list and flags alone, because the fall-back may still
                             // deliver a result.
                             watch->end(WatchOfflineScan::Outcome::failed,
                                        QStringLiteral("Offline library scan isolate error: ") + error);
                         });
        // A newer load stops this port: the wait ends without touching the state.
        QObject::connect(this, &WatchOfflineProvider::loadSuperseded, scan.get(), [generation, watch, this] {
            if (watch && generation != loadGeneration_)
                watch->end(WatchOfflineScan::Outcome::superseded);
        });
        // Armed once before any message, so a worker that never reports anything also runs into
        // the limit.
        armSilence();
    }
    // The outcome may already be set at this point; waiting then would be for a signal that has
    // already been emitted.
    if (scan->outcome == WatchOfflineScan::Outcome::pending)
        co_await qCoro(scan.get(), &WatchOfflineScan::ended);
    if (silence)
        silence->cancel();
    if (!*alive)
        co_return;
    const WatchOfflineScan::Outcome outcome = scan->outcome;
    const QString firstError = scan->error;
    if (port) {
        // Cuts off messages of this port before the fall-back starts, so the two scans cannot both
        // write to the list.
        QObject::disconnect(port.get(), nullptr, scan.get(), nullptr);
        if (outcome != WatchOfflineScan::Outcome::applied)
            port->stop();
        // A newer load may have stored its own port here, and that one must stay reachable for
        // `cancelActiveScan`.
        if (activeScan_ == port)
            activeScan_.reset();
    }
    if (outcome == WatchOfflineScan::Outcome::applied || outcome == WatchOfflineScan::Outcome::superseded)
        co_return;
    if (outcome == WatchOfflineScan::Outcome::timedOut)
        scanProgress_ = DownloadScanProgress::idle();

    // The fall-back: a one-shot scan limited to 60 s.
    if (generation != loadGeneration_)
        co_return;
    const QString reason = outcome == WatchOfflineScan::Outcome::timedOut ? QStringLiteral("timeout")
                                                                          : QStringLiteral("isolate_error");
    auto fallback = std::make_unique<WatchOfflineScan>();
    QPointer<WatchOfflineScan> fb = fallback.get();
    QFuture<OfflineLibraryScanResult> future;
    // The watcher is a child of `fallback` and is deleted with it, so a result that arrives after
    // this function has ended reaches nobody.
    auto* watcher = new QFutureWatcher<OfflineLibraryScanResult>(fallback.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, fallback.get(), [fb, watcher] {
        if (!fb)
            return;
        // Reading the result rethrows an exception stored in the future, which is how a failed
        // one-shot scan is told from a finished one.
        try {
            (void)watcher->result();
            fb->end(WatchOfflineScan::Outcome::applied);
        } catch (const std::exception& e) {
            fb->end(WatchOfflineScan::Outcome::failed, QString::fromUtf8(e.what()));
        } catch (...) {
            fb->end(WatchOfflineScan::Outcome::failed, QStringLiteral("one-shot scan failed"));
        }
    });
    // Runs from one fixed start, unlike the silence timer: a one-shot scan sends no progress that
    // could restart it.
    ClockTimerHandle limit = Clock::instance().schedule(kFallbackScanLimitMs, fallback.get(), [fb] {
        if (fb)
            fb->end(WatchOfflineScan::Outcome::timedOut, QStringLiteral("Downloads folder scan timed out after 60s"));
    });
    try {
        future = runner->startOneShot(request);
        watcher->setFuture(future);
    } catch (const std::exception& e) {
        fallback->end(WatchOfflineScan::Outcome::failed, QString::fromUtf8(e.what()));
    }
    if (fallback->outcome == WatchOfflineScan::Outcome::pending)
        co_await qCoro(fallback.get(), &WatchOfflineScan::ended);
    limit->cancel();
    // Checked again because up to 60 s may have passed; a newer load then owns the list and the
    // flags.
    if (!*alive || generation != loadGeneration_)
        co_return;
    // Applies the result in the same order as the progressive scan's `finished` slot.
    if (fallback->outcome == WatchOfflineScan::Outcome::applied) {
        applyScanResult(watcher->result());
        scanProgress_ = DownloadScanProgress::idle();
        saveFolderIndex();
        isLoading_ = false;
        notifyListeners();
        co_return;
    }
    // Reached only if both scans failed. The first error is logged here and the second one below,
    // whose reason names the first: a time-out followed by a failed fall-back gives
    // "fallback_error_after_timeout". The list keeps whatever it held.
    CrashReporter::log(QStringLiteral("downloads_scan_issue initial reason=") + reason + QStringLiteral(" error=")
                       + firstError);
    logScanIssue(QStringLiteral("fallback_error_after_") + reason, fallback->error, generation);
    scanProgress_ = DownloadScanProgress::idle();
    isLoading_ = false;
    notifyListeners();
}

void WatchOfflineProvider::applyScanProgress(const OfflineLibraryScanProgress& message)
{
    // While the worker is still listing, the total is not final, so the indicator is
    // indeterminate; later 30 of 120 stands for a quarter.
    scanProgress_ = DownloadScanProgress{true, message.phase == OfflineLibraryScanPhase::listing, message.processed,
                                         message.total};
    const QList<AnimeFolderPtr> fresh = watch_offline_provider_scan_detail::foldersFromScan(message.folders);
    // Indexes the shown folders by key so each fresh one finds its predecessor; `known.value`
    // gives a null pointer for a new folder, which `mergeProgressFolder` accepts.
    QHash<QString, AnimeFolderPtr> known;
    for (const auto& f : folders_)
        known.insert(watch_offline_provider_scan_detail::folderKeyOf(*f), f);
    QList<AnimeFolderPtr> merged;
    QSet<QString> freshKeys;
    for (const auto& f : fresh) {
        const QString key = watch_offline_provider_scan_detail::folderKeyOf(*f);
        freshKeys.insert(key);
        merged.append(watch_offline_provider_scan_detail::mergeProgressFolder(f, known.value(key)));
    }
    // Folders the scan has not reported so far are carried over, so a partial message cannot
    // remove a title. Only `applyScanResult` drops those that are really gone.
    for (const auto& f : folders_) {
        if (!freshKeys.contains(watch_offline_provider_scan_detail::folderKeyOf(*f)))
            merged.append(watch_offline_provider_scan_detail::copyFolder(*f));
    }
    sortFolders(merged);
    folders_ = merged;
}

void WatchOfflineProvider::applyScanResult(const OfflineLibraryScanResult& result)
{
    // The stored names are written only if the scan corrected them, which spares a write on an
    // unchanged library.
    if (metadataStore_->downloadedEpisodes() != result.downloadedNames)
        metadataStore_->setDownloadedEpisodes(result.downloadedNames);
    // Replaces the list without merging, so folders missing from the complete scan disappear here.
    folders_ = watch_offline_provider_scan_detail::foldersFromScan(result.folders);
    issues_.clear();
    for (const auto& r : result.issues)
        issues_.append(DownloadIssue{r.type, r.path});
    // The flag and the summary are derived from `issues_` and must be recomputed whenever it
    // changes, or screens would show an outdated state.
    hasIssues_ = !issues_.isEmpty();
    issuesSummary_ = issuesSummaryOf(issues_);
    // The scan only reads; the manifests of completed jobs found incomplete are rewritten here.
    if (!result.completedJobsMissingFiles.isEmpty())
        spawn(OfflineLibraryScanner::markMissingFilesFailed(result.completedJobsMissingFiles));
}

void WatchOfflineProvider::logSlowOrEmptyScan(qint64 elapsedMs, quint64 generation, bool requestHadRecords)
{
    if (generation != loadGeneration_)
        return;
    // Logs a scan of 8000 ms or more, or a quick one that found nothing although records existed.
    // 3 s with folders stays silent; 3 s with 5 stored names and an empty list is logged.
    if (elapsedMs < kSlowScanMs && !(requestHadRecords && folders_.isEmpty()))
        return;
    qsizetype episodes = 0;
    for (const auto& f : folders_)
        episodes += f->episodes.size();
    CrashReporter::log(QStringLiteral("downloads_scan_finished elapsedMs=%1 folders=%2 episodes=%3 issues=%4")
                           .arg(elapsedMs)
                           .arg(folders_.size())
                           .arg(episodes)
                           .arg(issues_.size()));
}

void WatchOfflineProvider::logScanIssue(const QString& reason, const QString& error, quint64 generation)
{
    // Counted on the worker before it scans; unknown only when no worker got that far.
    const int activeCount = lastRequestCounts_.active ? lastRequestCounts_.active->load() : -1;
    // The counts come from the latest request, so the entry shows how much the scan was given as
    // well as how many folders are on display.
    CrashReporter::log(QStringLiteral("downloads_scan_issue reason=%1 generation=%2 roots=%3 metadata=%4 prefs=%5 "
                                      "active=%6 folders=%7")
                           .arg(reason)
                           .arg(generation)
                           .arg(lastRequestCounts_.roots)
                           .arg(lastRequestCounts_.metadata)
                           .arg(lastRequestCounts_.names)
                           .arg(activeCount < 0 ? QStringLiteral("unknown") : QString::number(activeCount))
                           .arg(folders_.size()));
    // Reported as an error besides the log line, without a stack trace, since the failure was
    // carried here as text.
    CrashReporter::recordError(std::runtime_error(("Downloads folder scan " + reason + ": " + error).toStdString()),
                               std::nullopt, QStringLiteral("Downloads::folderScan"));
}

