/*
 * Runs a load from request to playing engine for the state's current player type: it resets the
 * engine, finds a source, opens it, and decides what follows a failure. A load enters through
 * initializeController or directly through initKodikInternal, takes a number from loadGeneration,
 * and compares it after its waits so that an overtaken load leaves the shared state alone. The
 * backend, local file and Kodik paths meet in openInEngine, which returns errors instead of
 * throwing them. A failed open may first move to the mediaKit engine and otherwise goes to
 * retryInitialize, which is bounded by a retry count and a time budget. Trailers are opened by
 * their own coordinator and have a separate retry counter.
 */
#include "anime_description_page/providers/player/video_player_session_coordinator.h"

#include <QHash>
#include <stdexcept>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/anime_vost_start.h"
#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/engine/playback_error_kind.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/providers/player/video_player_playback_coordinator.h"
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player/video_player_source_coordinator.h"
#include "anime_description_page/providers/player/video_player_youtube_coordinator.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "utils/async.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"
#include "utils/wake_lock.h"

namespace video_player_session_coordinator_detail {
QString errorTextOf(std::exception_ptr error)
{
    return ReportedError::fromExceptionPtr(error).text;
}

// Rethrows the error to learn its type, so `error` must not be null. `joined` is written only when
// the result is true: details, a space, then the message, all in lower case, with an absent part
// left empty.
bool isPlatformErrorWithCode(std::exception_ptr error, const QString& code, QString* joined)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlatformException& e) {
        if (e.code() != code)
            return false;
        *joined = (e.details().value_or(QString()) + QLatin1Char(' ') + e.message().value_or(QString())).toLower();
        return true;
    } catch (...) {
        return false;
    }
}

// A native player "prepare failed" that is not one of its network error codes.
bool isAvPlayerPrepareFailure(std::exception_ptr error)
{
    QString joined;
    if (!isPlatformErrorWithCode(error, QStringLiteral("avplayer_prepare_failed"), &joined))
        return false;
    // A listed code anywhere in the joined details and message makes the result false, so the
    // caller keeps its engine and goes on to its ordinary retry.
    for (const char* code : {"#-999", "#-1001", "#-1003", "#-1004", "#-1005", "#-1009"})
        if (joined.contains(QLatin1String(code)))
            return false;
    return true;
}

QString withTrailingSlash(const QString& site)
{
    return site.endsWith(QLatin1Char('/')) ? site : site + QLatin1Char('/');
}

// Strips repeated slashes too: "site//" becomes "site", and an empty string stays empty.
QString withoutTrailingSlash(QString site)
{
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}
} // namespace video_player_session_coordinator_detail

using namespace video_player_session_coordinator_detail;

VideoPlayerSessionCoordinator::VideoPlayerSessionCoordinator(VideoPlayerProvider& state) : p_(state) {}

// Reads members of this object and of the state, so after a wait callers must test their alive
// watcher first. The `!alive ||` in their `stale` lambdas does that by short-circuiting.
bool VideoPlayerSessionCoordinator::isStaleLoad(int generation) const
{
    return p_.isDisposed || generation != loadGeneration;
}

// Running loads are not interrupted; the new number makes them stop at their next staleness check.
// isLoading must be cleared here because the overtaken load no longer matches the number and will
// leave the flag alone.
void VideoPlayerSessionCoordinator::cancelPendingLoads()
{
    ++loadGeneration;
    isLoading = false;
    p_.startFailed = false;
}

