#pragma once
// Deletes what belongs to library episodes on disk and removes their stored records.
//
// An episode's targets, in order: its entry (the MP4 file or the job folder; required: a failure is
// reported) and its local preview pictures (optional): the preview of its own metadata, then those
// of the stored metadata records of the same download name, each only when it is a local preview
// path (EpisodePreviewDownloader::isLocalPreviewPath), distinct. Targets run on the library's
// worker pool in order; a path handled before in the same run is skipped (a preview shared by two
// episodes is deleted once); a path that does not exist counts as deleted.
//
// Only what the application owns is deleted: every target must be a direct child of a download
// root (an MP4 file or a ".velmoradl" folder) or a local preview under one; anything else is
// refused, and a refused required target counts as failed. A job folder an engine holds
// (JobFolderRegistry: a queue run or a repair) is refused too. No link is followed: a link is
// unlinked, its target untouched; a folder is removed with std::filesystem::remove_all after its
// top was checked not to be a link.
//
// Records are removed only when asked (`removeEpisodeRecords`, `removeEpisodeRecordsByName`); they
// never look at the disk. `folderKey` is a library folder's identity across scans, deletions and
// progress. UI thread only, apart from the worker's own run; nothing here throws except a failure
// of the worker itself, which completes the deletion's task with that error.
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include "downloads/models/anime_folder.h"
#include "downloads/models/download_stores.h"

struct OfflineDeleteTarget {
    QString path;
    bool isDirectory = false;
    bool isRequired = false;
};

class OfflineDeletionService {
public:
    // `roots` empty: DownloadStorageService::downloadRoots() at each deletion.
    explicit OfflineDeletionService(DownloadMetadataStore store = DownloadMetadataStore(), QStringList roots = {});

    // animeId "::" studioId "::" NFC(animeName) "::" NFC(dubName), an absent id written as 0.
    static QString folderKey(const AnimeFolder& folder);

    void removeEpisodeRecords(const DownloadedEpisode& episode);
    // Every downloaded-episodes entry that is the same download as `name`, then every metadata
    // record of that name.
    void removeEpisodeRecordsByName(const QString& name);

    // The required paths whose deletion failed (or was refused).
    QCoro::Task<QStringList> deleteEpisodeFiles(DownloadedEpisodePtr episode);
    QCoro::Task<QStringList> deleteEpisodesFiles(QList<DownloadedEpisodePtr> episodes);
    // One required folder target per path; an empty list completes at once without a worker run.
    QCoro::Task<QStringList> deleteJobDirectories(QStringList paths);

    // The targets of one episode, in order.
    QList<OfflineDeleteTarget> targetsForEpisode(const DownloadedEpisode& episode) const;
    // The worker's run over a list of targets (any thread): the failed required paths.
    static QStringList deleteTargets(const QList<OfflineDeleteTarget>& targets, const QStringList& roots);

private:
    QStringList roots() const;
    QCoro::Task<QStringList> runOffMain(QList<OfflineDeleteTarget> targets);

    DownloadMetadataStore store_;
    QStringList roots_;
};
