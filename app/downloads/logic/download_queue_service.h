#pragma once
// The download sessions of the dialog and the questions about everything queued.
//
// One `DownloadSession` per opened combination of anime, dub and source set (its key: anime id or
// 0, NFC anime name, NFC dub name and "<studio id>:<provider type>:<label>" per source joined with
// "|"). Re-opening a session whose queues hold items keeps its sources (so the dialog finds its
// queues again); re-opening one whose queues are all empty takes the new sources. Sessions are never
// removed. The queries walk every queue of every session: `activeDownloads` (no canceled items),
// `activeFolders` (library folders built from them), `hasPendingTaskFor`, `shouldKeepAwake`.
// UI thread only.
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "anime_description_page/models/anime_episode.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/logic/episode_source.h"
#include "downloads/models/anime_folder.h"

class SharedPrefs;

class DownloadSession {
public:
    std::optional<QString> animeName;
    std::optional<QString> dubName;
    QList<EpisodeSourcePtr> sources;
    EpisodeSourcePtr selectedSource;
    QList<qint64> fillerEpisodeNumbers;
    std::optional<QString> posterUrl;
    std::optional<QString> backgroundUrl;
    QList<AnimeEpisodePtr> selectedEpisodes;
    EpisodeQuality selectedQuality = EpisodeQuality::hd;
    QList<DownloadQuality> qualities;
    bool isLoadingDownloads = false;
    bool reversed = false;
    bool isLoading = false;
};
using DownloadSessionPtr = std::shared_ptr<DownloadSession>;

// How many episodes one batch may hold.
struct DownloadBatchPolicy {
    static constexpr int kLimit = 24;
    int regularLimit = kLimit;
    int maxLimit = kLimit;
    static DownloadBatchPolicy fromPrefs(const SharedPrefs* prefs);
};

class DownloadQueueService {
public:
    DownloadQueueService() = default;

    static QString sessionKey(std::optional<qint64> animeId, const QString& animeName, const QString& dubName,
                              const QList<EpisodeSourcePtr>& sources);

    DownloadSessionPtr openSession(std::optional<qint64> animeId, const QString& animeName, const QString& dubName,
                                   QList<EpisodeSourcePtr> sources, QList<qint64> fillerEpisodeNumbers,
                                   std::optional<QString> posterUrl, std::optional<QString> backgroundUrl);
    DownloadSessionPtr activeSession() const;
    QList<DownloadSessionPtr> sessions() const;

    QList<EpisodeDownloaderPtr> allDownloaders() const;
    // Every item of every queue but the canceled ones, in session, source and queue order.
    QList<EpisodeDownloadPtr> activeDownloads() const;
    // One folder per anime id, studio id, NFC anime name and NFC dub name of the active
    // downloads; latest use first, then latest download.
    QList<AnimeFolderPtr> activeFolders() const;
    AnimeFolderPtr findActiveFolder(const QString& animeName, const QString& dubName) const;
    // The active downloads of one library folder (same NFC anime and dub names).
    QList<EpisodeDownloadPtr> downloadsForFolder(const QString& animeName, const QString& dubName) const;
    EpisodeSourcePtr findLoaderForDownload(const EpisodeDownloadPtr& item) const;
    bool hasPendingTaskFor(qint64 animeId, qint64 episodeId, EpisodeQuality quality, qint64 studioId) const;
    // Some item enqueued or running (paused does not count).
    bool shouldKeepAwake() const;

private:
    std::vector<std::pair<QString, DownloadSessionPtr>> sessions_;
    std::optional<QString> activeKey_;
};
