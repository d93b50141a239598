#pragma once
// The desktop video engine: plays a stream URL or a downloaded file through libmpv (kind mediaKit).
//
// Opening: an https HLS source may go through the loopback HLS proxy (when its policy is enabled,
// or when a probe finds the manifest served from another host); every open is raced against mpv's
// error signal and 20 s limits, retried when the failure is retryable (3 attempts direct, 1 through
// the proxy, then 3 direct), and an open overtaken by a newer initialize, recover, reset or dispose
// stops with MediaKitOpenCancelled ("MediaKit open cancelled: <stage>").
// Network opens allow only tcp, tls, http, https, crypto and data inside mpv's demuxer; local files
// only file, crypto and data, and get no network options. mpv verifies TLS against the process's
// trusted roots (written to a PEM bundle when the first core is made).
//
// Keeping alive: a start-up watchdog (8 s) and a stall watchdog (every 2 s) reopen a stream that
// does not advance, 1 s before the last known position, backing off when the reopen fails (a
// reopen that has not opened in 20 s fails too, so a source gone silent never holds it); a
// recover never runs while the application is hidden or paused (losing focus alone does not count)
// and is resumed when it comes back. Recovers reopen with autoplay = the user's play intent.
//
// Enhancement: the engine's own GLSL hooks, chosen by preset and video height (see
// media_kit_anime_enhancement.h), applied one at a time, newest wins.
//
// Constructing the engine creates no mpv core, GL context or server. All timers run on the
// injectable Clock. Everything runs on the UI thread.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "anime_description_page/providers/player/engine/media_kit_anime_enhancement.h"
#include "anime_description_page/providers/player/engine/player_engine.h"
#include "utils/app_lifecycle.h"
#include "utils/async.h"
#include "utils/clock.h"

class MediaKitHlsProxy;
class MpvPlayer;
class MpvVideoController;

// A one-shot signal of an open attempt (error text or readiness) with listeners; firing twice
// does nothing.
struct MediaKitSignal {
    bool done = false;
    QString text;
    std::vector<std::function<void(const QString&)>> listeners;
    void fire(const QString& t)
    {
        if (done)
            return;
        done = true;
        text = t;
        auto ls = std::move(listeners);
        for (auto& l : ls)
            l(t);
    }
    void listen(std::function<void(const QString&)> l)
    {
        if (done)
            l(text);
        else
            listeners.push_back(std::move(l));
    }
};

// Stops an open that has been overtaken; its text is "MediaKit open cancelled: " + stage.
class MediaKitOpenCancelled : public std::runtime_error {
public:
    explicit MediaKitOpenCancelled(const QString& stage);
    QString stage;
};

// The engine's own time-outs: "TimeoutException: <message>".
class MediaKitTimeoutException : public std::runtime_error {
public:
    explicit MediaKitTimeoutException(const QString& message);
};

class MediaKitVideoPlayerEngine final : public QObject, public PlayerEngine {
    Q_OBJECT
public:
    static constexpr qint64 kOpenTimeoutMs = 20000;
    static constexpr qint64 kRetryStepMs = 250;
    static constexpr qint64 kDisposeUnwindMs = 2000;
    // How long a new player waits for the cores of earlier ones to end (they usually take well
    // under 0.3 s); past it the new player is made beside them.
    static constexpr qint64 kCoreGoneWaitMs = 2000;
    static constexpr qint64 kProxyShutdownDelayMs = 7000;
    static constexpr qint64 kErrorBreadcrumbThrottleMs = 5000;
    static constexpr qint64 kSeekPinMs = 3000;
    static constexpr qint64 kSeekPinToleranceMs = 700;
    static constexpr qint64 kStartupWatchdogMs = 8000;
    static constexpr qint64 kStallWatchdogPeriodMs = 2000;
    static constexpr qint64 kStallNoProgressMs = 6000;
    static constexpr qint64 kNearEndMs = 4000;
    static constexpr qint64 kSuspiciousHlsDurationMs = 30000;
    static constexpr qint64 kResumeRewindMs = 1000;
    static constexpr qint64 kRecoverCooldownMs = 4000;
    static constexpr qint64 kRecoverSecondLookMs = 350;
    static constexpr qint64 kBackoffBaseMs = 2000;
    static constexpr qint64 kBackoffOfflineBaseMs = 4000;
    static constexpr qint64 kBackoffCapMs = 20000;
    static constexpr qint64 kStallReportThrottleMs = 60000;
    static constexpr qint64 kRecoverProbeLimitMs = 5000;
    static constexpr int kDirectAttempts = 3;
    static constexpr int kProxiedAttempts = 1;

    static const char* const kDefaultUserAgent;
    static const char* const kDefaultAccept;
    static const char* const kDefaultAcceptLanguage;

