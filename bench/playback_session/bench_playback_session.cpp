// The playback session's own share of a start, with a scripted engine in place of libmpv:
//  - from initializeController to the engine's initialize (engine reset, enhancement preference,
//    source choice, crash keys), and
//  - from the engine reporting the media open to isInitialized (engine preferences, progress
//    sampler, controls, marking).
// The click → first frame time on a real stream is measured with the libmpv engine.
//   bench_playback_session [iterations]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "support/fake_engine.h"
#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace bench_playback_session_detail {
void report(const char* label, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    std::printf("%-44s median %9.1f us   min %9.1f us   (%zu runs)\n", label, us[us.size() / 2], us.front(), us.size());
}
} // namespace bench_playback_session_detail

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    testsupport::TempDir dir;
    testsupport::FakeSecureStore secure;
    SecureStorage::setInstance(secure.storage());
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
    QCoro::waitFor(SharedPrefs::instance().init());
    testsupport::FakeEngineFactory engines;

    DubsProvider dubs(5);
    auto studio = std::make_shared<KodikStudio>();
    studio->id = 12;
    dubs.currentStudio = studio;
    dubs.playerType = PlayerType::internal;
    auto episode = std::make_shared<AnimeEpisode>();
    episode->id = 1;
    episode->sd = QStringLiteral("http://cdn.example/1/480.mp4");
    episode->hd = QStringLiteral("https://cdn.example/1/720.mp4");
    dubs.episodes = {episode};
    dubs.currentEpisode = episode;
    PlayerInterfaceProvider ui;
    VideoPlayerProvider player(&dubs, &ui);
    ui.setVideoPlayerProvider(&player);
    ui.setDubsProvider(&dubs);
    auto& engine = static_cast<testsupport::FakeEngine&>(player.engine());

    std::vector<double> toOpen, toInitialized;
    int sink = 0;
    for (int i = 0; i < iterations + 10; ++i) {
        engine.calls.clear();
        auto hold = engine.scriptHold();
        QElapsedTimer t;
        t.start();
        spawn(player.initializeController(true));
        const qint64 opened = t.nsecsElapsed(); // the start is now waiting in the engine's open
        t.restart();
        hold.complete(std::nullopt);
        const qint64 ready = t.nsecsElapsed();
        sink += player.isInitialized() ? engine.count(QStringLiteral("initialize")) : -1000;
        if (i >= 10) { // warm-up runs are dropped
            toOpen.push_back(opened / 1000.0);
            toInitialized.push_back(ready / 1000.0);
        }
    }
    bench_playback_session_detail::report("initializeController -> engine initialize", toOpen);
    bench_playback_session_detail::report("engine open -> isInitialized", toInitialized);
    std::printf("(checksum %d)\n", sink);
    player.dispose();
    return 0;
}
