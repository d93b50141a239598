#pragma once
// The plain values that cross between the library scan's worker and the UI thread: the request,
// the progress messages and the result, with the scanner's folder, episode and issue records.
//
// Posted folders are snapshots: an episode record sits behind a shared pointer to const and lists
// are implicitly shared, so a later addition by the scan never changes a message already posted,
// and posting a message never copies a job's part list.
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "downloads/models/download_issue_type.h"
#include "downloads/models/download_job.h"
#include "downloads/models/downloaded_episode_metadata.h"
#include "downloads/models/offline_library_values.h"

struct OfflineLibraryScanRequest {
    QStringList roots;           // download root folders, in order
    QStringList downloadedNames; // "downloaded_episode_key"
    QStringList metadataJson;    // "downloaded_episode_metadata_key"
    QSet<QString> activePaths;   // NFC paths of queued or running downloads' folders and files
    // How many active paths the worker found, set as soon as it knows them (-1 before); shared by
    // every copy of the request, so the UI thread can read it whatever became of the scan.
    std::shared_ptr<std::atomic<int>> activePathCount;
};

struct OfflineEpisodeRecord {
    QString path;
    bool isDirectory = false; // a job folder
    QString name;             // the episode label
    QString dub;
    std::optional<qint64> number;
    std::optional<DownloadedEpisodeMetadata> metadata;
    std::optional<DownloadJob> job; // job folders only
};
using OfflineEpisodeRecordPtr = std::shared_ptr<const OfflineEpisodeRecord>;

struct OfflineFolderRecord {
    QString animeName;
    QString dubName;
    std::optional<qint64> animeId;
    std::optional<qint64> studioId;
    QDateTime lastModified;
    QDateTime lastUsed;
    QList<OfflineEpisodeRecordPtr> episodes;
};

struct DownloadIssueRecord {
    DownloadIssueType type = DownloadIssueType::orphanFile;
    QString title; // Russian
    QString name;
    std::optional<QString> path;
    std::optional<QString> storedName;
    QStringList relatedPaths;
};

struct OfflineLibraryScanProgress {
    QList<OfflineFolderRecord> folders; // sorted snapshot of the folders built so far
    OfflineLibraryScanPhase phase = OfflineLibraryScanPhase::listing;
    int processed = 0;
    int total = 0;
    int folderCount = 0;
    int episodeCount = 0;
};

struct OfflineLibraryScanResult {
    QList<OfflineFolderRecord> folders;
    QList<DownloadIssueRecord> issues;
    QStringList downloadedNames; // the corrected downloaded-episodes list
    // Job folders whose manifest says completed while their files are not whole: the scan shows
    // them as failed; the UI thread rewrites their manifests (OfflineLibraryScanner::markMissingFilesFailed).
    QStringList completedJobsMissingFiles;
};

Q_DECLARE_METATYPE(OfflineLibraryScanProgress)
Q_DECLARE_METATYPE(OfflineLibraryScanResult)
