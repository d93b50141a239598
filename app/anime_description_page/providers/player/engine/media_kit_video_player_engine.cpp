/*
 * Plays one source at a time through libmpv and keeps it going. `initialize` prepares the URL
 * (local file, direct or through the loopback proxy) while a fresh core is made, opens it with
 * retries, and mpv's notifications then feed the position, duration and playing notifiers. Two
 * watchdogs look for missing progress and hand over to `scheduleRecover` and `runRecover`, which
 * reopen near the last position and back off between failures. Overlapping work is sorted out by
 * numbers: `openGeneration_` for opens, `playerSerial_` for players, `recoverToken_` for recovers.
 * A coroutine compares its own number after waiting and stops when it was overtaken. The engine
 * can also be destroyed during a wait, so an `AliveWatcher` is tested before members are touched
 * again.
 */
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "anime_description_page/providers/player/engine/playback_error_kind.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "anime_description_page/providers/player/engine/player_engine_factory.h"
#include "utils/atomic_file.h"
#include "utils/crash_reporter.h"
#include "utils/my_client.h"
#include "utils/owned_sleep.h"

// Used when the caller's headers hold no user-agent. It serves both the proxy's requests to the
// source and mpv's own requests, so the two look alike to the server.
const char* const MediaKitVideoPlayerEngine::kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";
const char* const MediaKitVideoPlayerEngine::kDefaultAccept = "*/*";
// Reaches the probe and the proxy through the merged headers. `mpvHeaderLines` writes its own
// fixed value, so a change here does not alter what mpv sends itself.
const char* const MediaKitVideoPlayerEngine::kDefaultAcceptLanguage = "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7";

// Control flow rather than a failure: thrown when an open was overtaken, cancelled or lost its
// engine. Handlers catch it ahead of the general case, so it is not retried and does not count as
// a failed recover. `stage` names the place for the breadcrumb.
MediaKitOpenCancelled::MediaKitOpenCancelled(const QString& s)
    : std::runtime_error(("MediaKit open cancelled: " + s).toStdString()), stage(s)
{
}

// A type of its own lets `runRecover` tell its own time limit from an error of the source: after
// the limit the open is still running and has to be cancelled.
MediaKitTimeoutException::MediaKitTimeoutException(const QString& message)
    : std::runtime_error(("TimeoutException: " + message).toStdString())
{
}

namespace media_kit_video_player_engine_detail {

// Shared by all engines of the process and read through `runningTasks`. It falls back to zero once
// the counted coroutine frames are gone. A plain int is enough because one thread touches it.
int g_runningTasks = 0;

// Counts a coroutine of an engine while its frame exists (UI thread only).
struct Running {
    Running() { ++g_runningTasks; }
    ~Running() { --g_runningTasks; }
    // A copy would count down twice for a single count up.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Awaits a task of another object (the proxy's) as one of the engine's.
QCoro::Task<void> counted(QCoro::Task<void> task)
{
    // A local of the coroutine lives in its frame, so the count covers the time spent suspended as
    // well, until the frame is destroyed.
    Running running;
    co_await std::move(task);
}

// Options added to those of `initPlayer` for each player made after they were set. A player that
// already exists does not notice a change.
QList<QPair<QString, QString>>& extraOptions()
{
    static QList<QPair<QString, QString>> options;
    return options;
}

// Used for the whole player and again for each network open. `tcp` and `tls` must be listed
// because FFmpeg checks the protocols beneath http and https against the same list; `crypto`
// serves encrypted HLS segments. `file` is left out, so a playlist from the network cannot name a
// file on the disk.
const QStringList& networkProtocols()
{
    static const QStringList p = {"tcp", "tls", "http", "https", "crypto", "data"};
    return p;
}

// The counterpart for downloads: with no network protocol listed, a local playlist that names a
// remote address cannot make the demuxer fetch it.
const QStringList& localProtocols()
{
    static const QStringList p = {"file", "crypto", "data"};
    return p;
}

QString errorText(const std::exception& e)
{
    return playbackErrorText(e);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// A null `error` means success. The result travels as a value because the racing parts report from
// callbacks and a spawned task, where a thrown exception would not reach the awaiting caller.
struct RaceOutcome {
    std::exception_ptr error;
};

// Races `task` against an error signal (fails with its text) and a time-out on the Clock.
QCoro::Task<void> race(std::optional<QCoro::Task<void>> task, std::shared_ptr<MediaKitSignal> error, std::shared_ptr<MediaKitSignal> ready,
                       qint64 timeoutMs, QString timeoutMessage)
{
    Running running;
    // The task, both signals and the timer report into this one completer, and the first report
    // decides the race. Losing does not stop the task: after a time-out or an error it runs on, so
    // the caller has to cancel it or replace its player.
    auto outcome = std::make_shared<Completer<RaceOutcome>>();
    if (task) {
        // Spawned instead of awaited, so the race can end while the task is still suspended. The
        // lambda captures nothing and takes its data as parameters: a coroutine's parameters are
        // moved into its frame, while captures would die with the temporary closure.
        spawn([](QCoro::Task<void> t, std::shared_ptr<Completer<RaceOutcome>> o) -> QCoro::Task<void> {
            Running running;
            try {
                co_await std::move(t);
                o->complete(RaceOutcome{});
            } catch (...) {
                o->complete(RaceOutcome{std::current_exception()});
            }
        }(std::move(*task), outcome));
    }
    if (error) {
        // Weak, because a signal can outlive the race: `openAndWaitUntilReady` runs two races over
        // the same error signal. A late report for a finished race then finds nothing to complete.
        std::weak_ptr<Completer<RaceOutcome>> weak = outcome;
        error->listen([weak](const QString& text) {
            if (auto o = weak.lock())
                o->complete(RaceOutcome{std::make_exception_ptr(std::runtime_error(text.toStdString()))});
        });
    }
    if (ready) {
        std::weak_ptr<Completer<RaceOutcome>> weak = outcome;
        ready->listen([weak](const QString&) {
            if (auto o = weak.lock())
                o->complete(RaceOutcome{});
        });
    }
    auto timer = Clock::instance().schedule(timeoutMs, nullptr, [outcome, timeoutMessage] {
        outcome->complete(RaceOutcome{std::make_exception_ptr(MediaKitTimeoutException(timeoutMessage))});
    });
    const RaceOutcome result = co_await outcome->future();
    // Cancelled before the rethrow, so the timer is dropped on success and on failure alike.
    timer->cancel();
    if (result.error)
        std::rethrow_exception(result.error);
}

struct OpenSettled {
    std::exception_ptr error;
};

// Awaits both tasks; `settled` gets their first error, or none. A cancel may settle it first: the
// tasks still run to their end (they end when the player and its video output go).
QCoro::Task<void> waitBoth(QCoro::Task<void> a, QCoro::Task<void> b, std::shared_ptr<Completer<OpenSettled>> settled)
{
    Running running;
    std::exception_ptr error;
    try {
        // QCoro tasks start when they are called, so both waits are already running here, and
        // awaiting them in turn takes as long as the slower one. When `a` fails, `b` is not
        // awaited and the error of `a` is the one reported.
        co_await std::move(a);
        co_await std::move(b);
    } catch (...) {
        error = std::current_exception();
    }
    settled->complete(OpenSettled{error});
}

} // namespace media_kit_video_player_engine_detail

using media_kit_video_player_engine_detail::boolText;
using media_kit_video_player_engine_detail::Running;

// ---- construction ---------------------------------------------------------------------------------

MediaKitVideoPlayerEngine::MediaKitVideoPlayerEngine() : proxy_(std::make_unique<MediaKitHlsProxy>())
{
    // The id is the balanced preset and the label comes from the first built-in one, so the two
    // agree as long as the balanced preset heads the list.
    AnimeEnhancementDebugInfo info;
    info.engine = QStringLiteral("libmpv");
    info.presetId = QString::fromLatin1(AnimeEnhancementPreset::kBalancedId);
    info.presetLabel = AnimeEnhancementPreset::builtIn().first().label;
    info.status = QStringLiteral("not applied");
    info.supported = true;
    animeEnhancementDebugInfo.setValue(info);
    // The connection is kept so that `dispose` can cut it while the object itself lives on.
    lifecycleConnection_ = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                   &MediaKitVideoPlayerEngine::didChangeAppLifecycleState);
}

MediaKitVideoPlayerEngine::~MediaKitVideoPlayerEngine()
{
    for (auto* t : {&recoverTimer_, &startupWatchdog_, &stallWatchdog_})
        if (*t)
            (*t)->cancel();
    // What still waits on this engine resumes from the event loop, after it is gone, finds it
    // gone and ends.
    ++openGeneration_;
    ++recoverToken_;
    // Completes the open that waits for mpv, so its coroutine ends instead of staying suspended on
    // a player that is about to go.
    cancelRunningOpens(QStringLiteral("engine_destroyed"));
    // The list is emptied before its waiters are completed. They resume from the event loop,
    // because resuming inside this destructor would run `disposePlayer` on a half-destroyed
    // engine.
    for (Completer<void>& waiter : std::exchange(unwindWaiters_, {}))
        waiter.completeThenResumeLater();
    // The controller was built on a raw pointer to the player, so it has to go first.
    controller_.reset();
    player_.reset();
}

int MediaKitVideoPlayerEngine::runningTasks()
{
    return media_kit_video_player_engine_detail::g_runningTasks;
}

void MediaKitVideoPlayerEngine::cancelRunningOpens(const QString& stage)
{
    // A new signal is in place before the old one fires. Running opens hold a copy of the old one
    // and are cancelled; an open started afterwards listens to the new one and is left alone.
    std::exchange(openCancel_, std::make_shared<MediaKitSignal>())->fire(stage);
}

void MediaKitVideoPlayerEngine::setExtraMpvOptions(QList<QPair<QString, QString>> options)
{
    media_kit_video_player_engine_detail::extraOptions() = std::move(options);
}

void MediaKitVideoPlayerEngine::installFactoryCreator()
{
    // The kind is ignored: whatever kind is asked for, the factory gets this engine.
    PlayerEngineFactory::setCreator([](PlayerEngineKind) -> std::shared_ptr<PlayerEngine> {
        return std::make_shared<MediaKitVideoPlayerEngine>();
    });
}

// ---- helpers ------------------------------------------------------------------------------------

QHash<QString, QString> MediaKitVideoPlayerEngine::mergeDefaultHeaders(const std::optional<QHash<QString, QString>>& headers)
{
    // The caller's values win and the defaults fill the gaps. The user-agent is searched for in
    // any letter case, while the other two names are matched exactly as lower-case keys.
    QHash<QString, QString> merged = headers.value_or(QHash<QString, QString>{});
    bool hasAgent = false;
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        hasAgent = hasAgent || it.key().compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0;
    if (!hasAgent)
        merged.insert(QStringLiteral("user-agent"), QString::fromLatin1(kDefaultUserAgent));
    if (!merged.contains(QStringLiteral("accept")))
        merged.insert(QStringLiteral("accept"), QString::fromLatin1(kDefaultAccept));
    if (!merged.contains(QStringLiteral("accept-language")))
        merged.insert(QStringLiteral("accept-language"), QString::fromLatin1(kDefaultAcceptLanguage));
    return merged;
}

QStringList MediaKitVideoPlayerEngine::mpvHeaderLines(const QHash<QString, QString>& merged)
{
    // Builds "name: value" lines for mpv's `http-header-fields`. The user-agent and referer are
    // left out because `openCurrent` sets them through mpv's own options. Other header fields of
    // the source are not passed on from here.
    QStringList lines;
    lines << QStringLiteral("accept: ") + merged.value(QStringLiteral("accept"), QString::fromLatin1(kDefaultAccept));
    lines << QStringLiteral("accept-language: ru-RU");
    const QString origin = merged.value(QStringLiteral("origin"));
    if (!origin.isEmpty())
        lines << QStringLiteral("origin: ") + origin;
    // Header values never carry line breaks into mpv.
    for (auto& l : lines)
        l = mpvOptionValue(l);
    return lines;
}

QString MediaKitVideoPlayerEngine::mpvOptionValue(QString value)
{
    // In HTTP a line break ends a header field, so the rest of such a value would be sent as a
    // field of its own. "a\r\nb" becomes "ab".
    return value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

bool MediaKitVideoPlayerEngine::shouldProxyHlsUrl(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme() != QLatin1String("https"))
        return false;
    const QString path = u.path().toLower();
    return path.contains(QLatin1String("manifest.m3u8")) || path.endsWith(QLatin1String(".m3u8"));
}

bool MediaKitVideoPlayerEngine::textFailsOpen(const QString& text)
{
    // Decides which mpv messages end an open early. The two exclusions must come first: "tcp: ...
    // failed to open" would match the word list below, yet it concerns one connection, which
    // FFmpeg's reconnect options may still mend. "HTTP error 403 Forbidden" fails the open at
    // once. Time-outs are left to the limit of `race`.
    const QString l = text.toLower();
    if (l.startsWith(QLatin1String("tcp:")) || l.startsWith(QLatin1String("tls:")))
        return false;
    if (l.contains(QLatin1String("operation timed out")) || l.contains(QLatin1String("connection timed out")))
        return false;
    for (const char* w : {"failed to open", "http error", "server returned", "invalid data", "not found", "forbidden"})
        if (l.contains(QLatin1String(w)))
            return true;
    return false;
}

void MediaKitVideoPlayerEngine::check(quint64 generation, const char* stage) const
{
    // Reads a member, so after a wait the caller has to test its `AliveWatcher` first. A newer
    // initialize, a recover or a cancelling dispose raises `openGeneration_` and makes this throw
    // in the older open.
    if (generation != openGeneration_)
        throw MediaKitOpenCancelled(QString::fromLatin1(stage));
}

QString MediaKitVideoPlayerEngine::hostForLogs() const
{
    return PlayerCrashlyticsLogger::sourceHost(sourceUrl_ ? sourceUrl_ : playbackUrl_);
}

std::optional<PlayerEngine::Duration> MediaKitVideoPlayerEngine::knownDuration() const
{
    // The notifier is emptied when an open starts. Falling back to the last duration seen keeps
    // the buffer and stall computations working until mpv reports again.
    return duration.value() ? duration.value() : lastKnownDuration_;
}

QString MediaKitVideoPlayerEngine::ensureTlsBundle()
{
    // Written once per run: the process's trusted roots (system and added ones) as PEM.
    static QString path;
    // The file is written again when it vanished during the run. After a failed first write the
    // path stays empty, `initPlayer` leaves `tls-ca-file` out, and the next player tries the write
    // again.
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mpv");
    QDir().mkpath(folder);
    const QByteArray pem = MyClient::trustedRootsPem();
    if (AtomicFile::write(folder + QStringLiteral("/tls-roots.pem"), pem))
        path = folder + QStringLiteral("/tls-roots.pem");
    else
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_tls_bundle_failed"));
    return path;
}

// ---- URL preparation --------------------------------------------------------------------------

QCoro::Task<MediaKitVideoPlayerEngine::Prepared> MediaKitVideoPlayerEngine::openHlsProxyFor(
    QHash<QString, QString> headers, HlsProxyPolicy policy, quint64 generation, QUrl source, QString reason)
{
    Running running;
    // Opening the proxy renews its token, so an overtaken open must stop here: going on would
    // invalidate the local URL the newer open is already playing.
    check(generation, "prepare_before_proxy_open");
    AliveWatcher w = alive_.watch();
    const QUrl local = co_await proxy_->open(headers, policy, source);
    if (!w)
        throw MediaKitOpenCancelled(QStringLiteral("prepare_before_proxy_open"));
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_enabled sourceHost=") + source.host() +
                                 QStringLiteral(" reason=") + reason);
    co_return Prepared{true, local.toString()};
}

