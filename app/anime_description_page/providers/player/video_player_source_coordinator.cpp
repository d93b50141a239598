/*
 * Chooses which stream URL and quality the current episode plays with, and restarts playback when
 * the viewer changes quality or player type. Resolution reads the links and broken flags of the
 * episode, writes the quality it settled on back to the shared player state, and returns an https
 * URL. Marking a source broken works on that stored quality, so it has to follow a resolution for
 * the next one to pick something else. Quality and player changes save the playing flag and
 * position first, then hand both to a new start.
 */
#include "anime_description_page/providers/player/video_player_source_coordinator.h"

#include <QDebug>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

// Keeps only a reference, so the player state must outlive this object.
VideoPlayerSourceCoordinator::VideoPlayerSourceCoordinator(VideoPlayerProvider& state) : p_(state) {}

EpisodeQuality VideoPlayerSourceCoordinator::getUserDefaultQuality() const
{
    const QString setting = SharedPrefs::instance().preferredQuality();
    if (setting == QLatin1String("best"))
        return EpisodeQuality::fhd;
    if (setting == QLatin1String("worst"))
        return EpisodeQuality::sd;
    // An unset or unknown preference also ends up here, as HD.
    return EpisodeQuality::hd;
}

// Collapses any value other than SD and FHD to HD, so the code after it has three cases to handle.
EpisodeQuality VideoPlayerSourceCoordinator::mapQuality(EpisodeQuality quality)
{
    if (quality == EpisodeQuality::sd || quality == EpisodeQuality::fhd)
        return quality;
    return EpisodeQuality::hd;
}

QString VideoPlayerSourceCoordinator::ensureHttps(const QString& url)
{
    static const QLatin1String kPlain("http://");
    if (url.startsWith(kPlain, Qt::CaseInsensitive))
        return QStringLiteral("https://") + url.mid(kPlain.size());
    return url;
}

std::optional<ResolvedSource> VideoPlayerSourceCoordinator::resolve(EpisodeQuality r, bool kodik)
{
    const auto episode = p_.currentEpisodeOrNull();
    if (!episode)
        return std::nullopt;
    const AnimeEpisode& e = *episode;
    std::optional<QString> sd, hd, fhd;
    if (kodik) {
        if (auto l = e.kodikSd())
            sd = l->src;
        if (auto l = e.kodikHd())
            hd = l->src;
        if (auto l = e.kodikFhd())
            fhd = l->src;
    } else {
        sd = e.sd;
        hd = e.hd;
        fhd = e.fhd;
    }
    // A quality is usable when it has a link and is not flagged broken. The flags belong to the
    // episode, not to one link set, so a quality marked broken during Kodik playback is also
    // skipped for the ordinary links.
    const bool sdOk = sd && !e.sdBroken;
    const bool hdOk = hd && !e.hdBroken;
    const bool fhdOk = fhd && !e.fhdBroken;
    const auto answer = [](EpisodeQuality q, const QString& url) { return ResolvedSource{q, ensureHttps(url)}; };
    if (r == EpisodeQuality::fhd && fhdOk)
        return answer(EpisodeQuality::fhd, *fhd);
    // Also serves an FHD request whose FHD link is missing or broken.
    if (hdOk && (r == EpisodeQuality::hd || (r == EpisodeQuality::fhd && !fhdOk)))
        return answer(EpisodeQuality::hd, *hd);
    // An HD request without usable HD steps down to SD first; with SD unusable too, it reaches the
    // FHD check below.
    if (sdOk && (r == EpisodeQuality::sd || (r == EpisodeQuality::hd && !hdOk)))
        return answer(EpisodeQuality::sd, *sd);
    if (fhdOk)
        return answer(EpisodeQuality::fhd, *fhd);
    episode->sdBroken = true;
    episode->hdBroken = true;
    episode->fhdBroken = true;
    return std::nullopt;
}

std::optional<ResolvedSource> VideoPlayerSourceCoordinator::resolveInternalSource(EpisodeQuality requested)
{
    return resolve(requested, false);
}

std::optional<ResolvedSource> VideoPlayerSourceCoordinator::resolveKodikSource(EpisodeQuality requested)
{
    return resolve(requested, true);
}

std::optional<QString> VideoPlayerSourceCoordinator::applySource(bool kodik)
{
    const EpisodeQuality requested = p_.currentQuality.value_or(getUserDefaultQuality());
    const auto source = resolve(requested, kodik);
    if (!source)
        return std::nullopt;
    // A fallback sticks: if FHD was requested and HD was found, HD is stored, and the next call
    // asks for HD. This also makes markCurrentAsBroken flag the quality really in use. When
    // nothing resolves, the stored quality stays as it was.
    p_.currentQuality = source->quality;
    return source->url;
}

std::optional<QString> VideoPlayerSourceCoordinator::getInternalPlayerUrl()
{
    return applySource(false);
}

std::optional<QString> VideoPlayerSourceCoordinator::getInternalKodikPlayerUrl()
{
    return applySource(true);
}

// Flags the stored quality so that later resolutions pass over it. Without an episode or a stored
// quality there is nothing to flag, so it only logs and sends no notification.
void VideoPlayerSourceCoordinator::markCurrentAsBroken()
{
    const auto episode = p_.currentEpisodeOrNull();
    if (!episode || !p_.currentQuality) {
        PlayerCrashlyticsLogger::log(
            QStringLiteral("player_mark_broken_skipped episode=%1 quality=%2")
                .arg(episode ? QStringLiteral("ok") : QStringLiteral("null"),
                     p_.currentQuality ? episodeQualityName(*p_.currentQuality) : QStringLiteral("null")));
        return;
    }
    switch (*p_.currentQuality) {
    case EpisodeQuality::sd:
        episode->sdBroken = true;
        break;
    case EpisodeQuality::fhd:
        episode->fhdBroken = true;
        break;
    default:
        episode->hdBroken = true;
        break;
    }
    p_.safeNotify();
}

