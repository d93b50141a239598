#pragma once
// The engine that plays through the platform's own video player and shows its picture as a
// texture (the Android path; never chosen on this desktop build, built only when a platform
// registers its player).
//
// Its character is self-healing: while the platform player stalls, jumps back to the start or
// reports a network error (a "source error", or HTTP 408/429/500/502/503/504), the interface keeps
// the last trusted position; a network error recreates the platform player and resumes one second
// before that position, retrying every 2 s until it works, a new open starts or the engine is
// reset. One platform player is created at a time (a second open waits for the first and opens
// nothing). Errors of `initialize` propagate; seek and play failures are recorded; pause, rate,
// volume and release failures are ignored.
#include <QPointer>
#include <limits>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/engine/platform_video_player.h"
#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/async.h"
#include "utils/clock.h"

class TextureVideoPlayerEngine final : public PlayerEngine {
public:
    static constexpr const char* kEngineLabel = "texture_video_player";
    static constexpr qint64 kJumpBackGuardMs = 2'000;
    static constexpr qint64 kJumpBackNearStartMs = 200;
    static constexpr qint64 kJumpBackStableMs = 2'000;
    static constexpr qint64 kSeekReachedMs = 700;
    static constexpr qint64 kSeekNearStartMs = 200;
    static constexpr qint64 kSeekNearStartReachedMs = 1'000;
    static constexpr qint64 kSeekGiveUpMs = 3'000;
    static constexpr qint64 kResumeLeadMs = 1'000;
    static constexpr qint64 kRetryDelayMs = 2'000;

    explicit TextureVideoPlayerEngine(PlatformVideoPlayerCreator creator);
    ~TextureVideoPlayerEngine() override;

    // A "source error", or HTTP / response code 408, 429, 500, 502, 503 or 504 (any case).
    static bool isNetworkFailure(const QString& text);

    QCoro::Task<void> initialize(bool autoPlay, Duration startPosition, QString source,
                                 PlayerEngineOpenOptions options) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(Duration position) override;
    QCoro::Task<void> scrubTo(Duration position) override { return seekTo(position); }
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setResize(ResizeMode) override { co_return; }
    QWidget* buildView(QWidget* parent) override;
    QCoro::Task<void> exitPip() override { co_return; }
    QCoro::Task<void> setAnimeEnhancement(bool) override { co_return; }
    QCoro::Task<void> setAnimeEnhancementPreset(QString) override { co_return; }
    QList<AnimeEnhancementPreset> animeEnhancementPresets() const override { return {}; }
    PlayerEngineCapabilities capabilities() const override { return {false, true}; }
    PlayerEngineKind kind() const override { return PlayerEngineKind::texture; }
    QCoro::Task<void> resetData() override;
    QCoro::Task<void> dispose() override { return resetData(); }
    void setPlaybackErrorHandler(PlaybackErrorHandler handler) override { errorHandler_ = std::move(handler); }

    ValueNotifier<bool> textureReady{false};
    bool isRecovering() const { return recovering_; }
    std::optional<Duration> pendingSeekTarget() const { return pendingSeekTarget_; }
    Duration stablePosition() const { return stablePosition_; }
    std::shared_ptr<PlatformVideoPlayer> controller() const { return controller_; }

private:
    QCoro::Task<void> openOnce(bool play, QHash<QString, QString> headers, bool isLocalFile, Duration start,
                               QString url);
    QCoro::Task<void> runOpen(bool play, Duration start);
    void sync(bool asListener);
    void pinInterface();
    void scheduleRecover(const QString& reason, qint64 delayMs = 0);
    QCoro::Task<void> recover(quint64 generation);
    QCoro::Task<void> releaseController();
    void recordFailure(const std::exception_ptr& error, const QString& debugPrefix, const QString& reason);

    PlatformVideoPlayerCreator creator_;
    std::shared_ptr<PlatformVideoPlayer> controller_;
    PlaybackErrorHandler errorHandler_;
    std::optional<QString> url_;
    QHash<QString, QString> headers_;
    Duration startPosition_{0};
    bool isLocalFile_ = false;
    Duration stablePosition_{0};
    std::optional<Duration> lastKnownDuration_;
    bool desiredPlaying_ = false;
    ClockTimerHandle recoveryTimer_;
    quint64 generation_ = 0;
    bool recovering_ = false;
    bool opening_ = false;
    std::optional<Completer<void>> openCompleter_;
    std::optional<Duration> pendingSeekTarget_;
    std::optional<qint64> seekTargetSetAtMs_;
    qint64 lastSeekAtMs_ = std::numeric_limits<qint64>::min() / 2;
    std::optional<double> storedRate_;
    std::optional<double> storedVolume_;
    AliveFlag alive_;
};