// `internalRetry` marks a restart of the same user request: it still takes a new load number, but
// keeps the picture-in-picture request, the retry count and the time budget. isLoading covers only
// what startSequence awaits, so for Kodik, web and trailer sources it falls back to false while
// their spawned start may still be running.
QCoro::Task<void> VideoPlayerSessionCoordinator::initializeController(std::optional<bool> autoPlay,
                                                                      std::optional<Duration> initialPosition,
                                                                      bool internalRetry, bool keepPipRequest)
{
    const int generation = ++loadGeneration;
    if (!internalRetry && !keepPipRequest)
        p_.pipRequested = false;
    p_.startFailed = false;
    isLoading = true;
    // The state can be destroyed while this coroutine waits. After that neither `p_` nor a member
    // of this object may be touched, which is why the watcher is a local and is tested before
    // loadGeneration.
    AliveWatcher alive = p_.alive_.watch();
    // The error is held back so that isLoading is cleared on success and failure alike, then
    // passed on to the caller.
    std::exception_ptr error;
    try {
        co_await startSequence(generation, autoPlay, initialPosition, internalRetry);
    } catch (...) {
        error = std::current_exception();
    }
    // A newer load has set isLoading for itself, so an older one must not clear it.
    if (alive && generation == loadGeneration)
        isLoading = false;
    if (error)
        std::rethrow_exception(error);
}

// Brings the engine and the shared state back to a clean start, then branches on the player type.
// The waits come first and the fields are reset after the last staleness check, so an overtaken
// load cannot wipe what a newer one has already set.
QCoro::Task<void> VideoPlayerSessionCoordinator::startSequence(int generation, std::optional<bool> autoPlay,
                                                               std::optional<Duration> initialPosition,
                                                               bool internalRetry)
{
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || isStaleLoad(generation); };

    // Retries keep the first attempt's start time, so the budget limits the whole chain of
    // attempts and not each one.
    if (!internalRetry)
        attemptBudgetStart = Clock::instance().monotonicMs();
    // Stopped before the engine is reset or replaced; prepareInitializedEngine starts it again
    // once a source is open.
    p_.progress_->stopProgressWatcher();
    p_.endControlsShown = false;

    co_await ensureEngineFor();
    if (stale())
        co_return;
    // Removed before the reset, so that the reset cannot report to the handler installed for the
    // previous source.
    p_.engine().setPlaybackErrorHandler({});
    try {
        co_await p_.engine().resetData();
    } catch (...) {
        // A failing reset must not stop the new load.
    }
    if (stale())
        co_return;
    co_await p_.applyAnimeEnhancementPreference();
    if (stale())
        co_return;

    p_.isMarkedInitialized = false;
    p_.isPlaying = false;
    // Spawned, not awaited, so no other load can slip in between the field resets around it.
    spawn(AppWakelockService::release(QString::fromLatin1(VideoPlayerProvider::kWakelockOwner)));
    // An overtaken start stops without touching the state, so its resolving flag may still be set
    // and is cleared by the load that replaced it.
    if (p_.isResolvingAnimeVostSource) {
        p_.isResolvingAnimeVostSource = false;
        p_.safeNotify();
    }
    if (!internalRetry)
        retryCount = 0;
    // A load with a start position continues playback that had already begun, so hasStarted
    // survives it. A position of 0 counts as given.
    if (!initialPosition)
        p_.setHasStarted(false);
    p_.errorText.clear();
    p_.safeNotify();
    // A quality that is already chosen carries over to the new load; the user's default only fills
    // the gap.
    if (!p_.currentQuality)
        p_.currentQuality = p_.getUserDefaultQuality();

    const auto type = p_.playerType();
    if (!type)
        co_return;
    // Internal and local sources are awaited, so their errors reach the caller of
    // initializeController. The other three are spawned and have to handle their failures
    // themselves.
    switch (*type) {
    case PlayerType::internal:
        co_await initializeInternal(generation, autoPlay, initialPosition);
        break;
    case PlayerType::localFile:
        co_await initializeLocalFile(generation, initialPosition);
        break;
    case PlayerType::internalKodik:
        spawn(initializeInternalKodik(generation, autoPlay, initialPosition));
        break;
    case PlayerType::externalKodik:
        spawn(p_.loadExternalKodik(initialPosition));
        break;
    case PlayerType::internalYoutube:
        spawn(initializeYoutube(generation, autoPlay, initialPosition));
        break;
    }
}

