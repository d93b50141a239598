// The player screen as a user meets it: the inline player section of a title page in a window, the
// real libmpv engine, episodes on a loopback HLS with 20 ms per request. One figure per run: a
// click on an episode row of the header's dropdown → the engine's first rendered frame of that
// episode. Beside it, in the same run and on the same stream, bare libmpv (mpv_create, loadfile,
// first playback restart, TLS verified against the same roots as the engine); the player screen's
// target is at most 1.3× that figure.
// Needs an X server (run it under tests/support/run-test xvfb).
//   bench_player_screen [runs]
#include <QApplication>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "../support/bare_mpv.h"
#include "anime_description_page/models/anime.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "playback/player_fixture.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"

namespace bench_player_screen_detail {

using bench_support::spinUntil;

struct Screen {
    playback_test::PlayerFixture fx;
    std::unique_ptr<AnimeProvider> anime;
    QWidget window;
    PlayerSection* section = nullptr;

    Screen(testsupport::FakeCdn& cdn, int episodeCount)
    {
        MediaKitVideoPlayerEngine::installFactoryCreator();
        for (int n = 1; n <= episodeCount; ++n) {
            // Each episode its own address, so that no cache of a previous load serves it.
            const QString url = cdn.url(QStringLiteral("/hls/index.m3u8")).toString() + QStringLiteral("?e=%1").arg(n);
            fx.addEpisode(n, url, url)->name = QStringLiteral("Серия %1").arg(n);
        }
        fx.makePlayer();
        auto title = Anime::forDescription(5);
        title->kodikStudios = {fx.dubs->currentStudio};
        anime = std::make_unique<AnimeProvider>(title);
        PlayerPageHolders h;
        h.anime = anime.get();
        h.dubs = fx.dubs.get();
        h.player = fx.player.get();
        h.ui = fx.ui.get();
        window.resize(1280, 720);
        section = new PlayerSection(h, false, &window);
        section->setGeometry(window.rect());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "bench_player_screen: the window was not shown\n");
    }

    // Clicks the row of episode `index` in the header's dropdown; gives the milliseconds from the
    // click to the engine's first rendered frame of that episode (-1 on failure).
    double clickEpisode(qsizetype index)
    {
        PlayerEpisodeDropdown* dropdown = section->dropdown();
        QTest::mouseClick(dropdown, Qt::LeftButton);
        EpisodeListView* list = dropdown->menuList();
        if (!list || !spinUntil([&] { return list->isVisible(); }, 5000))
            return -1;
        const QPoint row = list->rowRect(index).center();
        PlayerEngine& engine = fx.player->engine();
        bool reset = false;
        QElapsedTimer t;
        QMetaObject::Connection watch = QObject::connect(&engine.initialized, &ValueNotifierBase::changed, [&] {
            if (!engine.initialized.value())
                reset = true;
        });
        t.start();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        double ms = -1;
        if (spinUntil([&] { return reset && fx.player->isInitialized(); }, 30000)
            && fx.dubs->currentEpisode == fx.dubs->episodes.at(index))
            ms = double(t.nsecsElapsed()) / 1e6;
        QObject::disconnect(watch);
        return ms;
    }
};

} // namespace bench_player_screen_detail

using namespace bench_player_screen_detail;

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}});
    testsupport::FakeCdn cdn;
    cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
    cdn.setLatencyMs(20);
    const QString testCa = bench_support::writeTestCaFile();

    Screen screen(cdn, runs + 1);
    const QString roots = bench_support::writeTrustedRootsFile(); // the fixture trusts the test CA
    // The first episode opens with the page, as it does when a title is opened.
    if (!testsupport::run(screen.fx.player->initializeController(true), 60000)
        || !spinUntil([&] { return screen.fx.player->isInitialized(); }, 30000)) {
        std::fprintf(stderr, "bench_player_screen: the first episode did not start\n");
        return 1;
    }
    std::vector<double> bareTestCa, bare, clicked;
    for (int i = 0; i < runs; ++i) {
        const QString bareUrl = cdn.url("/hls/index.m3u8").toString() + QStringLiteral("?b=%1").arg(i);
        bareTestCa.push_back(bench_support::bareFirstFrameMs(bareUrl, testCa));
        bare.push_back(bench_support::bareFirstFrameMs(bareUrl, roots));
        const double ms = screen.clickEpisode(i + 1);
        if (ms < 0) {
            std::fprintf(stderr, "bench_player_screen: episode %d did not reach its first frame\n", i + 2);
            return 1;
        }
        clicked.push_back(ms);
    }
    const double b = bench_support::median(bare);
    const double c = bench_support::median(clicked);
    std::printf("first frame, 20 ms per request (%d runs)\n", runs);
    std::printf("  bare libmpv, test CA only                        median %8.1f ms  (reference)\n",
                bench_support::median(bareTestCa));
    std::printf("  bare libmpv (load → first playback restart)      median %8.1f ms\n", b);
    std::printf("  player screen (episode click → first frame)      median %8.1f ms  (%.2fx, target 1.30x)\n", c, c / b);
    return 0;
}
