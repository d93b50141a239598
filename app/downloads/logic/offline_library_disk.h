#pragma once
// The download roots as the library services see them, without ever following a symbolic link.
//
// Listing gives the top-level entries of each root, in root order (a missing root or one that
// cannot be listed adds nothing). Every entry is classified by its own status (lstat): a link
// (symbolic link, junction) is only a link, never the file or folder it points at, so the scanner
// and the fix neither show, adopt nor delete what a link leads to.
//
// Deletion is kept to what the application owns: a direct child of a download root that is an MP4
// file (".mp4", any case) or a job folder (".velmoradl", any case), or an episode preview
// (EpisodePreviewDownloader::isLocalPreviewPath against the same roots). Anything else is refused.
// A link is unlinked, its target untouched; a folder is removed recursively by
// std::filesystem::remove_all, which does not follow links inside it, after its top was checked not
// to be a link. Plain functions, safe on any thread; nothing here throws.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

enum class OfflineEntryKind { file, directory, link, other, unreadable };

struct OfflineDiskEntry {
    QString path;     // root + "/" + name
    QString fileName; // the name inside its root
    OfflineEntryKind kind = OfflineEntryKind::unreadable;
    qint64 size = 0;
    QDateTime modified;
    QDateTime accessed;

    bool isFile() const { return kind == OfflineEntryKind::file; }
    bool isDirectory() const { return kind == OfflineEntryKind::directory; }
};

class OfflineLibraryDisk {
public:
    OfflineLibraryDisk() = delete;

    static constexpr const char* kJobFolderSuffix = ".velmoradl";

    // The entries of every root, in order; stops early (with what it has) once `stop` is set.
    static QList<OfflineDiskEntry> listRoots(const QStringList& roots, const std::atomic<bool>* stop = nullptr);
    // The entry's own status, read now (unreadable when it is gone or cannot be read).
    static OfflineDiskEntry statEntry(const QString& path);
    // Whether `path` is a regular file (not a link) now.
    static bool isRegularFile(const QString& path);

    // Whether the application may delete `path`: a direct child of one of `roots` named like an
    // MP4 file or a job folder, or a local episode preview under one of them.
    static bool isDeletable(const QString& path, const QStringList& roots);

    enum class RemoveOutcome { removed, absent, refused, failed };
    // Deletes `path` when `isDeletable` (a link is unlinked; a folder recursively, a file singly);
    // `absent` when nothing was there.
    static RemoveOutcome remove(const QString& path, const QStringList& roots);
};