// There are three outcomes. {false, url} plays directly and the proxy may close. {true, local URL}
// plays through the proxy. {true, url} plays directly for now but still wants the proxy, so the
// next recover prepares the URL anew.
QCoro::Task<MediaKitVideoPlayerEngine::Prepared> MediaKitVideoPlayerEngine::preparePlaybackUrl(
    std::optional<QHash<QString, QString>> headers, HlsProxyPolicy policy, quint64 generation, QString url,
    bool forceProxy, std::optional<qint64> probeTimeoutMs)
{
    Running running;
    const QUrl source(url, QUrl::StrictMode);
    if (!shouldProxyHlsUrl(url) || !source.isValid())
        co_return Prepared{false, url};
    QHash<QString, QString> requestHeaders = mergeDefaultHeaders(headers);
    // Inserted last, so a header of the policy replaces the caller's value or the default under
    // the same key.
    for (auto it = policy.requestHeaders.cbegin(); it != policy.requestHeaders.cend(); ++it)
        requestHeaders.insert(it.key(), it.value());
    AliveWatcher w = alive_.watch();
    // Set when the application resumes with a source that wants the proxy. The old listening
    // server is dropped, and the next proxy open binds a new one. The flag is cleared before the
    // wait so that one resume causes one drop.
    if (invalidateProxyOnPrepare_) {
        invalidateProxyOnPrepare_ = false;
        check(generation, "prepare_before_proxy_invalidate");
        co_await proxy_->invalidateServer();
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("prepare_before_proxy_invalidate"));
    }
    // C++ forbids `co_await` inside a catch handler, so the failure is kept here and the second
    // proxy attempt is made after the block.
    std::exception_ptr failure;
    try {
        // A source with an active policy needs the proxy for its segments whatever its manifest
        // does, so no probe request is spent on it.
        if (policy.enabled) {
            const QString reason = QStringLiteral("segment_redirect_retry_policy");
            // Awaited inside the try, not handed on as a task, so that a failed proxy open reaches
            // the handlers below.
            co_return co_await openHlsProxyFor(requestHeaders, policy, generation, source, reason);
        }
        const MediaKitHlsProxyProbe probe = co_await proxy_->probe(requestHeaders, source, probeTimeoutMs);
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("prepare_before_proxy_open"));
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_probe status=%1 sourceHost=%2 resolvedHost=%3 segments=%4 reason=%5")
                                         .arg(probe.statusCode)
                                         .arg(probe.sourceHost, probe.resolvedHost)
                                         .arg(probe.segmentCount)
                                         .arg(probe.reason));
        if (probe.shouldProxy) {
            const QString reason = QStringLiteral("initial_open_proxy_first");
            co_return co_await openHlsProxyFor(requestHeaders, policy, generation, source, reason);
        }
        co_return Prepared{false, url};
    } catch (const MediaKitOpenCancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w)
        throw MediaKitOpenCancelled(QStringLiteral("prepare_before_proxy_open"));
    // `runRecover` sets this: the source was meant for the proxy before, so a failed probe is no
    // reason to leave it. If this attempt fails too, its error is dropped and the first failure is
    // the one recorded.
    if (forceProxy) {
        try {
            const QString reason = QStringLiteral("probe_failed_force_proxy");
            co_return co_await openHlsProxyFor(requestHeaders, policy, generation, source, reason);
        } catch (const MediaKitOpenCancelled&) {
            throw;
        } catch (...) {
        }
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("prepare_before_proxy_open"));
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        PlayerCrashlyticsLogger::record(e, std::nullopt, QStringLiteral("MediaKit::hlsProxyPrepare"));
    } catch (...) {
    }
    // Failing to prepare does not fail the open. The source is tried directly, and `proxyDesired`
    // stays true so that the proxy is kept and a later recover tries it again.
    co_return Prepared{true, url};
}

// ---- initialize ---------------------------------------------------------------------------------