// Without a player type the engine falls back to mediaKit. If the kind already fits, the engine is
// kept and only the availability of the enhancement is refreshed, with a notification if that
// changed.
QCoro::Task<void> VideoPlayerSessionCoordinator::ensureEngineFor()
{
    const auto type = p_.playerType();
    const PlayerEngineKind wanted = type ? PlayerEnginePolicy::resolve(*type) : PlayerEngineKind::mediaKit;
    if (p_.engine().kind() == wanted) {
        if (p_.syncAnimeEnhancementAvailability())
            p_.safeNotify();
        co_return;
    }
    co_await switchEngine();
}

// The progress watcher is tied to the old engine's playback, so `before` stops it. `after` reads
// the enhancement settings afresh for the new engine and applies them. Note that switchTo takes
// the `after` callback first.
QCoro::Task<void> VideoPlayerSessionCoordinator::switchEngine()
{
    VideoPlayerProvider* state = &p_;
    PlayerEngineHost::Callback before = [state](PlayerEngine&) -> QCoro::Task<void> {
        state->progress_->stopProgressWatcher();
        co_return;
    };
    PlayerEngineHost::Callback after = [state](PlayerEngine&) -> QCoro::Task<void> {
        state->syncAnimeEnhancementAvailability();
        state->resetAnimeEnhancementPresetFromPrefs();
        co_await state->applyAnimeEnhancementPreference();
    };
    AliveWatcher alive = p_.alive_.watch();
    const bool switched = co_await p_.host_->switchTo(after, before);
    if (alive && switched)
        p_.safeNotify();
}

// True means the failure has been dealt with, or the state is gone, and the caller must stop.
// False means nothing changed and the caller should report and retry as usual. An engine that is
// already mediaKit gives false at once, which keeps the fallback from looping.
QCoro::Task<bool> VideoPlayerSessionCoordinator::switchToMediaKitAndRetry(std::exception_ptr error,
                                                                         std::function<QCoro::Task<void>()> rerun)
{
    if (p_.engine().kind() == PlayerEngineKind::mediaKit)
        co_return false;
    const QString text = errorTextOf(error);
    const bool codec = classifyPlaybackError(text) == PlaybackErrorKind::codecFailure;
    if (!codec && !isAvPlayerPrepareFailure(error))
        co_return false;
    PlayerCrashlyticsLogger::log(QStringLiteral("player_fallback_to_mediakit error=") + text);
    // Only a codec failure is recorded as an error and remembered as a preference for mediaKit. A
    // prepare failure changes the engine without storing that preference.
    if (codec) {
        PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                        QStringLiteral("PlayerFallback::switchToMediaKit"));
        PlayerEnginePolicy::rememberMediaKitPreference();
    }
    AliveWatcher alive = p_.alive_.watch();
    co_await switchEngine();
    if (!alive)
        co_return true;
    // An exception from the rerun is not caught here and reaches the caller. The rerun does not
    // raise retryCount, so changing engine costs none of the ordinary retries.
    if (rerun)
        co_await rerun();
    co_return true;
}

