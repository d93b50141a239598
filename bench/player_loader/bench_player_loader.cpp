// The player's loading view as a user meets it during an outage: the inline player section of a
// title page in a 1280 × 720 window, the real libmpv engine and its GL video surface, episodes on a
// loopback HLS. Two figures, each the process's CPU time (all threads) over 10 s of wall time, as a
// share of one core:
//  - idle: the first episode loaded and paused, nothing moving;
//  - loader: the CDN stops answering (every new request waits, as in an outage) and the next
//    episode is chosen: the loading view with its buffering dots shows for the whole window.
// Needs an X server: run it under Xvfb (scripts/bench does, or tests/support/run-test xvfb).
//   bench_player_loader [seconds, default 10]
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "../support/bare_mpv.h"
#include "anime_description_page/models/anime.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/video_player_loader.h"
#include "playback/player_fixture.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"

namespace bench_player_loader_detail {

using bench_support::spinUntil;

static constexpr int kDefaultSeconds = 10;
static constexpr int kSettleMs = 1000;

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The CPU share of one core over `seconds` of running the event loop, in per cent.
double cpuShare(int seconds)
{
    const double cpu0 = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    return 100.0 * (processCpuMs() - cpu0) / double(wall.elapsed());
}

struct Screen {
    playback_test::PlayerFixture fx;
    std::unique_ptr<AnimeProvider> anime;
    QWidget window;
    PlayerSection* section = nullptr;

    explicit Screen(testsupport::FakeCdn& cdn)
    {
        MediaKitVideoPlayerEngine::installFactoryCreator();
        for (int n = 1; n <= 2; ++n) {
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
            std::fprintf(stderr, "bench_player_loader: the window was not shown\n");
    }

    VideoPlayerLoader* shownLoader() const
    {
        for (auto* loader : window.findChildren<VideoPlayerLoader*>())
            if (loader->isVisible())
                return loader;
        return nullptr;
    }

    // Chooses episode `index` in the header's dropdown, as a user's click does.
    bool chooseEpisode(qsizetype index)
    {
        PlayerEpisodeDropdown* dropdown = section->dropdown();
        QTest::mouseClick(dropdown, Qt::LeftButton);
        EpisodeListView* list = dropdown->menuList();
        if (!list || !spinUntil([&] { return list->isVisible(); }, 5000))
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(index).center());
        return spinUntil([&] { return fx.dubs->currentEpisode == fx.dubs->episodes.at(index); }, 5000);
    }
};

} // namespace bench_player_loader_detail

using namespace bench_player_loader_detail;

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::fprintf(stderr, "bench_player_loader: platform %s, not X: the figures are not the ones under Xvfb\n",
                     qPrintable(QGuiApplication::platformName()));
    MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}});
    testsupport::FakeCdn cdn;
    cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);

    Screen screen(cdn);
    if (!testsupport::run(screen.fx.player->initializeController(true), 60000)
        || !spinUntil([&] { return screen.fx.player->isInitialized() && screen.fx.player->isPlaying; }, 30000)) {
        std::fprintf(stderr, "bench_player_loader: the first episode did not start\n");
        return 1;
    }
    testsupport::run(screen.fx.player->togglePlayPause(), 10000);
    if (!spinUntil([&] { return !screen.fx.player->isPlaying; }, 10000)) {
        std::fprintf(stderr, "bench_player_loader: the first episode did not pause\n");
        return 1;
    }
    QTest::qWait(kSettleMs);
    const double idle = cpuShare(seconds);

    // The outage: nothing new is answered; the next episode waits on it with the loading view up.
    cdn.setFrozen(true);
    if (!screen.chooseEpisode(1) || !spinUntil([&] { return screen.shownLoader() != nullptr; }, 10000)) {
        std::fprintf(stderr, "bench_player_loader: the loading view did not show\n");
        return 1;
    }
    QTest::qWait(kSettleMs);
    const double loader = cpuShare(seconds);
    if (!screen.shownLoader()) {
        std::fprintf(stderr, "bench_player_loader: the loading view went away while it was measured\n");
        return 1;
    }
    std::printf("CPU share of one core over %d s, 1280x720 window, %s\n", seconds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  idle (episode paused, nothing moving)        %6.1f %%\n", idle);
    std::printf("  loader (outage, loading view showing)        %6.1f %%\n", loader);
    return 0;
}