QCoro::Task<void> MediaKitVideoPlayerEngine::initialize(bool autoPlay, Duration start, QString url,
                                                        PlayerEngineOpenOptions options)
{
    Running running;
    // Taking a new number overtakes whatever open is still running; it ends at its next check.
    const quint64 generation = ++openGeneration_;
    AliveWatcher w = alive_.watch();
    const std::optional<QHash<QString, QString>> headers =
        options.headers.isEmpty() ? std::nullopt : std::optional<QHash<QString, QString>>(options.headers);
    // `sourceUrl_` and `sourceHeaders_` keep what the caller gave, while `playbackUrl_` and
    // `mpvHeaders_` hold what mpv gets. A recover needs the former to prepare the latter again.
    sourceUrl_ = url;
    sourceHeaders_ = headers;
    proxyPolicy_ = options.hlsProxyPolicy;
    isLocalFile_ = options.isLocalFile;

    // The per-open state is reset before anything is awaited: the new player made below starts
    // its stall watchdog from the position shown now, and an older recover stops at once.
    startPosition_ = start;
    playIntent_ = autoPlay;
    recovering_ = false;
    deferredRecoverReason_.reset();
    initializing_ = true;
    if (recoverTimer_)
        recoverTimer_->cancel();
    ++recoverToken_;
    pendingSeekTarget_.reset();
    errorSignal_.reset();
    readySignal_.reset();
    recoverCooldownSet_ = false;
    stallReportedEver_ = false;
    shortHlsChecked_ = false;
    recoverFailCount_ = 0;
    forceRecreate_ = false;
    progressSeen_ = false;
    videoWidth_.reset();
    videoHeight_.reset();
    {
        AnimeEnhancementDebugInfo info = animeEnhancementDebugInfo.value();
        info.sourceWidth.reset();
        info.sourceHeight.reset();
        setEnhancementInfo(info);
    }
    initialized.setValue(false);
    position.setValue(start);
    duration.setValue(std::nullopt);
    bufferedFraction.setValue(0.0);

    // An initialize that a newer one overtook unwinds while the newer one runs: the state is the
    // newer one's then (clearing `initializing_` would let a short-stream reopen cancel its open).
    auto finishFailed = [this, generation] {
        if (generation != openGeneration_)
            return;
        initializing_ = false;
        errorSignal_.reset();
        readySignal_.reset();
    };
    // Logs why a step of the open failed (a cancel at its stage, else `event` with the error) and
    // leaves the state as above.
    auto reportFailure = [&finishFailed](std::exception_ptr failure, const QString& event) {
        try {
            std::rethrow_exception(failure);
        } catch (const MediaKitOpenCancelled& c) {
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_cancelled reason=") + c.stage);
        } catch (const std::exception& e) {
            PlayerCrashlyticsLogger::log(event + QStringLiteral(" error=") + playbackErrorText(e));
        } catch (...) {
            return;
        }
        finishFailed();
    };

    // Preparing the URL (a request to the source) and making the new player (waiting for the old
    // core to go, then a core and its video output) need nothing from each other: the request is
    // under way while the player is made.
    Prepared prepared{false, url};
    std::optional<Completer<PrepareOutcome>> preparing;
    if (options.isLocalFile) {
        prepared = Prepared{false, QUrl::fromLocalFile(QFileInfo(url).absoluteFilePath()).toString()};
    } else if (shouldProxyHlsUrl(url)) {
        preparing.emplace();
        // The result or the exception is stored for later, because nobody awaits this task yet.
        // Copies of the completer share one state, so `preparing` below sees what `done` receives.
        spawn([](QCoro::Task<Prepared> task, Completer<PrepareOutcome> done) -> QCoro::Task<void> {
            Running running;
            PrepareOutcome outcome;
            try {
                outcome.prepared = co_await std::move(task);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            done.complete(std::move(outcome));
        }(preparePlaybackUrl(headers, options.hlsProxyPolicy, generation, url, false, std::nullopt), *preparing));
    }

    // If making the player fails, the preparation is not awaited: it ends by itself and its
    // outcome goes unread.
    try {
        co_await recreatePlayer(generation, "initialOpen", "after_initial_dispose", "after_initial_audio_config",
                                "after_initial_anime_enhancement");
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("after_initial_dispose"));
    } catch (...) {
        // `reportFailure` works on the engine's members, so it is skipped when the engine has
        // gone. The exception itself is passed on in both cases.
        if (w)
            reportFailure(std::current_exception(), QStringLiteral("mediakit_initialize_failed"));
        throw;
    }
    if (preparing) {
        const PrepareOutcome outcome = co_await preparing->future();
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("after_playback_url_prepare"));
        // `preparePlaybackUrl` turns failures of the request into a direct URL, so a cancel is the
        // usual error here. Another exception leaves through the try unchanged.
        if (outcome.error) {
            finishFailed();
            try {
                std::rethrow_exception(outcome.error);
            } catch (const MediaKitOpenCancelled& c) {
                PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_cancelled reason=") + c.stage);
                throw;
            }
        }
        prepared = outcome.prepared;
    }
    // `recreatePlayer` checked the generation already, but the wait for the preparation may have
    // let a newer open in since.
    if (generation != openGeneration_)
        throw MediaKitOpenCancelled(QStringLiteral("after_playback_url_prepare"));

    playbackUrl_ = prepared.url;
    proxied_ = !options.isLocalFile && prepared.url != url;
    proxyDesired_ = options.isLocalFile ? false : prepared.proxyDesired;
    // Through the proxy mpv talks to the loopback server, which adds the source's headers
    // upstream. On a direct open mpv has to send them itself.
    mpvHeaders_ = proxied_ ? std::nullopt : headers;
    PlayerCrashlyticsLogger::setKey(QStringLiteral("player_proxy_enabled"), proxied_);
    if (!proxyDesired_)
        scheduleProxyShutdown(QStringLiteral("source_without_proxy"));
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_start format=%1 host=%2 proxy=%3 autoPlay=%4 startMs=%5")
                                     .arg(PlayerCrashlyticsLogger::sourceFormat(url), PlayerCrashlyticsLogger::sourceHost(url),
                                          boolText(proxied_), boolText(autoPlay))
                                     .arg(start.count()));

    std::exception_ptr failure;
    try {
        // The two ways have attempt limits of their own: a proxied open that uses up its attempts
        // can still fall back to the direct URL below, whereas a direct one has nothing left to
        // fall back to.
        co_await openAndWaitUntilReady(autoPlay, generation, start, proxied_ ? kProxiedAttempts : kDirectAttempts);
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("before_initialize_success"));
        check(generation, "before_initialize_success");
        succeedInitialize(autoPlay);
        co_return;
    } catch (const MediaKitOpenCancelled& c) {
        if (!w)
            throw;
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_cancelled reason=") + c.stage);
        finishFailed();
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w)
        std::rethrow_exception(failure);
    // The decision about the direct fallback is made from the error's text, so the stored
    // exception is thrown once more to read it.
    QString error;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        error = playbackErrorText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    bool taken = false;
    try {
        taken = co_await switchToDirectForInitialRetry(error, headers, generation, url);
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("before_direct_fallback"));
    } catch (const MediaKitOpenCancelled& c) {
        if (w) {
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_cancelled reason=") + c.stage);
            finishFailed();
        }
        throw;
    }
    // No fallback was possible: the caller gets the failure of the open itself.
    if (!taken) {
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_failed error=") + error);
        finishFailed();
        std::rethrow_exception(failure);
    }
    // The last chance: after this round there is no further fallback, so its error goes to the
    // caller.
    try {
        co_await openAndWaitUntilReady(autoPlay, generation, start, kDirectAttempts);
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("before_direct_initialize_success"));
        check(generation, "before_direct_initialize_success");
        succeedInitialize(autoPlay);
    } catch (...) {
        if (w)
            reportFailure(std::current_exception(), QStringLiteral("mediakit_initialize_direct_fallback_failed"));
        throw;
    }
}

void MediaKitVideoPlayerEngine::succeedInitialize(bool autoPlay)
{
    initialized.setValue(true);
    if (autoPlay)
        startStartupWatchdog();
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initialize_success format=%1 proxy=%2")
                                     .arg(PlayerCrashlyticsLogger::sourceFormat(sourceUrl_.value_or(QString())), boolText(proxied_)));
    // Has to be cleared before the short-duration check below, which returns at once while an
    // initialize is running. `onDuration` was turned away for that reason when the first duration
    // came.
    initializing_ = false;
    errorSignal_.reset();
    readySignal_.reset();
    if (lastKnownDuration_ && lastKnownDuration_->count() > 0)
        maybeRecoverSuspiciousShortHlsDuration(*lastKnownDuration_);
}

// An attempt has two stages: the open with its first frame, then the first duration from mpv. Each
// stage has its own time limit, so a slow attempt can take up to twice that limit.
QCoro::Task<void> MediaKitVideoPlayerEngine::openAndWaitUntilReady(bool autoPlay, quint64 generation, Duration start,
                                                                   int maxAttempts)
{
    Running running;
    AliveWatcher w = alive_.watch();
    for (int i = 1; i <= maxAttempts; ++i) {
        // A signal that fired stays `done`, so each attempt gets new ones. The local copies keep
        // this attempt on its own pair even when the members are reset or replaced during a wait.
        errorSignal_ = std::make_shared<MediaKitSignal>();
        readySignal_ = std::make_shared<MediaKitSignal>();
        auto error = errorSignal_;
        auto ready = readySignal_;
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initial_open_attempt attempt=%1 attempts=%2 proxy=%3 host=%4")
                                         .arg(i)
                                         .arg(maxAttempts)
                                         .arg(boolText(proxied_), hostForLogs()));
        std::exception_ptr failure;
        try {
            const std::shared_ptr<MediaKitSignal> none;
            const QString openTimeout = QStringLiteral("MediaKit open did not complete in 20s");
            // `openCurrent` begins to run in this line, before `race` starts listening.
            std::optional<QCoro::Task<void>> open(openCurrent(autoPlay, generation, start));
            co_await media_kit_video_player_engine_detail::race(std::move(open), error, none, kOpenTimeoutMs, openTimeout);
            // The open can win the race although mpv reported a fatal error as well, so the signal
            // is looked at once more.
            if (error->done)
                throw std::runtime_error(error->text.toStdString());
            // `onDuration` may have fired this during the open already; then there is nothing to
            // wait for. The second race has no task and ends by signal or time-out.
            if (!ready->done) {
                const QString readyTimeout = QStringLiteral("MediaKit init did not become ready in 20s");
                std::optional<QCoro::Task<void>> nothing;
                co_await media_kit_video_player_engine_detail::race(std::move(nothing), error, ready, kOpenTimeoutMs,
                                                                    readyTimeout);
            }
            co_return;
        } catch (const MediaKitOpenCancelled&) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!w)
            std::rethrow_exception(failure);
        if (generation != openGeneration_)
            throw MediaKitOpenCancelled(QStringLiteral("initial_open_catch"));
        QString text;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            text = playbackErrorText(e);
        }
        // `i` counts from 1. With three attempts, failures of the first and second are retried if
        // their text allows it, and the third is passed on.
        if (!playbackInitialOpenRetryable(text) || i >= maxAttempts)
            std::rethrow_exception(failure);
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_initial_open_retry attempt=%1 error=%2").arg(i).arg(text));
        // The pause before the next attempt ends early when the engine goes, so the open ends
        // with it instead of staying suspended.
        if (!co_await sleepWhileAlive(kRetryStepMs * i, this) || !w)
            throw MediaKitOpenCancelled(QStringLiteral("initial_open_catch"));
        // A timed-out `openCurrent` may still be running on the old player. Replacing the player
        // raises `playerSerial_`, which ends that coroutine at its next check although the
        // generation is unchanged.
        co_await recreatePlayer(generation, "retryOpen", "after_retry_dispose", "after_retry_audio_config",
                                "after_retry_anime_enhancement");
        if (!w)
            throw MediaKitOpenCancelled(QStringLiteral("after_retry_dispose"));
    }
}

