/*
 * Builds plain in-memory records for the download tests and moves bytes to and from disk. Both job
 * builders hand their id to metadata(), so a job's id and its metadata's fileName agree. Building
 * a job creates no folder; the paths are only strings until something writes to them.
 */
#pragma once
// Shared records of the download tests: a metadata record and jobs in a folder.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include "downloads/models/download_job.h"
#include "downloads/models/downloaded_episode_metadata.h"

namespace dltest {

// Everything except the file name is fixed, so two records differ only by it. The time carries 89
// ms, so a round trip that drops milliseconds gives an unequal record.
inline DownloadedEpisodeMetadata metadata(const QString& fileName = QStringLiteral("anime_1_studio_2_episode_3_hd_lib.velmoradl"))
{
    DownloadedEpisodeMetadata m;
    m.fileName = fileName;
    m.animeId = 1;
    m.animeName = QStringLiteral("Тест");
    m.animePosterUrl = QStringLiteral("https://img.example/p.jpg");
    m.episodeId = 3;
    m.episodeNumber = 7;
    m.episodeName = QStringLiteral("Эпизод 7");
    m.studioId = 2;
    m.studioName = QStringLiteral("Lib");
    m.studioKodikId = QStringLiteral("610");
    m.dubName = QStringLiteral("Lib");
    m.quality = EpisodeQuality::hd;
    m.downloadedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    return m;
}

// The id is the last part of the path: "/tmp/x/ep1" gives "ep1", while a trailing slash would give
// an empty id.
inline DownloadJob hlsJob(const QString& folder, const QString& source)
{
    DownloadJob j;
    j.id = QFileInfo(folder).fileName();
    j.folderName = folder;
    j.sourceLink = source;
    j.kind = DownloadJobKind::hls;
    j.sourceType = DownloadSourceType::direct;
    j.selectedQuality = EpisodeQuality::hd;
    j.status = DownloadStatus::queued;
    j.metadata = metadata(j.id);
    return j;
}

// The job folder sits beside the output file: root "/d" and "a.mp4" give "/d/a.mp4" and the same
// path plus the suffix.
inline DownloadJob singleFileJob(const QString& root, const QString& fileName, const QString& source)
{
    DownloadJob j;
    j.id = fileName;
    j.folderName = root + QLatin1Char('/') + fileName + QLatin1String(DownloadJob::kFolderSuffix);
    j.sourceLink = source;
    j.kind = DownloadJobKind::singleFile;
    j.outputPath = root + QLatin1Char('/') + fileName;
    j.status = DownloadStatus::queued;
    j.metadata = metadata(fileName);
    return j;
}

// A file that cannot be opened reads the same as an empty one.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace dltest
