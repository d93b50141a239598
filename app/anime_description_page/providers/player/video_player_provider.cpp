/*
 * Holds the state of one video player and is the single object that widgets talk to. Coordinators
 * for session, source, progress, playback, web player and YouTube do most of the work on this
 * shared state through the reference they are given, and many methods here only forward to them.
 * The engine reports playing and position changes to onEngineTick, which updates the flags, the
 * controls and a waiting mini player request. Teardown saves the progress first, because the
 * position is read from the engine that is about to go. VideoPlayerProviderScope makes the
 * provider reachable from objects in the QObject tree.
 */
#include "anime_description_page/providers/player/video_player_provider.h"

#include <QUuid>
#include <cmath>
#include <stdexcept>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/kodik_api_service.h"
#include "anime_description_page/providers/player/video_player_playback_coordinator.h"
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "anime_description_page/providers/player/video_player_source_coordinator.h"
#include "anime_description_page/providers/player/video_player_web_coordinator.h"
#include "anime_description_page/providers/player/video_player_youtube_coordinator.h"
#include "anime_description_page/providers/player/web_player_view_controller.h"
#include "anime_description_page/providers/player/yt_dlp_stream_resolver.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/services/episodes_service.h"
#include "components/dialogs/dialogs.h"
#include "anime_description_page/widgets/reset_episode_status_dialog.h"
#include "navigation/global_navigator.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/get_it.h"
#include "utils/lifecycle_event_handler.h"
#include "utils/object_scope.h"
#include "utils/shared_prefs.h"
#include "utils/wake_lock.h"

