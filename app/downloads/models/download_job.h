#pragma once
// One episode's download and its job folder.
//
// A `DownloadJob` is either an HLS episode (a media playlist, its segment files and a local
// playlist) or one media file. The job lives in a job folder holding "manifest.json", the job as
// JSON (keys in a fixed order, every key present, absent values as null, two-space indentation).
// The manifest is what a later run resumes from and what the library reads.
//
// Layout:
//   HLS:         <root>/anime_<a>_studio_<s>_episode_<e>_<quality>_<label>.velmoradl/
//                  manifest.json, playlist.m3u8, segments/000000.ts …, resources/resource_000.bin …
//   single file: <root>/<file name>.velmoradl/ manifest.json, media/<file name>(.part);
//                the finished file moves to outputPath = <root>/<file name>.
// Paths inside a job are joined with "/".
//
// Reading (`readFromDirectory`) is the one reader of a job folder's manifest. It never follows a
// link (a folder or manifest that is one is not read), reads only a regular file of at most
// kMaxManifestBytes, and gives nothing for any problem: a missing or unreadable file, bad
// JSON, a required key missing or of the wrong type, or a part path that, rebased onto the folder
// read, is not <folder>/segments|resources|media/<one plain name>. An HLS job's stored outputPath
// is not taken over. Writing (`save`) replaces the manifest atomically: a crash or a full disk
// leaves the previous manifest, never a cut one. Nothing here throws except `save`, whose write
// error reaches its caller.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QCoroTask>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "downloads/models/downloaded_episode_metadata.h"

enum class DownloadJobKind { hls, singleFile };
enum class DownloadPartKind { segment, resource, media };
enum class DownloadStatus { queued, downloading, failed, completed, canceled };
enum class DownloadSourceType { direct, kodik };

QString downloadJobKindName(DownloadJobKind v);
QString downloadPartKindName(DownloadPartKind v);
QString downloadStatusName(DownloadStatus v);
QString downloadSourceTypeName(DownloadSourceType v);

class DownloadPart {
public:
    qint64 index = 0;
    QString path;
    QString url;
    std::optional<double> duration;
    qint64 attempts = 0;
    DownloadStatus status = DownloadStatus::queued;
    std::optional<QString> error;
    DownloadPartKind kind = DownloadPartKind::segment;
    qint64 bytesDownloaded = 0;
    std::optional<qint64> bytesTotal;
    std::optional<QString> etag;
    std::optional<QString> lastModified;
    std::optional<QMap<QString, QString>> headers; // extra request headers of this part

    struct Changes {
        std::optional<QString> path;
        std::optional<DownloadStatus> status;
        std::optional<qint64> attempts;
        std::optional<qint64> bytesDownloaded;
        std::optional<qint64> bytesTotal;
        std::optional<QString> etag;
        std::optional<QString> lastModified;
        std::optional<QString> error;
        bool clearError = false;
    };
    DownloadPart copyWith(const Changes& c) const;

    static constexpr qint64 kTsPacketBytes = 188;
    static constexpr unsigned char kTsSyncByte = 0x47;

    // Completed, and the file at `path` exists with at least one byte; a segment's must also be
    // intact (isIntactSegmentFile), so a cut segment is found by the library as by the engine.
    bool isAvailableOnDisk() const;
    // Whether a segment file looks whole: it exists with bytes, and unless its first byte is not
    // 0x47 (MPEG-TS sync), its length is a multiple of 188.
    static bool isIntactSegmentFile(const QString& path);

    static std::optional<DownloadPart> fromJson(const QJsonObject& json, QString* error = nullptr);
    QByteArray toJson(int indent = 0) const;

    bool operator==(const DownloadPart&) const = default;
};

