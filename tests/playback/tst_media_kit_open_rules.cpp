// velmora-test: xvfb timeout=300 lock=mpv
// The libmpv engine's open rules with real mpv on generated streams from a fake CDN over HTTPS:
// the header fields mpv sends (one referer, no line breaks from a user agent or referer, no
// referer left over from an earlier source), which URLs may go through the proxy, the interface
// position after a start further in and after a seek (mpv's reports driven by hand while the real
// ones are held back), and a failed proxy preparation (direct play, the report, the proxy forced at
// the next recover).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <clocale>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/app_lifecycle.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

using namespace std::chrono_literals;
using testsupport::FakeAnswer;
using testsupport::FakeCdn;
using testsupport::RecordedRequest;

namespace tst_media_kit_open_rules_detail {

// Runs initialize to its end: none on success, else the error text.
std::optional<QString> open(MediaKitVideoPlayerEngine& engine, const QString& source, PlayerEngineOpenOptions options = {},
                            bool autoPlay = true, PlayerEngine::Duration start = PlayerEngine::Duration{0})
{
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    spawn([](MediaKitVideoPlayerEngine* e, QString s, PlayerEngineOpenOptions o, bool play, PlayerEngine::Duration at,
             std::shared_ptr<std::optional<std::optional<QString>>> r) -> QCoro::Task<void> {
        try {
            co_await e->initialize(play, at, s, o);
            r->emplace(std::nullopt);
        } catch (const std::exception& ex) {
            r->emplace(QString::fromUtf8(ex.what()));
        }
    }(&engine, source, options, autoPlay, start, result));
    if (!testsupport::waitUntil([&] { return result->has_value(); }, 30000))
        return QStringLiteral("test: initialize did not end");
    return **result;
}

int countBreadcrumbs(const QString& part)
{
    int n = 0;
    for (const auto& b : CrashReporter::breadcrumbs())
        n += b.contains(part) ? 1 : 0;
    return n;
}

int headerCount(const RecordedRequest& r, const QByteArray& name)
{
    int n = 0;
    for (const auto& h : r.headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

// mpv's own reports are held back (the binding's signals blocked) except the one given here, so
// a test decides what the engine hears and when.
void report(MpvPlayer* player, double seconds)
{
    player->blockSignals(false);
    emit player->positionChanged(seconds);
    player->blockSignals(true);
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

} // namespace tst_media_kit_open_rules_detail

using namespace tst_media_kit_open_rules_detail;

class TestMediaKitOpenRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        testsupport::generatedStreams();
    }
    void init()
    {
        CrashReporter::resetForTests();
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
    }

    // Every request of the source carries one referer, and neither the user agent nor the referer
    // starts a header line of its own; the next source without a referer sends none.
    void headersReachTheSourceOnceAndOnTheirOwnLine()
    {
        FakeCdn cdn;
        cdn.serveFolder("/media", testsupport::generatedStreams().root);
        MediaKitVideoPlayerEngine engine;
        PlayerEngineOpenOptions options;
        options.headers = {{"referer", "https://kodik-player.example/\r\nX-Injected: 1"},
                           {"origin", "https://kodik-player.example"},
                           {"user-agent", "Agent/1\r\nX-Smuggled: 2"}};
        auto error = open(engine, cdn.url("/media/clip320.mp4").toString(), options, false);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        const QList<RecordedRequest> first = cdn.server().requestsForPath("/media/clip320.mp4");
        QVERIFY(!first.isEmpty());
        for (const RecordedRequest& r : first) {
            QCOMPARE(headerCount(r, "referer"), 1);
            QCOMPARE(r.header("referer"), QByteArray("https://kodik-player.example/X-Injected: 1"));
            QCOMPARE(r.header("user-agent"), QByteArray("Agent/1X-Smuggled: 2"));
            QCOMPARE(headerCount(r, "x-injected") + headerCount(r, "x-smuggled"), 0);
            QCOMPARE(r.header("origin"), QByteArray("https://kodik-player.example"));
        }
        cdn.server().clearRequests();
        error = open(engine, cdn.url("/media/clip320.mp4").toString(), {}, false);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        const QList<RecordedRequest> second = cdn.server().requestsForPath("/media/clip320.mp4");
        QVERIFY(!second.isEmpty());
        for (const RecordedRequest& r : second) {
            QCOMPARE(headerCount(r, "referer"), 0);
            QCOMPARE(r.header("user-agent"), QByteArray(MediaKitVideoPlayerEngine::kDefaultUserAgent));
        }
        testsupport::run(engine.dispose());
    }

    // Only https HLS manifests (a path ending in ".m3u8" or holding "manifest.m3u8") may go
    // through the proxy; anything else opens direct without a probe.
    void proxyUrlRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("mayProxy");
        QTest::newRow("https .m3u8") << "https://cdn.example/a/index.m3u8" << true;
        QTest::newRow("https .M3U8 with a query") << "https://cdn.example/a/INDEX.M3U8?t=1" << true;
        QTest::newRow("https manifest.m3u8 inside the path") << "https://cdn.example/manifest.m3u8/720" << true;
        QTest::newRow("http .m3u8") << "http://cdn.example/a/index.m3u8" << false;
        QTest::newRow("https mp4") << "https://cdn.example/a/1.mp4" << false;
        QTest::newRow(".m3u8 only in the query") << "https://cdn.example/play?f=index.m3u8" << false;
        QTest::newRow(".m3u8 inside a segment") << "https://cdn.example/a.m3u8x/1.ts" << false;
        QTest::newRow("not a URL") << "index.m3u8" << false;
    }
    void proxyUrlRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, mayProxy);
        QCOMPARE(MediaKitVideoPlayerEngine::shouldProxyHlsUrl(url), mayProxy);
    }

    // A start 20 s in shows 20 s at once, and mpv's stray report of 0 right after does not move
    // the interface back while playback is wanted; a real position does.
    void aStartFurtherInIsNotMovedBackByAZeroReport()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls40s);
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url("/hls/index.m3u8").toString(), {}, true, 20s);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        MpvPlayer* mpv = engine.player();
        mpv->blockSignals(true);
        report(mpv, 20.4);
        QCOMPARE(engine.position.value(), PlayerEngine::Duration{20400});
        report(mpv, 0.0);
        QCOMPARE(engine.position.value(), PlayerEngine::Duration{20400});
        report(mpv, 21.0);
        QCOMPARE(engine.position.value(), PlayerEngine::Duration{21000});
        mpv->blockSignals(false);
        testsupport::run(engine.dispose());
    }

    // After a seek the interface stays on the target while mpv still reports from elsewhere: until
    // a report lands within 0.7 s of it, or for at most 3 s.
    void aSeekPinsThePositionUntilNearOrThreeSeconds_data()
    {
        QTest::addColumn<bool>("nearReport");
        QTest::newRow("expires after 3 s") << false;
        QTest::newRow("ended by a report near the target") << true;
    }
    void aSeekPinsThePositionUntilNearOrThreeSeconds()
    {
        QFETCH(bool, nearReport);
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls40s);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url("/hls/index.m3u8").toString(), {}, false);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        MpvPlayer* mpv = engine.player();
        mpv->blockSignals(true);
        testsupport::run(engine.seekTo(30s));
        report(mpv, 5.0);
        QCOMPARE(engine.position.value(), PlayerEngine::Duration{30000});
        if (nearReport) {
            report(mpv, 30.5);
            QCOMPARE(engine.position.value(), PlayerEngine::Duration{30500});
        } else {
            clock->advance(MediaKitVideoPlayerEngine::kSeekPinMs);
            report(mpv, 5.0);
            QCOMPARE(engine.position.value(), PlayerEngine::Duration{30000});
            clock->advance(1);
        }
        report(mpv, 5.0);
        QCOMPARE(engine.position.value(), PlayerEngine::Duration{5000});
        mpv->blockSignals(false);
        testsupport::run(engine.dispose());
    }

    // The probe of an https HLS source fails: the stream plays direct, the failure is reported, and
    // the next recover forces the proxy (its 5 s probe fails again) and plays through it.
    void aFailedProxyPreparationPlaysDirectThenForcesTheProxy()
    {
        FakeCdn cdn;
        const QString folder = testsupport::generatedStreams().hls40s;
        cdn.serveFolder("/hls", folder);
        for (int i = 2; i < 20; ++i)
            cdn.stallAfter(QStringLiteral("/hls/seg%1.ts").arg(i, 3, 10, QChar('0')), 100);
        QFile manifestFile(folder + QStringLiteral("/index.m3u8"));
        QVERIFY(manifestFile.open(QIODevice::ReadOnly));
        const QByteArray manifest = manifestFile.readAll();
        // The engine's own requests (probe and proxy) ask for "Accept-Encoding: identity"; mpv's
        // direct ones do not. Probes fail: at first by a reset, at the recover by hanging past
        // their 5 s. The proxy's fetch is served.
        enum Phase { resetProbes, hangNextProbe, serveAll };
        auto phase = std::make_shared<Phase>(resetProbes);
        cdn.server().setPathHandler(QStringLiteral("/hls/index.m3u8"), [manifest, phase](const RecordedRequest& r) {
            if (r.header("accept-encoding") == "identity" && *phase != serveAll) {
                if (*phase == resetProbes)
                    return FakeAnswer::resetAfterRequest();
                *phase = serveAll;
                return FakeAnswer::hangForever();
            }
            return FakeAnswer::text(manifest).withHeader("Content-Type", "application/vnd.apple.mpegurl");
        });
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url("/hls/index.m3u8").toString());
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY(!engine.isProxied());
        QVERIFY2(countBreadcrumbs("MediaKit::hlsProxyPrepare") >= 1,
                 qPrintable(CrashReporter::breadcrumbs().join('\n')));

        QVERIFY(waitForStall(engine));
        *phase = hangNextProbe;
        for (int i = 0; i < 4; ++i)
            clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QVERIFY(engine.isRecovering());
        // The recover's probe hangs until its limit.
        QVERIFY(testsupport::waitUntil([&] { return *phase == serveAll; }));
        clock->advance(MediaKitVideoPlayerEngine::kRecoverProbeLimitMs);
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_proxy_url_rebuilt proxy=true") == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return countBreadcrumbs("mediakit_recover_result ok") == 1; }, 20000));
        QVERIFY(engine.isProxied());
        QVERIFY(engine.playbackUrl()->startsWith(QStringLiteral("http://127.0.0.1:%1/manifest").arg(engine.hlsProxy().port())));
        testsupport::run(engine.dispose());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestMediaKitOpenRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_media_kit_open_rules.moc"
