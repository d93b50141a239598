#pragma once
// The playback state of one title page (or one offline player page): which source plays, whether
// the engine is initialised and playing, the chosen quality, speed, volume and fit, the error text
// of a failed start, and the bookkeeping of the web player and the trailer player.
//
// It owns the page's engine through a PlayerEngineHost and six coordinators that do its work:
// loads (VideoPlayerSessionCoordinator), sources and qualities (VideoPlayerSourceCoordinator),
// watch progress (VideoPlayerProgressCoordinator), playback controls
// (VideoPlayerPlaybackCoordinator), the web player (VideoPlayerWebCoordinator) and trailers
// (VideoPlayerYoutubeCoordinator). Each holds only a reference back to this state and works on its
// fields.
//
// Rules: every change a screen shows ends with a notification, none after `dispose`. Every load
// carries a load number; after each wait a load that is no longer the newest, or whose state was
// disposed, stops without changing anything. Engine pause, engine replacement and disposal errors
// are swallowed. `dispose` snapshots the watch progress synchronously and hands one save to an
// object that outlives the page; the engine's disposal is spawned and keeps the engine alive until
// it has ended.
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/engine/player_engine.h"
#include "anime_description_page/providers/player/engine/player_engine_host.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"
#include "anime_description_page/providers/player_interface_provider.h"

class AnimeVostStart;
class AnimeVostFallbackResolver;
class EpisodesService;
class KodikApiService;
class LifecycleEventHandler;
class VideoPlayerPlaybackCoordinator;
class VideoPlayerProgressCoordinator;
class VideoPlayerSessionCoordinator;
class VideoPlayerSourceCoordinator;
class VideoPlayerWebCoordinator;
class VideoPlayerYoutubeCoordinator;
class WebPlayerViewController;
class YoutubeStreamResolver;
class QWidget;

// A source chosen for a load: its quality and URL.
struct ResolvedSource {
    EpisodeQuality quality = EpisodeQuality::hd;
    QString url;
    bool operator==(const ResolvedSource&) const = default;
};

class VideoPlayerProvider : public ChangeNotifier {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr const char* kWakelockOwner = "player";
    static constexpr const char* kWebViewKey = "native_webview_player";
    static constexpr qint64 kEndControlsLeadMs = 10'000;  // controls appear this close to the end
    static constexpr qint64 kEndControlsRearmMs = 20'000; // and re-arm once further away than this
    static constexpr qint64 kBufferingTailMs = 5'000;     // no buffering shown this close to the end
    static constexpr qint64 kBufferedSlackMs = 200;       // buffered ahead by more than this: not buffering

    // `dubs` and `playerInterface` are the page's holders (they outlive this state or are
    // disposed after it); `anime` may be null.
    VideoPlayerProvider(DubsProvider* dubs, PlayerInterfaceProvider* playerInterface, AnimeProvider* anime = nullptr,
                        QObject* parent = nullptr);
    ~VideoPlayerProvider() override;

    // ---- state (read by screens) ----------------------------------------------------------------
    bool isPlaying = false;
    bool isMarkedInitialized = false;
    bool pipRequested = false;
    bool kodikLinksReady = false;
    bool isLoadingKodikLinks = false;
    std::optional<Duration> pendingKodikStartPosition;
    bool isSavingProgress = false;
    bool halfDoneSaved = false;
    bool thirdDoneSaved = false;
    int stretchMode = 1;        // 1 contain, 2 fill, 3 cover
    double playbackSpeed = 1.0;
    double preferredVolume = 1.0;
    int seekOffsetSeconds = 0;
    ClockTimerHandle seekOffsetTimer;
    std::optional<EpisodeQuality> currentQuality;
    bool isResolvingAnimeVostSource = false;
    QSet<EpisodeQuality> animeVostSiteQualities;
    bool animeEnhancementAvailable = false;
    bool animeEnhancementEnabled = false;
    QString animeEnhancementPreset = QStringLiteral("anime-balanced");
    std::optional<Duration> webPlayerPosition;
    std::optional<Duration> webPlayerDuration;
    std::optional<qint64> webPlayerEpisodeNumber;
    QString errorText;
    // The newest start failed and no retry follows (its attempts or its time budget are spent): the
    // player shows the error with its retry icon instead of loading for ever. Cleared by the next
    // load and by `reload`.
    bool startFailed = false;
    // The in-app web view of the web player: set by its view while it exists, cleared before it
    // goes away.
    WebPlayerViewController* webViewController = nullptr;
    bool isDisposed = false;
    bool endControlsShown = false;
    bool trailerReResolved = false;
    const bool isAndroidTv;
    const QString webViewKeepAlive; // keep-alive token id of the in-app web view