// A rate that fails or does not finish in time is logged and skipped, because a source that is
// already open should still play. Volume and fit are applied in either case.
QCoro::Task<void> VideoPlayerSessionCoordinator::applyEnginePreferences()
{
    AliveWatcher alive = p_.alive_.watch();
    std::exception_ptr error;
    bool timedOut = false;
    try {
        const auto done = co_await withTimeout(p_.engine().setRate(p_.playbackSpeed), kEnginePreferenceTimeoutMs);
        // withTimeout gives an empty optional when the time runs out, which is a different outcome
        // from the engine throwing.
        timedOut = !done.has_value();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (error || timedOut) {
        const QString why = error ? errorTextOf(error) : QStringLiteral("TimeoutException: rate not applied in 2s");
        PlayerCrashlyticsLogger::log(QStringLiteral("player_engine_preference_skipped name=rate error=") + why);
    }
    p_.playback_->applyVolume();
    p_.playback_->setPreferredStretch();
}

// Runs after the engine has opened a source and before the state is marked initialised. The
// preferences come first, so the watcher starts on an engine that has already been given its
// speed.
QCoro::Task<void> VideoPlayerSessionCoordinator::prepareInitializedEngine(bool showControls)
{
    AliveWatcher alive = p_.alive_.watch();
    co_await applyEnginePreferences();
    if (!alive)
        co_return;
    p_.progress_->startProgressWatcher();
    if (auto* ui = p_.playerInterface())
        ui->togglePlayerInterface(showControls);
}

// A successful open ends the retry chain, so the next failure gets the full number of retries. The
// flag is set and announced before a waiting picture-in-picture request starts playback.
void VideoPlayerSessionCoordinator::markInitialized()
{
    retryCount = 0;
    p_.isMarkedInitialized = true;
    p_.safeNotify();
    playIfPipRequested();
}

// A pending picture-in-picture request starts playback even when the load was opened with autoPlay
// false.
void VideoPlayerSessionCoordinator::playIfPipRequested()
{
    if (p_.pipRequested && !p_.isDisposed && !p_.engine().playing.value())
        spawn(p_.play());
}

// Returns true when another attempt was spawned. The time budget is tested before the count, so a
// slow chain ends early even with retries left. With maxRetries 3, counts 0, 1 and 2 each start a
// retry and count 3 gives up, which makes four attempts in all.
bool VideoPlayerSessionCoordinator::retryInitialize(std::optional<bool> autoPlay,
                                                    std::optional<Duration> initialPosition, int maxRetries)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (attemptBudgetStart && now - *attemptBudgetStart > kAttemptBudgetMs) {
        PlayerCrashlyticsLogger::log(QStringLiteral("player_attempt_budget_exhausted attempts=%1").arg(retryCount));
        retryCount = 0;
        attemptBudgetStart.reset();
        // A specific message set by the caller is kept; the general text only fills an empty one.
        if (p_.errorText.isEmpty())
            p_.errorText = QString::fromUtf8(kStartFailedText);
        p_.startFailed = true;
        p_.safeNotify();
        return false;
    }
    if (retryCount < maxRetries) {
        // Counted before the restart, which runs as an internal retry and therefore leaves
        // retryCount as it finds it.
        ++retryCount;
        spawn(p_.initializeController(autoPlay, initialPosition, true));
        return true;
    }
    // No text is set on this path: the callers in this class fill errorText just before they call.
    retryCount = 0;
    p_.startFailed = true;
    p_.safeNotify();
    return false;
}

// Flags all three qualities at once, because a failed Kodik link request leaves none of them
// playable. Does nothing without a current episode.
void VideoPlayerSessionCoordinator::markCurrentEpisodeBroken()
{
    if (auto episode = p_.currentEpisodeOrNull()) {
        episode->sdBroken = true;
        episode->hdBroken = true;
        episode->fhdBroken = true;
    }
}

// The player type is tested as well as the studio, so the proxy is used only for the backend
// source of that provider. Without dubs or a studio the policy is disabled.
HlsProxyPolicy VideoPlayerSessionCoordinator::hlsProxyPolicyForCurrentSource() const
{
    auto* dubs = p_.dubs();
    if (dubs && p_.playerType() == PlayerType::internal && dubs->currentStudio
        && dubs->currentStudio->providerType == AnimeDubProviderType::anilibira) {
        const auto& settings = BuildSettings::instance();
        return HlsProxyPolicy::aniLibria(settings.anilibriaCdnHost,
                                         QStringLiteral("https://") + settings.anilibriaSite);
    }
    return HlsProxyPolicy::disabled();
}

// The configured site is normalised first, because an origin has no trailing slash while the
// referer gets exactly one: "site//" gives origin "site" and referer "site/".
QHash<QString, QString> VideoPlayerSessionCoordinator::kodikHeaders()
{
    const QString site = withoutTrailingSlash(BuildSettings::instance().kodikPlayerSite);
    QHash<QString, QString> headers;
    headers.insert(QStringLiteral("referer"), withTrailingSlash(site));
    headers.insert(QStringLiteral("origin"), site);
    return headers;
}

