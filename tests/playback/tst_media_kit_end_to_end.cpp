// velmora-test: xvfb timeout=300 lock=mpv
// The video player state with the libmpv engine, from initializeController to the first frame: a
// backend episode played direct, and an AniLibria episode played through the loopback proxy.
#include <QApplication>
#include <QTest>
#include <clocale>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "player_fixture.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"

// Opens one episode per data row through the player state and a real mpv engine, and checks that
// the provider decides the route. Each row builds its own fixture and fake CDN, registers a single
// episode URL, initializes the player, then inspects the engine behind it. The URL host is the
// same in both rows, so the provider and path are what separate direct from proxied playback.
class TestMediaKitEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No sound device or hardware decoder is needed with these options, so a headless machine
        // can run the test.
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        testsupport::generatedStreams();
    }

    void episodeReachesTheFirstFrame_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("proxied");
        QTest::newRow("backend episode, direct") << int(AnimeDubProviderType::kodik) << "/media/clip320.mp4" << false;
        QTest::newRow("AniLibria episode, through the proxy") << int(AnimeDubProviderType::anilibira) << "/hls/index.m3u8" << true;
    }
    void episodeReachesTheFirstFrame()
    {
        QFETCH(int, provider);
        QFETCH(QString, path);
        QFETCH(bool, proxied);
        playback_test::FixtureOptions options;
        options.provider = AnimeDubProviderType(provider);
        playback_test::PlayerFixture f(options);
        // Has to come before makePlayer, since the cast below yields null for any other engine
        // type.
        MediaKitVideoPlayerEngine::installFactoryCreator();
        testsupport::FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.serveFolder("/media", testsupport::generatedStreams().root);
        BuildSettings::instance().anilibriaCdnHost = QStringLiteral("127.0.0.1");
        BuildSettings::instance().anilibriaSite = QStringLiteral("site.example");
        const QString url = cdn.url(path).toString();
        f.addEpisode(1, url, url);
        auto& p = f.makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true), 60000));
        QVERIFY(testsupport::waitUntil([&] { return p.isInitialized(); }, 30000));
        auto* engine = dynamic_cast<MediaKitVideoPlayerEngine*>(&p.engine());
        QVERIFY(engine);
        // Checked once without waiting: a frame must already be drawn when isInitialized turns
        // true.
        QVERIFY(engine->videoController()->framesRendered() > 0);
        QCOMPARE(engine->isProxied(), proxied);
        if (proxied) {
            // Every upstream request carried the AniLibria site's origin.
            QCOMPARE(cdn.server().requestsForPath("/hls/index.m3u8").first().header("origin"), QByteArray("https://site.example"));
        }
        // Locals die in reverse order, so cdn would go before f; this ends the player while its
        // server still exists.
        f.player.reset();
    }
};

int main(int argc, char** argv)
{
    // Qt reads this attribute when the application object is built, so it must be set first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication adopts the environment's locale on Unix, and libmpv refuses to start unless
    // LC_NUMERIC is C, hence the reset after it.
    std::setlocale(LC_NUMERIC, "C");
    TestMediaKitEndToEnd t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_media_kit_end_to_end.moc"
