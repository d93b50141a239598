/*
 * Turns a stored job without a usable link into one that can be fetched again. restore asks the
 * episode service for the studio's list, finds the job's episode by id, lets linkFor choose among
 * that episode's links, and saves the changed copy before returning it. A failed lookup throws
 * before anything is saved.
 */
#include "downloads/logic/download_source_restorer.h"

#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/services/episodes_service.h"
#include "downloads/models/download_error.h"

DownloadSourceRestorer::DownloadSourceRestorer() : episodes_(std::make_unique<EpisodesService>()) {}

DownloadSourceRestorer::~DownloadSourceRestorer() = default;

std::optional<QString> DownloadSourceRestorer::linkFor(const AnimeEpisode& e, DownloadSourceType sourceType,
                                                       EpisodeQuality quality)
{
    // Takes the first link that is set, even if it is an empty string. With hd set to "" and sd to
    // a real link, an hd request yields "", and restore then throws for an empty link instead of
    // trying sd.
    const auto first = [](std::initializer_list<const std::optional<QString>*> links) -> std::optional<QString> {
        for (const auto* link : links)
            if (*link)
                return **link;
        return std::nullopt;
    };
    if (sourceType == DownloadSourceType::kodik)
        return first({&e.hd, &e.sd, &e.fhd});
    switch (quality) {
    case EpisodeQuality::fhd: return first({&e.fhd, &e.hd, &e.sd});
    case EpisodeQuality::hd: return first({&e.hd, &e.sd});
    case EpisodeQuality::sd: return first({&e.sd, &e.hd});
    default: return std::nullopt;
    }
}

QCoro::Task<DownloadJob> DownloadSourceRestorer::restore(DownloadJob job, bool force)
{
    if (!job.sourceLink.isEmpty() && !force)
        co_return job;
    const qint64 episodeId = job.metadata.episodeId;
    const auto answer = co_await episodes_->getAnimeEpisodes(job.metadata.studioId);
    AnimeEpisodePtr episode;
    if (answer)
        for (const auto& e : answer->episodes)
            if (e && e->id == episodeId) {
                episode = e;
                break;
            }
    if (!episode)
        throw DownloadError(QStringLiteral("Не удалось восстановить эпизод %1 для возобновления загрузки").arg(episodeId));
    const auto link = linkFor(*episode, job.sourceType, job.selectedQuality);
    if (!link || link->isEmpty())
        throw DownloadError(QStringLiteral("Пустая ссылка на источник для эпизода %1").arg(episodeId));
    DownloadJob::Changes c;
    c.sourceLink = *link;
    // Written only when the answer names an address, so a missing one does not overwrite the job's
    // value with nothing.
    if (answer->ip)
        c.serverSideIp = *answer->ip;
    DownloadJob restored = job.copyWith(c);
    co_await restored.save();
    co_return restored;
}