// Opens `playbackUrl_` on the current player and finishes once mpv is ready and the first frame is
// drawn, then applies rate and volume. It sets no time limit of its own: its callers run it inside
// `race`.
QCoro::Task<void> MediaKitVideoPlayerEngine::openCurrent(bool autoPlay, quint64 generation, Duration start)
{
    Running running;
    AliveWatcher w = alive_.watch();
    ++inFlightOpens_;
    // Being a destructor, this counts down on return and on exception alike. The last open to
    // leave releases a waiting `disposePlayer`. The watcher is needed because this frame can
    // outlive the engine.
    struct InFlight {
        MediaKitVideoPlayerEngine* engine;
        AliveWatcher w;
        ~InFlight()
        {
            if (!w)
                return;
            if (--engine->inFlightOpens_ == 0)
                for (Completer<void>& waiter : std::exchange(engine->unwindWaiters_, {}))
                    waiter.complete();
        }
    } inFlight{this, w};
    // Copied before the first wait: `cancelRunningOpens` swaps the member, and this open must hear
    // the signal that belonged to its own time.
    const std::shared_ptr<MediaKitSignal> cancel = openCancel_;
    if (!player_ || !controller_ || !playbackUrl_)
        co_return;
    const quint64 serial = playerSerial_;
    // The generation tells a newer open, the serial tells a new player within the same open, as
    // after a retry. Past this check `player_` and `controller_` are those the open started with.
    auto checkHere = [&](const char* stage) {
        if (!w)
            throw MediaKitOpenCancelled(QString::fromLatin1(stage));
        if (generation != openGeneration_ || serial != playerSerial_)
            throw MediaKitOpenCancelled(QString::fromLatin1(stage));
    };
    checkHere("before_open");
    const QHash<QString, QString> merged = mergeDefaultHeaders(mpvHeaders_);
    QStringList headerLines;
    if (!isLocalFile_) {
        // A refused option is logged and the open goes on: playing with mpv's own value is better
        // than not playing.
        auto setOrLog = [this](const QString& name, const QString& value) {
            QString error;
            if (!player_->setProperty(name, value, &error))
                PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_network_timeout_config_failed error=") + error);
        };
        // mpv writes both into request heads: no line break may reach it.
        setOrLog(QStringLiteral("user-agent"),
                 mpvOptionValue(merged.value(QStringLiteral("user-agent"), QString::fromLatin1(kDefaultUserAgent))));
        // Set on every open, empty too: the option outlives the open that set it.
        setOrLog(QStringLiteral("referrer"), mpvOptionValue(merged.value(QStringLiteral("referer"))));
        headerLines = mpvHeaderLines(merged);
        QString error;
        if (!player_->setStringList(QStringLiteral("http-header-fields"), headerLines, &error))
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_network_timeout_config_failed error=") + error);
        // In seconds, and lower than the 20 that `recreatePlayer` gave the new player. From here
        // on network opens use this value.
        setOrLog(QStringLiteral("network-timeout"), QStringLiteral("5"));
        // Options for FFmpeg's HLS reader and HTTP client. Dropped connections and 5xx answers are
        // retried with pauses of at most 2 seconds, while a 4xx answer fails at once. Extensions
        // are not judged, because the proxy's addresses look like "/segment?id=..." and have none.
        const QList<QPair<QString, QString>> lavf = {
            {"seg_max_retry", "8"},
            {"reconnect", "1"},
            {"reconnect_on_network_error", "1"},
            {"reconnect_on_http_error", "5xx"},
            {"reconnect_streamed", "1"},
            {"reconnect_delay_max", "2"},
            {"reconnect_max_retries", "8"},
            {"strict", "experimental"},
            {"allowed_extensions", "ALL"},
            {"protocol_whitelist", media_kit_video_player_engine_detail::networkProtocols().join(',')},
        };
        if (!player_->setKeyValues(QStringLiteral("demuxer-lavf-o"), lavf, &error))
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_network_timeout_config_failed error=") + error);
        checkHere("after_network_config");
    } else {
        // A local file reaches only local protocols inside the demuxer. A downloaded job's local
        // playlist names its keys "resource_NNN.bin" and keeps the segment extensions of the source
        // URLs, so the HLS reader may not judge files by their extension (the protocols above still
        // keep every line of it on the disk).
        const QList<QPair<QString, QString>> lavf = {
            {"allowed_extensions", "ALL"},
            {"allowed_segment_extensions", "ALL"},
            {"extension_picky", "0"},
            {"protocol_whitelist", media_kit_video_player_engine_detail::localProtocols().join(',')},
        };
        player_->setKeyValues(QStringLiteral("demuxer-lavf-o"), lavf);
    }
    // mpv takes seconds: a start of 1500 ms becomes 1.5. Giving the start with the open makes a
    // separate seek afterwards unnecessary. For a local file the header list is empty.
    player_->open(*playbackUrl_, headerLines, double(start.count()) / 1000.0, autoPlay);
    checkHere("after_open");
    // The wait for mpv ends at once when the open is cancelled (resumed from the event loop, not
    // inside the canceller): a disposal then never waits out its limit for an open that would
    // only end with its first frame.
    using media_kit_video_player_engine_detail::OpenSettled;
    auto settled = std::make_shared<Completer<OpenSettled>>();
    {
        std::weak_ptr<Completer<OpenSettled>> weak = settled;
        // Held weakly because the cancel signal can outlive this open; a later cancel then finds
        // nothing to complete.
        cancel->listen([weak](const QString& stage) {
            if (auto s = weak.lock())
                s->completeThenResumeLater(OpenSettled{std::make_exception_ptr(MediaKitOpenCancelled(stage))});
        });
    }
    // Both waits are started before this coroutine suspends, so neither the ready state nor the
    // first frame can slip by unnoticed.
    QCoro::Task<void> readyWait = player_->waitUntilReady();
    QCoro::Task<void> frameWait = controller_->waitUntilFirstFrameRendered();
    spawn(media_kit_video_player_engine_detail::waitBoth(std::move(readyWait), std::move(frameWait), settled));
    const OpenSettled outcome = co_await settled->future();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // The player may have been replaced during the wait. Without this check the rate and volume
    // below would go to a player of another open.
    checkHere("after_ready");
    if (start.count() > 0) {
        // A recover starts a little before the position on screen. Setting that earlier value here
        // would make the slider jump back, so it stays pinned until the recover ends.
        if (!recovering_) {
            position.setValue(start);
            lastKnownPosition_ = start;
        }
        pendingSeekTarget_.reset();
    }
    // Rate and volume belong to the player, and a new one starts with its defaults, so the
    // requested values are applied after each open. A volume of 0.5 becomes mpv's 50.
    player_->setSpeed(requestedRate_);
    checkHere("after_set_rate");
    player_->setVolume(std::clamp(requestedVolume_, 0.0, 1.0) * 100.0);
    checkHere("after_set_volume");
}

QCoro::Task<bool> MediaKitVideoPlayerEngine::switchToDirectForInitialRetry(QString error,
                                                                           std::optional<QHash<QString, QString>> headers,
                                                                           quint64 generation, QString url)
{
    Running running;
    check(generation, "before_direct_fallback");
    // False tells `initialize` that nothing was changed and that it should report the original
    // failure: either no proxy was in use, or the error is of a kind that another attempt would
    // not help.
    if (!proxied_ || !playbackInitialOpenRetryable(error))
        co_return false;
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_direct_fallback_after_hls_proxy error=") + error);
    scheduleProxyShutdown(QStringLiteral("direct_fallback"));
    playbackUrl_ = url;
    proxied_ = false;
    proxyDesired_ = false;
    // Without the proxy mpv has to send the source's headers itself.
    mpvHeaders_ = headers;
    errorSignal_.reset();
    readySignal_.reset();
    co_await recreatePlayer(generation, "retryOpen", "after_retry_dispose", "after_retry_audio_config",
                            "after_retry_anime_enhancement");
    co_return true;
}

QCoro::Task<void> MediaKitVideoPlayerEngine::recreatePlayer(quint64 generation, const char* disposeReason,
                                                            const char* afterDispose, const char* afterAudio,
                                                            const char* afterEnhancement)
{
    Running running;
    AliveWatcher w = alive_.watch();
    const QString reason = QString::fromLatin1(disposeReason);
    // False, because this disposal is part of the running open. With true it would raise the
    // generation, and the checks below would cancel the very open that asked for the new player.
    co_await disposePlayer(reason, false);
    if (!w)
        throw MediaKitOpenCancelled(QString::fromLatin1(afterDispose));
    // A dying core whose end hangs finishes in the background: the new source never waits for it
    // longer than the limit.
    if (!co_await MpvPlayer::destroyedCoresGone(kCoreGoneWaitMs) && w)
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_core_destroy_slow pending=%1").arg(MpvPlayer::destroyedCoresPending()));
    if (!w)
        throw MediaKitOpenCancelled(QString::fromLatin1(afterDispose));
    check(generation, afterDispose);
    initPlayer();
    QString error;
    if (!player_->setProperty(QStringLiteral("network-timeout"), QStringLiteral("20"), &error))
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_network_timeout_failed error=") + error);
    check(generation, afterAudio);
    // Done before the caller opens the source, so the shaders and properties are in place when the
    // video starts.
    if (enhancementEnabled_) {
        co_await applyAnimeEnhancementSettings();
        if (!w)
            throw MediaKitOpenCancelled(QString::fromLatin1(afterEnhancement));
        check(generation, afterEnhancement);
    }
}