namespace video_player_provider_detail {
constexpr const char* kScopeName = "VideoPlayerProviderScope";

// Wraps tasks that are spawned with nobody to handle their failure. The task is taken by value, so
// the wrapper's coroutine frame keeps it alive until it ends.
QCoro::Task<void> ignoringErrors(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
// The lifecycle observer's save; the state may be gone by the time a run starts.
QCoro::Task<void> saveOnLifecycle(VideoPlayerProvider* state, AliveWatcher alive)
{
    if (!alive || state->isDisposed)
        co_return;
    co_await state->addLastWatched();
}
} // namespace video_player_provider_detail

using video_player_provider_detail::ignoringErrors;

VideoPlayerProvider::VideoPlayerProvider(DubsProvider* dubs, PlayerInterfaceProvider* playerInterface,
                                         AnimeProvider* anime, QObject* parent)
    : ChangeNotifier(parent),
      isAndroidTv(SharedPrefs::instance().isAndroidTv()),
      webViewKeepAlive(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      dubs_(dubs),
      playerInterface_(playerInterface),
      anime_(anime)
{
    episodesService_ = std::make_shared<EpisodesService>();
    animeVost_ = std::make_shared<AnimeVostFallbackResolver>();
    kodik_ = getIt().getIfReady<KodikApiService>();

    // The coordinators receive a reference to this object while it is still being built. They are
    // created before the preferences are restored below, which goes through playback_.
    session_ = std::make_unique<VideoPlayerSessionCoordinator>(*this);
    source_ = std::make_unique<VideoPlayerSourceCoordinator>(*this);
    progress_ = std::make_unique<VideoPlayerProgressCoordinator>(*this);
    playback_ = std::make_unique<VideoPlayerPlaybackCoordinator>(*this);
    web_ = std::make_unique<VideoPlayerWebCoordinator>(*this);
    youtube_ = std::make_unique<VideoPlayerYoutubeCoordinator>(*this, std::make_shared<YtDlpStreamResolver>());

    // The host is given the functions that attach and detach the tick listeners of an engine. It
    // has to exist before the enhancement sync that follows, because that sync asks the engine for
    // its capabilities.
    host_ = std::make_unique<PlayerEngineHost>([this](PlayerEngine& e) { bindEngineTickListeners(e); },
                                               [this](PlayerEngine& e) { unbindEngineTickListeners(e); });
    syncAnimeEnhancementAvailability();
    resetAnimeEnhancementPresetFromPrefs();
    stretchMode = SharedPrefs::instance().stretchVideo();
    playback_->restorePersistedPreferences();

    VideoPlayerProvider* self = this;
    // The handler carries a watcher next to the raw pointer, so a save that starts late can tell
    // that the provider is gone before it uses the pointer.
    AliveWatcher alive = alive_.watch();
    lifecycle_ = std::make_unique<LifecycleEventHandler>(
        [self, alive]() { return video_player_provider_detail::saveOnLifecycle(self, alive); });
}

VideoPlayerProvider::~VideoPlayerProvider()
{
    // A provider destroyed without an explicit dispose still saves its progress and stops its
    // engine here, while its members exist.
    if (!isDisposed)
        dispose();
}

// ---- notification and engine tick ---------------------------------------------------------------
void VideoPlayerProvider::safeNotify()
{
    // Asynchronous work may finish after dispose; its notifications are dropped here, so callers
    // need no check of their own.
    if (!isDisposed)
        notifyListeners();
}

void VideoPlayerProvider::setHasStarted(bool value)
{
    hasStarted_ = value;
    safeNotify();
}

void VideoPlayerProvider::setIsWebPlayerLoading(bool value)
{
    isWebPlayerLoading_ = value;
    safeNotify();
}

void VideoPlayerProvider::setIsWebFullscreenActive(bool value)
{
    isWebFullscreenActive_ = value;
    safeNotify();
}

void VideoPlayerProvider::setIsWebFullscreenReturning(bool value)
{
    isWebFullscreenReturning_ = value;
    safeNotify();
}

void VideoPlayerProvider::setIsFullscreen(bool value)
{
    // The comparison is made before the write. Listeners are notified even when the value stays
    // the same, but the controls are shown only on a real change.
    const bool changed = isFullscreen_ != value;
    isFullscreen_ = value;
    safeNotify();
    // isDisposed is read after the notification, so a listener that disposes the provider also
    // ends this method.
    if (!changed || isDisposed)
        return;
    showControls();
    // Fullscreen and native picture-in-picture do not go together, so entering fullscreen leaves
    // the latter.
    if (value && engine().nativePipActive.value())
        spawn(ignoringErrors(exitPip()));
}

void VideoPlayerProvider::bindEngineTickListeners(PlayerEngine& e)
{
    connect(&e.playing, &ValueNotifierBase::changed, this, [this] { onEngineTick(); });
    connect(&e.position, &ValueNotifierBase::changed, this, [this] { onEngineTick(); });
    // dispose reads this flag to know whether listeners are still attached to the current engine.
    tickBound_ = true;
}

void VideoPlayerProvider::unbindEngineTickListeners(PlayerEngine& e)
{
    // Removes every connection from this notifier to the provider, so no connection handles need
    // to be stored.
    disconnect(&e.playing, nullptr, this, nullptr);
    disconnect(&e.position, nullptr, this, nullptr);
    tickBound_ = false;
}

void VideoPlayerProvider::setIsPlaying(bool playing)
{
    // Ticks arrive with each position change, so this return limits the wakelock, the hide timer
    // and the notification to real changes between playing and paused.
    if (playing == isPlaying)
        return;
    isPlaying = playing;
    playback_->setWakelock(playing);
    if (playing && playerInterface_)
        playerInterface_->resetHideTimer();
    safeNotify();
}

void VideoPlayerProvider::onEngineTick()
{
    if (isDisposed)
        return;
    // The playing flag is refreshed first because the steps below depend on it. The first tick
    // that finds the player playing also sets hasStarted_, which the progress saves require.
    setIsPlaying(engine().playing.value());
    if (isPlaying && !hasStarted_)
        setHasStarted(true);
    const Duration total = duration();
    const Duration position = currentPosition();
    // With an unknown duration the total is zero and nearEnd stays false, so the controls do not
    // pop up while loading.
    const bool nearEnd = total.count() > 0 && position + Duration{kEndControlsLeadMs} >= total;
    if (playerInterface_ && playerInterface_->showPlayerInterface) {
        safeNotify();
    } else {
        // With the controls hidden, they are brought up once near the end and their hide timer is
        // cancelled so they stay. endControlsShown stops later ticks from opening them again after
        // the user has closed them.
        if (!endControlsShown && isPlaying && nearEnd) {
            if (playerInterface_) {
                playerInterface_->togglePlayerInterface(true);
                playerInterface_->cancelHideTimer();
            }
            endControlsShown = true;
        } else if (endControlsShown && total.count() > 0 && position + Duration{kEndControlsRearmMs} < total) {
            endControlsShown = false;
        }
    }
    startPipIfRequested();
}

void VideoPlayerProvider::startPipIfRequested()
{
    // The request is cleared before the mini player is entered, so the following ticks do not
    // enter it again.
    if (pipRequested && isPlaying && isInitialized()) {
        pipRequested = false;
        startPip();
    }
}

void VideoPlayerProvider::startPip()
{
    if (isDisposed)
        return;
    spawn(DesktopMiniPlayerService::enter());
}

void VideoPlayerProvider::closePlaybackOverlays()
{
    if (!playerInterface_ || isDisposed)
        return;
    if (playerInterface_->showFullscreenEpisodesSelector)
        playerInterface_->toggleFullscreenEpisodesSelector(false);
    if (playerInterface_->showPlayerSettings)
        playerInterface_->togglePlayerSettings(false);
}

void VideoPlayerProvider::showControls()
{
    if (playerInterface_ && !isDisposed)
        playerInterface_->togglePlayerInterface(true);
}

// ---- enhancement ---------------------------------------------------------------------------------
bool VideoPlayerProvider::syncAnimeEnhancementAvailability()
{
    // Enhancement counts as available only when the engine supports it and offers at least one
    // preset. The saved preference is read but not changed: with the preference on and no presets
    // the feature is off, and a later sync against an engine with presets turns it on and returns
    // true.
    const bool available = engine().capabilities().supportsAnimeEnhancement && !engine().animeEnhancementPresets().isEmpty();
    const bool enabled = SharedPrefs::instance().animeEnhancementEnabled() && available;
    const bool changed = available != animeEnhancementAvailable || enabled != animeEnhancementEnabled;
    animeEnhancementAvailable = available;
    animeEnhancementEnabled = enabled;
    return changed;
}

void VideoPlayerProvider::resetAnimeEnhancementPresetFromPrefs()
{
    // The normalised id is written back, so the field and the preference store hold the same
    // value.
    animeEnhancementPreset = AnimeEnhancementPreset::normalizeId(SharedPrefs::instance().animeEnhancementPreset());
    spawn(SharedPrefs::instance().setAnimeEnhancementPreset(animeEnhancementPreset));
}

QCoro::Task<void> VideoPlayerProvider::applyAnimeEnhancementPreference()
{
    // Engine, preset and switch are copied before the first suspension, so nothing of the provider
    // is read after it may have been destroyed. The preset is sent before the switch.
    auto engineRef = host_->engine();
    const QString preset = animeEnhancementPreset;
    const bool enabled = animeEnhancementEnabled;
    co_await engineRef->setAnimeEnhancementPreset(preset);
    co_await engineRef->setAnimeEnhancement(enabled);
}

void VideoPlayerProvider::redrawPausedFrame()
{
    // While paused, no new frame would show the changed setting, so the engine is asked to seek to
    // the position it is already at. During playback the next frames show it anyway.
    if (!isPlaying && isInitialized())
        spawn(ignoringErrors(engine().seekTo(currentPosition())));
}

QCoro::Task<void> VideoPlayerProvider::setAnimeEnhancementEnabled(bool enabled)
{
    // The field and the preference change at once, while the notification waits for the engine.
    // The alive check is needed because the provider may be destroyed during that wait.
    animeEnhancementEnabled = enabled;
    spawn(SharedPrefs::instance().setAnimeEnhancementEnabled(enabled));
    PlayerCrashlyticsLogger::log(QStringLiteral("anime_enhancement_toggle enabled=%1")
                                     .arg(enabled ? QStringLiteral("true") : QStringLiteral("false")));
    AliveWatcher alive = alive_.watch();
    co_await applyAnimeEnhancementPreference();
    if (!alive)
        co_return;
    redrawPausedFrame();
    safeNotify();
}

QCoro::Task<void> VideoPlayerProvider::setAnimeEnhancementPreset(QString presetId)
{
    animeEnhancementPreset = AnimeEnhancementPreset::normalizeId(presetId);
    spawn(SharedPrefs::instance().setAnimeEnhancementPreset(animeEnhancementPreset));
    PlayerCrashlyticsLogger::log(QStringLiteral("anime_enhancement_preset_selected preset=") + animeEnhancementPreset);
    AliveWatcher alive = alive_.watch();
    auto engineRef = host_->engine();
    co_await engineRef->setAnimeEnhancementPreset(animeEnhancementPreset);
    // The steps below use members, so they run only if the provider outlived the wait.
    if (!alive)
        co_return;
    redrawPausedFrame();
    safeNotify();
}

bool VideoPlayerProvider::canConfigureAnimeEnhancement() const
{
    // Combines the result of the last sync with the engine's present list, so an engine whose list
    // has become empty is not offered for configuration.
    return animeEnhancementAvailable && !engine().animeEnhancementPresets().isEmpty();
}

QList<AnimeEnhancementPreset> VideoPlayerProvider::animeEnhancementPresets() const
{
    return engine().animeEnhancementPresets();
}

ValueNotifier<AnimeEnhancementDebugInfo>& VideoPlayerProvider::animeEnhancementDebugInfo() const
{
    return engine().animeEnhancementDebugInfo;
}

// ---- loading and sources (forwarded) -------------------------------------------------------------
QCoro::Task<void> VideoPlayerProvider::initializeController(std::optional<bool> autoPlay,
                                                            std::optional<Duration> initialPosition,
                                                            bool internalRetry, bool keepPipRequest)
{
    co_await session_->initializeController(autoPlay, initialPosition, internalRetry, keepPipRequest);
}

QCoro::Task<void> VideoPlayerProvider::initKodikInternal(std::optional<bool> autoPlay,
                                                         std::optional<Duration> initialPosition, bool keepPipRequest,
                                                         bool silent)
{
    // The coordinator takes one more argument than this method, before silent; it is passed as
    // empty here.
    co_await session_->initKodikInternal(autoPlay, initialPosition, keepPipRequest, std::nullopt, silent);
}

void VideoPlayerProvider::cancelPendingLoads()
{
    session_->cancelPendingLoads();
}

QCoro::Task<void> VideoPlayerProvider::reload()
{
    if (auto episode = currentEpisodeOrNull()) {
        // Clearing the three broken marks makes each quality a candidate again for the new
        // attempt.
        episode->sdBroken = false;
        episode->hdBroken = false;
        episode->fhdBroken = false;
    }
    // The old error is cleared and announced before loading starts, so the interface does not show
    // it during the retry.
    errorText.clear();
    startFailed = false;
    safeNotify();
    co_await initializeController();
}

void VideoPlayerProvider::newEpisodeNotifier(AnimeEpisodePtr previous)
{
    // The order matters. QCoro tasks run at once up to their first suspension, so the save reads
    // the old position from the engine before initializeController starts the next load. The
    // previous episode is passed explicitly because the current one may already be the new
    // episode.
    pause();
    spawn(addLastWatched(std::move(previous)));
    spawn(initializeController());
}

void VideoPlayerProvider::markCurrentAsBroken() { source_->markCurrentAsBroken(); }
QCoro::Task<void> VideoPlayerProvider::ensureKodikLinks() { co_await source_->ensureKodikLinks(); }
std::optional<ResolvedSource> VideoPlayerProvider::resolveKodikSource(EpisodeQuality q) { return source_->resolveKodikSource(q); }
std::optional<ResolvedSource> VideoPlayerProvider::resolveInternalSource(EpisodeQuality q) { return source_->resolveInternalSource(q); }
std::optional<QString> VideoPlayerProvider::getInternalKodikPlayerUrl() { return source_->getInternalKodikPlayerUrl(); }
std::optional<QString> VideoPlayerProvider::getInternalPlayerUrl() { return source_->getInternalPlayerUrl(); }
EpisodeQuality VideoPlayerProvider::getUserDefaultQuality() const { return source_->getUserDefaultQuality(); }
void VideoPlayerProvider::setQuality(EpisodeQuality q) { source_->setQuality(q); }
void VideoPlayerProvider::setQualityDummy(EpisodeQuality q) { source_->setQualityDummy(q); }
QCoro::Task<void> VideoPlayerProvider::setPlayerType(PlayerType type) { co_await source_->setPlayerType(type); }

QCoro::Task<void> VideoPlayerProvider::addLastWatched(AnimeEpisodePtr episode)
{
    co_await progress_->addLastWatched(std::move(episode));
}

// ---- playback controls (forwarded) ---------------------------------------------------------------
QCoro::Task<void> VideoPlayerProvider::play() { co_await playback_->play(); }
// The two flags are in the opposite order in the coordinator. pause(false, true) here becomes
// playback_->pause(true, false) there: close the mini player and leave the interface alone.
// Passing them straight through would swap their meaning.
void VideoPlayerProvider::pause(bool toggleInterface, bool closePip) { playback_->pause(closePip, toggleInterface); }
QCoro::Task<void> VideoPlayerProvider::togglePlayPause() { co_await playback_->togglePlayPause(); }
QCoro::Task<void> VideoPlayerProvider::seekTo(Duration position) { co_await playback_->seekTo(position); }
QCoro::Task<void> VideoPlayerProvider::scrubTo(Duration position) { co_await playback_->scrubTo(position); }
void VideoPlayerProvider::seekForward(int seconds) { playback_->seekForward(seconds); }
QCoro::Task<void> VideoPlayerProvider::startFromLastPosition() { co_await playback_->startFromLastPosition(); }
void VideoPlayerProvider::setPlaybackSpeed(double speed) { playback_->setPlaybackSpeed(speed); }
void VideoPlayerProvider::togglePlaybackSpeed() { playback_->togglePlaybackSpeed(); }
void VideoPlayerProvider::resetPlaybackSpeed() { playback_->resetPlaybackSpeed(); }
void VideoPlayerProvider::setTempPlaybackSpeed(std::optional<double> factor) { playback_->setTempPlaybackSpeed(factor); }
void VideoPlayerProvider::setVolume(double v) { playback_->setVolume(v); }
void VideoPlayerProvider::toggleVolume() { playback_->toggleVolume(); }
void VideoPlayerProvider::adjustVolumeStep(int direction) { playback_->adjustVolumeStep(direction); }
void VideoPlayerProvider::toggleStretch() { playback_->toggleStretch(); }
void VideoPlayerProvider::setPreferredStretch() { playback_->setPreferredStretch(); }
void VideoPlayerProvider::hideTooltip() { playback_->hideTooltip(); }

// ---- web player (forwarded) ---------------------------------------------------------------------
QCoro::Task<void> VideoPlayerProvider::loadExternalKodik(std::optional<Duration> startPosition)
{
    co_await web_->loadExternalKodik(startPosition);
}
std::optional<QString> VideoPlayerProvider::buildWrapperUrlForEpisode(const AnimeEpisode& episode) const
{
    return VideoPlayerWebCoordinator::buildWrapperUrlForEpisode(episode);
}
std::optional<QString> VideoPlayerProvider::consumePendingWrapperUrl() { return web_->consumePendingWrapperUrl(); }
bool VideoPlayerProvider::handleWebPlayerMessage(const QVariantMap& message) { return web_->handleWebPlayerMessage(message); }
QCoro::Task<void> VideoPlayerProvider::kodikCommand(QVariantMap command) { co_await web_->kodikCommand(std::move(command)); }
void VideoPlayerProvider::kodikPause() { web_->kodikPause(); }

// ---- mini player ---------------------------------------------------------------------------------
void VideoPlayerProvider::requestPip()
{
    // A waiting request is not repeated, except after an error, when asking again starts another
    // attempt.
    if (pipRequested && errorText.isEmpty())
        return;
    if (isPlaying && isInitialized()) {
        startPip();
        return;
    }
    // Nothing is playing yet, so the wish is recorded and playback is set going below.
    // onEngineTick opens the mini player once the engine reports that it plays.
    pipRequested = true;
    if (isInitialized()) {
        spawn(play());
        return;
    }
    if (playerType() == PlayerType::internalKodik) {
        // Links that are loading, or ready without an error, mean that a start is already on its
        // way, so the recorded request just waits for it.
        if (isLoadingKodikLinks || (kodikLinksReady && errorText.isEmpty()))
            return;
        // Loads with autoplay from the pending start position. The third argument keeps the
        // request recorded above during the load.
        spawn(session_->initKodikInternal(true, pendingKodikStartPosition, true, std::nullopt, false));
        return;
    }
    if (session_->isLoading)
        return;
    // Autoplay with no explicit position, not marked as a retry, and with the mini player request
    // kept.
    spawn(initializeController(true, std::nullopt, false, true));
}

QCoro::Task<void> VideoPlayerProvider::exitPip()
{
    if (engine().capabilities().supportsNativePip) {
        // The engine is fetched into a local before the await, so the call does not depend on
        // host_ while it is suspended.
        auto engineRef = host_->engine();
        co_await engineRef->exitPip();
    }
}

// ---- taps and status -----------------------------------------------------------------------------
void VideoPlayerProvider::onPlayerMiddleAreaTap()
{
    auto* ui = playerInterface_.data();
    if (!ui)
        return;
    // These three values are read before any overlay is closed, so the decisions below rest on
    // what the user saw when tapping.
    const bool visible = ui->showPlayerInterface;
    const bool locked = ui->isLocked;
    const bool gestures = ui->gesturesInLockedPlayer;
    // A tap does one thing only. An open overlay takes it first, then an open slider if the
    // controls are visible and unlocked.
    if (ui->closeActiveOverlay(true))
        return;
    if (visible && !locked && ui->closeOpenSlider())
        return;
    // In a locked player without gestures the tap only shows or hides the interface and leaves
    // playback alone.
    if (locked && !gestures) {
        ui->togglePlayerInterface();
        return;
    }
    // With the controls visible the tap plays or pauses; with them hidden it first brings them up,
    // so pausing takes a second tap.
    if (visible)
        spawn(togglePlayPause());
    else
        ui->togglePlayerInterface();
}

void VideoPlayerProvider::onPlayerSideAreaTap()
{
    auto* ui = playerInterface_.data();
    if (!ui)
        return;
    // Unlike a tap in the middle, a side tap has no effect on playback: it closes an overlay or
    // else toggles the interface.
    if (!ui->closeActiveOverlay(false))
        ui->togglePlayerInterface();
}

QCoro::Task<QVariantMap> VideoPlayerProvider::resetEpisodeStatus(AnimePtr anime, AnimeEpisodePtr episode)
{
    if (!anime || !episode)
        co_return QVariantMap{};
    AliveWatcher alive = alive_.watch();
    QWidget* dialog = Dialogs::resetEpisodeStatusDialog(*anime, *episode);
    const QVariant result = co_await GlobalNavigator::instance().openDialog(dialog);
    const QVariantMap map = result.toMap();
    // The provider may be destroyed while the dialog is open. The status is then left as it is,
    // but the caller still gets the dialog's answer.
    if (alive)
        applyEpisodeStatusReset(map, episode);
    co_return map;
}

void VideoPlayerProvider::applyEpisodeStatusReset(const QVariantMap& result, const AnimeEpisodePtr& episode)
{
    const auto reset = result.value(QStringLiteral("reset"));
    // Only a real boolean true counts. A missing key, a number 1 or the text "true" changes
    // nothing, so a dismissed dialog is harmless.
    if (!episode || reset.typeId() != QMetaType::Bool || !reset.toBool())
        return;
    episode->status.reset();
    // The current episode can be a different object with the same id, so its status is cleared
    // too.
    if (auto current = currentEpisodeOrNull(); current && current->id == episode->id)
        current->status.reset();
    safeNotify();
}

// ---- teardown ------------------------------------------------------------------------------------
QCoro::Task<void> VideoPlayerProvider::disposePlayers(bool recreateEngine)
{
    // The pending request and running loads are dropped first, so neither can start playback again
    // during the teardown.
    pipRequested = false;
    cancelPendingLoads();
    // The episode is taken before the first suspension, since the selection may change while the
    // save runs.
    const auto episode = currentEpisodeOrNull();
    AliveWatcher alive = alive_.watch();
    try {
        spawn(ignoringErrors(engine().pause()));
    } catch (...) {
    }
    // The flags are set directly, without setIsPlaying, so the wakelock has to be released
    // explicitly below.
    isPlaying = false;
    isMarkedInitialized = false;
    spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
    // The save is awaited before the engine is replaced, because its snapshot comes from the old
    // engine's position.
    co_await addLastWatched(episode);
    if (!alive)
        co_return;
    if (recreateEngine) {
        VideoPlayerProvider* self = this;
        // Stops the sampler as part of the replacement, so it does not sample an engine that is
        // being exchanged.
        PlayerEngineHost::Callback before = [self](PlayerEngine&) -> QCoro::Task<void> {
            self->progress_->stopProgressWatcher();
            co_return;
        };
        // A new engine may differ in capabilities and presets, so both enhancement settings are
        // worked out again.
        PlayerEngineHost::Callback after = [self](PlayerEngine&) -> QCoro::Task<void> {
            self->syncAnimeEnhancementAvailability();
            self->resetAnimeEnhancementPresetFromPrefs();
            co_return;
        };
        try {
            // The callback for after the replacement is the first argument and the one for before
            // it is the second.
            co_await host_->recreate(after, before);
        } catch (...) {
            // A failed replacement leaves the old engine in place.
        }
        if (!alive)
            co_return;
    } else {
        progress_->stopProgressWatcher();
    }
    // Without this, requestPip would take the old links for a start under way and wait instead of
    // loading again.
    kodikLinksReady = false;
    if (playerInterface_ && !isDisposed) {
        playerInterface_->togglePlayerSettings(false);
        playerInterface_->togglePlayerInterface(true);
    }
    disposeController();
}

void VideoPlayerProvider::disposeController()
{
    // This runs from disposePlayers and from dispose, so each step tolerates being repeated or
    // having nothing to do.
    if (closeFloatingPlayer)
        closeFloatingPlayer();
    progress_->stopProgressWatcher();
    if (webViewController)
        spawn(ignoringErrors(webViewController->reload()));
}

void VideoPlayerProvider::dispose()
{
    // The destructor and an owner may both ask for disposal; the second request does nothing.
    if (isDisposed)
        return;
    // The one save of a closing page, snapshotted before anything is torn down.
    try {
        progress_->saveOnClose();
    } catch (...) {
    }
    // Set after the save has started and before the parts are taken down. From here on ticks,
    // notifications and mini player starts are ignored.
    isDisposed = true;
    pipRequested = false;
    // Removing the lifecycle handler early prevents a second save from an application event during
    // teardown.
    lifecycle_.reset();
    // The steps are split over several try blocks, so a failure in one group does not keep the
    // later groups from running.
    try {
        if (seekOffsetTimer)
            seekOffsetTimer->cancel();
        playback_->dispose();
    } catch (...) {
    }
    try {
        progress_->stopProgressWatcher();
        disposeController();
    } catch (...) {
    }
    // The host disposal keeps the engine alive until it has ended.
    spawn(ignoringErrors(host_->dispose()));
    try {
        // The flag is tested because the host may already have detached the listeners through its
        // own callback.
        if (tickBound_)
            unbindEngineTickListeners(engine());
        youtube_->close();
        if (animeVost_)
            animeVost_->dispose();
    } catch (...) {
    }
    // The wakelock is held under an owner name, so releasing it here gives up this player's hold.
    spawn(AppWakelockService::release(QString::fromLatin1(kWakelockOwner)));
    hideTooltip();
    // Drops all remaining listeners of the change signal, so none of them is called for a disposed
    // provider.
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

// ---- read-only -----------------------------------------------------------------------------------
bool VideoPlayerProvider::isInitialized() const
{
    // Both the engine and the provider must agree. disposePlayers clears the provider's mark, so
    // the player counts as uninitialised at once, even while the old engine still reports itself
    // ready.
    return engine().initialized.value() && isMarkedInitialized;
}

VideoPlayerProvider::Duration VideoPlayerProvider::currentPosition() const
{
    const Duration position = engine().position.value();
    // Before initialisation the engine's position is not passed on. That and a negative value both
    // give zero.
    return isInitialized() && position.count() > 0 ? position : Duration{0};
}

VideoPlayerProvider::Duration VideoPlayerProvider::duration() const
{
    // An engine duration that is set wins even when it is zero; the web player's value is used
    // only when the engine has none.
    if (const auto d = engine().duration.value())
        return *d;
    return webPlayerDuration.value_or(Duration{0});
}

bool VideoPlayerProvider::isBuffering() const
{
    // Before the first start nothing is shown as buffering. After it, an unknown or zero duration
    // counts as buffering.
    if (!hasStarted_)
        return false;
    const auto d = engine().duration.value();
    if (!d || d->count() <= 0)
        return true;
    const Duration position = engine().position.value();
    // Close to the end there is little left to load, so this last stretch is not reported as
    // buffering.
    if (position + Duration{kBufferingTailMs} >= *d)
        return false;
    // The loaded part is a fraction of the whole: 0.5 of 100,000 ms ends at 50,000 ms. Playback is
    // buffering unless that end lies more than the slack ahead of the position, so a position of
    // 50,000 ms with this value does not pass.
    const qint64 bufferedEnd = std::llround(engine().bufferedFraction.value() * double(d->count()));
    if (position.count() + kBufferedSlackMs < bufferedEnd || position >= *d)
        return false;
    return true;
}

double VideoPlayerProvider::displayPlaybackSpeed() const
{
    // Zero, negative, infinite and NaN speeds fall back to 1.0, so the displayed times stay
    // usable.
    return std::isfinite(playbackSpeed) && playbackSpeed > 0 ? playbackSpeed : 1.0;
}

VideoPlayerProvider::Duration VideoPlayerProvider::scaleDurationForPlaybackSpeed(Duration d, double speed)
{
    if (d.count() < 1 || !std::isfinite(speed) || speed <= 0)
        return d;
    // Gives the real time needed at this speed: 1,440,000 ms (24 minutes) at 1.5 becomes 960,000
    // ms (16 minutes), and at 0.75 it becomes 1,920,000 ms (32 minutes).
    return Duration{std::llround(double(d.count()) / speed)};
}

VideoPlayerProvider::Duration VideoPlayerProvider::displayDuration() const
{
    return scaleDurationForPlaybackSpeed(duration(), displayPlaybackSpeed());
}

VideoPlayerProvider::Duration VideoPlayerProvider::displayCurrentPosition() const
{
    return scaleDurationForPlaybackSpeed(currentPosition(), displayPlaybackSpeed());
}

VideoPlayerProvider::Duration VideoPlayerProvider::displayPosition(Duration position) const
{
    // Takes a position in media time, for example a scrub target, and scales it like the displayed
    // duration so that the two can be compared.
    return scaleDurationForPlaybackSpeed(position, displayPlaybackSpeed());
}

double VideoPlayerProvider::volume() const { return engine().volume.value(); }
bool VideoPlayerProvider::isNativePipActive() const { return engine().nativePipActive.value(); }
bool VideoPlayerProvider::devicePipSupported() const
{
    // The engine must be able to do it in principle and must also report support on this device.
    return engine().capabilities().supportsNativePip && engine().nativePipSupported.value();
}
PlayerEngineCapabilities VideoPlayerProvider::engineCapabilities() const { return engine().capabilities(); }
PlayerEngineKind VideoPlayerProvider::engineKind() const { return engine().kind(); }
bool VideoPlayerProvider::usesNativeFullscreenLayout() const { return engine().kind() == PlayerEngineKind::iosNative; }
QWidget* VideoPlayerProvider::buildPlayerView(QWidget* parent) { return engine().buildView(parent); }
bool VideoPlayerProvider::orientationLock() const { return SharedPrefs::instance().orientationLock(); }

AnimeEpisodePtr VideoPlayerProvider::currentEpisode() const
{
    auto episode = currentEpisodeOrNull();
    // For callers that cannot go on without an episode; the others use currentEpisodeOrNull and
    // handle null.
    if (!episode)
        throw std::logic_error("VideoPlayerProvider: no current episode");
    return episode;
}

AnimeEpisodePtr VideoPlayerProvider::currentEpisodeOrNull() const
{
    return dubs_ ? dubs_->currentEpisode : nullptr;
}

std::optional<AnimeTrailer> VideoPlayerProvider::currentTrailerOrNull() const
{
    return dubs_ ? dubs_->trailer : std::nullopt;
}

std::optional<PlayerType> VideoPlayerProvider::playerType() const
{
    // Without a DubsProvider the result is empty. Comparing an empty optional with a player type
    // gives false, so callers can compare directly without testing it first.
    return dubs_ ? dubs_->playerType : std::nullopt;
}

// ---- scope ---------------------------------------------------------------------------------------
VideoPlayerProviderScope::VideoPlayerProviderScope(QObject* host) : QObject(host)
{
    // The lookup functions find the scope by this object name, so it must be the same constant
    // that they pass.
    setObjectName(QLatin1String(video_player_provider_detail::kScopeName));
}

VideoPlayerProviderScope* VideoPlayerProviderScope::attach(QObject* host, VideoPlayerProvider* holder)
{
    // An existing scope on the host is reused, so attaching again replaces the holder instead of
    // adding a second scope. A new scope is a child of the host and is deleted with it.
    auto* scope = object_scope::findOrCreate<VideoPlayerProviderScope>(
        host, video_player_provider_detail::kScopeName, [host] { return new VideoPlayerProviderScope(host); });
    scope->setHolder(holder);
    return scope;
}

VideoPlayerProvider* VideoPlayerProviderScope::maybeOf(const QObject* element)
{
    return object_scope::nearestHolder<VideoPlayerProviderScope>(element, video_player_provider_detail::kScopeName);
}

VideoPlayerProvider* VideoPlayerProviderScope::of(const QObject* element)
{
    return object_scope::requiredHolder<VideoPlayerProviderScope>(
        element, video_player_provider_detail::kScopeName, "VideoPlayerProviderScope::of",
        "no VideoPlayerProviderScope above this element");
}

void VideoPlayerProviderScope::setHolder(VideoPlayerProvider* holder)
{
    // Setting the same holder again emits nothing, so attach can be called repeatedly without
    // waking the listeners.
    if (holder_ == holder)
        return;
    holder_ = holder;
    emit holderChanged();
}