void VideoPlayerSessionCoordinator::setPlaybackContextCrashKeys()
{
    auto* dubs = p_.dubs();
    const auto episode = p_.currentEpisodeOrNull();
    const KodikStudioPtr studio = dubs ? dubs->currentStudio : nullptr;
    const auto type = p_.playerType();
    // An absent value is written as a null QVariant instead of being skipped, so a key cannot keep
    // the value of an earlier episode. Arguments are evaluated before the call, so each pointer or
    // optional still needs its own check at the call.
    const auto value = [](bool present, const QVariant& v) { return present ? v : QVariant(); };
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_anime_id"), value(dubs, dubs ? dubs->animeId : 0));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_episode_id"), value(bool(episode), episode ? episode->id : 0));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_episode_number"),
                                    value(bool(episode), episode ? episode->number : 0));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_dub_id"), value(bool(studio), studio ? studio->id : 0));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_dub_name"), value(bool(studio), studio ? studio->studioName : QString()));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_dub_kodik_id"),
                                    value(bool(studio), studio ? studio->kodikId : QString()));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_player_type"),
                                    value(bool(type), type ? playerTypeName(*type) : QString()));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_engine"), playerEngineKindName(p_.engine().kind()));
    PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_quality"),
                                    value(bool(p_.currentQuality),
                                          p_.currentQuality ? episodeQualityName(*p_.currentQuality) : QString()));
}

// Failures are returned because C++ does not allow co_await inside a catch block, and callers need
// to await the engine fallback. An empty error covers both success and an overtaken load, so
// callers that do more afterwards must test `stale` themselves.
QCoro::Task<VideoPlayerSessionCoordinator::OpenFailure> VideoPlayerSessionCoordinator::openInEngine(
    EngineOpen open, std::function<bool()> stale)
{
    try {
        co_await p_.applyAnimeEnhancementPreference();
        if (open.setCrashKeys)
            setPlaybackContextCrashKeys();
        co_await p_.engine().initialize(open.autoPlay, open.position, open.source, open.options);
        // An overtaken load stops before the preferences, so it does not start the watcher or show
        // controls for the newer load.
        if (stale())
            co_return OpenFailure{};
        co_await prepareInitializedEngine(open.showControls);
        if (stale())
            co_return OpenFailure{};
        // Runs while isMarkedInitialized is still false, so that what the hook changes is in place
        // when listeners learn that the player is ready.
        if (open.beforeMarked)
            open.beforeMarked();
        markInitialized();
    } catch (...) {
        co_return OpenFailure{std::current_exception()};
    }
    co_return OpenFailure{};
}

// ---- backend source ------------------------------------------------------------------------------
QCoro::Task<void> VideoPlayerSessionCoordinator::initializeInternal(int generation, std::optional<bool> autoPlay,
                                                                    std::optional<Duration> initialPosition)
{
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || isStaleLoad(generation); };

    // The quality is settled before the URL lookup. Without a URL the load ends with a
    // notification, but with no error text and no retry.
    const EpisodeQuality requested = p_.currentQuality.value_or(p_.getUserDefaultQuality());
    p_.currentQuality = requested;
    const auto url = p_.getInternalPlayerUrl();
    if (!url) {
        p_.safeNotify();
        co_return;
    }
    auto* dubs = p_.dubs();
    if (dubs && dubs->currentStudio && dubs->currentStudio->providerType == AnimeDubProviderType::animevost) {
        AnimeVostStart start(p_);
        // currentQuality is read again because the URL lookup may have changed it; the quality
        // first asked for is passed beside it.
        co_await start.run(autoPlay, p_.currentQuality.value_or(requested), initialPosition, generation, requested, *url);
        co_return;
    }

    EngineOpen open;
    // Without an explicit choice, a start position means play: none and 90 s plays from 90 s, none
    // and none opens paused at 0, false and 90 s opens paused at 90 s.
    open.autoPlay = autoPlay.value_or(initialPosition.has_value());
    open.position = initialPosition.value_or(Duration{0});
    open.source = *url;
    open.options.hlsProxyPolicy = hlsProxyPolicyForCurrentSource();
    // The lambda refers to locals of this coroutine by reference. That holds because openInEngine
    // is awaited here; it must not be handed to a spawned task.
    const std::function<bool()> isStale = stale;
    const std::exception_ptr error = (co_await openInEngine(std::move(open), isStale)).error;
    if (!error || stale())
        co_return;
    const QString text = errorTextOf(error);
    // A cancelled open is not a playback failure, so it is only logged: no error text, no broken
    // mark and no retry.
    if (classifyPlaybackError(text) == PlaybackErrorKind::cancelled) {
        PlayerCrashlyticsLogger::log(QStringLiteral("player_open_cancelled reason=initializeController::internal error=") + text);
        co_return;
    }
    VideoPlayerProvider* state = &p_;
    // Goes through initializeController and so takes a new load number, which makes the current
    // load stale. It captures the state pointer and runs only after switchToMediaKitAndRetry has
    // seen that the state is alive.
    std::function<QCoro::Task<void>()> rerun = [state, autoPlay, initialPosition]() -> QCoro::Task<void> {
        co_await state->initializeController(autoPlay, initialPosition, true);
    };
    const bool switched = co_await switchToMediaKitAndRetry(error, rerun);
    if (switched || stale())
        co_return;
    PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                    QStringLiteral("initializeController::internal"));
    p_.errorText = playbackPlatformMessage(error);
    // Marked before the retry is spawned, because the retry looks its source up again.
    if (playbackSourceLikelyDead(text))
        p_.markCurrentAsBroken();
    retryInitialize(autoPlay, initialPosition, kMaxRetries);
}

