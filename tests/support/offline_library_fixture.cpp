/*
 * Builds a temporary tree of download roots and checks what happened to it. The constructor lays
 * down the roots, then the sentinel and outside job, then the links to them, and last takes a
 * snapshot of everything outside the roots. Tests fill the roots with the add methods, run the
 * code under test, and compare diskState() or ask outsideUntouched(), which sets a fresh listing
 * against the snapshot.
 */
#include "support/offline_library_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimeZone>

#include "downloads/models/save_debouncer.h"

namespace offline_library_fixture_detail {

// Creates missing parent folders, so callers can write into a job folder that does not exist yet,
// and replaces any earlier content.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// One MPEG-TS packet: a whole tiny segment.
QByteArray segmentBytes()
{
    QByteArray b(188, '\0');
    // 0x47 is the sync byte that starts an MPEG-TS packet; the other 187 bytes stay zero.
    b[0] = char(0x47);
    return b;
}

} // namespace offline_library_fixture_detail

using namespace offline_library_fixture_detail;

namespace testsupport {

// Needs a rootCount of at least 1, since both links are placed in the first root. Roots are named
// root0, root1 and so on.
OfflineRootFixture::OfflineRootFixture(int rootCount)
{
    for (int i = 0; i < rootCount; ++i) {
        roots_.append(base() + QStringLiteral("/root%1").arg(i));
        QDir().mkpath(roots_.last());
    }
    write(sentinelPath(), QByteArrayLiteral("sentinel: never touched"));
    DownloadedEpisodeMetadata m = metadata(QStringLiteral("outside.velmoradl"), QStringLiteral("Outside"));
    DownloadJob job;
    job.id = QStringLiteral("outside");
    job.folderName = outsideFolder();
    job.sourceLink = QStringLiteral("https://cdn.example/outside.m3u8");
    job.status = DownloadStatus::completed;
    job.metadata = m;
    DownloadPart part;
    part.path = outsideFolder() + QStringLiteral("/segments/000000.ts");
    part.url = QStringLiteral("https://cdn.example/0.ts");
    part.status = DownloadStatus::completed;
    job.parts.append(part);
    write(part.path, segmentBytes());
    write(job.playlistPath(), QByteArrayLiteral("#EXTM3U\n"));
    SaveDebouncer::writeManifestNow(job);
    QFile::link(sentinelPath(), fileLinkPath());
    QFile::link(outsideFolder(), folderLinkPath());
    // Must come after everything outside has been written. Lines starting with "root" are dropped
    // because tests are free to change the roots, so nothing else directly under base() should
    // have a name that begins that way.
    outsideState_ = diskState();
    outsideState_.removeIf([](const QString& line) { return line.startsWith(QLatin1String("root")); });
}

bool OfflineRootFixture::outsideUntouched() const
{
    QStringList now = diskState();
    now.removeIf([](const QString& line) { return line.startsWith(QLatin1String("root")); });
    QFile f(sentinelPath());
    // The listing holds only names and sizes, so the sentinel's bytes are compared too, which
    // catches a rewrite of equal length. The links lie inside a root and were filtered out of the
    // listing, hence their separate checks. A new file beside the roots also makes this false.
    return now == outsideState_ && f.open(QIODevice::ReadOnly) && f.readAll() == "sentinel: never touched"
           && QFileInfo(fileLinkPath()).isSymLink() && QFileInfo(folderLinkPath()).isSymLink();
}

DownloadedEpisodeMetadata OfflineRootFixture::metadata(const QString& fileName, const QString& animeName,
                                                       const QString& dubName, qint64 number, qint64 animeId,
                                                       qint64 studioId)
{
    DownloadedEpisodeMetadata m;
    m.fileName = fileName;
    m.animeId = animeId;
    m.animeName = animeName;
    // Anime 10, episode 1 gives 10001; ids stay distinct between shows while numbers are below
    // 1000.
    m.episodeId = animeId * 1000 + number;
    m.episodeNumber = number;
    m.episodeName = QStringLiteral("Эпизод %1").arg(number);
    m.studioId = studioId;
    m.studioName = dubName;
    m.studioKodikId = QStringLiteral("610");
    m.dubName = dubName;
    m.quality = EpisodeQuality::hd;
    // A fixed UTC moment keeps the encoded text the same on every run and in every time zone.
    m.downloadedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return m;
}

QStringList OfflineRootFixture::metadataTexts(const QList<DownloadedEpisodeMetadata>& records)
{
    QStringList out;
    for (const auto& r : records)
        out.append(QString::fromUtf8(r.encode()));
    return out;
}

QString OfflineRootFixture::addMp4(const QString& name, const QByteArray& bytes, int root, const QDateTime& modified)
{
    const QString path = roots_.at(root) + QLatin1Char('/') + name;
    write(path, bytes);
    // Done after the write, which would itself set a new time; an invalid date keeps the time of
    // writing.
    if (modified.isValid())
        setModified(path, modified);
    return path;
}

QString OfflineRootFixture::addHlsJob(const DownloadedEpisodeMetadata& m, DownloadStatus status, int parts,
                                      const QList<int>& missingParts, int root)
{
    const QString folder = roots_.at(root) + QLatin1Char('/') + m.fileName;
    DownloadJob job;
    job.id = m.fileName;
    job.folderName = folder;
    job.sourceLink = QStringLiteral("https://cdn.example/%1/index.m3u8").arg(m.episodeId);
    job.kind = DownloadJobKind::hls;
    job.status = status;
    job.metadata = m;
    const QByteArray segment = segmentBytes();
    for (int i = 0; i < parts; ++i) {
        DownloadPart p;
        p.index = i;
        // Padded to six digits: part 2 becomes segments/000002.ts.
        p.path = folder + QStringLiteral("/segments/%1.ts").arg(i, 6, 10, QLatin1Char('0'));
        p.url = QStringLiteral("https://cdn.example/%1/%2.ts").arg(m.episodeId).arg(i);
        p.duration = 1.0;
        // Any status other than completed leaves all parts queued with 0 bytes downloaded, and
        // then no segment file is written.
        p.status = status == DownloadStatus::completed ? DownloadStatus::completed : DownloadStatus::queued;
        p.bytesDownloaded = p.status == DownloadStatus::completed ? segment.size() : 0;
        p.bytesTotal = segment.size();
        job.parts.append(p);
        // A part in missingParts is still recorded as completed with its 188 bytes; only its file
        // is absent, so manifest and disk disagree on purpose.
        if (!missingParts.contains(i) && p.status == DownloadStatus::completed)
            write(p.path, segment);
    }
    // Makes the folder exist even when no segment file was written, as with a queued job or zero
    // parts.
    QDir().mkpath(folder + QStringLiteral("/segments"));
    if (status == DownloadStatus::completed)
        write(job.playlistPath(), QByteArrayLiteral("#EXTM3U\n#EXT-X-ENDLIST\n"));
    SaveDebouncer::writeManifestNow(job);
    return folder;
}

QString OfflineRootFixture::addJobFolder(const QString& name, const QByteArray& manifest, int root)
{
    const QString folder = roots_.at(root) + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    // Null and empty differ: an empty but non-null array writes an empty manifest.json.
    if (!manifest.isNull())
        write(folder + QStringLiteral("/manifest.json"), manifest);
    return folder;
}

std::optional<DownloadJob> OfflineRootFixture::readJob(const QString& folder)
{
    return DownloadJob::readFromDirectorySync(folder);
}

void OfflineRootFixture::setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file; the file has to
    // be open for its time to be set.
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(when, QFileDevice::FileModificationTime);
}

QStringList OfflineRootFixture::diskState() const
{
    QStringList out;
    // Links are listed but not entered, so the outside folder's content appears once, under its
    // own path. Hidden and System bring in dot files and broken links as well.
    QDirIterator it(base(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir baseDir(base());
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        const QString rel = baseDir.relativeFilePath(path);
        // Tested before isDir(), which follows links and would report a linked folder as a plain
        // one. The folder link reads "root0/linked.velmoradl -> outside.velmoradl".
        if (fi.isSymLink())
            out.append(rel + QStringLiteral(" -> ") + baseDir.relativeFilePath(fi.symLinkTarget()));
        else if (fi.isDir())
            out.append(rel + QLatin1Char('/'));
        else
            out.append(rel + QStringLiteral(" [%1]").arg(fi.size()));
    }
    // The iterator promises no order, so sorting is what makes two listings comparable.
    out.sort();
    return out;
}

} // namespace testsupport
