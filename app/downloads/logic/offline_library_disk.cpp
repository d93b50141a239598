/*
 * Classifies directory entries without looking through links, and deletes the few kinds of path
 * the application may delete. listRoots and isRegularFile take their answer from statEntry, so a
 * listing and a later recheck judge an entry alike. remove first has isDeletable judge the path
 * against the given roots and only then reads the entry's status on disk. No state is kept between
 * calls.
 */
#include "downloads/logic/offline_library_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/offline_library_names.h"

namespace offline_library_disk_detail {

QString cleanRoot(QString root)
{
    // isDeletable compares strings, so a root given as "D:\dl\" must become "D:/dl" here to equal
    // a cleaned parent path.
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root);
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace offline_library_disk_detail

using namespace offline_library_disk_detail;

OfflineDiskEntry OfflineLibraryDisk::statEntry(const QString& path)
{
    OfflineDiskEntry e;
    e.path = path;
    e.fileName = OfflineLibraryNames::fileNameOf(path);
    const QFileInfo fi(path);
    // Asked first because exists(), isFile() and isDir() follow a link: a dangling one would come
    // out as unreadable, and one to a video as a file. Size and times stay at their defaults.
    if (fi.isSymLink() || fi.isJunction()) {
        e.kind = OfflineEntryKind::link;
        return e;
    }
    if (!fi.exists()) {
        e.kind = OfflineEntryKind::unreadable;
        return e;
    }
    e.kind = fi.isFile() ? OfflineEntryKind::file : fi.isDir() ? OfflineEntryKind::directory : OfflineEntryKind::other;
    e.size = fi.isFile() ? fi.size() : 0;
    e.modified = fi.lastModified();
    e.accessed = fi.lastRead();
    return e;
}

bool OfflineLibraryDisk::isRegularFile(const QString& path)
{
    return statEntry(path).kind == OfflineEntryKind::file;
}

QList<OfflineDiskEntry> OfflineLibraryDisk::listRoots(const QStringList& roots, const std::atomic<bool>* stop)
{
    QList<OfflineDiskEntry> out;
    for (const QString& root : roots) {
        if (root.isEmpty() || !QFileInfo(root).isDir())
            continue;
        // Without the Subdirectories flag only the top level is walked. QDir::System also brings
        // in broken symbolic links.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            // The partial list looks like a full one, so a caller that passes `stop` has to test
            // it again afterwards.
            if (stop && stop->load(std::memory_order_relaxed))
                return out;
            const QString path = it.next();
            out.append(statEntry(path));
        }
    }
    return out;
}

bool OfflineLibraryDisk::isDeletable(const QString& path, const QStringList& roots)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    if (EpisodePreviewDownloader::isLocalPreviewPath(path, roots))
        return true;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = OfflineLibraryNames::fileNameOf(p);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (!OfflineLibraryNames::isMp4Name(name) && !name.endsWith(QLatin1String(kJobFolderSuffix), Qt::CaseInsensitive))
        return false;
    // For "/data/dl/a.mp4" this leaves "/data/dl", which must equal a cleaned root exactly;
    // "/data/dl/sub/a.mp4" leaves "/data/dl/sub" and is refused for the root "/data/dl".
    const QString parent = QDir::cleanPath(p.left(p.size() - name.size()));
    if (parent.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return false;
    for (const QString& root : roots)
        if (!root.isEmpty() && cleanRoot(root) == parent)
            return true;
    return false;
}

OfflineLibraryDisk::RemoveOutcome OfflineLibraryDisk::remove(const QString& path, const QStringList& roots)
{
    if (!isDeletable(path, roots))
        return RemoveOutcome::refused;
    std::error_code ec;
    const auto target = fsPath(path);
    const auto status = std::filesystem::symlink_status(target, ec);
    // A missing entry may come with or without an error code, and both mean absent; another error
    // means the entry could not be examined and counts as failed.
    if (ec || status.type() == std::filesystem::file_type::not_found)
        return ec && ec != std::errc::no_such_file_or_directory ? RemoveOutcome::failed : RemoveOutcome::absent;
    if (status.type() == std::filesystem::file_type::directory) {
        // The top is a real folder (a link would read as one above); remove_all unlinks links
        // inside without following them.
        std::filesystem::remove_all(target, ec);
    } else {
        // A file, or a link of any kind: only the entry itself goes.
        std::filesystem::remove(target, ec);
    }
    if (ec)
        return RemoveOutcome::failed;
    return RemoveOutcome::removed;
}
