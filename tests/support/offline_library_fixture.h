#pragma once
// Download roots on disk for the offline library tests: MP4 stubs, HLS job folders with manifests,
// playlists and segment files, and the stored lists (downloaded names, metadata texts) that go
// with them. Beside the roots lie a sentinel file and a folder that no library service may touch;
// the first root holds a symbolic link to each ("linked [1] Dub.mp4" to the sentinel file,
// "linked.velmoradl" to the outside folder, which holds a whole completed job). `diskState` lists
// everything under the base folder so a test can assert the exact disk state after a change.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "downloads/models/download_job.h"
#include "downloads/models/downloaded_episode_metadata.h"

namespace testsupport {

class OfflineRootFixture {
public:
    explicit OfflineRootFixture(int rootCount = 1);

    QString base() const { return dir_.path(); }
    QString root(int i = 0) const { return roots_.at(i); }
    QStringList roots() const { return roots_; }
    // A root that does not exist.
    QString missingRoot() const { return base() + QStringLiteral("/no-such-root"); }

    QString sentinelPath() const { return base() + QStringLiteral("/sentinel.mp4"); }
    QString outsideFolder() const { return base() + QStringLiteral("/outside.velmoradl"); }
    QString fileLinkPath() const { return root() + QStringLiteral("/linked [1] Dub.mp4"); }
    QString folderLinkPath() const { return root() + QStringLiteral("/linked.velmoradl"); }
    // Sentinel file and outside folder exactly as created.
    bool outsideUntouched() const;

    // A metadata record of a finished download.
    static DownloadedEpisodeMetadata metadata(const QString& fileName, const QString& animeName = QStringLiteral("Show"),
                                              const QString& dubName = QStringLiteral("Studio"), qint64 number = 1,
                                              qint64 animeId = 10, qint64 studioId = 20);
    static QStringList metadataTexts(const QList<DownloadedEpisodeMetadata>& records);

    // An MP4 file in a root (its modification time set when given).
    QString addMp4(const QString& name, const QByteArray& bytes = QByteArrayLiteral("mp4 stub"), int root = 0,
                   const QDateTime& modified = {});
    // An HLS job folder named after metadata.fileName, with `parts` segment parts (every part
    // marked completed when the status is completed) and their files, except those in
    // `missingParts`; a completed job also gets its playlist.
    QString addHlsJob(const DownloadedEpisodeMetadata& m, DownloadStatus status = DownloadStatus::completed,
                      int parts = 3, const QList<int>& missingParts = {}, int root = 0);
    // A job folder with the given manifest bytes (nothing written when `manifest` is null).
    QString addJobFolder(const QString& name, const QByteArray& manifest, int root = 0);
    // The job as stored in a folder's manifest (none when unreadable).
    static std::optional<DownloadJob> readJob(const QString& folder);

    static void setModified(const QString& path, const QDateTime& when);

    // Every entry below base(), relative, sorted: "dir/" for folders, "name -> target" for links,
    // "name [size]" for files.
    QStringList diskState() const;

private:
    QTemporaryDir dir_;
    QStringList roots_;
    QStringList outsideState_;
};

} // namespace testsupport