// ---- downloaded file -----------------------------------------------------------------------------
QCoro::Task<void> VideoPlayerSessionCoordinator::initializeLocalFile(int generation,
                                                                     std::optional<Duration> initialPosition)
{
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || isStaleLoad(generation); };
    auto* dubs = p_.dubs();
    const auto path = dubs ? dubs->currentLocalEpisodePath() : std::nullopt;
    // A missing path is final: repeating the load would not produce the file, so neither the
    // engine nor the retry logic is involved.
    if (!path || path->isEmpty()) {
        p_.errorText = QString::fromUtf8(kFileMissingText);
        p_.safeNotify();
        co_return;
    }
    EngineOpen open;
    open.position = initialPosition.value_or(Duration{0});
    open.source = *path;
    open.options.isLocalFile = true;
    // Leaves the playback crash keys as they are for a downloaded file.
    open.setCrashKeys = false;
    const std::function<bool()> isStale = stale;
    const std::exception_ptr error = (co_await openInEngine(std::move(open), isStale)).error;
    if (!error || stale())
        co_return;
    const QString text = errorTextOf(error);
    if (classifyPlaybackError(text) == PlaybackErrorKind::cancelled) {
        PlayerCrashlyticsLogger::log(QStringLiteral("player_open_cancelled reason=initializeController::localFile error=") + text);
        co_return;
    }
    // Unlike the backend path, a local file neither switches to mediaKit nor marks the episode
    // broken; it goes straight to the bounded retry.
    PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                    QStringLiteral("initializeController::localFile"));
    p_.errorText = playbackPlatformMessage(error);
    retryInitialize(std::nullopt, initialPosition, kMaxRetries);
}

// ---- Kodik ----------------------------------------------------------------------------------------
QCoro::Task<void> VideoPlayerSessionCoordinator::initializeInternalKodik(int generation, std::optional<bool> autoPlay,
                                                                         std::optional<Duration> initialPosition)
{
    const auto episode = p_.currentEpisodeOrNull();
    if (!episode || episode->kodikLinks.isEmpty()) {
        // Kept so that a later start can resume there. With an episode and a position the method
        // goes on to fetch the links at once.
        p_.pendingKodikStartPosition = initialPosition;
        p_.kodikLinksReady = false;
        p_.isLoadingKodikLinks = false;
        p_.safeNotify();
        // Without a start position the links wait for the user's play.
        if (!episode || !initialPosition)
            co_return;
    }
    // The load number is handed on, so this remains the same load. With a number given, the
    // keepPipRequest argument is not read.
    co_await initKodikInternal(autoPlay, initialPosition, false, generation, false);
}

