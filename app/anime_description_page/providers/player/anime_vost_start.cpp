/*
 * Starts playback of an AnimeVost episode by trying links one after another until the engine opens
 * one. run works out the episode number, asks the resolver for the site's current links, adds the
 * backend's link at the end and hands the candidates to tryCandidate; without a number backendOnly
 * tries the backend's link alone. State lives in the provider and its session, and a newer load
 * may take both over at any wait, so the coroutines ask after waiting whether their generation is
 * stale or the provider gone before they write to it. When no link opens, the error text is set
 * and the episode marked broken.
 */
#include "anime_description_page/providers/player/anime_vost_start.h"

#include <QSet>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/playback_error_kind.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "utils/crash_reporter.h"

namespace anime_vost_start_detail {
QString qualityLabel(const std::optional<EpisodeQuality>& quality)
{
    return quality ? episodeQualityName(*quality) : QStringLiteral("generic");
}

// Reduces a URL to its host for the candidate breadcrumb, so path and query stay out of that line.
QString hostLabel(const QString& url)
{
    if (url.isEmpty())
        return QStringLiteral("null");
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("unknown");
    return parsed.host();
}
} // namespace anime_vost_start_detail

using namespace anime_vost_start_detail;

AnimeVostStart::AnimeVostStart(VideoPlayerProvider& state) : p_(state) {}

AnimeVostFallbackCandidate AnimeVostStart::backendCandidate(const QString& episodeId, const QString& backendUrl,
                                                            EpisodeQuality quality)
{
    // Gives the backend's link the same shape as a site result, so tryCandidate can report
    // strategy and mirror for both alike. The quality travels in the candidate; in the result the
    // URL is unlabelled.
    auto result = std::make_shared<AnimeVostFallbackResult>();
    result->episodeId = episodeId;
    result->mirror = QStringLiteral("backend");
    result->strategy = AnimeVostFallbackStrategy::backendApi;
    result->unlabelledUrls = QStringList{backendUrl};
    return AnimeVostFallbackCandidate{backendUrl, quality, result};
}

QList<AnimeVostFallbackCandidate> AnimeVostStart::deduplicate(const QList<AnimeVostFallbackCandidate>& candidates)
{
    QList<AnimeVostFallbackCandidate> out;
    QSet<QString> seen;
    for (const auto& c : candidates) {
        // The first entry stays. As run appends the backend's link last, a site candidate with the
        // same URL survives with its own quality and mirror.
        if (seen.contains(c.url))
            continue;
        seen.insert(c.url);
        out.append(c);
    }
    return out;
}

std::optional<QString> AnimeVostStart::resolveEpisodeId(const QString& backendUrl) const
{
    const auto fromUrl = AnimeVostFallbackResolver::extractEpisodeIdFromUrl(backendUrl);
    const auto episode = p_.currentEpisodeOrNull();
    const auto fromEpisode = episode ? AnimeVostFallbackResolver::extractEpisodeId(*episode) : std::nullopt;
    // A mismatch is just logged; the number from the link wins. With "101.mp4" in the link and 100
    // in the episode, 101 is used, and the episode's number serves when the link has none.
    if (fromUrl && fromEpisode && *fromUrl != *fromEpisode)
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_episode_id_mismatch primary=%1 episode=%2 quality=%3")
                                         .arg(*fromUrl, *fromEpisode,
                                              p_.currentQuality ? episodeQualityName(*p_.currentQuality)
                                                                : QStringLiteral("null")));
    return fromUrl ? fromUrl : fromEpisode;
}

void AnimeVostStart::setSiteQualities(const QSet<EpisodeQuality>& qualities)
{
    // Returning early spares listeners a notification when nothing changed, such as clearing an
    // already empty set.
    if (p_.animeVostSiteQualities == qualities)
        return;
    p_.animeVostSiteQualities = qualities;
    p_.safeNotify();
}

void AnimeVostStart::markCurrentEpisodeBroken()
{
    if (auto episode = p_.currentEpisodeOrNull()) {
        episode->sdBroken = true;
        episode->hdBroken = true;
        episode->fhdBroken = true;
    }
    // Sent even when there is no current episode, because run and backendOnly set errorText right
    // before calling this and leave its announcement to this line.
    p_.safeNotify();
}