    MediaKitVideoPlayerEngine();
    ~MediaKitVideoPlayerEngine() override;

    // mpv options added to every core after the built-in ones (headless runs: "ao" "null", ...).
    static void setExtraMpvOptions(QList<QPair<QString, QString>> options);
    // Installs this engine's creator in PlayerEngineFactory.
    static void installFactoryCreator();
    // Coroutines of every engine of the process still running (opens, recovers, disposals and the
    // waits they started). Each ends, or is cancelled, once its engine is disposed or destroyed and
    // the event loop has run; a shutdown waits for this to reach 0.
    static int runningTasks();

    QCoro::Task<void> initialize(bool autoPlay, Duration startPosition, QString source,
                                 PlayerEngineOpenOptions options) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seekTo(Duration position) override;
    QCoro::Task<void> scrubTo(Duration position) override;
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setResize(ResizeMode mode) override;
    QWidget* buildView(QWidget* parent) override;
    QCoro::Task<void> exitPip() override { co_return; }
    QCoro::Task<void> setAnimeEnhancement(bool enabled) override;
    QCoro::Task<void> setAnimeEnhancementPreset(QString presetId) override;
    QList<AnimeEnhancementPreset> animeEnhancementPresets() const override;
    PlayerEngineCapabilities capabilities() const override { return {true, false}; }
    PlayerEngineKind kind() const override { return PlayerEngineKind::mediaKit; }
    QCoro::Task<void> resetData() override;
    QCoro::Task<void> dispose() override;
    void setPlaybackErrorHandler(PlaybackErrorHandler) override {}
    void didChangeAppLifecycleState(AppLifecycleState state);

    ValueNotifier<ResizeMode> resize{ResizeMode::contain};

    // Read-only views for diagnostics and tests.
    MpvPlayer* player() const { return player_.get(); }
    MpvVideoController* videoController() const { return controller_.get(); }
    MediaKitHlsProxy& hlsProxy() const { return *proxy_; }
    std::optional<QString> playbackUrl() const { return playbackUrl_; }
    bool isProxied() const { return proxied_; }
    bool isRecovering() const { return recovering_; }
    int recoverFailCount() const { return recoverFailCount_; }
    std::optional<QString> deferredRecoverReason() const { return deferredRecoverReason_; }
    int playersCreated() const { return playersCreated_; }

signals:
    // The mpv player (and its video output) was created or disposed.
    void playerChanged();

public:
    // Header merge of the engine: the given fields plus the default user agent, accept and
    // accept-language when absent.
    static QHash<QString, QString> mergeDefaultHeaders(const std::optional<QHash<QString, QString>>& headers);
    // The mpv "http-header-fields" lines for merged headers: accept, accept-language, origin. The
    // referer is not among them: mpv sends it from its "referrer" option, and a line here would
    // send it a second time. No line carries CR or LF.
    static QStringList mpvHeaderLines(const QHash<QString, QString>& merged);
    // A header value as an mpv option takes it: CR and LF removed (they would start new lines).
    static QString mpvOptionValue(QString value);
    // Whether a URL may go through the proxy: https and a path with ".m3u8" at its end or
    // "manifest.m3u8" inside.
    static bool shouldProxyHlsUrl(const QString& url);

private:
    struct Prepared {
        bool proxyDesired = false;
        QString url;
    };
    struct PrepareOutcome {
        Prepared prepared;
        std::exception_ptr error;
    };

    void check(quint64 generation, const char* stage) const;
    QCoro::Task<Prepared> preparePlaybackUrl(std::optional<QHash<QString, QString>> headers, HlsProxyPolicy policy,
                                             quint64 generation, QString url, bool forceProxy,
                                             std::optional<qint64> probeTimeoutMs);
    QCoro::Task<Prepared> openHlsProxyFor(QHash<QString, QString> headers, HlsProxyPolicy policy, quint64 generation,
                                          QUrl source, QString reason);
    QCoro::Task<void> openAndWaitUntilReady(bool autoPlay, quint64 generation, Duration start, int maxAttempts);
    QCoro::Task<void> openCurrent(bool autoPlay, quint64 generation, Duration start);
    QCoro::Task<bool> switchToDirectForInitialRetry(QString error, std::optional<QHash<QString, QString>> headers,
                                                    quint64 generation, QString url);
    QCoro::Task<void> recreatePlayer(quint64 generation, const char* disposeReason, const char* afterDispose,
                                     const char* afterAudio, const char* afterEnhancement);
    void initPlayer();
    QCoro::Task<void> disposePlayer(QString reason, bool cancelOpen);
    void cancelRunningOpens(const QString& stage);
    void scheduleProxyShutdown(const QString& reason);
    void succeedInitialize(bool autoPlay);
    void clearOpenState();
    static QString ensureTlsBundle();

