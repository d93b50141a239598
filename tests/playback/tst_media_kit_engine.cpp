// velmora-test: xvfb timeout=480 lock=mpv
// The libmpv engine with real mpv on generated streams served by a fake CDN over HTTPS: direct
// HLS, MP4 and a local file to the first frame and the end; a proxied open; the options mpv got;
// a 403 failing through the error signal; a second initialize cancelling the first; leaving
// during an open cancelling it at once, with no task left behind; a playlist
// naming a local file reads nothing; the proxy kept across resetData + initialize within 7 s and
// closed after; a core whose end hangs (its server frozen) never holding up the next source; the
// video view's fit modes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTest>
#include <clocale>
#include <future>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"

using namespace std::chrono_literals;
using testsupport::FakeCdn;

namespace tst_media_kit_engine_detail {

// Runs initialize to its end: none on success, else the error text.
std::optional<QString> open(MediaKitVideoPlayerEngine& engine, const QString& source, PlayerEngineOpenOptions options = {},
                            bool autoPlay = true, int timeoutMs = 30000)
{
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    spawn([](MediaKitVideoPlayerEngine* e, QString s, PlayerEngineOpenOptions o, bool play,
             std::shared_ptr<std::optional<std::optional<QString>>> r) -> QCoro::Task<void> {
        try {
            co_await e->initialize(play, PlayerEngine::Duration{0}, s, o);
            r->emplace(std::nullopt);
        } catch (const std::exception& ex) {
            r->emplace(QString::fromUtf8(ex.what()));
        }
    }(&engine, source, options, autoPlay, result));
    if (!testsupport::waitUntil([&] { return result->has_value(); }, timeoutMs))
        return QStringLiteral("test: initialize did not end");
    return **result;
}

// Starts `initialize`; the result fills in when it ends (nothing: it succeeded; else the error).
std::shared_ptr<std::optional<std::optional<QString>>> beginOpen(MediaKitVideoPlayerEngine& engine, const QString& source,
                                                                PlayerEngineOpenOptions options = {})
{
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    spawn([](MediaKitVideoPlayerEngine* e, QString s, PlayerEngineOpenOptions o,
             std::shared_ptr<std::optional<std::optional<QString>>> r) -> QCoro::Task<void> {
        try {
            co_await e->initialize(true, PlayerEngine::Duration{0}, s, o);
            r->emplace(std::nullopt);
        } catch (const std::exception& ex) {
            r->emplace(QString::fromUtf8(ex.what()));
        }
    }(&engine, source, options, result));
    return result;
}

bool hasBreadcrumb(const QString& part)
{
    for (const auto& b : CrashReporter::breadcrumbs())
        if (b.contains(part))
            return true;
    return false;
}

} // namespace tst_media_kit_engine_detail

using namespace tst_media_kit_engine_detail;

class TestMediaKitEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        testsupport::generatedStreams();
    }
    void init() { CrashReporter::resetForTests(); }

    void constructingCreatesNothing()
    {
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!engine.player());
        QVERIFY(!engine.hlsProxy().hasServer());
        QCOMPARE(engine.animeEnhancementDebugInfo.value().status, QStringLiteral("not applied"));
    }

    void directSourcesPlayToTheEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hls") << "hls";
        QTest::newRow("mp4") << "mp4";
        QTest::newRow("local file") << "file";
    }
    void directSourcesPlayToTheEnd()
    {
        QFETCH(QString, kind);
        FakeCdn cdn;
        const auto& streams = testsupport::generatedStreams();
        cdn.serveFolder("/hls", streams.hls320);
        cdn.serveFolder("/media", streams.root);
        QString source;
        PlayerEngineOpenOptions options;
        if (kind == "hls")
            source = cdn.url("/hls/index.m3u8").toString();
        else if (kind == "mp4")
            source = cdn.url("/media/clip320.mp4").toString();
        else {
            source = streams.mp4;
            options.isLocalFile = true;
        }
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, source, options);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY(engine.initialized.value());
        QVERIFY(!engine.isProxied()); // same-host HLS plays direct after the probe
        QVERIFY(engine.videoController()->framesRendered() > 0);
        QVERIFY(engine.duration.value());
        QVERIFY(qAbs(engine.duration.value()->count() - (kind == "hls" ? 32000 : 3000)) < 300);
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 2500; }, 20000));

        // What mpv was told.
        MpvPlayer* p = engine.player();
        QCOMPARE(p->property("tls-verify"), QString("yes"));
        QCOMPARE(p->property("ytdl"), QString("no"));
        // The disk cache's folder exists (mpv would otherwise run without its disk cache).
        const QString cacheDir = p->property("cache-dir").value_or(QString());
        QVERIFY2(!cacheDir.isEmpty() && QDir(cacheDir).exists(), qPrintable(cacheDir));
        const QString lavf = p->property("demuxer-lavf-o").value_or(QString());
        if (kind == "file") {
            QVERIFY2(lavf.contains("file,crypto,data"), qPrintable(lavf));
            QVERIFY(!lavf.contains("http"));
            QCOMPARE(engine.playbackUrl(), QUrl::fromLocalFile(source).toString());
        } else {
            QVERIFY2(lavf.contains("tcp,tls,http,https,crypto,data"), qPrintable(lavf));
            QVERIFY(!lavf.contains("file") && !lavf.contains("udp") && !lavf.contains("rtp"));
            QVERIFY(lavf.contains("reconnect_on_http_error=5xx"));
            QCOMPARE(p->property("user-agent"), QString::fromLatin1(MediaKitVideoPlayerEngine::kDefaultUserAgent));
            QCOMPARE(p->property("network-timeout"), QString("5.000000"));
            const auto req = cdn.server().requests().last();
            QCOMPARE(req.header("accept-language"), QByteArray("ru-RU"));
        }
        testsupport::run(engine.dispose());
        QVERIFY(!engine.player());
    }

    void proxiedOpenPlays()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.redirect("/cross/index.m3u8", cdn.localhostUrl("/hls/index.m3u8"));
        MediaKitVideoPlayerEngine engine;
        PlayerEngineOpenOptions options;
        options.headers = {{"referer", "https://site.example/"}};
        const auto error = open(engine, cdn.url("/cross/index.m3u8").toString(), options);
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY(engine.isProxied());
        QVERIFY(engine.playbackUrl()->startsWith(QStringLiteral("http://127.0.0.1:%1/manifest").arg(engine.hlsProxy().port())));
        QVERIFY(hasBreadcrumb("mediakit_hls_proxy_enabled sourceHost=127.0.0.1 reason=initial_open_proxy_first"));
        QVERIFY(engine.hlsProxy().counters().segmentsRelayed >= 1);
        // Upstream requests carried the source's referer.
        QCOMPARE(cdn.server().requestsForPath("/hls/seg000.ts").first().header("referer"), QByteArray("https://site.example/"));
        testsupport::run(engine.dispose());
    }

    // A seek holds the read-out at its target until mpv reports a position near it (0.7 s): the
    // interface never jumps back to where playback was before the seek, and then follows mpv.
    void seekHoldsItsTargetUntilMpvGetsThere()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url("/hls/index.m3u8").toString());
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 500; }, 10000));
        QList<qint64> seen;
        connect(&engine.position, &ValueNotifierBase::changed, this, [&] { seen << engine.position.value().count(); });
        QVERIFY(testsupport::run(engine.seekTo(std::chrono::milliseconds(20000))));
        QCOMPARE(engine.position.value().count(), 20000);
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 20500; }, 15000));
        for (qint64 v : seen)
            QVERIFY2(v >= 20000 - MediaKitVideoPlayerEngine::kSeekPinToleranceMs, qPrintable(QString::number(v)));
        disconnect(&engine.position, nullptr, this, nullptr);
        testsupport::run(engine.dispose());
    }

    void forbiddenFailsThroughTheErrorSignal()
    {
        FakeCdn cdn;
        cdn.server().setPathAnswer("/forbidden.mp4", testsupport::FakeAnswer::withStatus(403, "no"));
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url("/forbidden.mp4").toString());
        QVERIFY(error);
        QVERIFY2(!error->contains("TimeoutException"), qPrintable(*error));
        QVERIFY(!engine.initialized.value());
        QVERIFY(hasBreadcrumb("mediakit_stream_error"));
        QVERIFY(hasBreadcrumb("mediakit_initialize_failed"));
    }

    // The cancelled first initialize unwinds while the second is still opening: it must leave the
    // second's state alone, or a short HLS (its one reopen waits for the end of initialize) would
    // be reopened in the middle of the second open and cancel it.
    void secondInitializeCancelsTheFirst_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("mp4") << QStringLiteral("/media/clip320.mp4");
        QTest::newRow("short hls") << QStringLiteral("/short/index.m3u8");
    }
    void secondInitializeCancelsTheFirst()
    {
        QFETCH(QString, second);
        FakeCdn cdn;
        cdn.serveFolder("/media", testsupport::generatedStreams().root);
        cdn.serveFolder("/short", testsupport::generatedStreams().hls20s);
        cdn.server().setPathAnswer("/hang.mp4", testsupport::FakeAnswer::hangForever());
        MediaKitVideoPlayerEngine engine;
        auto first = std::make_shared<std::optional<QString>>();
        spawn([](MediaKitVideoPlayerEngine* e, QString s, std::shared_ptr<std::optional<QString>> r) -> QCoro::Task<void> {
            try {
                co_await e->initialize(true, PlayerEngine::Duration{0}, s, {});
                r->emplace(QStringLiteral("opened"));
            } catch (const std::exception& ex) {
                r->emplace(QString::fromUtf8(ex.what()));
            }
        }(&engine, cdn.url("/hang.mp4").toString(), first));
        QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hang.mp4") >= 1; }));
        const auto error = open(engine, cdn.url(second).toString());
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QVERIFY(testsupport::waitUntil([&] { return first->has_value(); }));
        QVERIFY2((*first)->startsWith("MediaKit open cancelled: "), qPrintable(**first));
        QVERIFY(engine.initialized.value());
        if (second.endsWith(QLatin1String(".m3u8"))) // the short stream is still reopened once, after the open
            QVERIFY(testsupport::waitUntil([&] { return hasBreadcrumb("mediakit_recover_result ok"); }, 20000));
        testsupport::run(engine.dispose());
    }

    // Leaving an episode (resetData) or the engine (dispose) while its open waits for mpv ends the
    // open at once as a cancel, on a clock that never moves: nothing waits out the disposal's
    // limit, and no task of the engine is left running once the engine is gone.
    void leavingDuringAnOpenEndsItAtOnce_data()
    {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("resetData") << false;
        QTest::newRow("dispose") << true;
    }
    void leavingDuringAnOpenEndsItAtOnce()
    {
        QFETCH(bool, dispose);
        FakeCdn cdn;
        cdn.server().setPathAnswer("/hang.mp4", testsupport::FakeAnswer::hangForever());
        ScopedManualClock clock;
        {
            MediaKitVideoPlayerEngine engine;
            auto first = std::make_shared<std::optional<QString>>();
            spawn([](MediaKitVideoPlayerEngine* e, QString s, std::shared_ptr<std::optional<QString>> r) -> QCoro::Task<void> {
                try {
                    co_await e->initialize(true, PlayerEngine::Duration{0}, s, {});
                    r->emplace(QStringLiteral("opened"));
                } catch (const std::exception& ex) {
                    r->emplace(QString::fromUtf8(ex.what()));
                }
            }(&engine, cdn.url("/hang.mp4").toString(), first));
            QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hang.mp4") >= 1; }));
            QVERIFY(MediaKitVideoPlayerEngine::runningTasks() > 0);
            QVERIFY(testsupport::run(dispose ? engine.dispose() : engine.resetData(), 5000));
            QVERIFY(testsupport::waitUntil([&] { return first->has_value(); }, 5000));
            QVERIFY2((*first)->startsWith("MediaKit open cancelled: "), qPrintable(**first));
            QVERIFY(!hasBreadcrumb("mediakit_dispose_open_unwind_timeout"));
            QVERIFY(!engine.player());
        }
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 5000));
    }

    // The server stops answering while an episode opens, and the old core's end then hangs (as
    // one stuck in a name lookup does): the next source, a downloaded file, waits for that core
    // only as long as the limit on the clock, then opens beside it; the old core ends in the
    // background once it can, and nothing of the engine is left running.
    void aHungCoreNeverHoldsUpTheNextSource()
    {
        QVERIFY(testsupport::waitUntil([] { return MpvPlayer::destroyedCoresPending() == 0; }));
        FakeCdn cdn;
        cdn.serveFolder("/media", testsupport::generatedStreams().root);
        cdn.setFrozen(true);
        ScopedManualClock clock;
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        MpvPlayer::setBeforeCoreDestroyForTests([released] { released.wait(); });
        struct Release {
            std::promise<void>& p;
            ~Release()
            {
                MpvPlayer::setBeforeCoreDestroyForTests(nullptr);
                try {
                    p.set_value();
                } catch (const std::future_error&) {
                }
            }
        } releaseAtEnd{release};
        {
            MediaKitVideoPlayerEngine engine;
            const auto first = beginOpen(engine, cdn.url("/media/clip320.mp4").toString());
            QVERIFY(testsupport::waitUntil([&] { return cdn.count("/media/clip320.mp4") >= 1; }));
            QVERIFY(testsupport::run(engine.resetData(), 5000));
            QVERIFY(testsupport::waitUntil([&] { return first->has_value(); }));
            QVERIFY2((*first)->value_or(QString()).startsWith("MediaKit open cancelled: "), qPrintable((*first)->value_or("opened")));
            QCOMPARE(MpvPlayer::destroyedCoresPending(), 1);

            PlayerEngineOpenOptions local;
            local.isLocalFile = true;
            const auto second = beginOpen(engine, testsupport::generatedStreams().mp4, local);
            QVERIFY(testsupport::waitUntil([&] { return hasBreadcrumb("mediakit_dispose reason=initialOpen"); }));
            clock->advance(MediaKitVideoPlayerEngine::kCoreGoneWaitMs - 1);
            QVERIFY(!engine.player());
            clock->advance(1);
            QVERIFY(engine.player());
            QVERIFY(hasBreadcrumb("mediakit_core_destroy_slow pending=1"));
            QVERIFY(testsupport::waitUntil([&] { return second->has_value(); }, 20000));
            QVERIFY2(!**second, qPrintable((*second)->value_or(QString())));
            QVERIFY(engine.initialized.value() && engine.videoController()->framesRendered() > 0);
            QCOMPARE(MpvPlayer::destroyedCoresPending(), 1);

            release.set_value();
            QVERIFY(testsupport::waitUntil([] { return MpvPlayer::destroyedCoresPending() == 0; }));
            testsupport::run(engine.dispose());
        }
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 5000));
    }

    void playlistNamingALocalFileReadsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("playlist");
        QTest::newRow("hls segment") << "/evil/index.m3u8"
                                     << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n@FILE@\n#EXT-X-ENDLIST\n");
        QTest::newRow("plain m3u entry") << "/evil/list.m3u" << QByteArray("@FILE@\n");
    }
    void playlistNamingALocalFileReadsNothing()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, playlist);
        // A FIFO with bytes in it: any read by mpv would take them out.
        testsupport::TempDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath("secret.ts"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int fd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "secret-bytes", 12), ssize_t(12));
        FakeCdn cdn;
        playlist.replace("@FILE@", "file://" + fifo);
        cdn.serveText(path, playlist);
        MediaKitVideoPlayerEngine engine;
        const auto error = open(engine, cdn.url(path).toString(), {}, true, 60000);
        QVERIFY(error);
        int pending = 0;
        QCOMPARE(::ioctl(fd, FIONREAD, &pending), 0);
        QCOMPARE(pending, 12);
        ::close(fd);
        testsupport::run(engine.dispose());
    }

    void proxyKeptAcrossResetWithinSevenSeconds()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.redirect("/cross/index.m3u8", cdn.localhostUrl("/hls/index.m3u8"));
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!open(engine, cdn.url("/cross/index.m3u8").toString()));
        const quint16 port = engine.hlsProxy().port();
        testsupport::run(engine.resetData());
        clock->advance(3000);
        QVERIFY(engine.hlsProxy().hasServer());
        QVERIFY(!open(engine, cdn.url("/cross/index.m3u8").toString()));
        QCOMPARE(engine.hlsProxy().port(), port);
        clock->advance(MediaKitVideoPlayerEngine::kProxyShutdownDelayMs);
        QVERIFY(engine.hlsProxy().hasServer()); // the shutdown of the first reset was overtaken
        testsupport::run(engine.resetData());
        clock->advance(MediaKitVideoPlayerEngine::kProxyShutdownDelayMs - 100);
        QVERIFY(engine.hlsProxy().hasServer());
        clock->advance(200);
        QVERIFY(testsupport::waitUntil([&] { return !engine.hlsProxy().hasServer(); }));
        QVERIFY(hasBreadcrumb("mediakit_proxy_closed"));
        testsupport::run(engine.dispose());
    }

    // A proxied 40 s stream whose later segments stall: the stall watchdog (driven on a manual
    // clock while mpv plays in real time) waits while the application is hidden, then reopens the
    // stream 1 s before the last position through a fresh proxy token.
    void stallIsRecoveredAfterComingBack()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls40s);
        cdn.redirect("/cross/index.m3u8", cdn.localhostUrl("/hls/index.m3u8"));
        for (int i = 2; i < 20; ++i)
            cdn.stallAfter(QStringLiteral("/hls/seg%1.ts").arg(i, 3, 10, QChar('0')), 100);
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        QVERIFY(!open(engine, cdn.url("/cross/index.m3u8").toString()));
        QVERIFY(engine.isProxied());
        const quint64 tokenBefore = engine.hlsProxy().tokenSerial();
        // mpv plays the two served segments, then stops advancing.
        QVERIFY(testsupport::waitUntil([&] { return engine.position.value().count() >= 3000; }, 15000));
        PlayerEngine::Duration last = engine.position.value();
        QElapsedTimer sinceChange;
        sinceChange.start();
        QVERIFY(testsupport::waitUntil([&] {
            if (engine.position.value() != last) {
                last = engine.position.value();
                sinceChange.restart();
            }
            return sinceChange.elapsed() > 1500;
        }, 15000));
        const qint64 stalledAtMs = engine.position.value().count();
        AppLifecycle::instance().setState(AppLifecycleState::hidden);
        for (int i = 0; i < 4; ++i)
            clock->advance(MediaKitVideoPlayerEngine::kStallWatchdogPeriodMs);
        QVERIFY(engine.deferredRecoverReason().has_value());
        QVERIFY(engine.deferredRecoverReason()->startsWith("stalled:noProgress:"));
        QVERIFY(hasBreadcrumb("mediakit_recover_deferred_background"));
        QCOMPARE(engine.hlsProxy().tokenSerial(), tokenBefore);

        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return hasBreadcrumb("mediakit_recover_result ok"); }, 20000));
        QVERIFY(hasBreadcrumb("reason=resumed_after_stalled:noProgress:"));
        QVERIFY(engine.hlsProxy().tokenSerial() > tokenBefore);
        QVERIFY(hasBreadcrumb("mediakit_proxy_url_rebuilt proxy=true"));
        const double start = engine.player()->property("start").value_or("0").toDouble();
        QVERIFY2(qAbs(start * 1000 - (stalledAtMs - MediaKitVideoPlayerEngine::kResumeRewindMs)) < 600,
                 qPrintable(QString::number(start)));
        QVERIFY(!engine.isRecovering());
        QCOMPARE(engine.recoverFailCount(), 0);
        testsupport::run(engine.dispose());
    }

    // A proxied open that does not complete in 20 s gets one attempt, then the direct URL.
    void proxiedTimeOutFallsBackToDirect()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.server().enqueuePath("/hls/index.m3u8", testsupport::FakeAnswer::hangForever());
        ScopedManualClock clock;
        MediaKitVideoPlayerEngine engine;
        PlayerEngineOpenOptions options;
        options.hlsProxyPolicy = HlsProxyPolicy::aniLibria("127.0.0.1", "https://site.example");
        auto result = std::make_shared<std::optional<QString>>();
        spawn([](MediaKitVideoPlayerEngine* e, QString s, PlayerEngineOpenOptions o,
                 std::shared_ptr<std::optional<QString>> r) -> QCoro::Task<void> {
            try {
                co_await e->initialize(true, PlayerEngine::Duration{0}, s, o);
                r->emplace(QString());
            } catch (const std::exception& ex) {
                r->emplace(QString::fromUtf8(ex.what()));
            }
        }(&engine, cdn.url("/hls/index.m3u8").toString(), options, result));
        QVERIFY(testsupport::waitUntil([&] { return cdn.count("/hls/index.m3u8") >= 1; }));
        QVERIFY(engine.isProxied());
        clock->advance(MediaKitVideoPlayerEngine::kOpenTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] { return result->has_value(); }, 30000));
        QCOMPARE(**result, QString());
        QVERIFY(!engine.isProxied());
        QCOMPARE(engine.playbackUrl(), cdn.url("/hls/index.m3u8").toString());
        QVERIFY(hasBreadcrumb("mediakit_initial_open_attempt attempt=1 attempts=1 proxy=true"));
        QVERIFY(hasBreadcrumb("mediakit_direct_fallback_after_hls_proxy error=TimeoutException: MediaKit open did not complete in 20s"));
        QVERIFY(hasBreadcrumb("mediakit_initial_open_attempt attempt=1 attempts=3 proxy=false"));
        testsupport::run(engine.dispose());
    }

    // A paused open shows its first picture, drawn at the picture's own size, and ends: the
    // picture can come before its size is known, and a paused player draws no second one.
    void pausedOpensShowTheirFirstPicture()
    {
        MediaKitVideoPlayerEngine engine;
        PlayerEngineOpenOptions options;
        options.isLocalFile = true;
        QWidget window;
        engine.buildView(&window);
        window.resize(320, 180);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int round = 0; round < 8; ++round) {
            const std::optional<QString> failure =
                open(engine, testsupport::generatedStreams().mp4, options, false, 15000);
            QVERIFY2(!failure, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(failure.value_or(QString()))));
            QVERIFY(!engine.playing.value());
            MpvVideoController* video = engine.videoController();
            QVERIFY(video);
            QCOMPARE(video->frameSize(), QSize(320, 240));
        }
        testsupport::run(engine.dispose());
    }

    void viewFitsThePicture_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("bars");
        QTest::newRow("contain") << int(ResizeMode::contain) << true;
        QTest::newRow("cover") << int(ResizeMode::cover) << false;
        QTest::newRow("fill") << int(ResizeMode::fill) << false;
    }
    void viewFitsThePicture()
    {
        QFETCH(int, mode);
        QFETCH(bool, bars);
        MediaKitVideoPlayerEngine engine;
        PlayerEngineOpenOptions options;
        options.isLocalFile = true;
        QWidget window;
        window.resize(640, 240);
        QWidget* view = engine.buildView(&window);
        view->setGeometry(0, 0, 640, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::optional<QString> failure = open(engine, testsupport::generatedStreams().mp4, options, false);
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        testsupport::run(engine.setResize(ResizeMode(mode)));
        auto* gl = view->findChild<QOpenGLWidget*>();
        QVERIFY(gl);
        gl->setGeometry(0, 0, 640, 240);
        // The edge strips are black exactly when the picture is letterboxed (bars are 160 px).
        const auto edgeHasPicture = [&] {
            const QImage img = gl->grabFramebuffer();
            if (img.isNull())
                return false;
            for (int y = 0; y < img.height(); y += 4)
                for (int x = 0; x < 20; ++x)
                    if (qGray(img.pixel(x, y)) > 20 || qGray(img.pixel(img.width() - 1 - x, y)) > 20)
                        return true;
            return false;
        };
        const auto centreHasPicture = [&] {
            const QImage img = gl->grabFramebuffer();
            return !img.isNull() && qGray(img.pixel(img.width() / 2, img.height() / 2)) > 0;
        };
        QVERIFY(testsupport::waitUntil(centreHasPicture, 10000));
        if (bars)
            QVERIFY(!edgeHasPicture());
        else
            QVERIFY(testsupport::waitUntil(edgeHasPicture, 10000));
        delete view;
        testsupport::run(engine.dispose());
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestMediaKitEngine t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_media_kit_engine.moc"