// Gets the episode's Kodik links if they are not there yet, picks a URL and opens it. With
// `givenGeneration` it continues a running load; without one it is a load of its own, with a new
// number and a new time budget. `silent` prepares the player without the loading state or the
// controls.
QCoro::Task<void> VideoPlayerSessionCoordinator::initKodikInternal(std::optional<bool> autoPlay,
                                                                   std::optional<Duration> initialPosition,
                                                                   bool keepPipRequest,
                                                                   std::optional<int> givenGeneration, bool silent)
{
    int generation = 0;
    if (givenGeneration) {
        generation = *givenGeneration;
    } else {
        generation = ++loadGeneration;
        p_.startFailed = false;
        attemptBudgetStart = Clock::instance().monotonicMs();
        if (!keepPipRequest)
            p_.pipRequested = false;
    }
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || isStaleLoad(generation); };

    auto episode = p_.currentEpisodeOrNull();
    if (!episode)
        co_return;
    p_.isLoadingKodikLinks = !silent;
    p_.safeNotify();

    bool cached = false;
    // Links are kept on the episode, so a second start of the same episode needs no request.
    if (!episode->kodikLinks.isEmpty()) {
        p_.isLoadingKodikLinks = false;
        p_.kodikLinksReady = true;
        cached = true;
    } else {
        std::exception_ptr fetchError;
        KodikEpisodeDataResponse answer;
        try {
            // One link is enough for the request, since the answer fills the episode's whole link
            // set. They are tried in the order hd, sd, fhd. A missing link or client throws into
            // the catch below and is handled like a failed request.
            const std::optional<QString> link = episode->hd ? episode->hd : episode->sd ? episode->sd : episode->fhd;
            if (!link)
                throw std::runtime_error("the episode has no Kodik link");
            if (!p_.kodik_)
                throw std::runtime_error("the Kodik link client is not available");
            auto* dubs = p_.dubs();
            const std::optional<QString> ip = dubs ? dubs->clientIp : std::nullopt;
            answer = co_await p_.kodik_->getEpisodeData(*link, ip);
        } catch (...) {
            fetchError = std::current_exception();
        }
        if (stale())
            co_return;
        // A failed request ends the load without a retry: the episode is marked broken and the
        // error shown.
        if (fetchError) {
            PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(fetchError), std::nullopt,
                                            QStringLiteral("initKodikInternal::fetch"));
            p_.isLoadingKodikLinks = false;
            p_.kodikLinksReady = false;
            markCurrentEpisodeBroken();
            p_.errorText = QString::fromUtf8(kConnectFailedText);
            p_.safeNotify();
            co_return;
        }
        // Read again because the page may have lost its current episode during the request.
        episode = p_.currentEpisodeOrNull();
        if (!episode) {
            p_.isLoadingKodikLinks = false;
            p_.kodikLinksReady = false;
            p_.safeNotify();
            co_return;
        }
        if (answer.success) {
            episode->kodikLinks = answer.links;
            episode->kodikSegments = answer.segments;
        } else {
            // An unsuccessful answer does not return here. The flow goes on to the URL lookup
            // below, which ends the load if it finds nothing to play.
            markCurrentEpisodeBroken();
            p_.errorText = QString::fromUtf8(kSourceErrorText);
        }
        p_.isLoadingKodikLinks = false;
        p_.kodikLinksReady = true;
    }

    const auto url = p_.getInternalKodikPlayerUrl();
    if (!url) {
        p_.safeNotify();
        co_return;
    }
    bool effectiveAutoPlay = false;
    if (autoPlay)
        effectiveAutoPlay = *autoPlay;
    else if (initialPosition)
        effectiveAutoPlay = true;
    else
        effectiveAutoPlay = cached ? false : !silent;

    EngineOpen open;
    open.autoPlay = effectiveAutoPlay;
    open.position = initialPosition.value_or(Duration{0});
    open.source = *url;
    open.options.headers = kodikHeaders();
    open.showControls = !silent;
    const bool notifyFirst = !initialPosition;
    // openInEngine calls this only after its staleness check, so the captured `this` is still
    // alive. hasStarted is set before the player is marked initialised.
    open.beforeMarked = [this, notifyFirst, effectiveAutoPlay] {
        if (notifyFirst)
            p_.safeNotify();
        if (effectiveAutoPlay)
            p_.setHasStarted(true);
    };
    const std::function<bool()> isStale = stale;
    const std::exception_ptr error = (co_await openInEngine(std::move(open), isStale)).error;
    // An overtaken load leaves without clearing the pending start position, which may belong to
    // the newer one.
    if (!error && stale())
        co_return;
    if (error) {
        if (stale())
            co_return;
        const QString text = errorTextOf(error);
        if (classifyPlaybackError(text) == PlaybackErrorKind::cancelled) {
            PlayerCrashlyticsLogger::log(QStringLiteral("player_open_cancelled reason=initKodikInternal::engine error=") + text);
            co_return;
        }
        VideoPlayerSessionCoordinator* self = this;
        // Reuses this load's number, so the rerun starts no new load and keeps the time budget.
        // The links are on the episode by now, so it goes on to opening the URL without another
        // request.
        std::function<QCoro::Task<void>()> rerun = [self, autoPlay, initialPosition, generation,
                                                    silent]() -> QCoro::Task<void> {
            co_await self->initKodikInternal(autoPlay, initialPosition, false, generation, silent);
        };
        const bool switched = co_await switchToMediaKitAndRetry(error, rerun);
        if (switched || !alive)
            co_return;
        PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                        QStringLiteral("initKodikInternal::engine"));
        p_.errorText = playbackPlatformMessage(error);
        if (playbackSourceLikelyDead(text))
            p_.markCurrentAsBroken();
        retryInitialize(autoPlay, initialPosition, kMaxRetries);
        if (!alive)
            co_return;
    }
    // Reached after a successful open and after a failure handed to retryInitialize. A retry
    // carries the position as an argument, so the stored copy is no longer needed.
    p_.pendingKodikStartPosition.reset();
    p_.safeNotify();
}

