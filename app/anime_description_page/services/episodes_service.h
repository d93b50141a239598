#pragma once
// Backend calls about the episodes of a dub: the episode list, progress reports and progress
// resets. Owns its own REST client; nothing here throws or shows a message.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime_episode.h"

class ApiService;

class EpisodesService {
public:
    EpisodesService();
    ~EpisodesService();
    EpisodesService(const EpisodesService&) = delete;
    EpisodesService& operator=(const EpisodesService&) = delete;

    // GET "Episode" for a dub (its id in text form): the list and the client address, or nothing.
    QCoro::Task<std::optional<AnimeEpisodesResponse>> getAnimeEpisodes(QString studioId);
    QCoro::Task<std::optional<AnimeEpisodesResponse>> getAnimeEpisodes(qint64 studioId);
    // POST "Episode" (content type "application/json-patch+json"): positions in whole seconds,
    // truncated.
    QCoro::Task<bool> addLastWatched(qint64 episodeId, bool hasFinished, std::chrono::milliseconds stopped,
                                     std::chrono::milliseconds length);
    // DELETE "EpisodeStatus": every status of the title, or that of one episode.
    QCoro::Task<bool> resetStatus(qint64 animeId, std::optional<qint64> episodeId = std::nullopt);

private:
    QString userId() const;

    std::unique_ptr<ApiService> api_;
};
