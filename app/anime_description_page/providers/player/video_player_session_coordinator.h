#pragma once
// Turns a request to play the current episode into a running engine, for one video player state.
//
// Every load gets a number; after each wait a load that is no longer the newest (or whose state
// was disposed) stops and changes nothing. A fresh start opens an attempt budget of 30 s with at
// most three retries; retries keep the budget. Failures that end a start at once: a stale load, a
// cancellation, a Kodik link request that threw, a Kodik answer without links, a missing local file
// and no playable source left. Every other failure to open the engine is reported through
// PlayerCrashlyticsLogger, shown as the platform message and retried within the budget.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/providers/player/engine/hls_proxy_policy.h"
#include "anime_description_page/providers/player/engine/player_engine.h"

class VideoPlayerProvider;

class VideoPlayerSessionCoordinator {
public:
    using Duration = std::chrono::milliseconds;

    static constexpr qint64 kAttemptBudgetMs = 30'000;
    static constexpr int kMaxRetries = 3;
    static constexpr qint64 kEnginePreferenceTimeoutMs = 2'000;

    static constexpr const char* kConnectFailedText = "Не удалось подключиться к источнику";
    static constexpr const char* kSourceErrorText = "Ошибка источника";
    static constexpr const char* kFileMissingText = "Файл эпизода не найден";
    static constexpr const char* kStartFailedText = "Не удалось запустить видео";

    explicit VideoPlayerSessionCoordinator(VideoPlayerProvider& state);

    int loadGeneration = 0;
    int retryCount = 0;
    int youtubeRetryCount = 0;
    bool isLoading = false;
    // Monotonic milliseconds at which the current attempt budget began.
    std::optional<qint64> attemptBudgetStart;

    QCoro::Task<void> initializeController(std::optional<bool> autoPlay, std::optional<Duration> initialPosition,
                                           bool internalRetry, bool keepPipRequest);
    QCoro::Task<void> initKodikInternal(std::optional<bool> autoPlay, std::optional<Duration> initialPosition,
                                        bool keepPipRequest, std::optional<int> loadGeneration, bool silent);
    void cancelPendingLoads();
    bool isStaleLoad(int generation) const;

    // The proxy rules for the current source: the AniLibria policy for an AniLibria studio played
    // from the backend's links, the disabled policy otherwise.
    HlsProxyPolicy hlsProxyPolicyForCurrentSource() const;
    // The "referer" and "origin" headers of Kodik streams.
    static QHash<QString, QString> kodikHeaders();

    // Common tail of a successful start: engine preferences, progress sampler, controls, then
    // marked initialised (playing at once when the mini player was requested).
    QCoro::Task<void> prepareInitializedEngine(bool showControls);
    void markInitialized();

    // One opening of a source in the engine, shared by the backend, Kodik and local-file starts.
    struct EngineOpen {
        bool autoPlay = false;
        Duration position{0};
        QString source;
        PlayerEngineOpenOptions options;
        bool setCrashKeys = true; // the playback context keys are set before the engine opens
        bool showControls = true;
        std::function<void()> beforeMarked; // last steps of the start before it is marked initialised
    };
    // The failure of an opening (empty: opened, or stopped because the start went stale).
    struct OpenFailure {
        std::exception_ptr error;
    };
    // Applies the enhancement preference, opens the source and runs the common tail; stops quietly
    // as soon as `stale()` is true between steps. The failure of any step is given back, not thrown.
    QCoro::Task<OpenFailure> openInEngine(EngineOpen open, std::function<bool()> stale);
    // Retries within the attempt budget; true when a retry was started. When none is, the start
    // has failed for good (`startFailed`).
    bool retryInitialize(std::optional<bool> autoPlay, std::optional<Duration> initialPosition,
                         int maxRetries = kMaxRetries);
    // Switches to the libmpv engine on a codec failure and runs `rerun`; true when it switched.
    QCoro::Task<bool> switchToMediaKitAndRetry(std::exception_ptr error, std::function<QCoro::Task<void>()> rerun);
    void setPlaybackContextCrashKeys();
    void playIfPipRequested();

private:
    QCoro::Task<void> startSequence(int generation, std::optional<bool> autoPlay,
                                    std::optional<Duration> initialPosition, bool internalRetry);
    QCoro::Task<void> ensureEngineFor();
    QCoro::Task<void> switchEngine();
    QCoro::Task<void> applyEnginePreferences();
    QCoro::Task<void> initializeInternal(int generation, std::optional<bool> autoPlay,
                                         std::optional<Duration> initialPosition);
    QCoro::Task<void> initializeLocalFile(int generation, std::optional<Duration> initialPosition);
    QCoro::Task<void> initializeInternalKodik(int generation, std::optional<bool> autoPlay,
                                              std::optional<Duration> initialPosition);
    QCoro::Task<void> initializeYoutube(int generation, std::optional<bool> autoPlay,
                                        std::optional<Duration> initialPosition);
    void markCurrentEpisodeBroken();

    VideoPlayerProvider& p_;
};
