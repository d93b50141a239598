/*
 * Works out which paths belong to library episodes and deletes them on a worker thread. The public
 * deletion calls build a list of targets and pass it to runOffMain, which takes out folders in
 * use, runs deleteTargets on the pool and returns the required paths that are still there to
 * report. Stored records are a separate step: deleting files leaves them alone, and removing
 * records leaves the files alone. Since targetsForEpisode reads the stored metadata to find
 * previews, targets must be collected before the records are removed.
 */
#include "downloads/logic/offline_deletion_service.h"

#include <QCoroFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/offline_library_disk.h"
#include "downloads/logic/offline_library_workers.h"
#include "downloads/models/offline_library_values.h"

OfflineDeletionService::OfflineDeletionService(DownloadMetadataStore store, QStringList roots)
    : store_(store), roots_(std::move(roots))
{
}

QStringList OfflineDeletionService::roots() const
{
    return roots_.isEmpty() ? DownloadStorageService::downloadRoots() : roots_;
}

QString OfflineDeletionService::folderKey(const AnimeFolder& folder)
{
    // For anime 12 without a studio the key begins "12::0::". The names are normalized so that two
    // spellings of the same accented text give one key.
    const QString sep = QStringLiteral("::");
    return QString::number(folder.animeId.value_or(0)) + sep + QString::number(folder.studioId.value_or(0)) + sep
           + folder.animeName.normalized(QString::NormalizationForm_C) + sep
           + folder.dubName.normalized(QString::NormalizationForm_C);
}

void OfflineDeletionService::removeEpisodeRecords(const DownloadedEpisode& episode)
{
    removeEpisodeRecordsByName(OfflineLibrary::storageName(episode));
}

void OfflineDeletionService::removeEpisodeRecordsByName(const QString& name)
{
    store_.removeDownloadedEpisode(name);
    store_.removeMetadataForFile(name);
}

QList<OfflineDeleteTarget> OfflineDeletionService::targetsForEpisode(const DownloadedEpisode& episode) const
{
    QList<OfflineDeleteTarget> targets;
    const QString path = OfflineLibrary::entryPath(episode);
    // A link to a folder is not marked as a directory, since the link and not its content is the
    // entry.
    const bool isDirectory = episode.job.has_value() || (episode.file.isDir() && !episode.file.isSymLink());
    targets.append({path, isDirectory, true});

    const QStringList r = roots();
    QStringList previews;
    // The only way a preview gets into the list: remote addresses and repeats are dropped here,
    // and the first-seen order is kept.
    const auto addPreview = [&](const std::optional<QString>& preview) {
        if (preview && EpisodePreviewDownloader::isLocalPreviewPath(preview, r) && !previews.contains(*preview))
            previews.append(*preview);
    };
    if (episode.metadata)
        addPreview(episode.metadata->preview);
    // Without metadata the name is taken from the entry's path, so stored records can still be
    // matched.
    const QString key = episode.metadata ? episode.metadata->fileName : DownloadJob::fileNameOf(path);
    for (const DownloadedEpisodeMetadata& m : store_.metadataRecords())
        if (DownloadMetadataStore::sameDownloadName(m.fileName, key))
            addPreview(m.preview);
    // Not required: a picture left behind does not make the episode's deletion count as failed.
    for (const QString& p : std::as_const(previews))
        targets.append({p, false, false});
    return targets;
}

QStringList OfflineDeletionService::deleteTargets(const QList<OfflineDeleteTarget>& targets, const QStringList& roots)
{
    QStringList failures;
    QSet<QString> handled;
    for (const OfflineDeleteTarget& t : targets) {
        if (t.path.isEmpty() || handled.contains(t.path))
            continue;
        // Marked before the attempt, so a path that fails is neither tried nor reported a second
        // time.
        handled.insert(t.path);
        const auto outcome = OfflineLibraryDisk::remove(t.path, roots);
        // Only these two outcomes are failures; for an optional target even they are dropped
        // without a report.
        const bool failed = outcome == OfflineLibraryDisk::RemoveOutcome::failed
                            || outcome == OfflineLibraryDisk::RemoveOutcome::refused;
        if (failed && t.isRequired)
            failures.append(t.path);
    }
    return failures;
}

QCoro::Task<QStringList> OfflineDeletionService::runOffMain(QList<OfflineDeleteTarget> targets)
{
    // Roots are read and held folders sorted out before the worker starts, because the folder
    // registry may only be used on the UI thread.
    const QStringList r = roots();
    // A job folder an engine (a queue run, a repair) is writing into is left to it: refused here.
    QStringList held;
    targets.removeIf([&held](const OfflineDeleteTarget& t) {
        if (t.path.isEmpty() || !JobFolderRegistry::isHeld(t.path))
            return false;
        // A held optional target is dropped silently; a held required one is reported once, even
        // if listed twice.
        if (t.isRequired && !held.contains(t.path))
            held.append(t.path);
        return true;
    });
    // The lambda owns its targets and roots and does not capture `this`, so the worker uses
    // nothing of the service object.
    QFuture<QStringList> future = QtConcurrent::run(OfflineLibraryWorkers::pool(), [targets = std::move(targets), r] {
        return deleteTargets(targets, r);
    });
    co_await future;
    // The future has finished by now, so result() does not block. Held paths come first, then the
    // worker's failures.
    co_return held + future.result();
}

QCoro::Task<QStringList> OfflineDeletionService::deleteEpisodeFiles(DownloadedEpisodePtr episode)
{
    if (!episode)
        co_return QStringList();
    co_return co_await runOffMain(targetsForEpisode(*episode));
}

QCoro::Task<QStringList> OfflineDeletionService::deleteEpisodesFiles(QList<DownloadedEpisodePtr> episodes)
{
    // The targets go into one list and one run, because repeated paths are recognized only within
    // a run.
    QList<OfflineDeleteTarget> targets;
    for (const DownloadedEpisodePtr& e : episodes)
        if (e)
            targets.append(targetsForEpisode(*e));
    co_return co_await runOffMain(std::move(targets));
}

QCoro::Task<QStringList> OfflineDeletionService::deleteJobDirectories(QStringList paths)
{
    if (paths.isEmpty())
        co_return QStringList();
    // Only the folders themselves become targets; previews and records of these jobs are not
    // looked up here.
    QList<OfflineDeleteTarget> targets;
    for (const QString& p : paths)
        targets.append({p, true, true});
    co_return co_await runOffMain(std::move(targets));
}