// ---- trailer --------------------------------------------------------------------------------------
QCoro::Task<void> VideoPlayerSessionCoordinator::initializeYoutube(int generation, std::optional<bool> autoPlay,
                                                                   std::optional<Duration> initialPosition)
{
    AliveWatcher alive = p_.alive_.watch();
    const auto stale = [&] { return !alive || isStaleLoad(generation); };
    p_.trailerReResolved = false;
    const auto trailer = p_.currentTrailerOrNull();
    if (!trailer) {
        p_.isMarkedInitialized = false;
        p_.safeNotify();
        co_return;
    }
    VideoPlayerYoutubeCoordinator& youtube = *p_.youtube_;
    std::exception_ptr error;
    try {
        // Resolving the address and opening it are two separate waits, so staleness is tested
        // after each. Both retry counters are cleared only once the trailer is open and this load
        // is still the newest.
        const QString url = co_await youtube.resolvePlayableUri(trailer->url);
        if (!stale()) {
            co_await youtube.initController(url, autoPlay, initialPosition, generation);
            if (!stale()) {
                youtubeRetryCount = 0;
                retryCount = 0;
                p_.safeNotify();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error || stale())
        co_return;
    PlayerCrashlyticsLogger::record(ReportedError::fromExceptionPtr(error), std::nullopt,
                                    QStringLiteral("initializeController::internalYoutube"));
    p_.errorText = playbackPlatformMessage(error);
    const QString text = errorTextOf(error);
    // Checks the readable message as well as the raw error text. The preference is changed before
    // the retry, which resolves the trailer's address again.
    if (p_.errorText.contains(QLatin1String("No video tracks")) || text.contains(QLatin1String("#-8"))
        || text.contains(QLatin1String("#-9")))
        youtube.toggleIosMuxedPreference();
    p_.safeNotify();
    // Trailers count their own retries instead of using retryInitialize: counts 0 and 1 start
    // another attempt and 2 stops, so a trailer is tried three times. The counter is cleared on
    // giving up, so a later load starts afresh.
    if (youtubeRetryCount > 1) {
        youtubeRetryCount = 0;
        co_return;
    }
    ++youtubeRetryCount;
    spawn(p_.initializeController(autoPlay, initialPosition, true));
}
