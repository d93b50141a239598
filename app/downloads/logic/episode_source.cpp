/*
 * Loads the episodes of one studio and works out which qualities can be offered for download. The
 * base class reads the qualities straight from the last episode's links, while the Kodik class
 * overrides loadEpisodes and asks the link service for them. Both fill episodes_ and qualities_,
 * which the accessors show empty until a load has succeeded. A non-empty episodes_ is the sign
 * that loading is done.
 */
#include "downloads/logic/episode_source.h"

#include "anime_description_page/models/kodik_video_link.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/services/episodes_service.h"
#include "utils/get_it.h"

EpisodeSource::EpisodeSource(qint64 id, EpisodeDownloaderPtr downloader, AnimeDubProviderType providerType, QString label)
    : id_(id), downloader_(std::move(downloader)), providerType_(providerType), label_(std::move(label)),
      episodesService_(std::make_unique<EpisodesService>())
{
}

// Defined here because the header only forward-declares EpisodesService, and unique_ptr needs the
// complete type to delete it.
EpisodeSource::~EpisodeSource() = default;

QCoro::Task<void> EpisodeSource::loadEpisodes()
{
    if (!episodes_.isEmpty())
        co_return;
    const auto answer = co_await episodesService_->getAnimeEpisodes(id_);
    if (!answer)
        co_return;
    episodes_ = answer->episodes;
    qualities_ = createQuality(episodes_);
}

QList<EpisodeQuality> EpisodeSource::createQuality(const QList<AnimeEpisodePtr>& episodes)
{
    QList<EpisodeQuality> out;
    if (episodes.isEmpty() || !episodes.last())
        return out;
    // The last episode stands for the whole list, so a quality that only earlier episodes have is
    // not offered.
    const AnimeEpisode& last = *episodes.last();
    if (last.fhd)
        out.append(EpisodeQuality::fhd);
    if (last.hd)
        out.append(EpisodeQuality::hd);
    if (last.sd)
        out.append(EpisodeQuality::sd);
    return out;
}

KodikEpisodeSource::KodikEpisodeSource(qint64 id, EpisodeDownloaderPtr downloader, std::shared_ptr<KodikApiService> kodik)
    : EpisodeSource(id, std::move(downloader), AnimeDubProviderType::kodik, QStringLiteral("Kodik")),
      kodik_(kodik ? std::move(kodik) : getIt().getIfReady<KodikApiService>())
{
}

QCoro::Task<void> KodikEpisodeSource::loadEpisodes()
{
    if (!episodes_.isEmpty())
        co_return;
    const auto answer = co_await episodesService_->getAnimeEpisodes(id_);
    if (!answer)
        co_return;
    episodes_ = answer->episodes;
    const QString address = answer->ip.value_or(QString());
    // The queue gets the same address as the link request below, an absent one as an empty string.
    if (downloader_)
        downloader_->setServerSideIp(address);
    qualities_ = co_await createKodikQuality(address);
}

EpisodeQuality KodikEpisodeSource::stepDown(EpisodeQuality quality)
{
    switch (quality) {
    case EpisodeQuality::fhd: return EpisodeQuality::hd;
    case EpisodeQuality::hd: return EpisodeQuality::sd;
    case EpisodeQuality::sd: return EpisodeQuality::microSd;
    default: return EpisodeQuality::unsupported;
    }
}

QCoro::Task<QList<EpisodeQuality>> KodikEpisodeSource::createKodikQuality(QString address)
{
    QList<EpisodeQuality> out;
    if (episodes_.isEmpty() || !episodes_.last())
        co_return out;
    if (!kodik_)
        kodik_ = getIt().get<KodikApiService>(); // not registered: the error reaches the caller
    const AnimeEpisode& last = *episodes_.last();
    // One link is enough to ask with: hd first, then sd, then fhd, and an empty string when the
    // episode has none.
    const QString link = last.hd.value_or(last.sd.value_or(last.fhd.value_or(QString())));
    const KodikEpisodeDataResponse data = co_await kodik_->getEpisodeData(link, address);
    // Walked from the back, so links listed as sd, hd, fhd are offered as hd, sd, microSd.
    for (qsizetype i = data.links.size() - 1; i >= 0; --i)
        out.append(stepDown(data.links.at(i).quality));
    co_return out;
}