bool VideoPlayerSourceCoordinator::hasAnimeVostSiteQuality(EpisodeQuality quality) const
{
    auto* dubs = p_.dubs();
    return dubs && dubs->currentStudio && dubs->currentStudio->providerType == AnimeDubProviderType::animevost
        && p_.animeVostSiteQualities.contains(quality);
}

// Stores the quality only if the episode offers it; otherwise the previous one stays. With HD
// stored and no FHD available, choosing FHD leaves HD in place. For ordinary links the broken
// flags are not consulted here, only later in resolve.
void VideoPlayerSourceCoordinator::applyAvailableQuality(EpisodeQuality mapped, bool kodik)
{
    const auto episode = p_.currentEpisodeOrNull();
    if (!episode) {
        // Nothing to check against: the choice is recorded as made.
        p_.currentQuality = mapped;
        return;
    }
    bool available = false;
    if (kodik) {
        available = (mapped == EpisodeQuality::sd && episode->hasKodikSD())
            || (mapped == EpisodeQuality::hd && episode->hasKodikHD())
            || (mapped == EpisodeQuality::fhd && episode->hasKodikFHD());
    } else {
        const bool hasUrl = (mapped == EpisodeQuality::sd && episode->sd) || (mapped == EpisodeQuality::hd && episode->hd)
            || (mapped == EpisodeQuality::fhd && episode->fhd);
        // AnimeVost qualities listed by the site count as available even when the episode has no
        // direct link for them.
        available = hasUrl || hasAnimeVostSiteQuality(mapped);
    }
    if (available)
        p_.currentQuality = mapped;
}

void VideoPlayerSourceCoordinator::setQuality(EpisodeQuality quality)
{
    // Playing state and position must be read before the pause and disposal below, which end the
    // session they describe. A player that never started passes no position.
    const bool wasPlaying = p_.isPlaying || p_.engine().playing.value();
    const std::optional<VideoPlayerProvider::Duration> position =
        p_.hasStarted() ? std::optional(p_.currentPosition()) : std::nullopt;
    p_.pause();
    p_.disposeController();
    if (auto* ui = p_.playerInterface())
        ui->togglePlayerSettings(false);
    const EpisodeQuality mapped = mapQuality(quality);
    if (p_.playerType() == PlayerType::internalKodik) {
        applyAvailableQuality(mapped, true);
        // The restart is spawned, not awaited, so this method returns before the new source is
        // open.
        spawn(p_.initKodikInternal(wasPlaying, position));
        return;
    }
    applyAvailableQuality(mapped, false);
    spawn(p_.initializeController(wasPlaying, position));
}

// Records a choice without pausing or restarting the engine; the next resolution uses it. For
// Kodik the quality is stored without an availability check.
void VideoPlayerSourceCoordinator::setQualityDummy(EpisodeQuality quality)
{
    if (auto* ui = p_.playerInterface())
        ui->togglePlayerSettings(false);
    const EpisodeQuality mapped = mapQuality(quality);
    if (p_.playerType() == PlayerType::internalKodik)
        p_.currentQuality = mapped;
    else
        applyAvailableQuality(mapped, false);
    p_.safeNotify();
}

QCoro::Task<void> VideoPlayerSourceCoordinator::setPlayerType(PlayerType type)
{
    auto* dubs = p_.dubs();
    const auto episode = p_.currentEpisodeOrNull();
    if (!dubs || dubs->playerType == type || !episode)
        co_return;
    const bool wasPlaying = p_.isPlaying || p_.engine().playing.value();
    const std::optional<VideoPlayerProvider::Duration> position =
        p_.hasStarted() ? std::optional(p_.currentPosition()) : std::nullopt;
    if (auto* ui = p_.playerInterface())
        ui->togglePlayerSettings(false);
    p_.pause();
    // Set before the fetch and the restart, so both run with the new type in place.
    dubs->playerType = type;
    // The player state or the dubs provider can be destroyed while the fetch is suspended. Both
    // guards are taken before the wait and checked after it, ahead of any further use of p_.
    AliveWatcher alive = p_.alive_.watch();
    QPointer<DubsProvider> dubsGuard(dubs);
    co_await dubs->fetchEpisodes(episode->number);
    if (!alive || !dubsGuard)
        co_return;
    co_await p_.initializeController(wasPlaying, position);
}

QCoro::Task<void> VideoPlayerSourceCoordinator::ensureKodikLinks()
{
    const auto episode = p_.currentEpisodeOrNull();
    if (!episode || !episode->kodikLinks.isEmpty())
        co_return;
    // One link is enough for the request: HD is preferred, then SD, then FHD.
    const std::optional<QString> link = episode->hd ? episode->hd : episode->sd ? episode->sd : episode->fhd;
    if (!link || !p_.kodik_)
        co_return;
    auto* dubs = p_.dubs();
    const std::optional<QString> ip = dubs ? dubs->clientIp : std::nullopt;
    // Copied to a local, like the episode and the IP, so nothing after the wait reads p_.
    auto kodik = p_.kodik_;
    try {
        const auto answer = co_await kodik->getEpisodeData(*link, ip);
        if (answer.success) {
            episode->kodikLinks = answer.links;
            episode->kodikSegments = answer.segments;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "ensureKodikLinks failed:" << PlayerCrashlyticsLogger::compactError(QString::fromUtf8(e.what()));
    }
}