class DownloadJob {
public:
    static constexpr const char* kManifestFileName = "manifest.json";
    // A manifest larger than this is not read (a real one of thousands of parts stays far below).
    static constexpr qint64 kMaxManifestBytes = 64LL * 1024 * 1024;
    static constexpr const char* kPlaylistFileName = "playlist.m3u8";
    static constexpr const char* kFolderSuffix = ".velmoradl";
    static constexpr int kCurrentVersion = 2;

    qint64 versionNumber = kCurrentVersion;
    QString id;
    QString folderName;
    QString sourceLink;
    DownloadSourceType sourceType = DownloadSourceType::direct;
    DownloadJobKind kind = DownloadJobKind::hls;
    EpisodeQuality selectedQuality = EpisodeQuality::hd;
    DownloadStatus status = DownloadStatus::queued;
    std::optional<QString> outputPath;
    std::optional<QString> serverSideIp;
    std::optional<QString> directPlaylistUrl;
    std::optional<QDateTime> directPlaylistResolvedAt;
    std::optional<QString> error;
    DownloadedEpisodeMetadata metadata;
    QList<DownloadPart> parts;

    struct Changes {
        std::optional<QString> sourceLink;
        std::optional<DownloadStatus> status;
        std::optional<QList<DownloadPart>> parts;
        std::optional<QString> outputPath;
        std::optional<QString> serverSideIp;
        std::optional<DownloadedEpisodeMetadata> metadata;
        std::optional<QString> directPlaylistUrl;
        std::optional<QDateTime> directPlaylistResolvedAt;
        std::optional<QString> error;
        bool clearError = false;
    };
    // A new job; the playability cache starts empty.
    DownloadJob copyWith(const Changes& c) const;
    // The same job at `directory`: folderName replaced, every part path rebased onto it
    // (outputPath unchanged).
    DownloadJob copyForDirectory(const QString& directory) const;

    // The job stored in <directory>/manifest.json, rebased onto `directory`; nothing on any
    // problem (see above).
    static std::optional<DownloadJob> readFromDirectorySync(const QString& directory);
    // The same over the manifest's bytes as read from <directory>/manifest.json.
    static std::optional<DownloadJob> readManifest(const QByteArray& bytes, const QString& directory);
    static QCoro::Task<std::optional<DownloadJob>> readFromDirectory(QString directory);

    static std::optional<DownloadJob> fromJson(const QJsonObject& json, QString* error = nullptr);
    // Nothing when `bytes` is not a manifest.
    static std::optional<DownloadJob> decode(const QByteArray& bytes, QString* error = nullptr);
    // The manifest text: the object in key order, two-space indentation, UTF-8.
    QByteArray encode() const;

    // Writes the manifest now (drops a pending debounced save of the folder first), under the
    // folder's write lock; creates the folder when missing (not for a finished single file, whose
    // work folder stays gone). A write error reaches the caller.
    QCoro::Task<void> save() const;

    bool isCompleted() const { return status == DownloadStatus::completed; }
    QString playlistPath() const { return folderName + QLatin1Char('/') + QLatin1String(kPlaylistFileName); }
    QString playbackPath() const;
    std::optional<qint64> bytesDownloaded() const;
    std::optional<qint64> bytesTotal() const;
    int progress() const;
    // Cached for 5 s per job object (copies made by copyWith check the disk again).
    bool isPlayableOnDisk() const;
    bool canResume() const { return !isPlayableOnDisk(); }

    static QString buildFolderName(qint64 animeId, qint64 episodeId, EpisodeQuality quality, const QString& label,
                                   qint64 studioId);
    // `path` rebased onto `directory` (see copyForDirectory).
    static QString rebasePartPath(const QString& path, const QString& directory);
    // Whether `path` is <directory>/segments|resources|media/<one name> (not "." or "..", no
    // separator, no NUL).
    static bool isPartPathInside(const QString& path, const QString& directory);
    // Text after the last "/" or "\\".
    static QString fileNameOf(const QString& path);

private:
    mutable std::optional<bool> playableCache_;
    mutable qint64 playableCachedAtMs_ = 0;
};