QCoro::Task<void> AnimeVostStart::run(std::optional<bool> autoPlay, EpisodeQuality chosenQuality,
                                      std::optional<Duration> initialPosition, int generation,
                                      EpisodeQuality requestedQuality, QString backendUrl)
{
    VideoPlayerSessionCoordinator& session = p_.session();
    AliveWatcher alive = p_.alive_.watch();
    // The alive test comes first, so the session, which is reached through the provider, is not
    // asked once the provider is gone.
    const auto stale = [&] { return !alive || session.isStaleLoad(generation); };

    // Drops the qualities of the previous load before the first wait, so they are not shown for
    // this one.
    setSiteQualities({});
    const auto episodeId = resolveEpisodeId(backendUrl);
    if (!episodeId) {
        co_await backendOnly(autoPlay, initialPosition, generation, backendUrl);
        co_return;
    }
    // Set ahead of the search so the interface shows the requested quality meanwhile; tryCandidate
    // replaces it with the quality of the link that opens.
    p_.currentQuality = requestedQuality;
    p_.isResolvingAnimeVostSource = true;
    p_.safeNotify();

    PlayerCrashlyticsLogger::log(QStringLiteral("animevost_site_primary_resolve_start episodeId=") + *episodeId);
    auto resolver = p_.animeVost_;
    AnimeVostFallbackResultPtr result;
    std::exception_ptr error;
    try {
        result = co_await resolver->resolve(*episodeId);
    } catch (...) {
        // An exception is recorded below and otherwise treated like an empty answer, so the
        // backend's link still gets its try.
        error = std::current_exception();
    }
    if (error)
        PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                        QStringLiteral("AnimeVostFallback::sitePrimaryResolve"));
    // A stale load leaves both the qualities and the resolving flag alone, since they may already
    // belong to a newer load.
    if (!stale()) {
        QSet<EpisodeQuality> qualities;
        // Labelled lists alone count as site qualities; a result from the link page leaves the set
        // empty although it has candidates.
        if (result && !error)
            for (const auto& [quality, urls] : result->urlsByQuality)
                qualities.insert(quality);
        setSiteQualities(qualities);
        p_.isResolvingAnimeVostSource = false;
        p_.safeNotify();
    }
    // Ends a load that was stale before the block above as well as one that became stale during
    // its notifications.
    if (stale())
        co_return;

    QList<AnimeVostFallbackCandidate> candidates = result ? result->candidatesFor(requestedQuality)
                                                          : QList<AnimeVostFallbackCandidate>{};
    // Taken before the backend's link is added and repeats are removed: two site links plus a
    // different backend link log 3 and 2, while a backend link equal to one of them logs 2 and 2.
    const int siteCandidates = int(candidates.size());
    // Placed last, so it is used when the site's links fail, and its presence means the list has
    // at least one entry even if the site gave nothing. It carries chosenQuality, whereas the
    // site's links were ordered by requestedQuality.
    candidates.append(backendCandidate(*episodeId, backendUrl, chosenQuality));
    candidates = deduplicate(candidates);
    const int count = int(candidates.size());
    PlayerCrashlyticsLogger::log(QStringLiteral("animevost_site_primary_rotation_start candidates=%1 siteCandidates=%2 preferredQuality=%3")
                                     .arg(count)
                                     .arg(siteCandidates)
                                     .arg(episodeQualityName(requestedQuality)));
    for (int i = 0; i < count; ++i) {
        // True means stop, either because the link plays or because the load is stale; false moves
        // on to the next candidate.
        const bool done = co_await tryCandidate(autoPlay, candidates[i], count, i, initialPosition, generation);
        if (done)
            co_return;
    }
    // The last candidate can fail while a newer load takes over, and the error below must not land
    // on that one.
    if (stale())
        co_return;
    PlayerCrashlyticsLogger::log(QStringLiteral("animevost_site_primary_rotation_exhausted candidates=%1").arg(count));
    PlayerCrashlyticsLogger::logPlaybackStartupSummary(count, QStringLiteral("animevost_site_primary_rotation_exhausted"),
                                                       backendUrl);
    PlayerCrashlyticsLogger::record(
        ReportedError(QStringLiteral("StateError"),
                      QStringLiteral("Bad state: AnimeVost site primary rotation exhausted candidates=%1").arg(count)),
        std::nullopt, QStringLiteral("AnimeVostFallback::rotationExhausted"));
    // Set before markCurrentEpisodeBroken, whose notification makes both changes visible together.
    p_.errorText = QString::fromUtf8(VideoPlayerSessionCoordinator::kConnectFailedText);
    markCurrentEpisodeBroken();
}