void MediaKitVideoPlayerEngine::initPlayer()
{
    MpvPlayer::Configuration config;
    config.protocolWhitelist = media_kit_video_player_engine_detail::networkProtocols();
    // `idle` keeps the core alive with nothing loaded, which is its state until `openCurrent`
    // gives it a source. `pause` stops a loaded file from starting by itself, and `keep-open`
    // leaves it loaded at its end, so a seek back still works.
    config.options = {
        {"idle", "yes"}, {"pause", "yes"}, {"keep-open", "yes"}, {"audio-display", "no"},
        {"network-timeout", "5"}, {"scale", "bilinear"}, {"dscale", "bilinear"}, {"dither", "no"},
        {"cache", "yes"}, {"cache-on-disk", "yes"}, {"hr-seek", "yes"}, {"hr-seek-framedrop", "no"},
        {"correct-downscaling", "no"}, {"linear-downscaling", "no"}, {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"}, {"subs-fallback", "yes"}, {"subs-with-matching-audio", "yes"},
        {"osc", "no"}, {"osd-level", "0"}, {"sub-ass", "no"}, {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        // No user scripts, config files, key bindings or downloader hooks inside the application.
        {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"input-default-bindings", "no"},
        // TLS is verified against the process's trusted roots, like every client of the application.
        {"tls-verify", "yes"},
    };
    // The disk cache lives in the application's cache folder; mpv writes its cache files there but
    // does not create the folder.
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/mpv");
    QDir().mkpath(cacheDir);
    config.options.append({QStringLiteral("cache-dir"), cacheDir});
    const QString bundle = ensureTlsBundle();
    if (!bundle.isEmpty())
        config.options.append({QStringLiteral("tls-ca-file"), bundle});
    config.options.append(media_kit_video_player_engine_detail::extraOptions());
    auto player = std::make_unique<MpvPlayer>(config);
    // An option this libmpv does not accept costs a breadcrumb, not the player.
    for (const QString& name : player->rejectedOptions())
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_option_rejected name=") + name);
    // The controller keeps to this raw pointer, hence the rule that it is released before the
    // player. Both are built as locals first, so an exception leaves the members as they were.
    auto controller = std::make_unique<MpvVideoController>(player.get());
    player_ = std::move(player);
    controller_ = std::move(controller);
    // Ends an `openCurrent` that still belongs to an earlier player.
    ++playerSerial_;
    ++playersCreated_;
    MpvPlayer* p = player_.get();
    connect(p, &MpvPlayer::errorText, this, &MediaKitVideoPlayerEngine::onError);
    connect(p, &MpvPlayer::playingChanged, this, &MediaKitVideoPlayerEngine::onPlaying);
    connect(p, &MpvPlayer::positionChanged, this, &MediaKitVideoPlayerEngine::onPosition);
    connect(p, &MpvPlayer::durationChanged, this, &MediaKitVideoPlayerEngine::onDuration);
    connect(p, &MpvPlayer::bufferedEndChanged, this, &MediaKitVideoPlayerEngine::onBuffered);
    // mpv counts volume from 0 to 100, the notifier from 0 to 1.
    connect(p, &MpvPlayer::volumeChanged, this, [this](double v) { volume.setValue(v / 100.0); });
    connect(p, &MpvPlayer::videoSizeChanged, this, &MediaKitVideoPlayerEngine::onVideoSize);
    // The view reacts by taking over the new controller.
    emit playerChanged();
    startStallWatchdog();
}

// Takes the player down in a fixed order: running opens first, then queued enhancement work, then
// the timers and connections, then the controller and the player. `cancelOpen` is true when the
// source is being dropped and false when a running open merely swaps its player.
QCoro::Task<void> MediaKitVideoPlayerEngine::disposePlayer(QString reason, bool cancelOpen)
{
    Running running;
    AliveWatcher w = alive_.watch();
    if (cancelOpen) {
        // Raised before the cancel is sent, so an open that wakes up already sees that it was
        // overtaken.
        ++openGeneration_;
        cancelRunningOpens(QStringLiteral("dispose_") + reason);
    }
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_dispose reason=") + reason);
    if (cancelOpen && inFlightOpens_ > 0) {
        // The last open to unwind, the limit or the engine's end completes the wait; nothing of
        // it is left waiting afterwards.
        Completer<void> unwound;
        unwindWaiters_.push_back(unwound);
        const ClockTimerHandle limit = Clock::instance().schedule(kDisposeUnwindMs, this, [unwound]() mutable {
            unwound.complete();
        });
        co_await unwound.future();
        if (!w)
            co_return;
        limit->cancel();
        if (inFlightOpens_ > 0)
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_dispose_open_unwind_timeout inFlight=%1").arg(inFlightOpens_));
    }
    // Enhancement calls still waiting in the queue find themselves outdated and do nothing. The
    // last completer is then awaited, since it completes after those before it. The player
    // therefore does not disappear under a call that is using it.
    ++enhancementGeneration_;
    if (enhancementQueue_) {
        Completer<void> queue = *enhancementQueue_;
        co_await queue.future();
        if (!w)
            co_return;
    }
    nativePipActive.setValue(false);
    stopStallWatchdog();
    stopStartupWatchdog();
    // Cut before the player is destroyed, so its last notifications cannot change the state of the
    // next source.
    if (player_)
        disconnect(player_.get(), nullptr, this, nullptr);
    // The members are emptied before `playerChanged` is emitted. The view then sees no controller
    // and lets go of it while the object still exists; only after that are the two destroyed,
    // controller first.
    auto controller = std::move(controller_);
    auto player = std::move(player_);
    if (player)
        ++playerSerial_;
    emit playerChanged();
    controller.reset();
    player.reset();
}

// Closes the proxy after a pause unless another open began meanwhile. The generation is remembered
// at the time of the call, so a caller that also disposes the player must call this afterwards: a
// cancelling dispose raises the generation and would void the shutdown.
void MediaKitVideoPlayerEngine::scheduleProxyShutdown(const QString& reason)
{
    const quint64 generation = openGeneration_;
    QPointer<MediaKitVideoPlayerEngine> self(this);
    Clock::instance().schedule(kProxyShutdownDelayMs, this, [self, generation, reason] {
        if (!self || self->openGeneration_ != generation)
            return;
        spawn(media_kit_video_player_engine_detail::counted(self->proxy_->close(reason)));
    });
}

// ---- notifiers from mpv ----------------------------------------------------------------------

void MediaKitVideoPlayerEngine::onError(const QString& text)
{
    const qint64 now = Clock::instance().monotonicMs();
    // Errors within the throttle window are counted, not logged, and the next line that gets
    // through carries their number. Three dropped errors give "suppressed=3".
    if (errorBreadcrumbEver_ && now - lastErrorBreadcrumbAt_ < kErrorBreadcrumbThrottleMs) {
        ++suppressedErrors_;
    } else {
        QString line = QStringLiteral("mediakit_stream_error error=") + text;
        if (suppressedErrors_ >= 1)
            line += QStringLiteral(" suppressed=%1").arg(suppressedErrors_);
        suppressedErrors_ = 0;
        errorBreadcrumbEver_ = true;
        lastErrorBreadcrumbAt_ = now;
        PlayerCrashlyticsLogger::log(line);
        const QString l = text.toLower();
        if (l.contains(QLatin1String("egl")) || l.contains(QLatin1String("vo/gpu")) || l.contains(QLatin1String("no video")))
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_video_output_failed error=") + text);
    }
    // Outside the throttle on purpose: an error kept out of the log must still end the open. The
    // signal exists while an open or a recover waits. At other times an error is just logged, and
    // the watchdogs act if playback really stops.
    if (errorSignal_ && !errorSignal_->done && textFailsOpen(text)) {
        playing.setValue(false);
        errorSignal_->fire(text);
    }
}

void MediaKitVideoPlayerEngine::onPlaying(bool mpvPlaying)
{
    // mpv reports playing while it is still loading. The notifier waits until the position has
    // moved once; `onPosition` sets it at that moment.
    playing.setValue(mpvPlaying && !recovering_ && progressSeen_);
    if (mpvPlaying)
        lastProgressAt_ = Clock::instance().monotonicMs();
}

void MediaKitVideoPlayerEngine::onPosition(double seconds)
{
    // Negative times count as 0 and the rest is rounded to whole milliseconds: 12.3456 s becomes
    // 12346.
    const Duration value{qint64(std::llround(std::max(0.0, seconds) * 1000.0))};
    const qint64 now = Clock::instance().monotonicMs();
    // While the source is being reopened the new position may start lower. The shown position can
    // grow here but does not go back, so the slider stands still until the recover ends.
    if (recovering_) {
        if (value > lastKnownPosition_)
            lastKnownPosition_ = value;
        position.setValue(lastKnownPosition_);
        return;
    }
    if (!pendingSeekTarget_) {
        const Duration previous = lastKnownPosition_;
        lastKnownPosition_ = value;
        // A fall to the very start without a seek is taken for a glitch of the stream. After 65000
        // ms a report of 0 leaves 65000 on screen. A seek to 0 by the user comes through the
        // `pendingSeekTarget_` branch below and is shown.
        if (playIntent_ && value.count() <= 200 && previous.count() > 2000) {
            lastKnownPosition_ = previous;
            position.setValue(previous);
        } else {
            position.setValue(value);
        }
        // Any position beyond the baseline is progress and restarts the stall clock. The first
        // progress of an open also ends the startup watchdog and lets `playing` become true; an
        // unknown state of mpv counts as playing, since the position moves.
        if (value > progressBaseline_) {
            progressBaseline_ = value;
            lastProgressAt_ = now;
            if (!progressSeen_) {
                progressSeen_ = true;
                stopStartupWatchdog();
                playing.setValue(player_ ? player_->playingState().value_or(true) : true);
            }
        }
        return;
    }
    // After a seek mpv may still report the old place. With a seek from 10 s to 60 s, reports near
    // 10 s are shown as 60 s until one lands within the tolerance or the pin time has passed. Then
    // mpv's value is trusted again.
    const qint64 distance = std::llabs(value.count() - pendingSeekTarget_->count());
    if (distance <= kSeekPinToleranceMs || now - pendingSeekSetAt_ > kSeekPinMs) {
        pendingSeekTarget_.reset();
        lastKnownPosition_ = value;
        position.setValue(value);
        progressBaseline_ = value;
        lastProgressAt_ = now;
    } else {
        lastKnownPosition_ = *pendingSeekTarget_;
        position.setValue(*pendingSeekTarget_);
    }
}

void MediaKitVideoPlayerEngine::onDuration(double seconds)
{
    // mpv has no usable duration yet, or has lost it. The last one seen is shown instead, so the
    // slider keeps its length.
    if (seconds < 0.000001) {
        if (lastKnownDuration_)
            duration.setValue(lastKnownDuration_);
        return;
    }
    const Duration d{qint64(std::llround(seconds * 1000.0))};
    duration.setValue(d);
    lastKnownDuration_ = d;
    // The first duration is what `openAndWaitUntilReady` takes for "ready". `lastKnownDuration_`
    // is stored before the signal fires, because the woken open goes on to `succeedInitialize`,
    // which reads it.
    if (readySignal_)
        readySignal_->fire(QString());
    maybeRecoverSuspiciousShortHlsDuration(d);
}

void MediaKitVideoPlayerEngine::onBuffered(double seconds)
{
    const auto known = knownDuration();
    if (!known || known->count() < 1)
        return;
    // The buffer's end as a share of the whole: 30 s of 1200 s gives 0.025. Without a known
    // duration the old fraction stays.
    bufferedFraction.setValue(double(qint64(seconds * 1000.0)) / double(known->count()));
}

void MediaKitVideoPlayerEngine::onVideoSize(int width, int height)
{
    bool changed = false;
    if (width > 0) {
        changed = changed || videoWidth_ != width;
        videoWidth_ = width;
    }
    if (height > 0) {
        changed = changed || videoHeight_ != height;
        videoHeight_ = height;
    }
    // The enhancement pipeline is chosen by the video's height, so a new size may ask for another
    // one. A dimension of zero or less leaves the previous value in place.
    if (width > 0 || height > 0)
        updateAnimeEnhancementSourceSize();
}

// ---- commands -----------------------------------------------------------------------------------

QCoro::Task<void> MediaKitVideoPlayerEngine::play()
{
    // The wish is stored even when nothing can be started now. `runRecover` reads it at its end
    // and then plays or pauses, so a press during a recover is not lost.
    playIntent_ = true;
    if (recovering_) {
        pinUiToLastKnown();
        co_return;
    }
    // Measuring starts anew. Otherwise a pause of a minute would look like a minute without
    // progress, and the stall watchdog would start a recover at once.
    progressBaseline_ = position.value();
    lastProgressAt_ = Clock::instance().monotonicMs();
    if (player_) {
        player_->setVolume(std::clamp(volume.value(), 0.0, 1.0) * 100.0);
        player_->play();
    }
    lastProgressAt_ = Clock::instance().monotonicMs();
    startStartupWatchdog();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::pause()
{
    playIntent_ = false;
    if (recovering_) {
        pinUiToLastKnown();
        co_return;
    }
    if (player_)
        player_->pause();
    // With playback stopped on purpose, a position that does not move is no fault.
    stopStartupWatchdog();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::seekTo(Duration target)
{
    // The shown position and the pin are set before mpv is asked, so the slider jumps at once. The
    // lower bound is 0; the end is not checked here.
    const Duration p = std::max(target, Duration{0});
    lastKnownPosition_ = p;
    position.setValue(p);
    pendingSeekTarget_ = p;
    pendingSeekSetAt_ = Clock::instance().monotonicMs();
    // Needed for a seek back: with the baseline left at 600 s, positions after a seek to 60 s
    // would not count as progress and the stall watchdog would fire.
    progressBaseline_ = p;
    lastProgressAt_ = pendingSeekSetAt_;
    // The player is being reopened or does not exist, so the target is just recorded. A recover
    // that has yet to start works out its resume point from these values.
    if (recovering_ || !player_)
        co_return;
    // mpv refused the seek, so its target must not stay pinned; the next report shows the real
    // position again.
    if (!player_->seek(double(p.count()) / 1000.0))
        pendingSeekTarget_.reset();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::scrubTo(Duration target)
{
    co_await seekTo(target);
}

QCoro::Task<void> MediaKitVideoPlayerEngine::setRate(double rate)
{
    // Remembered for `openCurrent`, which applies it to the next player or source. During a
    // recover that is the only way it takes effect. `setVolume` follows the same pattern.
    requestedRate_ = rate;
    if (!recovering_ && player_)
        player_->setSpeed(rate);
    co_return;
}

QCoro::Task<void> MediaKitVideoPlayerEngine::setVolume(double v)
{
    const double clamped = std::clamp(v, 0.0, 1.0);
    requestedVolume_ = clamped;
    volume.setValue(clamped);
    if (!recovering_ && player_)
        player_->setVolume(clamped * 100.0);
    co_return;
}

QCoro::Task<void> MediaKitVideoPlayerEngine::setResize(ResizeMode mode)
{
    resize.setValue(mode);
    co_return;
}

QCoro::Task<void> MediaKitVideoPlayerEngine::resetData()
{
    Running running;
    for (auto* t : {&recoverTimer_, &startupWatchdog_, &stallWatchdog_})
        if (*t)
            (*t)->cancel();
    // Together with the reset of `playbackUrl_` this ends a recover that is waiting or under way.
    // The state is cleared before the first wait, so the interface shows an empty player while the
    // old one is still being taken down.
    ++recoverToken_;
    resetNotifiers();
    resize.setValue(ResizeMode::contain);
    playbackUrl_.reset();
    sourceUrl_.reset();
    mpvHeaders_.reset();
    proxied_ = false;
    isLocalFile_ = false;
    startPosition_ = Duration{0};
    lastKnownPosition_ = Duration{0};
    lastKnownDuration_.reset();
    pendingSeekTarget_.reset();
    playIntent_ = false;
    initializing_ = false;
    recovering_ = false;
    errorSignal_.reset();
    readySignal_.reset();
    recoverFailCount_ = 0;
    stallReportedEver_ = false;
    forceRecreate_ = false;
    progressSeen_ = false;
    shortHlsChecked_ = false;
    progressBaseline_ = Duration{0};
    lastProgressAt_ = 0;
    recoverCooldownSet_ = false;
    videoWidth_.reset();
    videoHeight_.reset();
    requestedRate_ = 1.0;
    requestedVolume_ = 1.0;
    {
        AnimeEnhancementDebugInfo info = animeEnhancementDebugInfo.value();
        info.sourceWidth.reset();
        info.sourceHeight.reset();
        setEnhancementInfo(info);
    }
    AliveWatcher w = alive_.watch();
    const QString reason = QStringLiteral("switchSource");
    co_await disposePlayer(reason, true);
    if (!w)
        co_return;
    // After the disposal, because that raised the generation the shutdown compares with. A new
    // source opened within the delay keeps the server running.
    scheduleProxyShutdown(QStringLiteral("resetData"));
}

QCoro::Task<void> MediaKitVideoPlayerEngine::dispose()
{
    Running running;
    // A disposed engine must not start a recover when the application comes back, so the
    // connection and the deferred reason go first.
    disconnect(lifecycleConnection_);
    deferredRecoverReason_.reset();
    for (auto* t : {&recoverTimer_, &startupWatchdog_, &stallWatchdog_})
        if (*t)
            (*t)->cancel();
    ++recoverToken_;
    initialized.setValue(false);
    playing.setValue(false);
    playIntent_ = false;
    initializing_ = false;
    recovering_ = false;
    AliveWatcher w = alive_.watch();
    const QString reason = QStringLiteral("engineDispose");
    co_await disposePlayer(reason, true);
    if (!w)
        co_return;
    scheduleProxyShutdown(QStringLiteral("engineDispose"));
}

// ---- view ---------------------------------------------------------------------------------------

namespace media_kit_video_player_engine_detail {

// Empty (zero size) until the engine is initialised with a video output; then the video, fitted
// as the engine's resize notifier says, on black. Pauses a playing player when the application is
// paused or detached while it is shown.
class MediaKitVideoView : public QWidget {
public:
    // The view follows three things: whether there is something to show, how it is fitted, and
    // which controller exists. The last changes with each new player, also while `initialized`
    // stays true during a recover.
    MediaKitVideoView(MediaKitVideoPlayerEngine* engine, QWidget* parent) : QWidget(parent), engine_(engine)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setAutoFillBackground(false);
        connect(&engine->initialized, &ValueNotifierBase::changed, this, [this] { rebuild(); });
        connect(&engine->resize, &ValueNotifierBase::changed, this, [this] { rebuild(); });
        connect(engine, &MediaKitVideoPlayerEngine::playerChanged, this, [this] { rebuild(); });
        connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
            // A view that is not on screen leaves playback alone.
            if (!engine_ || !isVisible())
                return;
            if ((s == AppLifecycleState::paused || s == AppLifecycleState::detached) && engine_->playing.value())
                spawn(engine_->pause());
        });
        rebuild();
    }

    MpvVideoView* video() const { return video_; }

private:
    void rebuild()
    {
        if (!engine_)
            return;
        const bool show = engine_->initialized.value() && engine_->videoController();
        if (!show) {
            // Letting go of the controller matters more than hiding: `disposePlayer` destroys it
            // right after the signal that leads here.
            if (video_) {
                video_->setController(nullptr);
                video_->hide();
            }
            setMinimumSize(0, 0);
            return;
        }
        // Made when first needed and then kept, so later players reuse the same widget with
        // another controller.
        if (!video_) {
            video_ = new MpvVideoView(this);
            video_->setObjectName(QStringLiteral("mediaKitVideo"));
            layout()->addWidget(video_);
        }
        video_->setResizeMode(engine_->resize.value());
        video_->setController(engine_->videoController());
        video_->show();
    }

    // The view belongs to its parent widget and can outlive the engine.
    QPointer<MediaKitVideoPlayerEngine> engine_;
    MpvVideoView* video_ = nullptr;
};

} // namespace media_kit_video_player_engine_detail

QWidget* MediaKitVideoPlayerEngine::buildView(QWidget* parent)
{
    return new media_kit_video_player_engine_detail::MediaKitVideoView(this, parent);
}

// ---- watchdogs and recovery ----------------------------------------------------------------------

void MediaKitVideoPlayerEngine::startStartupWatchdog()
{
    // Restarting replaces an older timer, so at most one runs. This watchdog covers the time until
    // the position first moves; after that the stall watchdog takes over.
    stopStartupWatchdog();
    QPointer<MediaKitVideoPlayerEngine> self(this);
    startupWatchdog_ = Clock::instance().schedule(kStartupWatchdogMs, this, [self] {
        if (!self)
            return;
        auto* e = self.data();
        // The state is judged when the timer fires, because in the meantime the user may have
        // paused, a recover may have begun or progress may have come.
        if (e->recovering_ || e->initializing_ || !e->playIntent_ || !e->initialized.value() || e->progressSeen_)
            return;
        if (!e->canRecoverFromStall())
            return;
        const QString reason = QStringLiteral("startup:noProgress:8s");
        e->recordPlaybackStall(reason, QStringLiteral("MediaKit::startupNoProgress"), false, std::nullopt, false);
        e->scheduleRecover(reason);
    });
}

void MediaKitVideoPlayerEngine::stopStartupWatchdog()
{
    if (startupWatchdog_)
        startupWatchdog_->cancel();
    startupWatchdog_.reset();
}

void MediaKitVideoPlayerEngine::startStallWatchdog()
{
    stopStallWatchdog();
    progressBaseline_ = position.value();
    lastProgressAt_ = Clock::instance().monotonicMs();
    // `stopStallWatchdog` raises the serial too, so a tick that was already on its way sees that
    // it belongs to a stopped run.
    const quint64 serial = ++stallWatchdogSerial_;
    QPointer<MediaKitVideoPlayerEngine> self(this);
    // A periodic timer made of one-shots on the Clock.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [self, serial, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!self || self->stallWatchdogSerial_ != serial)
            return;
        // The function refers to itself weakly; a strong reference would be a cycle that keeps it
        // alive for good. The pending timer and `stallTickHolder_` hold it instead. The next tick
        // is booked before this one does its work, so a stop during `stallTick` finds that timer
        // and cancels it.
        auto next = weakTick.lock();
        if (next)
            self->stallWatchdog_ = Clock::instance().schedule(kStallWatchdogPeriodMs, self.data(), [next] { (*next)(); });
        self->stallTick();
    };
    stallTickHolder_ = tick;
    stallWatchdog_ = Clock::instance().schedule(kStallWatchdogPeriodMs, this, [tick] { (*tick)(); });
}

void MediaKitVideoPlayerEngine::stopStallWatchdog()
{
    ++stallWatchdogSerial_;
    if (stallWatchdog_)
        stallWatchdog_->cancel();
    stallWatchdog_.reset();
    stallTickHolder_.reset();
}

void MediaKitVideoPlayerEngine::stallTick()
{
    // Standing still is normal in each of these cases, so no time is counted against playback.
    // Before the first progress the startup watchdog is responsible.
    if (recovering_ || initializing_ || !playIntent_ || !initialized.value() || !canRecoverFromStall() || !progressSeen_)
        return;
    const qint64 now = Clock::instance().monotonicMs();
    if (position.value() > progressBaseline_) {
        progressBaseline_ = position.value();
        lastProgressAt_ = now;
        return;
    }
    const qint64 idle = now - lastProgressAt_;
    if (idle < kStallNoProgressMs)
        return;
    // Whole seconds, cut off: 12900 ms of silence is reported as "12s".
    const QString reason = QStringLiteral("stalled:noProgress:%1s").arg(idle / 1000);
    recordPlaybackStall(reason, QStringLiteral("MediaKit::stallNoProgress"), true, std::nullopt, false);
    scheduleRecover(reason);
}

bool MediaKitVideoPlayerEngine::canRecoverFromStall() const
{
    const auto d = knownDuration();
    // Without a duration it cannot be told whether the video has simply ended. Close to the end a
    // position that stands still is expected, so no recover is started there.
    return d && d->count() > 0 && position.value().count() + kNearEndMs < d->count();
}

bool MediaKitVideoPlayerEngine::isAppResumed() const
{
    // Losing focus alone (Qt's inactive) keeps the video on screen: it counts as resumed here.
    return !lifecycleState_ || *lifecycleState_ == AppLifecycleState::resumed ||
           *lifecycleState_ == AppLifecycleState::inactive;
}

void MediaKitVideoPlayerEngine::maybeRecoverSuspiciousShortHlsDuration(Duration d)
{
    // The first duration comes while initialize waits for it, when no recover may start: the
    // check then runs once initialize has succeeded.
    if (initializing_)
        return;
    // The source's address is tested first: the proxy's local one, "/manifest?id=...", does not
    // contain ".m3u8".
    const QString url = sourceUrl_.value_or(playbackUrl_.value_or(QString())).toLower();
    if (!url.contains(QLatin1String(".m3u8")) || shortHlsChecked_ || d.count() > kSuspiciousHlsDurationMs)
        return;
    // One check per open. If the stream really is that short, the reopened one reports the same
    // duration and would otherwise be reopened again and again. The flag below makes the recover
    // use a new player instead of the present one.
    shortHlsChecked_ = true;
    forceRecreate_ = true;
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_suspicious_short_hls_duration durationMs=%1 host=%2")
                                     .arg(d.count())
                                     .arg(PlayerCrashlyticsLogger::sourceHost(url)));
    scheduleRecover(QStringLiteral("hls:suspiciousShortDuration:%1s").arg(d.count() / 1000));
}

