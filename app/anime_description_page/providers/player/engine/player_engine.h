#pragma once
// The one video engine interface all in-app playback goes through (title page, full-screen and
// mini player, offline player). The web player and casting do not use it.
//
// Engines expose their state through value notifiers that screens and the video player state
// connect to directly. Operations that talk to the platform player are coroutines that complete
// when the engine has done its part; `initialize` fails with the engine's error when the media
// cannot be opened. Everything runs on the UI thread.
#include <QHash>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "anime_description_page/providers/player/engine/anime_enhancement.h"
#include "anime_description_page/providers/player/engine/hls_proxy_policy.h"
#include "anime_description_page/providers/player/engine/value_notifier.h"

class QWidget;

// In this order; the factory relies on it. Value names appear in diagnostics.
enum class PlayerEngineKind { mediaKit, iosNative, texture };
QString playerEngineKindName(PlayerEngineKind kind);

// In this order: whole picture visible, view filled (cropped), stretched.
enum class ResizeMode { contain, cover, fill };

// What an engine can do. The two unnamed flags of the original record are read by nothing and
// were dropped.
struct PlayerEngineCapabilities {
    bool supportsAnimeEnhancement = false;
    bool supportsNativePip = false;
    bool operator==(const PlayerEngineCapabilities&) const = default;
};

// Handed to the playback error handler: the platform player's description (never empty) and the
// position at which it happened (never negative).
struct PlayerEnginePlaybackError {
    QString message;
    std::chrono::milliseconds position{0};
};

struct PlayerEngineOpenOptions {
    QHash<QString, QString> headers;
    HlsProxyPolicy hlsProxyPolicy = HlsProxyPolicy::disabled();
    bool isLocalFile = false;
};

class PlayerEngine {
public:
    using Duration = std::chrono::milliseconds;
    using PlaybackErrorHandler = std::function<void(const PlayerEnginePlaybackError&)>;

    static constexpr double kDefaultAspectRatio = 16.0 / 9.0;

    PlayerEngine();
    virtual ~PlayerEngine();
    PlayerEngine(const PlayerEngine&) = delete;
    PlayerEngine& operator=(const PlayerEngine&) = delete;

    // Opens a new media: `source` is a URL, or a path on disk with `options.isLocalFile`.
    virtual QCoro::Task<void> initialize(bool autoPlay, Duration startPosition, QString source,
                                         PlayerEngineOpenOptions options) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    // A negative position counts as zero; `position` shows the target at once.
    virtual QCoro::Task<void> seekTo(Duration position) = 0;
    // Preview while the progress bar is dragged.
    virtual QCoro::Task<void> scrubTo(Duration position) = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    // Clamped to 0..1; updates `volume`.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    virtual QCoro::Task<void> setResize(ResizeMode mode) = 0;
    // A new view showing the picture (blank until `initialized`); the caller owns it.
    virtual QWidget* buildView(QWidget* parent) = 0;
    virtual QCoro::Task<void> exitPip() = 0;
    virtual QCoro::Task<void> setAnimeEnhancement(bool enabled) = 0;
    // Ids other than "anime-maximum" mean "anime-balanced".
    virtual QCoro::Task<void> setAnimeEnhancementPreset(QString presetId) = 0;
    virtual QList<AnimeEnhancementPreset> animeEnhancementPresets() const = 0;
    virtual PlayerEngineCapabilities capabilities() const = 0;
    virtual PlayerEngineKind kind() const = 0;
    // Stops and releases the current media before a new load: `initialized` and `playing` false,
    // `position` zero, `duration` absent, `bufferedFraction` 0, `volume` 1; pending timers cancelled.
    virtual QCoro::Task<void> resetData() = 0;
    // Releases the engine for good.
    virtual QCoro::Task<void> dispose() = 0;
    // Kept and called by engines whose platform player reports errors during playback; engines that
    // report failures by failing `initialize` ignore it. An empty handler removes it.
    virtual void setPlaybackErrorHandler(PlaybackErrorHandler handler) = 0;

    ValueNotifier<bool> initialized{false};
    ValueNotifier<bool> playing{false};
    ValueNotifier<Duration> position{Duration{0}};
    ValueNotifier<std::optional<Duration>> duration{std::nullopt};
    ValueNotifier<double> aspectRatio{kDefaultAspectRatio};
    ValueNotifier<double> bufferedFraction{0.0};
    ValueNotifier<bool> nativePipActive{false};
    ValueNotifier<bool> nativePipSupported{false};
    ValueNotifier<double> volume{1.0};
    ValueNotifier<AnimeEnhancementDebugInfo> animeEnhancementDebugInfo;

protected:
    // Puts the interface notifiers back to the values `resetData` promises.
    void resetNotifiers();
};
