/*
 * Brings the downloads list and the disk back into step in one run. fix awaits start, which moves
 * the request to the worker pool, where fixPayload does the work. fixPayload lists the roots once,
 * ties MP4 files to stored names by index, then deletes in passes: empty files, older duplicates,
 * job folders. The new list is put together last, because it needs the names that the earlier
 * passes kept or removed.
 */
#include "downloads/logic/download_issues_fix_service.h"

#include <QCoroFuture>
#include <QFile>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/offline_library_disk.h"
#include "downloads/logic/offline_library_names.h"
#include "downloads/logic/offline_library_workers.h"
#include "downloads/models/download_job.h"
#include "utils/filename_codec.h"

namespace download_issues_fix_service_detail {

using Names = OfflineLibraryNames;

// The fix's job folder test: the path ends in the suffix exactly as written (no case folding, no
// manifest test); unlike the scan's, deliberately.
bool isHlsDirectory(const OfflineDiskEntry& e)
{
    return e.isDirectory() && e.path.endsWith(QLatin1String(DownloadJob::kFolderSuffix));
}

// Reads the manifest only when a plain file of that name is there. A folder without one gives
// none, just like one whose manifest fails to load, and fixPayload then treats the folder as not
// playable.
std::optional<DownloadJob> readManifest(const QString& folder)
{
    const OfflineDiskEntry manifest =
        OfflineLibraryDisk::statEntry(folder + QLatin1Char('/') + QLatin1String(DownloadJob::kManifestFileName));
    if (manifest.kind != OfflineEntryKind::file)
        return std::nullopt;
    return DownloadJob::readFromDirectorySync(folder);
}

// One non-empty MP4 file with its name forms worked out once, since each file is tested against
// every stored name. Later steps refer to it by its index in the kept list.
struct Kept {
    OfflineDiskEntry entry;
    QString nfcName;
    DownloadNameForms forms;
};

} // namespace download_issues_fix_service_detail

using namespace download_issues_fix_service_detail;