    bool hasStarted() const { return hasStarted_; }
    void setHasStarted(bool value); // always notifies
    bool isWebPlayerLoading() const { return isWebPlayerLoading_; }
    void setIsWebPlayerLoading(bool value);
    bool isFullscreen() const { return isFullscreen_; }
    void setIsFullscreen(bool value);
    bool isWebFullscreenActive() const { return isWebFullscreenActive_; }
    void setIsWebFullscreenActive(bool value);
    bool isWebFullscreenReturning() const { return isWebFullscreenReturning_; }
    void setIsWebFullscreenReturning(bool value);

    // Closes the page's floating picture-in-picture overlay (set by the page; none by default).
    std::function<void()> closeFloatingPlayer;
    // Hides the seek badge over the player (set by the player view).
    std::function<void()> removeTooltipOverlay;

    // ---- loading and sources --------------------------------------------------------------------
    QCoro::Task<void> initializeController(std::optional<bool> autoPlay = std::nullopt,
                                           std::optional<Duration> initialPosition = std::nullopt,
                                           bool internalRetry = false, bool keepPipRequest = false);
    QCoro::Task<void> initKodikInternal(std::optional<bool> autoPlay = std::nullopt,
                                        std::optional<Duration> initialPosition = std::nullopt,
                                        bool keepPipRequest = false, bool silent = false);
    // Clears the broken flags of the current episode, the error text and a failed start, then loads
    // again.
    QCoro::Task<void> reload();
    // After the page switched episodes: pause, save the previous episode (not awaited), load.
    void newEpisodeNotifier(AnimeEpisodePtr previous);
    void markCurrentAsBroken();
    QCoro::Task<void> ensureKodikLinks();
    std::optional<ResolvedSource> resolveKodikSource(EpisodeQuality requested);
    std::optional<ResolvedSource> resolveInternalSource(EpisodeQuality requested);
    std::optional<QString> getInternalKodikPlayerUrl();
    std::optional<QString> getInternalPlayerUrl();
    EpisodeQuality getUserDefaultQuality() const;
    void setQuality(EpisodeQuality quality);
    void setQualityDummy(EpisodeQuality quality);
    QCoro::Task<void> setPlayerType(PlayerType type);
    bool hasAnimeVostSiteQuality(EpisodeQuality quality) const { return animeVostSiteQualities.contains(quality); }
    void cancelPendingLoads();

    // ---- watch progress -------------------------------------------------------------------------
    QCoro::Task<void> addLastWatched(AnimeEpisodePtr episode = nullptr);

    // ---- playback controls ----------------------------------------------------------------------
    QCoro::Task<void> play();
    void pause(bool toggleInterface = true, bool closePip = false);
    QCoro::Task<void> togglePlayPause();
    QCoro::Task<void> seekTo(Duration position);
    QCoro::Task<void> scrubTo(Duration position);
    void seekForward(int seconds);
    QCoro::Task<void> startFromLastPosition();
    void setPlaybackSpeed(double speed);
    void togglePlaybackSpeed();
    void resetPlaybackSpeed();
    void setTempPlaybackSpeed(std::optional<double> factor);
    void setVolume(double volume);
    void toggleVolume();
    void adjustVolumeStep(int direction);
    void toggleStretch();
    void setPreferredStretch();
    void hideTooltip();

    // ---- web player -----------------------------------------------------------------------------
    QCoro::Task<void> loadExternalKodik(std::optional<Duration> startPosition = std::nullopt);
    std::optional<QString> buildWrapperUrlForEpisode(const AnimeEpisode& episode) const;
    std::optional<QString> consumePendingWrapperUrl();
    // False when the page message was rejected (nothing changed).
    bool handleWebPlayerMessage(const QVariantMap& message);
    QCoro::Task<void> kodikCommand(QVariantMap command);
    void kodikPause();

    // ---- mini player and enhancement ------------------------------------------------------------
    void requestPip();
    QCoro::Task<void> exitPip();
    QCoro::Task<void> setAnimeEnhancementEnabled(bool enabled);
    QCoro::Task<void> setAnimeEnhancementPreset(QString presetId);
    bool canConfigureAnimeEnhancement() const;
    QList<AnimeEnhancementPreset> animeEnhancementPresets() const;
    ValueNotifier<AnimeEnhancementDebugInfo>& animeEnhancementDebugInfo() const;

    // ---- taps and status ------------------------------------------------------------------------
    void onPlayerMiddleAreaTap();
    void onPlayerSideAreaTap();
    // Opens the reset-status dialog; a result holding "reset" = true clears the episode's status
    // (and the current episode's when it has the same id) and notifies. Gives the dialog's map.
    QCoro::Task<QVariantMap> resetEpisodeStatus(AnimePtr anime, AnimeEpisodePtr episode);
    // The part of resetEpisodeStatus after the dialog closed.
    void applyEpisodeStatusReset(const QVariantMap& result, const AnimeEpisodePtr& episode);