// Tries one link up to kAttemptsPerCandidate times. True does not prove that it plays, as a stale
// load gives true as well; a caller that needs the difference has to ask for staleness itself.
QCoro::Task<bool> AnimeVostStart::tryCandidate(std::optional<bool> autoPlay, AnimeVostFallbackCandidate candidate,
                                               int count, int index, std::optional<Duration> initialPosition,
                                               int generation)
{
    VideoPlayerSessionCoordinator& session = p_.session();
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || session.isStaleLoad(generation); };

    int attempt = 1;
    while (attempt <= kAttemptsPerCandidate) {
        if (stale())
            co_return true;
        // A failed reset is ignored on purpose: whether the link can be opened is decided by
        // initialize below.
        try {
            co_await p_.engine().resetData();
        } catch (...) {
        }
        if (stale())
            co_return true;
        std::exception_ptr error;
        try {
            PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_candidate_try index=%1 attempt=%2 quality=%3 host=%4")
                                             .arg(index)
                                             .arg(attempt)
                                             .arg(qualityLabel(candidate.quality), hostLabel(candidate.url)));
            co_await p_.applyAnimeEnhancementPreference();
            // Without an explicit choice, playback starts by itself just when a start position is
            // given: nothing plus 90 s gives true, nothing plus no position gives false, and an
            // explicit false stays false.
            const bool effectiveAutoPlay = autoPlay.value_or(initialPosition.has_value());
            // Named: a braced temporary inside a co_await is destroyed twice by g++ 12.
            const PlayerEngineOpenOptions plain;
            co_await p_.engine().initialize(effectiveAutoPlay, initialPosition.value_or(Duration{0}), candidate.url,
                                            plain);
            if (stale())
                co_return true;
            // An unlabelled link says nothing about its quality, so the value set by run is kept.
            if (candidate.quality)
                p_.currentQuality = candidate.quality;
            co_await session.prepareInitializedEngine(true);
            if (stale())
                co_return true;
            // Reached after both opening and preparing succeeded; an exception from either goes to
            // the handler below and counts as a failed try, leaving these fields untouched.
            session.retryCount = 0;
            p_.isMarkedInitialized = true;
            p_.safeNotify();
            session.playIfPipRequested();
            const auto& result = candidate.result;
            PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_candidate_success index=%1 attempt=%2 strategy=%3 mirror=%4")
                                             .arg(index)
                                             .arg(attempt)
                                             .arg(result ? animeVostFallbackStrategyName(result->strategy) : QString(),
                                                  result ? result->mirror : QString()));
            PlayerCrashlyticsLogger::logPlaybackStartupSummary(count, QStringLiteral("animevost_fallback_success"),
                                                               candidate.url, index);
            co_return true;
        } catch (...) {
            // Stored and dealt with after the handler, because C++ does not allow co_await inside
            // a catch block.
            error = std::current_exception();
        }
        if (stale())
            co_return true;
        // Left empty because the rerun is done by this loop; named so that it lives through the
        // wait.
        const std::function<QCoro::Task<void>()> noRerun;
        const bool switched = co_await session.switchToMediaKitAndRetry(error, noRerun);
        // Just the provider's life is checked here. A load that became stale meanwhile is caught
        // at the top of the next round, by the next candidate's first check, or by the caller
        // after the last one.
        if (!alive)
            co_return true;
        // The same link is opened again with attempt unchanged, so a switch during attempt 1 is
        // followed by attempt 1 again. The loop therefore ends on the condition that
        // switchToMediaKitAndRetry does not keep answering true.
        if (switched)
            continue; // a switch does not use up an attempt
        PlayerCrashlyticsLogger::log(QStringLiteral("animevost_fallback_candidate_failed index=%1 attempt=%2 quality=%3 error=%4")
                                         .arg(index)
                                         .arg(attempt)
                                         .arg(qualityLabel(candidate.quality), ReportedError::fromExceptionPtr(error).text));
        ++attempt;
    }
    co_return false;
}

QCoro::Task<void> AnimeVostStart::backendOnly(std::optional<bool> autoPlay, std::optional<Duration> initialPosition,
                                              int generation, QString backendUrl)
{
    VideoPlayerSessionCoordinator& session = p_.session();
    AliveWatcher alive = p_.alive_.watch();
    // With no quality set yet, the user's default stands in; it becomes the current quality if the
    // link opens.
    const EpisodeQuality quality = p_.currentQuality.value_or(p_.getUserDefaultQuality());
    const AnimeVostFallbackCandidate backend = backendCandidate(QStringLiteral("unknown"), backendUrl, quality);
    const bool played = co_await tryCandidate(autoPlay, backend, 1, 0, initialPosition, generation);
    // tryCandidate returning false does not rule out a load that has just become stale, so this is
    // asked before the error is written.
    if (played || !alive || session.isStaleLoad(generation))
        co_return;
    p_.errorText = QString::fromUtf8(VideoPlayerSessionCoordinator::kConnectFailedText);
    markCurrentEpisodeBroken();
}
