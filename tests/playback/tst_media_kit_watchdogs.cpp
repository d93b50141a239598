// velmora-test: xvfb timeout=480 lock=mpv
// The libmpv engine's recovery with real mpv on a 40 s HLS whose later segments stall, the
// watchdogs and back-off driven on a manual clock: no recover within 4 s of the end; failed
// recovers back off 4, 8, 16, 20, 20 s (8, 16, 20, 20, 20 s when the network is unreachable),
// recreate the player from the second failure on and force a stall report at the third and fifth;
// a start that shows its first picture and then makes no progress is reported and reopened 8 s
// after the open; a recover asked for within 4 s of a successful one is dropped; a video paused while its recover
// waited comes back paused; a "tcp:" error at the first open is retried after 250 and 500 ms; a
// recover interrupted by a reset or dispose is a cancellation; a recover whose open hangs fails
// after 20 s and backs off; play or pause pressed during a recover's open wins.
// Runs in a private network namespace when it can (as root): there a host nothing routes to
// stands for the network being down, without a packet leaving the machine.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <clocale>
#include <utility>

#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "support/fake_cdn.h"
#include "support/private_network.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/app_lifecycle.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

using testsupport::FakeCdn;

namespace tst_media_kit_watchdogs_detail {

// Starts `initialize`; the result fills in when it ends (nothing: it succeeded; else the error).
std::shared_ptr<std::optional<std::optional<QString>>> beginOpen(MediaKitVideoPlayerEngine& engine, const QString& source,
                                                                bool autoPlay = true)
{
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    spawn([](MediaKitVideoPlayerEngine* e, QString s, bool play,
             std::shared_ptr<std::optional<std::optional<QString>>> r) -> QCoro::Task<void> {
        try {
            co_await e->initialize(play, PlayerEngine::Duration{0}, s, {});
            r->emplace(std::nullopt);
        } catch (const std::exception& ex) {
            r->emplace(QString::fromUtf8(ex.what()));
        }
    }(&engine, source, autoPlay, result));
    return result;
}

std::optional<QString> open(MediaKitVideoPlayerEngine& engine, const QString& source, bool autoPlay = true)
{
    auto result = beginOpen(engine, source, autoPlay);
    if (!testsupport::waitUntil([&] { return result->has_value(); }, 30000))
        return QStringLiteral("test: initialize did not end");
    return **result;
}

int countBreadcrumbs(const QString& part, const QString& ending = QString())
{
    int n = 0;
    for (const auto& b : CrashReporter::breadcrumbs())
        n += b.contains(part) && b.endsWith(ending) ? 1 : 0;
    return n;
}

// A 40 s HLS (twenty 2 s segments) served direct whose segments from the third on send 100 bytes
// and stall: mpv plays about 4 s, then stops advancing.
void serveStallingStream(FakeCdn& cdn)
{
    cdn.serveFolder("/hls", testsupport::generatedStreams().hls40s);
    for (int i = 2; i < 20; ++i)
        cdn.stallAfter(QStringLiteral("/hls/seg%1.ts").arg(i, 3, 10, QChar('0')), 100);
}

// The 40 s stream's playlist with every segment on a host the private namespace has no route to:
// opening any of them fails at once with "Network is unreachable", as on a machine gone offline.
QByteArray playlistOnUnreachableHost()
{
    QFile f(testsupport::generatedStreams().hls40s + QStringLiteral("/index.m3u8"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray base = QByteArray("https://") + testsupport::PrivateNetwork::kUnreachableAddress + "/hls/";
    QByteArray out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QByteArray l = line.trimmed();
        out += (l.isEmpty() || l.startsWith('#') ? l : base + l) + '\n';
    }
    return out;
}

void serveStreamStallingNearTheEnd(FakeCdn& cdn)
{
    cdn.serveFolder("/hls", testsupport::generatedStreams().hls40s);
    cdn.stallAfter(QStringLiteral("/hls/seg019.ts"), 100);
}

// Waits (real time) until mpv has played past 3 s and its position stayed put for 1.5 s.
bool waitForStall(MediaKitVideoPlayerEngine& engine)
{
    if (!testsupport::waitUntil([&] { return engine.position.value().count() >= 3000; }, 15000))
        return false;
    PlayerEngine::Duration last = engine.position.value();
    QElapsedTimer sinceChange;
    sinceChange.start();
    return testsupport::waitUntil([&] {
        if (engine.position.value() != last) {
            last = engine.position.value();
            sinceChange.restart();
        }
        return sinceChange.elapsed() > 1500;
    }, 15000);
}

// The stalling stream opened and its stall noticed while the window is hidden: the recover waits
// for the window to come back.
bool stallNotedWhileHidden(FakeCdn& cdn, ScopedManualClock& clock, MediaKitVideoPlayerEngine& engine)
{
    if (open(engine, cdn.url("/hls/index.m3u8").toString()) || !waitForStall(engine))
        return false;
    AppLifecycle::instance().setState(AppLifecycleState::hidden);
    for (int i = 0; i < 4; ++i)
        clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
    return engine.deferredRecoverReason().has_value();
}

} // namespace tst_media_kit_watchdogs_detail

using namespace tst_media_kit_watchdogs_detail;

class TestMediaKitWatchdogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        testsupport::generatedStreams();
        if (testsupport::privateNetworkSkipReason().isEmpty()) {
            QString error;
            QVERIFY2(testsupport::setUpLoopback(&error), qPrintable(error));
        }
    }
    void init()
    {
        CrashReporter::resetForTests();
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
    }

    void failedRecoversBackOffAndRecreate_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QList<int>>("delays");
        QTest::newRow("source gone (404)") << false << QList<int>{4000, 8000, 16000, 20000, 20000};
        QTest::newRow("network unreachable") << true << QList<int>{8000, 16000, 20000, 20000, 20000};
    }

    // The source goes away mid-play (or the network does): every recover fails. The next attempt
    // starts exactly when its back-off ends (not a millisecond before); from the second failure on
    // the player is new; the third and fifth failures are reported past the stall-report throttle.
    // Failures that look offline leave breadcrumbs instead of reports.
    void failedRecoversBackOffAndRecreate()
    {
        QFETCH(bool, offline);
        QFETCH(QList<int>, delays);
        if (offline && !testsupport::privateNetworkSkipReason().isEmpty())
            QSKIP(qPrintable(testsupport::privateNetworkSkipReason()));
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!open(engine, cdn.url("/hls/index.m3u8").toString()));
        QVERIFY(!engine.isProxied());
        QVERIFY(waitForStall(engine));
        if (offline)
            cdn.serveText("/hls/index.m3u8", playlistOnUnreachableHost());
        else
            cdn.server().setPathAnswer("/hls/index.m3u8", testsupport::FakeAnswer::withStatus(404, "gone"));

        // An attempt starts synchronously when its timer fires: it either opens again on the same
        // player or makes a new one.
        const auto stamp = [&] {
            return std::make_pair(engine.playersCreated(), engine.player() ? engine.player()->openSerial() : 0);
        };
        for (int i = 0; i < 4; ++i)
            clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QCOMPARE(countBreadcrumbs("mediakit_stall_report reason=stalled:noProgress:"), 1);
        QVERIFY(engine.isRecovering());

        for (int failures = 1; failures <= 5; ++failures) {
            const QString failed = QStringLiteral("mediakit_recover_result failed attempts=%1 ").arg(failures);
            QVERIFY2(testsupport::waitUntil([&] { return countBreadcrumbs(failed) == 1; }, 20000), qPrintable(failed));
            QCOMPARE(engine.recoverFailCount(), failures);
            QVERIFY(engine.isRecovering());
            const QString exhausted = QStringLiteral("reason=recoverExhausted:failCount=%1 ").arg(failures);
            QCOMPARE(countBreadcrumbs(exhausted), failures == 3 || failures == 5 ? 1 : 0);
            // Reported (not only a breadcrumb) for the first two failures only, unless offline.
            QCOMPARE(countBreadcrumbs("mediakit_recover_failed error=", QStringLiteral(" failCount=%1").arg(failures)),
                     failures >= 3 || offline ? 1 : 0);
            if (offline)
                QCOMPARE(countBreadcrumbs(failed + QStringLiteral("reason="), QStringLiteral("Network is unreachable")), 1);
            if (failures == 5)
                break;
            const auto before = stamp();
            const int created = engine.playersCreated();
            clock->advance(delays.at(failures - 1) - 1);
            QCOMPARE(stamp(), before);
            clock->advance(1);
            QVERIFY(stamp() != before);
            // The first retry reopens the same player; later ones recreate it (once the old core is gone).
            if (failures >= 2)
                QVERIFY(testsupport::waitUntil([&] { return engine.playersCreated() == created + 1; }));
            else
                QCOMPARE(engine.playersCreated(), created);
        }
        // The interface stays on the last known state meanwhile.
        QVERIFY(engine.position.value().count() >= 3000);
        QVERIFY(!engine.playing.value());
        testsupport::run(engine.dispose());
    }

    // An open whose first picture shows and after which nothing more arrives (the file is cut
    // after its second frame): 8 s on the clock after the open, not a moment earlier, the engine
    // reports the start without progress and reopens the source, which then plays. The periodic
    // stall watchdog does not act on a start that never moved.
    void aStartWithoutProgressIsRecoveredAfterEightSeconds()
    {
        const auto& streams = testsupport::generatedStreams();
        const QString path = QStringLiteral("/media/still.mp4");
        FakeCdn cdn;
        cdn.serveFolder("/media", streams.root);
        cdn.cutAt(path, streams.stillTwoFramesBytes);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        const std::optional<QString> failure = open(engine, cdn.url(path).toString());
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY(engine.videoController()->framesRendered() > 0);
        QCOMPARE(engine.position.value().count(), 0);

        clock->advance(MediaKitVideoPlayerEngine::kStartupWatchdogMs - 1);
        QCOMPARE(engine.position.value().count(), 0);
        QCOMPARE(countBreadcrumbs("mediakit_stall_report"), 0);
        QVERIFY(!engine.isRecovering());
        const int requestsBefore = cdn.count(path);
        cdn.uncut(path); // only a reopen asks for the file again before mpv's own 5 s read limit
        clock->advance(1);
        QCOMPARE(countBreadcrumbs("mediakit_stall_report reason=startup:noProgress:8s recordReason=MediaKit::startupNoProgress"), 1);
        QVERIFY(testsupport::waitUntil([&] {
            return countBreadcrumbs("mediakit_recover_result ok attempts=0 reason=startup:noProgress:8s") == 1;
        }, 20000));
        QVERIFY(cdn.count(path) > requestsBefore);
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 1000 && engine.playing.value(); }, 15000));
        QCOMPARE(countBreadcrumbs("mediakit_stall_report"), 1);
        testsupport::run(engine.dispose());
    }

    // An HLS source whose duration is 30 s or less is reopened once, on a new player, right after
    // it opened; the same duration reported again by that reopen is accepted.
    void shortHlsIsReopenedOnceOnANewPlayer()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls20s);
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!open(engine, cdn.url("/hls/index.m3u8").toString()));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 1; }, 20000));
        QCOMPARE(countBreadcrumbs("mediakit_suspicious_short_hls_duration durationMs="), 1);
        QCOMPARE(countBreadcrumbs("reason=hls:suspiciousShortDuration:20s"), 1);
        QCOMPARE(engine.playersCreated(), 2);
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 1000; }, 15000));
        QCOMPARE(countBreadcrumbs("mediakit_suspicious_short_hls_duration"), 1);
        QCOMPARE(engine.playersCreated(), 2);
        testsupport::run(engine.dispose());
    }

    // A stream stalling in its last 4 s is left alone: mpv has the rest buffered or the end is
    // near, and a reopen would only replay it.
    void noRecoverWithinFourSecondsOfTheEnd()
    {
        FakeCdn cdn;
        serveStreamStallingNearTheEnd(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!open(engine, cdn.url("/hls/index.m3u8").toString()));
        testsupport::run(engine.setRate(4.0));
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 37000; }, 30000));
        QVERIFY(waitForStall(engine));
        QVERIFY(engine.position.value().count() + MediaKitVideoPlayerEngine::kNearEndMs >= engine.duration.value()->count());
        for (int i = 0; i < 6; ++i)
            clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QVERIFY(!engine.isRecovering());
        QCOMPARE(countBreadcrumbs("mediakit_stall_report"), 0);
        QCOMPARE(engine.playersCreated(), 1);
        testsupport::run(engine.dispose());
    }

    // A "tcp:" error (nothing listens yet) fails the attempt at once and is retried on a new
    // player after 250 ms, then 500 ms; the third attempt finds the server up and plays.
    void tcpErrorIsRetriedAfter250And500Ms()
    {
        const QString host = testsupport::freeLoopbackHost();
        const quint16 port = host.section(':', 1).toUShort();
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        auto result = beginOpen(engine, QStringLiteral("https://%1/media/clip320.mp4").arg(host));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_initial_open_retry attempt=1 ") == 1; }, 20000));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_stream_error error=tcp: ") >= 1; }));
        QCOMPARE(engine.playersCreated(), 1);
        clock->advance(MediaKitVideoPlayerEngine::kRetryStepMs - 1);
        QCOMPARE(engine.playersCreated(), 1);
        clock->advance(1);
        // The new player follows as soon as the old core is gone.
        QVERIFY(testsupport::waitUntil([&] { return engine.playersCreated() == 2; }));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_initial_open_retry attempt=2 ") == 1; }, 20000));
        // The second attempt's errors come within 5 s of the first's: not written again.
        QCOMPARE(countBreadcrumbs("mediakit_stream_error"), 1);
        FakeCdn cdn(testsupport::FakeBackend::Mode::Https, port);
        cdn.serveFolder("/media", testsupport::generatedStreams().root);
        clock->advance(2 * MediaKitVideoPlayerEngine::kRetryStepMs - 1);
        QCOMPARE(engine.playersCreated(), 2);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return engine.playersCreated() == 3; }));
        QVERIFY(testsupport::waitUntil([&] { return result->has_value(); }, 30000));
        QVERIFY2(!result->value(), qPrintable(result->value().value_or(QString())));
        QVERIFY(engine.initialized.value());
        QCOMPARE(countBreadcrumbs("mediakit_initialize_failed"), 0);

        // 5 s after the first error line the next error is written again, with how many were held back.
        clock->advance(MediaKitVideoPlayerEngine::kErrorBreadcrumbThrottleMs);
        const QString refused = testsupport::refusingLoopbackHost();
        auto second = beginOpen(engine, QStringLiteral("https://%1/media/clip320.mp4").arg(refused));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_stream_error") == 2; }, 20000));
        bool heldBack = false;
        for (const QString& b : CrashReporter::breadcrumbs())
            heldBack = heldBack || (b.contains(QLatin1String("mediakit_stream_error")) && b.contains(QLatin1String(" suppressed=")));
        QVERIFY(heldBack);
        testsupport::run(engine.dispose());
        testsupport::waitUntil([&] { return second->has_value(); }, 5000);
    }

    // A recover asked for within 4 s of a successful one is dropped; one asked for later runs. The
    // early request is a stall noted while the window was hidden, released when it comes back
    // 3.999 s after a recover that ran while the window had only lost focus (which still shows the
    // video); the later one is the stream stalling again.
    void recoverWithinTheCoolDownIsDropped()
    {
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(stallNotedWhileHidden(cdn, clock, engine));
        QVERIFY(!engine.isRecovering());

        AppLifecycle::instance().setState(AppLifecycleState::inactive);
        clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QVERIFY(engine.isRecovering());
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 1; }, 20000));
        QVERIFY(!engine.isRecovering());
        QVERIFY(engine.deferredRecoverReason().has_value());
        const quint64 opens = engine.player()->openSerial();

        clock->advance(MediaKitVideoPlayerEngine::kRecoverCooldownMs - 1);
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        QVERIFY(!engine.deferredRecoverReason().has_value());
        QVERIFY(!engine.isRecovering());
        clock->advance(1);
        QCOMPARE(engine.player()->openSerial(), opens);
        QCOMPARE(countBreadcrumbs("mediakit_recover_result"), 1);

        // The reopened stream stalls at the same place; noted while hidden, it is recovered on return.
        QVERIFY(waitForStall(engine));
        AppLifecycle::instance().setState(AppLifecycleState::hidden);
        for (int i = 0; i < 4 && !engine.deferredRecoverReason(); ++i)
            clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QVERIFY(engine.deferredRecoverReason().has_value());
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        QVERIFY(engine.isRecovering());
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 2; }, 20000));
        QVERIFY(engine.player()->openSerial() != opens);
        testsupport::run(engine.dispose());
    }

    // A stall noticed while the application is hidden waits; the user pauses meanwhile; coming
    // back reopens at the last position minus 1 s and leaves the video paused.
    void recoverKeepsAPausedVideoPaused()
    {
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(stallNotedWhileHidden(cdn, clock, engine));
        testsupport::run(engine.pause());

        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 1; }, 20000));
        QVERIFY(!engine.isRecovering());
        QCOMPARE(engine.player()->property("pause"), QString("yes"));
        QVERIFY(!engine.playing.value());
        // Nothing plays on its own afterwards.
        clock->advance(MediaKitVideoPlayerEngine::kRecoverSecondLookMs);
        QVERIFY(!engine.playing.value());
        QCOMPARE(engine.player()->property("pause"), QString("yes"));
        testsupport::run(engine.dispose());
    }

    // A reset or dispose while a recover's open waits on mpv ends the recover as a cancellation:
    // no failure counted, logged or reported, and the reset does not wait (the clock stands
    // still); nothing of the engine keeps running.
    void aRecoverInterruptedByResetOrDisposeIsCancelled_data()
    {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("resetData") << false;
        QTest::newRow("dispose") << true;
    }
    void aRecoverInterruptedByResetOrDisposeIsCancelled()
    {
        QFETCH(bool, dispose);
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(stallNotedWhileHidden(cdn, clock, engine));
        cdn.server().setPathAnswer("/hls/index.m3u8", testsupport::FakeAnswer::hangForever());
        const int asked = cdn.count("/hls/index.m3u8");
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hls/index.m3u8") > asked; }, 10000));
        QVERIFY(engine.isRecovering());
        QVERIFY(testsupport::run(dispose ? engine.dispose() : engine.resetData(), 5000));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_cancelled") == 1; }, 5000));
        QCOMPARE(countBreadcrumbs("mediakit_recover_result failed"), 0);
        QCOMPARE(countBreadcrumbs("mediakit_recover_failed"), 0);
        QCOMPARE(engine.recoverFailCount(), 0);
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 5000));
    }

    // The source goes silent while a recover reopens it (its playlist comes, then no segment sends
    // a byte): the recover's open ends 20 s on the clock after it began, not a moment earlier, as a
    // failed recover, and backs off; the next recover, once the segments come again, plays. Without
    // the limit mpv kept the recover waiting for minutes, no watchdog acting meanwhile.
    void aRecoverWhoseOpenHangsFailsAfterItsLimitAndBacksOff()
    {
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(stallNotedWhileHidden(cdn, clock, engine));
        const auto segment = [](int i) { return QStringLiteral("/hls/seg%1.ts").arg(i, 3, 10, QChar('0')); };
        for (int i = 0; i < 20; ++i)
            cdn.cutAt(segment(i), 0);
        const int asked = cdn.count("/hls/index.m3u8");
        // The recover begins now, its timer firing at once.
        const qint64 began = clock->monotonicMs();
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        clock->advance(0);
        QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hls/index.m3u8") > asked; }, 10000));
        QVERIFY(engine.isRecovering());
        clock->advance(began + MediaKitVideoPlayerEngine::kOpenTimeoutMs - 1 - clock->monotonicMs());
        QCOMPARE(countBreadcrumbs("mediakit_recover_result"), 0);
        clock->advance(1);
        const QString failed = QStringLiteral("mediakit_recover_result failed attempts=1 ");
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs(failed) == 1; }, 1000));
        QCOMPARE(countBreadcrumbs(failed, QStringLiteral("MediaKit recover did not complete in 20s")), 1);
        QVERIFY(engine.isRecovering());

        for (int i = 0; i < 20; ++i)
            cdn.uncut(segment(i));
        clock->advance(MediaKitVideoPlayerEngine::kBackoffBaseMs * 2);
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok attempts=1 ") == 1; }, 20000));
        QVERIFY(!engine.isRecovering());
        testsupport::run(engine.dispose());
    }

    // Play or pause pressed while a recover's open runs (its playlist comes 1.5 s late) is what
    // the stream does once the open is done.
    void theIntentPressedDuringARecoversOpenWins_data()
    {
        QTest::addColumn<bool>("pausedBefore");
        QTest::newRow("pause while a playing stream reopens") << false;
        QTest::newRow("play while a paused stream reopens") << true;
    }
    void theIntentPressedDuringARecoversOpenWins()
    {
        QFETCH(bool, pausedBefore);
        FakeCdn cdn;
        serveStallingStream(cdn);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(stallNotedWhileHidden(cdn, clock, engine));
        if (pausedBefore)
            testsupport::run(engine.pause());
        QFile playlist(testsupport::generatedStreams().hls40s + QStringLiteral("/index.m3u8"));
        QVERIFY(playlist.open(QIODevice::ReadOnly));
        testsupport::FakeAnswer late = testsupport::FakeAnswer::withStatus(200, playlist.readAll())
                                           .withHeader("Content-Type", "application/vnd.apple.mpegurl");
        late.delayMs = 1500;
        cdn.server().enqueuePath("/hls/index.m3u8", late);
        const int asked = cdn.count("/hls/index.m3u8");
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hls/index.m3u8") > asked; }, 10000));
        QVERIFY(engine.isRecovering());
        testsupport::run(pausedBefore ? engine.play() : engine.pause());
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 1; }, 20000));
        QCOMPARE(engine.player()->property("pause"), QString(pausedBefore ? "no" : "yes"));
        if (!pausedBefore)
            QVERIFY(!engine.playing.value());
        testsupport::run(engine.dispose());
    }
};

int main(int argc, char** argv)
{
    testsupport::enterPrivateNetwork(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestMediaKitWatchdogs t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_media_kit_watchdogs.moc"