DownloadIssuesFixResult DownloadIssuesFixService::fixPayload(const DownloadIssuesFixRequest& request)
{
    const QStringList& roots = request.roots;
    QStringList storedMp4;
    for (const QString& n : request.downloadedNames)
        if (Names::isMp4Name(n))
            storedMp4.append(n);
    // Both sides of the test are brought to NFC, because the same path can reach us composed from
    // one source and decomposed from another.
    QSet<QString> active;
    for (const QString& p : request.activePaths)
        active.insert(Names::nfc(p));

    QList<OfflineDiskEntry> mp4Files;
    QList<OfflineDiskEntry> jobFolders;
    for (const OfflineDiskEntry& e : OfflineLibraryDisk::listRoots(roots)) {
        // This test comes before the sorting into files and folders, so an active path enters
        // neither list and no later pass can touch it.
        if (active.contains(Names::nfc(e.path)))
            continue;
        if (e.isFile() && Names::isMp4Name(e.fileName))
            mp4Files.append(e);
        else if (isHlsDirectory(e))
            jobFolders.append(e);
    }

    const OfflineMetadataIndex index(request.metadataJson);
    // storedSet and matchers grow together: index s means the same stored name in both, and later
    // in matches too. A list rather than a set keeps the stored order; two spellings with one NFC
    // form collapse into the first.
    QStringList storedSet;
    QList<StoredNameMatcher> matchers;
    for (const QString& n : std::as_const(storedMp4)) {
        const QString nfc = Names::nfc(n);
        if (storedSet.contains(nfc))
            continue;
        storedSet.append(nfc);
        matchers.append(StoredNameMatcher(nfc, index));
    }
    const auto claimedByName = [&](const QString& nfcName, const DownloadNameForms& forms) {
        return std::any_of(matchers.cbegin(), matchers.cend(),
                           [&](const StoredNameMatcher& m) { return m.matches(nfcName, forms); });
    };

    // Zero-byte files that a stored name or a record claims go at once; the rest are kept files.
    QList<Kept> kept;
    for (const OfflineDiskEntry& f : std::as_const(mp4Files)) {
        // The listing may be out of date by now, so kind and size come from a fresh stat. Without
        // it, a file that has received data since the listing could be deleted as empty.
        const OfflineDiskEntry now = OfflineLibraryDisk::statEntry(f.path);
        if (now.kind != OfflineEntryKind::file)
            continue;
        Kept k{now, Names::nfc(f.fileName), DownloadNameForms::of(f.fileName)};
        if (now.size == 0) {
            // A file is claimed either by a stored name or by a metadata record found under its
            // file name; one of the two is enough.
            const bool claimed = claimedByName(k.nfcName, k.forms) || index.forFileName(f.fileName) != nullptr;
            if (claimed)
                OfflineLibraryDisk::remove(f.path, roots);
            continue; // an unclaimed empty file is neither deleted nor adopted
        }
        kept.append(std::move(k));
    }

    // matches[s] holds indexes into kept for stored name s. One file may match several names, so
    // matched separately records the files that need no adoption. From here on kept must not be
    // reordered or shortened.
    QList<QList<int>> matches(storedSet.size());
    QSet<int> matched;
    for (int s = 0; s < storedSet.size(); ++s)
        for (int k = 0; k < kept.size(); ++k)
            if (matchers.at(s).matches(kept.at(k).nfcName, kept.at(k).forms)) {
                matches[s].append(k);
                matched.insert(k);
            }

    QStringList keptNames;
    for (int s = 0; s < storedSet.size(); ++s)
        if (!matches.at(s).isEmpty())
            keptNames.append(storedSet.at(s));

    // Adopts files that no stored name matched. keptNames grows inside the loop, so a second file
    // of the same download finds the name just adopted and is not listed again.
    for (int k = 0; k < kept.size(); ++k) {
        if (matched.contains(k))
            continue;
        const DownloadNameForms& forms = kept.at(k).forms;
        const bool listed = std::any_of(keptNames.cbegin(), keptNames.cend(), [&](const QString& n) {
            return DownloadNameForms::of(n).sameDownload(forms);
        });
        if (!listed)
            keptNames.append(kept.at(k).nfcName);
    }

    // Duplicates: the newest match (latest modification after 1970; the earlier one on a tie)
    // stays. With no such time at all, every match stays.
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    for (int s = 0; s < storedSet.size(); ++s) {
        const QList<int>& m = matches.at(s);
        if (m.size() < 2)
            continue;
        int newest = -1;
        QDateTime newestTime;
        for (int k : m) {
            // The stat is repeated because a file can match two stored names, and the pass for the
            // earlier name may already have deleted it.
            const OfflineDiskEntry now = OfflineLibraryDisk::statEntry(kept.at(k).entry.path);
            if (now.kind != OfflineEntryKind::file || !now.modified.isValid() || now.modified <= epoch)
                continue;
            // The strict comparison settles ties: with times 10:00, 12:00 and 12:00, the second
            // file is chosen and the third does not replace it.
            if (newest < 0 || now.modified > newestTime) {
                newest = k;
                newestTime = now.modified;
            }
        }
        if (newest < 0)
            continue;
        // As soon as one match has a usable time, the others all go, including those whose own
        // time could not be used.
        for (int k : m)
            if (k != newest)
                OfflineLibraryDisk::remove(kept.at(k).entry.path, roots);
    }

    QStringList removed;
    for (const OfflineDiskEntry& folder : std::as_const(jobFolders)) {
        // The manifest has to be read before the folder is deleted, since the download's name
        // comes from it. Without a manifest the folder's own name stands in.
        const auto job = readManifest(folder.path);
        if (job && job->isPlayableOnDisk())
            continue;
        const QString name = job ? job->metadata.fileName : folder.fileName;
        OfflineLibraryDisk::remove(folder.path, roots);
        if (!name.isEmpty() && !removed.contains(name))
            removed.append(name);
    }

    // A list entry may hold the name as given, in storage form or in display form, so all three go
    // in, each in NFC, and an entry that equals any of them is dropped.
    QSet<QString> aliases;
    for (const QString& name : std::as_const(removed)) {
        aliases.insert(Names::nfc(name));
        aliases.insert(Names::nfc(FilenameCodecX::toStorageFileName(name)));
        aliases.insert(Names::nfc(FilenameCodecX::toDisplayFileName(name)));
    }
    DownloadIssuesFixResult result;
    // Stored MP4 names are left out of this loop because keptNames already holds those that still
    // have a file; copying them here would list them twice.
    for (const QString& n : request.downloadedNames)
        if (!Names::isMp4Name(n) && !aliases.contains(Names::nfc(n)))
            result.downloadedNames.append(n);
    result.downloadedNames.append(keptNames);
    result.removedFileNames = removed;
    return result;
}

QFuture<DownloadIssuesFixResult> DownloadIssuesFixService::start(DownloadIssuesFixRequest request)
{
    // The folders an engine (a queue run, a repair) writes into are active too.
    for (const QString& folder : JobFolderRegistry::heldFolders())
        request.activePaths.insert(folder);
    // The lambda owns the request, so the worker's data stays alive after this function has
    // returned.
    return QtConcurrent::run(OfflineLibraryWorkers::pool(),
                             [request = std::move(request)] { return fixPayload(request); });
}

QCoro::Task<DownloadIssuesFixResult> DownloadIssuesFixService::fix(DownloadIssuesFixRequest request)
{
    QFuture<DownloadIssuesFixResult> future = start(std::move(request));
    // Suspends the coroutine until the worker has finished, so the result() call below does not
    // block the calling thread.
    co_await future;
    // result() rethrows an exception of the worker.
    co_return future.result();
}