void MediaKitVideoPlayerEngine::didChangeAppLifecycleState(AppLifecycleState state)
{
    lifecycleState_ = state;
    PlayerCrashlyticsLogger::setKey(QStringLiteral("player_lifecycle_state"), appLifecycleStateName(state));
    if (playbackUrl_)
        PlayerCrashlyticsLogger::log(QStringLiteral("player_lifecycle state=%1 playing=%2 pip=%3")
                                         .arg(appLifecycleStateName(state), boolText(playing.value()),
                                              boolText(nativePipActive.value())));
    if (state != AppLifecycleState::resumed)
        return;
    // The flag is consumed by the next `preparePlaybackUrl`, so it is set before the deferred
    // recover is scheduled.
    if (proxyDesired_)
        invalidateProxyOnPrepare_ = true;
    if (deferredRecoverReason_) {
        const QString reason = *deferredRecoverReason_;
        // Cleared first, because `scheduleRecover` may have to defer again and would then store a
        // new reason here.
        deferredRecoverReason_.reset();
        scheduleRecover(QStringLiteral("resumed_after_") + reason);
    }
}

// The one entrance to a recover. It does nothing while an initialize runs, which has its own
// retries. When playback is not visible it remembers the reason, and `didChangeAppLifecycleState`
// comes back to it on resume.
void MediaKitVideoPlayerEngine::scheduleRecover(const QString& reason, qint64 delayMs)
{
    if (!playbackUrl_ || initializing_)
        return;
    if (!isPlaybackVisible()) {
        recovering_ = false;
        deferredRecoverReason_ = reason;
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_deferred_background reason=") + reason);
        return;
    }
    const qint64 now = Clock::instance().monotonicMs();
    // A new trigger is dropped while a recover is under way or has just succeeded. The retry of
    // `runRecover` comes with its back-off delay and passes, although `recovering_` is still true
    // then.
    if (delayMs == 0 && (recovering_ || (recoverCooldownSet_ && now < recoverNotBefore_)))
        return;
    // Set now and not when the timer fires, so that mpv's reports during the delay no longer move
    // the pinned position.
    recovering_ = true;
    pinUiToLastKnown();
    const quint64 token = ++recoverToken_;
    if (recoverTimer_)
        recoverTimer_->cancel();
    QPointer<MediaKitVideoPlayerEngine> self(this);
    recoverTimer_ = Clock::instance().schedule(delayMs, this, [self, token, reason] {
        if (self)
            spawn(self->runRecover(token, reason));
    });
}

