/*
 * Turns the stored names, metadata texts and download roots of a request into episodes grouped by
 * folder, plus a list of issues. ScanRun does this in one pass of run(): list the roots, pick the
 * managed files, add them and then the job folders through addEpisode, and compare names with
 * files in healthCheck. A caller either holds a future or listens to a reply port, which carries
 * progress and a single ending from the worker to its own thread. Completed jobs whose files are
 * gone are only listed by the scan; markMissingFilesFailed can rewrite their manifests afterwards.
 */
#include "downloads/logic/offline_library_scanner.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <functional>

#include "downloads/logic/offline_library_disk.h"
#include "downloads/logic/offline_library_names.h"
#include "downloads/logic/offline_library_workers.h"
#include "downloads/models/save_debouncer.h"

namespace offline_library_scanner_detail {

// Job folders whose manifests are read side by side before they are added in order.
constexpr int kReadAhead = 32;

using Names = OfflineLibraryNames;

// The fields build on each other: without a manifest there is no job, and without a job `playable`
// stays false. The issue tests in healthCheck ask in the same order.
struct JobRead {
    bool manifestPresent = false;
    std::optional<DownloadJob> job; // as read, rebased onto the folder
    bool playable = false;
};

// What the health check needs of a job folder once its entry is made (the job itself stays only
// in the library record).
struct JobCheck {
    bool manifestPresent = false;
    bool readable = false;
    bool playable = false;
    QString fileName;
};

QString manifestPathOf(const QString& folder)
{
    return folder + QLatin1Char('/') + QLatin1String(DownloadJob::kManifestFileName);
}

// The job of a job folder: "manifest.json" must be a regular file (a link is never read).
JobRead readJob(const QString& folder)
{
    JobRead read;
    const OfflineDiskEntry manifest = OfflineLibraryDisk::statEntry(manifestPathOf(folder));
    if (manifest.kind != OfflineEntryKind::file)
        return read;
    read.manifestPresent = true;
    read.job = DownloadJob::readFromDirectorySync(folder);
    if (read.job)
        read.playable = read.job->isPlayableOnDisk();
    return read;
}

// The manifest test makes a folder that merely has the suffix invisible to the scan: it gives
// neither an episode nor an issue.
bool isJobFolder(const OfflineDiskEntry& e)
{
    return e.isDirectory() && e.fileName.endsWith(QLatin1String(DownloadJob::kFolderSuffix), Qt::CaseInsensitive)
           && OfflineLibraryDisk::isRegularFile(manifestPathOf(e.path));
}

std::optional<qint64> decimal(const QString& text)
{
    // Number parsing in Qt tolerates surrounding whitespace, so it is ruled out by hand: "12"
    // gives 12, while " 12", "1.5" and a value too large for 64 bits give nothing.
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString idKey(const std::optional<qint64>& id)
{
    // No number prints as a lone "-", so a missing id never shares a key with a real one such as
    // 0.
    return id ? QString::number(*id) : QStringLiteral("-");
}

bool folderComesBefore(const OfflineFolderRecord& a, const OfflineFolderRecord& b)
{
    if (a.lastUsed != b.lastUsed)
        return a.lastUsed > b.lastUsed;
    if (a.lastModified != b.lastModified)
        return a.lastModified > b.lastModified;
    return a.animeName < b.animeName;
}

// Episodes without a number first, then by ascending number.
bool episodeComesBefore(const OfflineEpisodeRecordPtr& a, const OfflineEpisodeRecordPtr& b)
{
    // Once this test is passed, both have a number or neither has, which makes the dereference of
    // b->number below sound. Two episodes without numbers count as equal.
    if (a->number.has_value() != b->number.has_value())
        return !a->number.has_value();
    return a->number && *a->number < *b->number;
}

// One run of the scan over one request.
class ScanRun {
public:
    using Publish = std::function<void(const OfflineLibraryScanProgress&)>;

    // The request is held by reference and must outlive the run. The members fill up as run() goes
    // and are not reset, so one object serves one run.
    ScanRun(const OfflineLibraryScanRequest& request, const std::atomic<bool>* stop, Publish publish)
        : request_(request), stop_(stop), publish_(std::move(publish))
    {
    }

    // Nothing when stopped before the end.
    std::optional<OfflineLibraryScanResult> run();

private:
    bool stopped() const { return stop_ && stop_->load(std::memory_order_acquire); }
    void post(OfflineLibraryScanPhase phase);
    void countEntry();
    void addMp4File(const OfflineDiskEntry& entry);
    void addJobFolder(int position, JobRead read);
    void addEpisode(const QString& title, const QString& dub, std::optional<qint64> animeId,
                    std::optional<qint64> studioId, const QDateTime& lastModified, const QDateTime& lastUsed,
                    OfflineEpisodeRecordPtr episode);
    QList<OfflineFolderRecord> sortedFolders() const;
    QList<DownloadIssueRecord> healthCheck();

    const OfflineLibraryScanRequest& request_;
    const std::atomic<bool>* stop_;
    Publish publish_;

    QStringList names_;
    OfflineMetadataIndex index_;
    QList<OfflineDiskEntry> mp4Files_;
    QList<OfflineDiskEntry> jobFolders_;
    // Same positions as jobFolders_; addJobFolder keeps the two in step.
    QList<JobCheck> jobChecks_;
    QStringList storedNames_; // distinct NFC forms of the stored MP4 names
    // Same positions as storedNames_, as fileForms_ and fileNfc_ have those of mp4Files_.
    // healthCheck uses one index for both lists of each pair.
    QList<StoredNameMatcher> matchers_;
    QList<DownloadNameForms> fileForms_;
    QStringList fileNfc_;
    QList<OfflineFolderRecord> folders_;
    // Group key to position in folders_, valid because folders are only appended there.
    QHash<QString, int> folderByKey_;
    QStringList completedMissingFiles_;
    int processed_ = 0;
    int total_ = 0;
    int episodes_ = 0;
};

void ScanRun::post(OfflineLibraryScanPhase phase)
{
    // Leaves before the folder list is copied and sorted, so a one-shot scan does not pay for
    // snapshots.
    if (!publish_)
        return;
    OfflineLibraryScanProgress p;
    if (phase != OfflineLibraryScanPhase::listing)
        p.folders = sortedFolders();
    p.phase = phase;
    p.processed = processed_;
    p.total = total_;
    p.folderCount = int(folders_.size());
    p.episodeCount = episodes_;
    publish_(p);
}

void ScanRun::countEntry()
{
    // Counts entries handled, not episodes made: an entry that addMp4File or addJobFolder passes
    // over still counts, so `processed` reaches `total` at the end.
    ++processed_;
    if (processed_ % OfflineLibraryScanner::kProgressEvery == 0)
        post(OfflineLibraryScanPhase::indexing);
}

QList<OfflineFolderRecord> ScanRun::sortedFolders() const
{
    // Episode lists are kept sorted as they grow; the copy shares them.
    QList<OfflineFolderRecord> copy = folders_;
    // Works on a copy because folderByKey_ holds positions in folders_, which sorting in place
    // would make wrong.
    std::stable_sort(copy.begin(), copy.end(), folderComesBefore);
    return copy;
}

void ScanRun::addEpisode(const QString& title, const QString& dub, std::optional<qint64> animeId,
                         std::optional<qint64> studioId, const QDateTime& lastModified, const QDateTime& lastUsed,
                         OfflineEpisodeRecordPtr episode)
{
    // The zero characters keep the parts apart: without them "ab" + "c" and "a" + "bc" would fall
    // into one folder. Equal titles with different studio ids stay separate folders, and so do a
    // title with ids and the same title without them.
    const QString key = Names::nfc(title) + QChar(0) + Names::nfc(dub) + QChar(0) + idKey(animeId) + QChar(0)
                        + idKey(studioId);
    ++episodes_;
    const auto found = folderByKey_.constFind(key);
    if (found == folderByKey_.cend()) {
        OfflineFolderRecord f;
        // The spelling of the first episode stays the folder's name, even if later ones differ in
        // normalization.
        f.animeName = title;
        f.dubName = dub;
        f.animeId = animeId;
        f.studioId = studioId;
        f.lastModified = lastModified;
        f.lastUsed = lastUsed;
        f.episodes.append(std::move(episode));
        folderByKey_.insert(key, int(folders_.size()));
        folders_.append(std::move(f));
        return;
    }
    OfflineFolderRecord& f = folders_[found.value()];
    // Both dates only ever move forward, so the folder ends with the newest of its episodes' dates
    // whatever the order in which they arrive.
    if (lastModified > f.lastModified)
        f.lastModified = lastModified;
    if (lastUsed > f.lastUsed)
        f.lastUsed = lastUsed;
    // After every episode that sorts before or with it: the order stays stable.
    const auto at = std::upper_bound(f.episodes.cbegin(), f.episodes.cend(), episode, episodeComesBefore);
    f.episodes.insert(at - f.episodes.cbegin(), std::move(episode));
}

void ScanRun::addMp4File(const OfflineDiskEntry& entry)
{
    // Read again because the file may have gone, or become a link, since the listing. The sizes
    // and times from the listing are not used here.
    const OfflineDiskEntry now = OfflineLibraryDisk::statEntry(entry.path);
    if (!now.isFile())
        return;
    const DownloadedEpisodeMetadata* meta = index_.forFileName(entry.fileName);
    std::optional<Names::LegacyEpisodeName> legacy;
    // Such a file was let in by a stored name alone, so its title, label and dub have to come from
    // the file name. When that cannot be cut, no episode is made.
    if (!meta) {
        legacy = Names::cutLegacyEpisodeName(entry.fileName);
        if (!legacy)
            return;
    }
    auto record = std::make_shared<OfflineEpisodeRecord>();
    record->path = entry.path;
    record->isDirectory = false;
    record->dub = meta ? meta->dubName : legacy->dub;
    record->name = meta ? QString::number(meta->episodeNumber) : legacy->label;
    // A cut label "12" gives the number 12; a label such as "OVA" gives none, so the episode sorts
    // first while `name` still shows the label.
    record->number = meta ? std::optional<qint64>(meta->episodeNumber) : decimal(legacy->label);
    if (meta)
        record->metadata = *meta;
    const QString title = meta ? meta->animeName : legacy->title;
    // The recorded watch time wins over the file system's access time, which other programs can
    // change by reading the file.
    const QDateTime lastUsed = meta && meta->lastWatchedAt ? *meta->lastWatchedAt : now.accessed;
    const std::optional<qint64> animeId = meta ? std::optional<qint64>(meta->animeId) : std::nullopt;
    const std::optional<qint64> studioId = meta ? std::optional<qint64>(meta->studioId) : std::nullopt;
    // Copied because the record is moved in the same call: argument order is not fixed, so reading
    // record->dub there could meet an emptied pointer.
    const QString dub = record->dub;
    addEpisode(title, dub, animeId, studioId, now.modified, lastUsed, std::move(record));
}

void ScanRun::addJobFolder(int position, JobRead read)
{
    const OfflineDiskEntry& entry = jobFolders_.at(position);
    // Appended before the early returns below, so each folder handled leaves exactly one check and
    // a queued or unreadable job still reaches healthCheck.
    jobChecks_.append({read.manifestPresent, read.job.has_value(), read.playable,
                       read.job ? read.job->metadata.fileName : QString()});
    if (!read.job)
        return;
    DownloadJob job = std::move(*read.job);
    if (job.status == DownloadStatus::queued || job.status == DownloadStatus::downloading)
        return;
    // Only the job in memory turns to failed, so the library shows the error at once. The path
    // goes into the result, from which a caller can have the manifest rewritten.
    if (job.status == DownloadStatus::completed && !read.playable) {
        DownloadJob::Changes c;
        c.status = DownloadStatus::failed;
        c.error = QString::fromLatin1(OfflineLibraryScanner::kMissingFilesError);
        job = job.copyWith(c);
        completedMissingFiles_.append(entry.path);
    }
    // Comes after the missing-files step on purpose of order: a completed job of another kind that
    // lacks its files is still noted, though it gets no episode.
    if (job.kind != DownloadJobKind::hls)
        return;
    const DownloadedEpisodeMetadata& m = job.metadata;
    auto record = std::make_shared<OfflineEpisodeRecord>();
    record->path = entry.path;
    record->isDirectory = true;
    record->name = QString::number(m.episodeNumber);
    record->dub = m.dubName;
    record->number = m.episodeNumber;
    record->metadata = m;
    const QDateTime lastUsed = m.lastWatchedAt ? *m.lastWatchedAt : entry.accessed;
    // `m` refers into `job`, so these values are copied out before the job is moved into the
    // record.
    const QString title = m.animeName;
    const QString dub = m.dubName;
    const qint64 animeId = m.animeId;
    const qint64 studioId = m.studioId;
    record->job = std::move(job);
    addEpisode(title, dub, animeId, studioId, entry.modified, lastUsed, std::move(record));
}

std::optional<OfflineLibraryScanResult> ScanRun::run()
{
    names_ = request_.downloadedNames;
    index_ = OfflineMetadataIndex(request_.metadataJson);
    post(OfflineLibraryScanPhase::listing);

    const QList<OfflineDiskEntry> entries = OfflineLibraryDisk::listRoots(request_.roots, stop_);
    // A stop cuts the listing short without a sign, and going on would report the files not
    // reached as missing.
    if (stopped())
        return std::nullopt;
    for (const OfflineDiskEntry& e : entries) {
        if (!e.isFile() && !e.isDirectory())
            continue; // links, other types and unreadable entries
        // Paths in activePaths are compared in NFC form and must be given that way. Skipping them
        // keeps downloads in progress out of both the library and the issues.
        if (request_.activePaths.contains(Names::nfc(e.path)))
            continue;
        if (e.isFile() && Names::isMp4Name(e.fileName))
            mp4Files_.append(e);
        else if (isJobFolder(e))
            jobFolders_.append(e);
    }

    QSet<QString> seenStored;
    for (const QString& name : std::as_const(names_)) {
        if (!Names::isMp4Name(name))
            continue;
        const QString n = Names::nfc(name);
        // Two spellings that differ only in normalization count once; otherwise healthCheck would
        // report the same missing file or duplicates twice.
        if (seenStored.contains(n))
            continue;
        seenStored.insert(n);
        storedNames_.append(n);
        matchers_.append(StoredNameMatcher(n, index_));
    }
    for (const OfflineDiskEntry& f : std::as_const(mp4Files_)) {
        fileNfc_.append(Names::nfc(f.fileName));
        fileForms_.append(DownloadNameForms::of(f.fileName));
    }

    // Managed files: with a metadata record or matching a stored MP4 name.
    QList<int> managed;
    // Unmanaged files are left out of the library here but stay in mp4Files_, where healthCheck
    // can report them as orphans.
    for (int i = 0; i < mp4Files_.size(); ++i) {
        const DownloadedEpisodeMetadata* meta = index_.forFileName(mp4Files_.at(i).fileName);
        bool isManaged = meta != nullptr;
        for (int s = 0; !isManaged && s < matchers_.size(); ++s)
            isManaged = matchers_.at(s).matches(fileNfc_.at(i), fileForms_.at(i));
        if (!isManaged)
            continue;
        managed.append(i);
        if (meta) {
            const DownloadNameForms metaForms = DownloadNameForms::of(meta->fileName);
            // Tests names_ as it grows, so two files that lead to the same record add its name
            // once. storedNames_ was built earlier and does not take these additions.
            const bool listed = std::any_of(names_.cbegin(), names_.cend(), [&](const QString& n) {
                return DownloadNameForms::of(n).sameDownload(metaForms);
            });
            if (!listed)
                names_.append(meta->fileName);
        }
    }

    // Fixed before the first entry is added, so that the progress posted next already carries the
    // final total with `processed` at 0.
    total_ = int(managed.size() + jobFolders_.size());
    post(OfflineLibraryScanPhase::indexing);
    for (int i : std::as_const(managed)) {
        if (stopped())
            return std::nullopt;
        addMp4File(mp4Files_.at(i));
        countEntry();
    }
    jobChecks_.reserve(jobFolders_.size());
    // Seventy folders are read as 0-31, 32-63 and 64-69. A stop is not seen while a block is being
    // read, only before it and between the additions after it.
    for (int start = 0; start < jobFolders_.size(); start += kReadAhead) {
        if (stopped())
            return std::nullopt;
        QStringList paths;
        for (int i = start; i < std::min<int>(start + kReadAhead, int(jobFolders_.size())); ++i)
            paths.append(jobFolders_.at(i).path);
        // The results come back in the order of `paths`, whichever read ends first, so reads[k]
        // belongs to the folder at start + k. Adding stays on this thread, and the members need no
        // lock.
        QList<JobRead> reads =
            QtConcurrent::blockingMapped<QList<JobRead>>(OfflineLibraryWorkers::readerPool(), paths, readJob);
        for (int k = 0; k < reads.size(); ++k) {
            if (stopped())
                return std::nullopt;
            addJobFolder(start + k, std::move(reads[k]));
            countEntry();
        }
    }
    post(OfflineLibraryScanPhase::checking);

    OfflineLibraryScanResult result;
    result.issues = healthCheck();
    result.folders = sortedFolders();
    result.downloadedNames = names_;
    result.completedJobsMissingFiles = completedMissingFiles_;
    return result;
}

QList<DownloadIssueRecord> ScanRun::healthCheck()
{
    QList<DownloadIssueRecord> issues;
    QList<QList<int>> matches(storedNames_.size());
    QSet<int> matched;
    // Each stored name is tried against each MP4 file, managed or not. `matches` serves the
    // missing and duplicate tests, `matched` the orphan test.
    for (int s = 0; s < storedNames_.size(); ++s) {
        for (int f = 0; f < mp4Files_.size(); ++f) {
            if (matchers_.at(s).matches(fileNfc_.at(f), fileForms_.at(f))) {
                matches[s].append(f);
                matched.insert(f);
            }
        }
    }
    QList<DownloadNameForms> storedForms;
    for (const QString& s : std::as_const(storedNames_))
        storedForms.append(DownloadNameForms::of(s));

    for (int f = 0; f < mp4Files_.size(); ++f) {
        if (matched.contains(f) || index_.forFileName(fileNfc_.at(f)))
            continue;
        // Tried once more with forms taken from the NFC name: fileForms_ came from the name as it
        // is on disk, and its display form may differ.
        const DownloadNameForms n = DownloadNameForms::of(fileNfc_.at(f));
        if (std::any_of(storedForms.cbegin(), storedForms.cend(), [&](const auto& s) { return s.sameDownload(n); }))
            continue;
        issues.append({DownloadIssueType::orphanFile, QStringLiteral("Файл не добавлен в загрузки"), fileNfc_.at(f),
                       mp4Files_.at(f).path, std::nullopt, {}});
    }
    for (int s = 0; s < storedNames_.size(); ++s)
        if (matches.at(s).isEmpty())
            issues.append({DownloadIssueType::missingFile, QStringLiteral("Запись в загрузках без файла"),
                           storedNames_.at(s), std::nullopt, storedNames_.at(s), {}});
    for (int s = 0; s < storedNames_.size(); ++s) {
        if (matches.at(s).size() < 2)
            continue;
        QStringList paths;
        for (int f : matches.at(s))
            paths.append(mp4Files_.at(f).path);
        // arg() applies to the suffix alone, so a "%1" inside a stored name is left as it is. Two
        // matching files give "name.mp4 (2)".
        issues.append({DownloadIssueType::duplicateFile, QStringLiteral("Дубликаты эпизода"),
                       storedNames_.at(s) + QStringLiteral(" (%1)").arg(matches.at(s).size()), std::nullopt,
                       std::nullopt, paths});
    }
    for (int f = 0; f < mp4Files_.size(); ++f) {
        // A fresh look, so a file that vanished during the scan is reported as unreadable. One
        // file can appear twice in the list, for instance as an orphan and as an empty file.
        const OfflineDiskEntry now = OfflineLibraryDisk::statEntry(mp4Files_.at(f).path);
        if (now.kind == OfflineEntryKind::unreadable)
            issues.append({DownloadIssueType::brokenFile, QStringLiteral("Не удалось прочитать файл"), fileNfc_.at(f),
                           mp4Files_.at(f).path, std::nullopt, {}});
        else if (now.isFile() && now.size == 0)
            issues.append({DownloadIssueType::brokenFile, QStringLiteral("Повреждённый файл (0 байт)"), fileNfc_.at(f),
                           mp4Files_.at(f).path, std::nullopt, {}});
    }
    for (int j = 0; j < jobFolders_.size() && j < jobChecks_.size(); ++j) {
        const JobCheck& read = jobChecks_.at(j);
        const QString folderName = Names::nfc(jobFolders_.at(j).fileName);
        const QString path = jobFolders_.at(j).path;
        // Only folders with a manifest were listed, so this case means that it disappeared, or
        // stopped being a regular file, before readJob came to it.
        if (!read.manifestPresent)
            issues.append({DownloadIssueType::brokenHlsFolder, QStringLiteral("Повреждённая загрузка"),
                           folderName + QStringLiteral(": нет данных загрузки"), path, std::nullopt, {}});
        else if (!read.readable)
            issues.append({DownloadIssueType::brokenHlsFolder, QStringLiteral("Повреждённая загрузка"),
                           folderName + QStringLiteral(": не удалось прочитать данные загрузки"), path, std::nullopt,
                           {}});
        else if (!read.playable)
            issues.append({DownloadIssueType::brokenHlsFolder, QStringLiteral("Незавершённая загрузка"),
                           read.fileName, path, std::nullopt, {}});
    }
    return issues;
}

void registerTypes()
{
    // The initializer of a local static runs once, even when ports are created on several threads
    // at the same time.
    static const bool done = [] {
        qRegisterMetaType<OfflineLibraryScanProgress>();
        qRegisterMetaType<OfflineLibraryScanResult>();
        return true;
    }();
    (void)done;
}

} // namespace offline_library_scanner_detail

using namespace offline_library_scanner_detail;

// ---- OfflineLibraryScanReplyPort -----------------------------------------------------------------

OfflineLibraryScanReplyPort::OfflineLibraryScanReplyPort(QObject* parent) : QObject(parent)
{
    registerTypes();
    // The worker emits the ...Queued signals, and the queued connection runs these handlers in the
    // port's own thread. The stop test is repeated here because stop() may be called after an
    // event was queued; listeners then hear nothing more.
    connect(this, &OfflineLibraryScanReplyPort::progressQueued, this,
            [this](const OfflineLibraryScanProgress& p) {
                if (!isStopped())
                    emit progress(p);
            },
            Qt::QueuedConnection);
    connect(this, &OfflineLibraryScanReplyPort::resultQueued, this,
            [this](const OfflineLibraryScanResult& r) {
                if (!isStopped())
                    emit finished(r);
            },
            Qt::QueuedConnection);
    connect(this, &OfflineLibraryScanReplyPort::failureQueued, this,
            [this](const QString& e) {
                if (!isStopped())
                    emit failed(e);
            },
            Qt::QueuedConnection);
}

void OfflineLibraryScanReplyPort::stop()
{
    // Raises a flag and returns at once; it does not wait for a running scan to leave its loop.
    stopped_.store(true, std::memory_order_release);
}

void OfflineLibraryScanReplyPort::postProgress(const OfflineLibraryScanProgress& p)
{
    // Reads ended_ without setting it, since progress may come many times. Once a result or
    // failure has been posted, later progress is dropped.
    if (!isStopped() && !ended_.load(std::memory_order_acquire))
        emit progressQueued(p, QPrivateSignal());
}

void OfflineLibraryScanReplyPort::postResult(const OfflineLibraryScanResult& r)
{
    // The exchange lets only the first ending through: after a result, a failure posted later is
    // dropped, and the other way round.
    if (!isStopped() && !ended_.exchange(true))
        emit resultQueued(r, QPrivateSignal());
}

void OfflineLibraryScanReplyPort::postFailure(const QString& error)
{
    if (!isStopped() && !ended_.exchange(true))
        emit failureQueued(error, QPrivateSignal());
}

void runOfflineLibraryProgressiveScan(const OfflineLibraryProgressiveScanJob& job)
{
    if (!job.replyPort)
        return;
    // startProgressive throws its future away, so an exception that left this function would reach
    // nobody. It is turned into a failure signal instead.
    try {
        OfflineLibraryScanner::scanProgressively(job.request, *job.replyPort);
    } catch (const std::exception& e) {
        job.replyPort->postFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        job.replyPort->postFailure(QStringLiteral("library scan failed"));
    }
}

// ---- OfflineLibraryScanner -----------------------------------------------------------------------

OfflineLibraryScanResult OfflineLibraryScanner::scan(const OfflineLibraryScanRequest& request,
                                                     const std::atomic<bool>* stop)
{
    ScanRun run(request, stop, {});
    // A stopped scan returns an empty result, which looks the same as an empty library; a caller
    // that can stop it has to check its own flag.
    return run.run().value_or(OfflineLibraryScanResult{});
}

void OfflineLibraryScanner::scanProgressively(const OfflineLibraryScanRequest& request,
                                              OfflineLibraryScanReplyPort& port)
{
    ScanRun run(request, port.stopFlag(), [&port](const OfflineLibraryScanProgress& p) { port.postProgress(p); });
    // A stopped run posts neither a result nor a failure, so listeners must not wait for an ending
    // after they call stop().
    if (auto result = run.run())
        port.postResult(*result);
}

OfflineLibraryScanReplyPortPtr OfflineLibraryScanReplyPort::createShared()
{
    // The last reference may be dropped on the worker thread, while a QObject has to be destroyed
    // in its own; deleteLater hands the deletion over to that thread's event loop.
    return OfflineLibraryScanReplyPortPtr(new OfflineLibraryScanReplyPort,
                                          [](OfflineLibraryScanReplyPort* p) { p->deleteLater(); });
}

OfflineLibraryScanReplyPortPtr OfflineLibraryScanner::startProgressive(OfflineLibraryScanRequest request)
{
    OfflineLibraryScanReplyPortPtr port = OfflineLibraryScanReplyPort::createShared();
    // The job shares ownership of the port, so the port outlives the scan even if the caller drops
    // the returned pointer. Dropping it does not stop the scan.
    OfflineLibraryProgressiveScanJob job{std::move(request), port};
    (void)QtConcurrent::run(OfflineLibraryWorkers::pool(), [job = std::move(job)] { runOfflineLibraryProgressiveScan(job); });
    // Signals arrive through the event loop of the calling thread, so a caller that connects right
    // after this return misses none.
    return port;
}

QFuture<OfflineLibraryScanResult> OfflineLibraryScanner::startOneShot(OfflineLibraryScanRequest request,
                                                                      std::shared_ptr<std::atomic<bool>> stop)
{
    // The lambda owns the request and a share of the flag, so both last as long as the scan. With
    // a null `stop` the scan cannot be stopped.
    return QtConcurrent::run(OfflineLibraryWorkers::pool(), [request = std::move(request), stop] {
        return scan(request, stop.get());
    });
}

// Takes the list by value because a coroutine outlives the caller's statement. Returns how many
// manifests were rewritten: with three folders, one playable again and one whose write throws, the
// answer is 1.
QCoro::Task<int> OfflineLibraryScanner::markMissingFilesFailed(QStringList folders)
{
    int rewritten = 0;
    for (const QString& folder : folders) {
        bool wrote = false;
        std::function<QCoro::Task<void>()> action = [folder, &wrote]() -> QCoro::Task<void> {
            // Read again under the folder's lock, since the job may have been restarted, repaired
            // or removed after the scan listed it. Only a job that is still completed and still
            // lacks its files is changed.
            const JobRead read = readJob(folder);
            if (!read.job || read.job->status != DownloadStatus::completed || read.playable)
                co_return;
            DownloadJob::Changes c;
            c.status = DownloadStatus::failed;
            c.error = QString::fromLatin1(kMissingFilesError);
            SaveDebouncer::writeManifestNow(read.job->copyWith(c));
            // Set after the write, so a write that throws is not counted. `wrote` lives in the
            // outer coroutine, which is suspended until the action is done.
            wrote = true;
        };
        try {
            co_await SaveDebouncer::withLock(folder, std::move(action));
        } catch (...) {
            wrote = false; // a write failure leaves the manifest as it was; the next scan lists it again
        }
        rewritten += wrote ? 1 : 0;
    }
    co_return rewritten;
}

AnimeFolderPtr OfflineLibraryScanner::toAnimeFolder(const OfflineFolderRecord& record)
{
    auto folder = std::make_shared<AnimeFolder>();
    folder->animeName = record.animeName;
    folder->dubName = record.dubName;
    folder->animeId = record.animeId;
    folder->studioId = record.studioId;
    // The newest modification time among the episodes stands in as the download date.
    folder->lastDownloadDate = record.lastModified;
    folder->lastUsageDate = record.lastUsed;
    folder->episodes.reserve(record.episodes.size());
    for (const OfflineEpisodeRecordPtr& e : record.episodes) {
        auto episode = std::make_shared<DownloadedEpisode>();
        // Files and job folders both travel as a QFileInfo, and isDirectory is not carried over.
        // `job` tells them apart: addJobFolder sets it, addMp4File leaves it empty.
        episode->file = QFileInfo(e->path);
        episode->name = e->name;
        episode->dub = e->dub;
        episode->number = e->number;
        episode->metadata = e->metadata;
        episode->job = e->job;
        folder->episodes.append(std::move(episode));
    }
    return folder;
}