    // ---- teardown -------------------------------------------------------------------------------
    QCoro::Task<void> disposePlayers(bool recreateEngine = true);
    void disposeController();
    void dispose();

    // ---- read-only ------------------------------------------------------------------------------
    PlayerEngine& engine() const { return *host_->engine(); }
    bool isInitialized() const;
    Duration currentPosition() const;
    Duration duration() const;
    bool isBuffering() const;
    double displayPlaybackSpeed() const;
    Duration displayDuration() const;
    Duration displayCurrentPosition() const;
    Duration displayPosition(Duration position) const;
    double volume() const;
    bool isNativePipActive() const;
    bool devicePipSupported() const;
    PlayerEngineCapabilities engineCapabilities() const;
    PlayerEngineKind engineKind() const;
    bool usesNativeFullscreenLayout() const;
    QWidget* buildPlayerView(QWidget* parent);
    bool orientationLock() const;
    // The dubs state's current episode; throws std::logic_error when there is none.
    AnimeEpisodePtr currentEpisode() const;
    AnimeEpisodePtr currentEpisodeOrNull() const;
    std::optional<AnimeTrailer> currentTrailerOrNull() const;
    std::optional<PlayerType> playerType() const;
    static Duration scaleDurationForPlaybackSpeed(Duration duration, double speed);

    DubsProvider* dubs() const { return dubs_; }
    PlayerInterfaceProvider* playerInterface() const { return playerInterface_; }
    VideoPlayerSessionCoordinator& session() { return *session_; }
    VideoPlayerSourceCoordinator& sources() { return *source_; }
    VideoPlayerProgressCoordinator& progress() { return *progress_; }
    VideoPlayerPlaybackCoordinator& playback() { return *playback_; }
    VideoPlayerWebCoordinator& web() { return *web_; }
    VideoPlayerYoutubeCoordinator& youtube() { return *youtube_; }
    PlayerEngineHost& engineHost() { return *host_; }

private:
    friend class AnimeVostStart;
    friend class VideoPlayerSessionCoordinator;
    friend class VideoPlayerSourceCoordinator;
    friend class VideoPlayerProgressCoordinator;
    friend class VideoPlayerPlaybackCoordinator;
    friend class VideoPlayerWebCoordinator;
    friend class VideoPlayerYoutubeCoordinator;

    void safeNotify();
    void setIsPlaying(bool playing);
    void onEngineTick();
    void bindEngineTickListeners(PlayerEngine& engine);
    void unbindEngineTickListeners(PlayerEngine& engine);
    bool syncAnimeEnhancementAvailability();
    void resetAnimeEnhancementPresetFromPrefs();
    QCoro::Task<void> applyAnimeEnhancementPreference();
    void startPipIfRequested();
    void startPip();
    void closePlaybackOverlays();
    void showControls();
    void redrawPausedFrame();

    QPointer<DubsProvider> dubs_;
    QPointer<PlayerInterfaceProvider> playerInterface_;
    QPointer<AnimeProvider> anime_;
    std::shared_ptr<EpisodesService> episodesService_;
    std::shared_ptr<KodikApiService> kodik_;
    std::shared_ptr<AnimeVostFallbackResolver> animeVost_;
    std::unique_ptr<VideoPlayerSessionCoordinator> session_;
    std::unique_ptr<VideoPlayerSourceCoordinator> source_;
    std::unique_ptr<VideoPlayerProgressCoordinator> progress_;
    std::unique_ptr<VideoPlayerPlaybackCoordinator> playback_;
    std::unique_ptr<VideoPlayerWebCoordinator> web_;
    std::unique_ptr<VideoPlayerYoutubeCoordinator> youtube_;
    std::unique_ptr<PlayerEngineHost> host_;
    std::unique_ptr<LifecycleEventHandler> lifecycle_;
    bool tickBound_ = false;
    bool hasStarted_ = false;
    bool isWebPlayerLoading_ = true;
    bool isFullscreen_ = false;
    bool isWebFullscreenActive_ = false;
    bool isWebFullscreenReturning_ = false;
    AliveFlag alive_;
};

// Makes a page's video player state available to the widgets below `host`. `maybeOf` walks the
// parent chain from a widget to the nearest scope; `of` requires one.
class VideoPlayerProviderScope : public QObject {
    Q_OBJECT
public:
    static VideoPlayerProviderScope* attach(QObject* host, VideoPlayerProvider* holder);
    static VideoPlayerProvider* maybeOf(const QObject* element);
    // Asserts that a scope exists (a programming error otherwise); null in release builds.
    static VideoPlayerProvider* of(const QObject* element);

    VideoPlayerProvider* holder() const { return holder_; }
    // Dependants are told only when the held object changes identity.
    void setHolder(VideoPlayerProvider* holder);

signals:
    void holderChanged();

private:
    explicit VideoPlayerProviderScope(QObject* host);
    QPointer<VideoPlayerProvider> holder_;
};