void MediaKitVideoPlayerEngine::pinUiToLastKnown()
{
    // A last position of zero means nothing was played yet, so the start position on screen is
    // left as it is. The buffer is shown empty because reopening throws it away.
    if (lastKnownPosition_.count() > 0)
        position.setValue(lastKnownPosition_);
    if (lastKnownDuration_)
        duration.setValue(lastKnownDuration_);
    playing.setValue(false);
    bufferedFraction.setValue(0.0);
}

qint64 MediaKitVideoPlayerEngine::nextRetryDelay(const QString& error) const
{
    // `runRecover` raises the count before asking, so the waits are 2, 4, 8 and then 16 times the
    // base, within the cap. The clamp also keeps the shift small however long the failures go on.
    const int k = std::clamp(recoverFailCount_, 0, 4);
    const qint64 base = playbackErrorLooksOffline(error) ? kBackoffOfflineBaseMs : kBackoffBaseMs;
    return std::min(kBackoffCapMs, (qint64(1) << k) * base);
}

void MediaKitVideoPlayerEngine::recordPlaybackStall(const QString& reason, const QString& recordReason, bool breadcrumbOnly,
                                                    std::optional<QString> error, bool force)
{
    const qint64 now = Clock::instance().monotonicMs();
    // Startup and stall reports share this throttle. `force` gets past it for the report of
    // repeated failures, which must not be lost behind an earlier stall.
    if (!force && stallReportedEver_ && now - lastStallReportAt_ < kStallReportThrottleMs)
        return;
    stallReportedEver_ = true;
    lastStallReportAt_ = now;
    const auto d = knownDuration();
    // An unknown duration is written as -1. This line goes to the breadcrumbs in both modes; the
    // error record below is made just for reports that are more than a breadcrumb.
    PlayerCrashlyticsLogger::log(
        QStringLiteral("mediakit_stall_report reason=%1 recordReason=%2 positionMs=%3 durationMs=%4 buffer=%5 recoverFailCount=%6 host=%7")
            .arg(reason, recordReason)
            .arg(position.value().count())
            .arg(d ? d->count() : -1)
            .arg(QString::number(bufferedFraction.value(), 'f', 2))
            .arg(recoverFailCount_)
            .arg(hostForLogs()));
    if (breadcrumbOnly)
        return;
    const QString text = error ? *error : QStringLiteral("MediaKit playback stalled: ") + reason;
    const ReportedError reported(error ? QStringLiteral("Exception") : QStringLiteral("StateError"), text);
    PlayerCrashlyticsLogger::record(reported, std::nullopt, recordReason);
}