    // Feeding the notifiers from mpv.
    void onError(const QString& text);
    void onPlaying(bool playing);
    void onPosition(double seconds);
    void onDuration(double seconds);
    void onBuffered(double seconds);
    void onVideoSize(int width, int height);

    // Watchdogs and recovery.
    void startStartupWatchdog();
    void stopStartupWatchdog();
    void startStallWatchdog();
    void stopStallWatchdog();
    void stallTick();
    bool canRecoverFromStall() const;
    bool isAppResumed() const;
    bool isPlaybackVisible() const { return isAppResumed(); }
    void maybeRecoverSuspiciousShortHlsDuration(Duration duration);
    void scheduleRecover(const QString& reason, qint64 delayMs = 0);
    QCoro::Task<void> runRecover(quint64 token, QString reason);
    void pinUiToLastKnown();
    void recordPlaybackStall(const QString& reason, const QString& recordReason, bool breadcrumbOnly,
                             std::optional<QString> error, bool force);
    qint64 nextRetryDelay(const QString& error) const;
    std::optional<Duration> knownDuration() const;
    QString hostForLogs() const;

    // Enhancement.
    QCoro::Task<void> applyAnimeEnhancementSettings();
    QCoro::Task<void> applyAnimeEnhancementSettingsNow(quint64 generation);
    void updateAnimeEnhancementSourceSize();
    void setEnhancementInfo(AnimeEnhancementDebugInfo info) { animeEnhancementDebugInfo.setValue(std::move(info)); }

    static bool textFailsOpen(const QString& text);

    std::unique_ptr<MediaKitHlsProxy> proxy_;
    std::unique_ptr<MpvVideoController> controller_;
    std::unique_ptr<MpvPlayer> player_;
    quint64 playerSerial_ = 0;
    int playersCreated_ = 0;

    quint64 openGeneration_ = 0;
    int inFlightOpens_ = 0;
    // Disposals waiting for the cancelled opens to unwind.
    std::vector<Completer<void>> unwindWaiters_;
    // Fired when the opens under way are cancelled; the opens listening to it stop waiting for mpv.
    std::shared_ptr<MediaKitSignal> openCancel_ = std::make_shared<MediaKitSignal>();
    std::optional<QString> sourceUrl_;
    std::optional<QString> playbackUrl_;
    std::optional<QHash<QString, QString>> sourceHeaders_;
    std::optional<QHash<QString, QString>> mpvHeaders_;
    HlsProxyPolicy proxyPolicy_ = HlsProxyPolicy::disabled();
    bool proxyDesired_ = false;
    bool proxied_ = false;
    bool invalidateProxyOnPrepare_ = false;
    bool isLocalFile_ = false;
    bool playIntent_ = false;
    bool initializing_ = false;
    bool recovering_ = false;
    Duration startPosition_{0};
    Duration lastKnownPosition_{0};
    std::optional<Duration> lastKnownDuration_;
    std::optional<Duration> pendingSeekTarget_;
    qint64 pendingSeekSetAt_ = 0;
    Duration progressBaseline_{0};
    qint64 lastProgressAt_ = 0;
    bool progressSeen_ = false;
    quint64 recoverToken_ = 0;
    double requestedRate_ = 1.0;
    double requestedVolume_ = 1.0;
    std::shared_ptr<MediaKitSignal> errorSignal_;
    std::shared_ptr<MediaKitSignal> readySignal_;
    std::optional<int> videoWidth_;
    std::optional<int> videoHeight_;

    qint64 lastErrorBreadcrumbAt_ = 0;
    bool errorBreadcrumbEver_ = false;
    int suppressedErrors_ = 0;

    std::optional<QString> deferredRecoverReason_;
    qint64 recoverNotBefore_ = 0;
    bool recoverCooldownSet_ = false;
    int recoverFailCount_ = 0;
    bool forceRecreate_ = false;
    bool shortHlsChecked_ = false;
    qint64 lastStallReportAt_ = 0;
    bool stallReportedEver_ = false;
    ClockTimerHandle recoverTimer_;
    ClockTimerHandle startupWatchdog_;
    ClockTimerHandle stallWatchdog_;
    quint64 stallWatchdogSerial_ = 0;
    std::shared_ptr<std::function<void()>> stallTickHolder_;
    std::optional<AppLifecycleState> lifecycleState_;
    QMetaObject::Connection lifecycleConnection_;

    bool enhancementEnabled_ = false;
    QString enhancementPresetId_ = QString::fromLatin1(AnimeEnhancementPreset::kBalancedId);
    quint64 enhancementGeneration_ = 0;
    std::optional<Completer<void>> enhancementQueue_;
    MediaKitShaderCache shaderCache_;
    QList<QPair<QString, QString>> savedMpvProperties_;

    AliveFlag alive_;
};