QCoro::Task<void> MediaKitVideoPlayerEngine::runRecover(quint64 token, QString reason)
{
    Running running;
    // A later schedule, a reset or a dispose took over between the timer and this call.
    if (recoverToken_ != token || !playbackUrl_)
        co_return;
    AliveWatcher w = alive_.watch();
    // Looked at again because the application may have gone to the background during the delay.
    if (!isAppResumed()) {
        recovering_ = false;
        deferredRecoverReason_ = reason;
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_deferred_background reason=") + reason);
        co_return;
    }
    // Takes the furthest position known, but not less than the start that was asked for, and goes
    // back a little so the viewer does not miss the place of the break. With 60 s shown and 61 s
    // last known it resumes at 61 s less the rewind.
    Duration resume = std::max(position.value(), lastKnownPosition_);
    if (resume < startPosition_)
        resume = startPosition_;
    if (resume.count() > 0)
        resume = std::max(Duration{0}, resume - Duration{kResumeRewindMs});
    pendingSeekTarget_ = resume;
    pendingSeekSetAt_ = Clock::instance().monotonicMs();
    bufferedFraction.setValue(0.0);
    // From here on this recover owns the open state; an older open ends at its next check.
    const quint64 generation = ++openGeneration_;

    std::exception_ptr failure;
    try {
        // The local address may be dead after a resume, or the source may have moved, so a proxied
        // source is prepared again. Here the proxy is forced even when the probe fails, and the
        // probe has a limit, so a silent host cannot hold up the recover.
        if (!isLocalFile_ && sourceUrl_ && proxyDesired_) {
            const Prepared prepared = co_await preparePlaybackUrl(sourceHeaders_, proxyPolicy_, generation, *sourceUrl_, true,
                                                                  kRecoverProbeLimitMs);
            if (!w)
                co_return;
            check(generation, "recover_after_proxy_rebuild");
            if (prepared.url != playbackUrl_) {
                playbackUrl_ = prepared.url;
                proxied_ = prepared.url != *sourceUrl_;
                mpvHeaders_ = proxied_ ? std::nullopt : sourceHeaders_;
                PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_proxy_url_rebuilt proxy=%1 host=%2")
                                                 .arg(boolText(proxied_), PlayerCrashlyticsLogger::sourceHost(sourceUrl_)));
            }
        }
        // The cheap way is to stop the present player and reuse it. A new one is made when none is
        // left, after repeated failures or for a suspiciously short stream. The flag is cleared
        // after the new player stands, so a failed attempt keeps the request.
        if (forceRecreate_ || !player_ || !controller_) {
            co_await recreatePlayer(generation, "recover", "recover_after_dispose", "recover_after_audio_config",
                                    "recover_after_anime_enhancement");
            if (!w)
                co_return;
            forceRecreate_ = false;
        } else {
            player_->stop();
        }
        // Lets `onError` end this open early. There is no ready signal: a recover does not wait
        // for a duration, since the last known one is still on screen.
        errorSignal_ = std::make_shared<MediaKitSignal>();
        auto error = errorSignal_;
        progressSeen_ = false;
        // The open has the limit of an attempt of initialize: a source that stops answering once
        // its playlist came (a stopped server, silent connections) keeps mpv reading its segments
        // for minutes, and no watchdog acts while a recover runs. Past the limit the open stops and
        // the recover fails, so the back-off goes on.
        std::optional<QCoro::Task<void>> open(openCurrent(playIntent_, generation, resume));
        const std::shared_ptr<MediaKitSignal> none;
        try {
            co_await media_kit_video_player_engine_detail::race(std::move(open), error, none, kOpenTimeoutMs,
                                                                QStringLiteral("MediaKit recover did not complete in 20s"));
        } catch (const MediaKitTimeoutException&) {
            // The cancel goes to whichever open is current, so it is sent only while that is still
            // this one. The generation stays as it is, which makes the code below treat the
            // time-out as a failure to retry and not as an overtaken open.
            if (w && recoverToken_ == token && generation == openGeneration_)
                cancelRunningOpens(QStringLiteral("recover_timeout"));
            throw;
        }
        if (!w)
            co_return;
        if (error->done)
            throw std::runtime_error(error->text.toStdString());
        if (recoverToken_ != token) {
            errorSignal_.reset();
            co_return;
        }
        pendingSeekTarget_.reset();
        recovering_ = false;
        initialized.setValue(true);
        // The user's play or pause while the open ran wins over how it was started.
        if (player_) {
            if (playIntent_)
                player_->play();
            else
                player_->pause();
        }
        playing.setValue(playIntent_ && player_ && player_->playingState().value_or(false));
        // mpv may not have reported its state yet right after `play`. A second look a moment later
        // corrects the notifier, unless another recover has started since.
        if (playIntent_ && !(player_ && player_->playingState().value_or(false))) {
            QPointer<MediaKitVideoPlayerEngine> self(this);
            Clock::instance().schedule(kRecoverSecondLookMs, this, [self, token] {
                if (!self || self->recoverToken_ != token || self->recovering_)
                    return;
                self->playing.setValue(self->player_ && self->player_->playingState().value_or(false));
            });
        }
        // Gives the reopened stream some time before the watchdogs may start the next recover.
        recoverNotBefore_ = Clock::instance().monotonicMs() + kRecoverCooldownMs;
        recoverCooldownSet_ = true;
        progressBaseline_ = position.value();
        lastProgressAt_ = Clock::instance().monotonicMs();
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_result ok attempts=%1 reason=%2").arg(recoverFailCount_).arg(reason));
        recoverFailCount_ = 0;
        if (playIntent_)
            startStartupWatchdog();
        errorSignal_.reset();
        co_return;
    } catch (const MediaKitOpenCancelled& c) {
        if (!w)
            co_return;
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_cancelled reason=") + c.stage);
        // With a newer token the flags belong to a later recover and must stay untouched.
        if (recoverToken_ == token) {
            recovering_ = false;
            errorSignal_.reset();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w)
        co_return;
    // Overtaken by a reset, a dispose or a newer open (its player went under the open): a
    // cancellation, not a failure; the state is the newer owner's.
    if (recoverToken_ != token || generation != openGeneration_) {
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_cancelled reason=overtaken"));
        co_return;
    }
    errorSignal_.reset();
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = playbackErrorText(e);
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    ++recoverFailCount_;
    const qint64 delay = nextRetryDelay(text);
    // A second failure in a row suggests that reusing the player does not help, so the next
    // attempt gets a new one.
    if (recoverFailCount_ >= 2)
        forceRecreate_ = true;
    // Being offline is no defect of the program, and a long series would flood the reports, so
    // both cases leave just a breadcrumb. The first and second failure with another cause are
    // recorded as errors.
    if (playbackErrorLooksOffline(text) || recoverFailCount_ >= 3) {
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_failed error=%1 failCount=%2").arg(text).arg(recoverFailCount_));
    } else {
        PlayerCrashlyticsLogger::record(ReportedError(QStringLiteral("Exception"), text), std::nullopt,
                                        QStringLiteral("MediaKit::recoverFailed"));
    }
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_recover_result failed attempts=%1 reason=%2 error=%3")
                                     .arg(recoverFailCount_)
                                     .arg(reason, text));
    // True at failures 3, 5, 10, 15 and so on, so a long outage is reported at growing distances
    // from its start.
    if (recoverFailCount_ == 3 || recoverFailCount_ % 5 == 0)
        recordPlaybackStall(QStringLiteral("recoverExhausted:failCount=%1").arg(recoverFailCount_),
                            QStringLiteral("MediaKit::recoverExhausted"), false, text, true);
    pinUiToLastKnown();
    if (recoverToken_ != token)
        co_return;
    // `recovering_` is still set on purpose: it keeps the interface pinned through the delay. The
    // retries go on without a limit to their number, with the delay as their only brake.
    if (playbackUrl_ && recovering_)
        scheduleRecover(QStringLiteral("recoverFailed:") + text, delay);
}

// ---- enhancement --------------------------------------------------------------------------------

QList<AnimeEnhancementPreset> MediaKitVideoPlayerEngine::animeEnhancementPresets() const
{
    return AnimeEnhancementPreset::builtIn();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::setAnimeEnhancement(bool enabled)
{
    if (enabled == enhancementEnabled_)
        co_return;
    enhancementEnabled_ = enabled;
    co_await applyAnimeEnhancementSettings();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::setAnimeEnhancementPreset(QString presetId)
{
    const QString id = AnimeEnhancementPreset::normalizeId(presetId);
    if (id == enhancementPresetId_)
        co_return;
    bool exists = false;
    for (const auto& p : animeEnhancementPresets())
        exists = exists || p.id == id;
    // An unknown preset is turned down and the present one stays in force.
    if (!exists) {
        PlayerCrashlyticsLogger::log(QStringLiteral("anime_enhancement_preset_rejected preset=%1 sourceHeight=%2 exists=false")
                                         .arg(id, videoHeight_ ? QString::number(*videoHeight_) : QStringLiteral("null")));
        co_return;
    }
    enhancementPresetId_ = id;
    co_await applyAnimeEnhancementSettings();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::applyAnimeEnhancementSettings()
{
    Running running;
    // Calls are chained: each waits for the completer of the one before it and offers its own to
    // the next. The generation then leaves the work to the newest, so of several quick changes the
    // ones overtaken in the queue end without applying anything.
    const quint64 generation = ++enhancementGeneration_;
    std::optional<Completer<void>> previous = enhancementQueue_;
    Completer<void> mine;
    enhancementQueue_ = mine;
    AliveWatcher w = alive_.watch();
    if (previous)
        co_await previous->future();
    if (!w)
        co_return;
    try {
        co_await applyAnimeEnhancementSettingsNow(generation);
    } catch (const std::exception& e) {
        if (w)
            PlayerCrashlyticsLogger::record(e, std::nullopt, QStringLiteral("MediaKit::animeEnhancementApplyQueue"));
    }
    // Reached after a failed apply as well. Otherwise the next call and `disposePlayer` would wait
    // on this completer for good.
    mine.complete();
}

QCoro::Task<void> MediaKitVideoPlayerEngine::applyAnimeEnhancementSettingsNow(quint64 generation)
{
    if (generation != enhancementGeneration_)
        co_return;
    // The choice is already stored in the members; `recreatePlayer` applies it when a player
    // exists.
    if (!player_) {
        AnimeEnhancementDebugInfo info = animeEnhancementDebugInfo.value();
        info.enabled = enhancementEnabled_;
        info.status = QStringLiteral("waiting for player");
        setEnhancementInfo(info);
        co_return;
    }
    enhancementPresetId_ = AnimeEnhancementPreset::normalizeId(enhancementPresetId_);
    AnimeEnhancementPreset preset = AnimeEnhancementPreset::builtIn().first();
    for (const auto& p : animeEnhancementPresets())
        if (p.id == enhancementPresetId_)
            preset = p;
    // A raw pointer is enough: this function does not suspend while it uses it, and
    // `disposePlayer` waits for the queue before it takes the player down.
    MpvPlayer* player = player_.get();
    auto restore = [this, player] {
        for (const auto& [name, value] : savedMpvProperties_) {
            QString error;
            if (!player->setProperty(name, value, &error))
                CrashReporter::log(QStringLiteral("anime_enhancement_restore_mpv_property_failed key=%1 error=%2").arg(name, error));
        }
        savedMpvProperties_.clear();
    };
    AnimeEnhancementDebugInfo info = animeEnhancementDebugInfo.value();
    info.presetId = preset.id;
    info.presetLabel = preset.label;
    info.sourceWidth = videoWidth_;
    info.sourceHeight = videoHeight_;
    info.lastAppliedAt = Clock::instance().now();
    const AnimeEnhancementPipeline pipeline = AnimeEnhancementPipeline::resolve(preset.id, videoHeight_);
    try {
        if (!enhancementEnabled_) {
            QString error;
            if (!player->setProperty(QStringLiteral("glsl-shaders"), QString(), &error))
                throw std::runtime_error(error.toStdString());
            restore();
            info.enabled = false;
            info.status = QStringLiteral("disabled");
            info.pipelineName.reset();
            info.shaderPaths.clear();
            info.lastError.reset();
            setEnhancementInfo(info);
            co_return;
        }
        // The shader files are made ready before anything is changed on the player, so a missing
        // file fails with the former picture settings intact.
        QStringList paths;
        for (const auto& asset : pipeline.shaderAssets)
            paths << shaderCache_.ensure(asset);
        // The values of the last pipeline are undone before new ones are saved. Without this the
        // list would hold the previous preset's values, and switching the enhancement off would
        // not bring back the original ones.
        restore();
        for (const auto& [name, value] : pipeline.mpvProperties) {
            // Saved before the property is set, so even a pipeline that fails halfway can be
            // undone by the next call.
            savedMpvProperties_.append({name, player->property(name).value_or(QString())});
            QString error;
            if (!player->setProperty(name, value, &error))
                throw std::runtime_error(error.toStdString());
        }
        QString error;
        if (!player->setStringList(QStringLiteral("glsl-shaders"), paths, &error))
            throw std::runtime_error(error.toStdString());
        info.enabled = true;
        info.status = QStringLiteral("applied");
        info.pipelineName = pipeline.name;
        info.shaderPaths = paths;
        info.lastError.reset();
        setEnhancementInfo(info);
    } catch (const std::exception& e) {
        PlayerCrashlyticsLogger::record(e, std::nullopt, QStringLiteral("MediaKit::animeEnhancementApply"));
        // A failure is shown in the debug info and does not disturb playback. Properties set so
        // far stay in the saved list and are restored by the next apply.
        info.enabled = enhancementEnabled_;
        info.status = QStringLiteral("failed");
        info.pipelineName = pipeline.name;
        info.lastError = QString::fromUtf8(e.what());
        setEnhancementInfo(info);
    }
    co_return;
}

void MediaKitVideoPlayerEngine::updateAnimeEnhancementSourceSize()
{
    AnimeEnhancementDebugInfo info = animeEnhancementDebugInfo.value();
    info.sourceWidth = videoWidth_;
    info.sourceHeight = videoHeight_;
    setEnhancementInfo(info);
    // The sizes are shown in any case; the pipeline is chosen again just when the enhancement is
    // on and the height is known.
    if (enhancementEnabled_ && videoHeight_)
        spawn(applyAnimeEnhancementSettings());
}
