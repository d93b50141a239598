// velmora-test: xvfb dbus timeout=600 lock=mpv libs=velmora_runner_linux
// Every kind of source the demo backend serves shows its picture in the real window: velmora2's
// start-up runs in this process inside the Linux runner's main window, against the demo backend
// program, with real mpv. On one title page the user picks, in the header's dub list, the
// backend's own HLS dub, the Kodik dub (a tap on its preloader makes the signed request to the
// Kodik link API, which answers an https HLS) and the AnimeVost dub (an https MP4 opened
// directly), each time picking an episode in the dropdown; then a downloaded episode plays from
// its file (the page's holders set up as the offline player page sets up its own), and the
// backend's and the Kodik dub play again. Each time, after the first rendered frame and Space,
// the player's area on the screen shows the engine's newest frame filling the video surface (not
// black, not the episode's preview left over it, not a patch in a corner). The page is then
// closed and opened again and the Kodik and AnimeVost dubs show their picture once more. Last, the
// demo backend is stopped (SIGSTOP: its connections stay open and silent) while an episode of the
// backend's dub opens and that episode's core cannot end: the downloaded episode chosen then
// still starts at once with its picture, and once the backend runs again its dub plays again.
// Stopped for longer than an open may take, the backend's episode ends on the error with its retry
// icon (the process quiet on it), and the icon plays it once the backend runs again.
// The app reaches the backend through loopback relays in this process: taking them down is the
// backend going away (every connection cut, new ones refused), bringing them up on the same ports is
// the backend restarted. After such a restart the user's click on the error's retry icon plays the
// episode with its picture filling the player.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <clocale>
#include <csignal>
#include <future>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/broken_episode_widget.h"
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/player_frame.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "app_shutdown.h"
#include "core/window_geometry.h"
#include "demo_program.h"
#include "player_window_steps.h"
#include "embedder/in_process_messenger.h"
#include "fake_backend/demo_catalogue.h"
#include "linux/linux_main_window.h"
#include "loopback_relay.h"
#include "main.h"
#include "navigation/global_navigator.h"
#include "qt/qt_dispatcher.h"
#include "support/screenshot_checks.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "utils/crash_reporter.h"
#include "utils/dev_overrides.h"
#include "runner/runner_window.h"

namespace tst_player_sources_in_window_detail {

constexpr int kPlayTimeoutMs = 60000;
// A downloaded episode needs no network: it starts within this even while a source is stuck.
constexpr int kLocalStartTimeoutMs = 20000;
// Mean colour difference (0..255) below which the screen shows the engine's frame.
constexpr double kMaxDistanceFromFrame = 24;
// An open whose source stopped answering ends within the probe's time limit and three attempts of
// the engine, each limited to its open and its readiness, and a margin.
constexpr int kFrozenOpenEndsMs = int(MediaKitHlsProxy::kConnectTimeoutMs
                                      + MediaKitVideoPlayerEngine::kDirectAttempts * 2 * MediaKitVideoPlayerEngine::kOpenTimeoutMs)
    + 15000;
// How long the process is watched on the error, and the share of one core it may use then.
constexpr int kQuietWindowMs = 3000;
constexpr double kMaxQuietCpuShare = 0.5;

// Pixels of `image` brighter than the black of an empty player (sampled every 4th pixel).
int brightPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            n += qGray(image.pixel(x, y)) > 96 ? 1 : 0;
    return n;
}

// Processor time of this process (every thread) in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The share of one core the process uses over `windowMs` of wall time while the event loop runs.
double cpuShareWhileIdle(int windowMs)
{
    QElapsedTimer wall;
    const double before = processCpuMs();
    wall.start();
    testsupport::waitUntil([&] { return wall.elapsed() >= windowMs; }, windowMs * 2);
    return (processCpuMs() - before) / double(std::max<qint64>(1, wall.elapsed()));
}

const fakeserver::DemoTitle* titleWithEverySource()
{
    static const fakeserver::DemoCatalogue catalogue;
    return catalogue.titleWithEverySource();
}

QString dubNamed(fakeserver::DemoDubSource source)
{
    const fakeserver::DemoTitle* t = titleWithEverySource();
    for (const fakeserver::DemoDub& d : t ? t->dubs : QList<fakeserver::DemoDub>{})
        if (d.source == source && d.episodesCount >= 2)
            return d.studioName;
    return {};
}

// Points the hosts of the backend's override file ("127.0.0.1:<port>") at relays made for their
// ports.
bool routeThroughRelays(const QString& overridesFile, std::vector<std::unique_ptr<demo_test::LoopbackRelay>>& relays)
{
    QFile file(overridesFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QMap<quint16, quint16> relayOf;
    for (const char* key : {"apiPrimaryHost", "apiFallbackHost", "kodikHost"}) {
        const QString host = o.value(QLatin1String(key)).toString();
        const quint16 port = quint16(host.section(QLatin1Char(':'), -1).toUInt());
        if (port == 0)
            return false;
        if (!relayOf.contains(port)) {
            relays.push_back(std::make_unique<demo_test::LoopbackRelay>(port));
            if (relays.back()->port() == 0)
                return false;
            relayOf.insert(port, relays.back()->port());
        }
        o.insert(QLatin1String(key), QStringLiteral("127.0.0.1:%1").arg(relayOf.value(port)));
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(QJsonDocument(o).toJson()) > 0;
}

} // namespace tst_player_sources_in_window_detail

using namespace tst_player_sources_in_window_detail;

class TstPlayerSourcesInWindow : public QObject {
    Q_OBJECT

    testsupport::TempDir dir_;
    demo_test::Program backend_;
    std::vector<std::unique_ptr<demo_test::LoopbackRelay>> relays_;
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<runner::LinuxMainWindow> window_;
    QPointer<PlayerSection> section_;
    int shots_ = 0;

    VideoPlayerProvider* player() const { return section_ ? section_->holders().player.data() : nullptr; }
    DubsProvider* dubs() const { return section_ ? section_->holders().dubs.data() : nullptr; }
    MediaKitVideoPlayerEngine* engine() const
    {
        VideoPlayerProvider* p = player();
        return p ? dynamic_cast<MediaKitVideoPlayerEngine*>(&p->engine()) : nullptr;
    }

    bool findSection()
    {
        return testsupport::waitUntil([&] {
            section_ = nullptr;
            for (auto* s : window_->findChildren<PlayerSection*>())
                if (s->isVisible())
                    section_ = s;
            return section_ && section_->dropdown()->isVisible() && dubs() && dubs()->currentStudio;
        }, 30000);
    }

    bool openTitle()
    {
        const fakeserver::DemoTitle* t = titleWithEverySource();
        if (!t)
            return false;
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/anime/%1").arg(t->animeId)));
        return findSection();
    }

    // The dub list opened from the name button, and the row of `name` pressed.
    bool chooseDub(const QString& name, QString* why)
    {
        if (dubs()->currentStudio && dubs()->currentStudio->studioName == name)
            return true;
        QTest::mouseClick(section_->nameButton(), Qt::LeftButton);
        PlayerDubsList* list = nullptr;
        if (!testsupport::waitUntil([&] {
                list = section_->findChild<PlayerDubsList*>();
                return list && list->isVisible() && !list->rows().isEmpty();
            }, 10000)) {
            *why = QStringLiteral("the dub list did not open (%1)").arg(list ? list->rows().size() : -1);
            return false;
        }
        DubListTile* row = nullptr;
        if (!testsupport::waitUntil([&] {
                row = nullptr;
                for (DubListTile* r : list->rows())
                    if (r->studio() && r->studio()->studioName == name && r->isVisible() && r->width() > 0)
                        row = r;
                return row != nullptr;
            }, 10000)) {
            *why = QStringLiteral("no row named %1 in %2 rows").arg(name).arg(list->rows().size());
            return false;
        }
        demo_test::clickAt(row, row->rect().center());
        const bool ok = testsupport::waitUntil([&] {
            return dubs()->currentStudio && dubs()->currentStudio->studioName == name && dubs()->episodes.size() >= 2
                && !dubs()->isLoading;
        }, 30000);
        if (!ok)
            *why = QStringLiteral("the row's dub did not load (current %1, %2 episodes, loading %3)")
                       .arg(dubs()->currentStudio ? dubs()->currentStudio->studioName : QStringLiteral("none"))
                       .arg(dubs()->episodes.size())
                       .arg(dubs()->isLoading);
        return ok;
    }

    // An episode other than the current one picked in the header's dropdown (it plays at once).
    bool pickAnotherEpisode()
    {
        QTest::mouseClick(section_->dropdown(), Qt::LeftButton);
        EpisodeListView* list = section_->dropdown()->menuList();
        if (!list || !testsupport::waitUntil([&] { return list->isVisible(); }))
            return false;
        const int row = dubs()->currentEpisode == dubs()->episodes.at(1) ? 0 : 1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
        return testsupport::waitUntil([&] { return dubs()->currentEpisode == dubs()->episodes.at(row); });
    }

    // The first frame of a video output made after `old` went (or, when `old` stays, its frames
    // past `oldFrames`).
    bool firstFrame(const MpvVideoController* old, int timeoutMs = kPlayTimeoutMs, quint64 oldFrames = 0)
    {
        const bool ok = testsupport::waitUntil([&] {
            const MpvVideoController* now = engine() ? engine()->videoController() : nullptr;
            return player() && player()->isInitialized() && now && now->framesRendered() > 0
                && (now != old || (oldFrames > 0 && now->framesRendered() > oldFrames)) && engine()->initialized.value();
        }, timeoutMs);
        if (!ok)
            qWarning() << "no first frame; error:" << (player() ? player()->errorText : QString())
                       << "breadcrumbs:" << CrashReporter::breadcrumbs();
        return ok;
    }

    // The player's area as the screen shows it.
    QImage areaOnScreen() const
    {
        QWidget* area = section_->playerArea();
        const QPoint at = area->mapToGlobal(QPoint(0, 0));
        return window_->screen()->grabWindow(0, at.x(), at.y(), area->width(), area->height()).toImage();
    }

    // How far the player's area on the screen is from the engine's newest frame drawn where the
    // video belongs: the surface's place in the whole player view (centred at the engine's ratio),
    // the frame fitted into it. The distance is the mean difference of the colour channels (0..255)
    // over the lower middle of the picture, away from the controls at the bottom and the top and
    // from the key store's prompt the test session's desktop may show in the screen's top-left
    // corner. A black surface, one still covered by the episode's preview or the loader, or a
    // picture drawn into a corner (a surface or video view left at a small size) is far from it.
    double distanceFromFrame(const QImage& onScreen, QImage frame) const
    {
        VideoPlayerWidget* view = section_->videoView();
        if (onScreen.isNull() || frame.isNull() || !view || view->width() <= 0 || view->height() <= 0 || !engine())
            return 255;
        const QRect box = PlayerFrame::surfaceRect(QSizeF(view->size()), engine()->aspectRatio.value(),
                                                   player()->isFullscreen(), player()->usesNativeFullscreenLayout(),
                                                   player()->stretchMode)
                              .toAlignedRect()
                              .translated(view->mapTo(section_->playerArea(), QPoint(0, 0)));
        const QSize fitted = frame.size().scaled(box.size(), Qt::KeepAspectRatio);
        const QRect picture(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        frame = frame.convertToFormat(QImage::Format_RGB32).scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        int count = 0;
        for (int y = picture.height() * 7 / 20; y < picture.height() * 4 / 5; y += 6)
            for (int x = picture.width() / 6; x < picture.width() * 5 / 6; x += 6) {
                const QPoint at = picture.topLeft() + QPoint(x, y);
                if (!onScreen.rect().contains(at))
                    return 255;
                const QColor a = onScreen.pixelColor(at);
                const QColor b = frame.pixelColor(x, y);
                sum += (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())) / 3.0;
                ++count;
            }
        return count ? sum / count : 255;
    }

    // The screen shows the engine's picture in the player, filling it (the demo clips are test
    // patterns that move little, so the newest frame and the screen a moment later stay close).
    bool showsPicture(const QString& label, QString* why)
    {
        QImage last;
        QImage frame;
        double distance = 255;
        const bool ok = testsupport::waitUntil([&] {
            MpvVideoController* controller = engine() ? engine()->videoController() : nullptr;
            frame = controller ? controller->frameImage() : QImage();
            last = areaOnScreen();
            distance = distanceFromFrame(last, frame);
            return distance < kMaxDistanceFromFrame;
        }, 15000);
        const QString name = QStringLiteral("sources-%1-%2").arg(++shots_).arg(label);
        screenshots::save(last, name);
        if (!ok) {
            screenshots::save(frame, name + QStringLiteral("-frame"));
            const QString path = dir_.filePath(name + QStringLiteral(".png"));
            last.save(path);
            *why = QStringLiteral("the screen does not show the engine's picture (distance %1), area saved as %2")
                       .arg(distance)
                       .arg(path);
        }
        return ok;
    }

    bool playsWithPicture(const QString& dubName, QString* why)
    {
        if (!chooseDub(dubName, why))
            return false;
        const MpvVideoController* old = engine() ? engine()->videoController() : nullptr;
        if (!pickAnotherEpisode()) {
            *why = QStringLiteral("no episode picked");
            return false;
        }
        return showsPictureAfter(old, dubName, why);
    }

    // From an open that replaces the video output `old`: the first frame, playback started from
    // the keyboard and the picture on the screen, filling the player.
    bool showsPictureAfter(const MpvVideoController* old, const QString& dubName, QString* why,
                           int timeoutMs = kPlayTimeoutMs, quint64 oldFrames = 0)
    {
        if (!demo_test::scrollIntoWindow(section_->playerArea())) {
            *why = QStringLiteral("the player cannot be scrolled into the window");
            return false;
        }
        // A Kodik episode waits for the user under its preloader: a tap on the preview loads its links.
        VideoPlayerWidget* view = section_->videoView();
        if (player()->playerType() == PlayerType::internalKodik) {
            if (!testsupport::waitUntil([&] {
                    return view->view() == VideoPlayerWidget::View::kodikPreloader && !player()->kodikLinksReady
                        && !player()->isLoadingKodikLinks;
                }, 15000)) {
                *why = QStringLiteral("no Kodik preloader waiting (view %1)").arg(int(view->view()));
                return false;
            }
            demo_test::clickAt(view, view->rect().center());
        }
        if (!firstFrame(old, timeoutMs, oldFrames)) {
            *why = QStringLiteral("no first frame for %1").arg(dubName);
            return false;
        }
        // An episode opens paused under its preview; Space on the player starts it.
        if (!player()->hasStarted() || !engine()->playing.value()) {
            QTest::keyClick(static_cast<QWidget*>(section_->keyboardListener()), Qt::Key_Space);
            if (!testsupport::waitUntil([&] { return player()->hasStarted(); }, 15000)) {
                *why = QStringLiteral("Space did not start %1").arg(dubName);
                return false;
            }
        }
        // The video itself, not the episode's preview or the loader over it.
        if (!testsupport::waitUntil([&] {
                return view && view->view() == VideoPlayerWidget::View::engine && view->frame()
                    && !view->frame()->showsPreview() && view->engineLayers() == VideoPlayerWidget::EngineLayers::full;
            }, 15000)) {
            *why = QStringLiteral("the preview or the loader still covers the video (view %1, preview %2, layers %3, "
                                  "started %4)")
                       .arg(view ? int(view->view()) : -1)
                       .arg(view && view->frame() && view->frame()->showsPreview())
                       .arg(view ? int(view->engineLayers()) : -1)
                       .arg(player()->hasStarted());
            return false;
        }
        return showsPicture(dubName, why);
    }

    // A downloaded episode of the title, played from its file. The offline player page sets its
    // dubs holder up from the download folder and starts the player; this page's holders are set up
    // the same way.
    bool localFileShowsPicture(QString* why, int timeoutMs = kPlayTimeoutMs)
    {
        const QString file = dir_.filePath(QStringLiteral("episode-1.mp4"));
        if (!QFile::exists(file) && !QFile::copy(testsupport::generatedStreams().mp4, file)) {
            *why = QStringLiteral("no local episode file");
            return false;
        }
        const qint64 animeId = titleWithEverySource()->animeId;
        OfflineEpisodeEntry entry;
        entry.filePath = file;
        OfflineEpisodeEntry::Metadata meta;
        meta.episodeId = 990001;
        meta.studioId = 990;
        meta.studioName = QStringLiteral("Загруженная");
        meta.toAnimeEpisode = [animeId] {
            auto e = std::make_shared<AnimeEpisode>();
            e->id = 990001;
            e->animeId = animeId;
            e->number = 1;
            e->studioId = QStringLiteral("990");
            e->studioName = QStringLiteral("Загруженная");
            return e;
        };
        entry.metadata = meta;
        const MpvVideoController* old = engine() ? engine()->videoController() : nullptr;
        spawn(dubs()->initFromDownloads({entry}, entry));
        if (dubs()->playerType != PlayerType::localFile || dubs()->currentLocalEpisodePath() != file) {
            *why = QStringLiteral("the downloaded episode was not set up");
            return false;
        }
        spawn(player()->initializeController());
        return showsPictureAfter(old, meta.studioName, why, timeoutMs);
    }

    // The player ends on its error with the retry icon within `timeoutMs`.
    BrokenEpisodeWidget* errorWithRetry(int timeoutMs, QString* why)
    {
        VideoPlayerWidget* view = section_->videoView();
        BrokenEpisodeWidget* broken = nullptr;
        if (testsupport::waitUntil([&] {
                broken = view->view() == VideoPlayerWidget::View::brokenEpisode
                             ? dynamic_cast<BrokenEpisodeWidget*>(view->currentView())
                             : nullptr;
                return broken && broken->isVisible() && broken->retryButton()->isVisible();
            }, timeoutMs))
            return broken;
        *why = QStringLiteral("no error with a retry icon (view %1, layers %2, error \"%3\")")
                   .arg(int(view->view()))
                   .arg(int(view->engineLayers()))
                   .arg(player()->errorText);
        qWarning() << "breadcrumbs:" << CrashReporter::breadcrumbs();
        return nullptr;
    }

    // The user's click on the error's retry icon plays the episode with its picture filling the
    // player.
    bool retryShowsPicture(BrokenEpisodeWidget* broken, const QString& dubName, QString* why)
    {
        if (!demo_test::scrollIntoWindow(section_->playerArea())) {
            *why = QStringLiteral("the player cannot be scrolled into the window");
            return false;
        }
        const MpvVideoController* old = engine() ? engine()->videoController() : nullptr;
        const quint64 oldFrames = old ? old->framesRendered() : 0;
        QWidget* retry = broken->retryButton();
        demo_test::clickAt(broken, retry->geometry().center());
        return showsPictureAfter(old, dubName, why, kPlayTimeoutMs, oldFrames);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(titleWithEverySource());
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        const QString overrides = dir_.filePath(QStringLiteral("overrides.json"));
        QVERIFY2(demo_test::startDemoBackend(backend_, QStringLiteral(DEMO_BACKEND_PATH), overrides,
                                             dir_.filePath(QStringLiteral("state"))),
                 qPrintable(backend_.output));
        QVERIFY2(routeThroughRelays(overrides, relays_), qPrintable(backend_.output));
        qputenv(DevOverrides::kEnvironmentVariable, QFile::encodeName(overrides));

        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        QString error;
        window_ = demo_test::createRunnerWindow(*pair_, &error);
        QVERIFY2(window_, qPrintable(error));
        QCOMPARE(velmoraMain(window_->viewController(), {}), 0);
        QVERIFY(testsupport::waitUntil([&] { return window_->isVisible(); }, 30000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
        QVERIFY(testsupport::waitUntil([] { return GlobalNavigator::instance().navigator() != nullptr; }, 30000));
    }

    void cleanupTestCase()
    {
        if (backend_.process.state() == QProcess::Running)
            ::kill(pid_t(backend_.process.processId()), SIGCONT);
        AppShutdown::shutDown();
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 10000));
        window_.reset();
        pair_.reset();
        MpvPlayer::waitForDestroyedCores(10000);
        relays_.clear();
    }

    void everySourceKindShowsItsPicture()
    {
        QVERIFY(openTitle());
        const QString backendDub = dubs()->currentStudio->studioName;
        const QString kodik = dubNamed(fakeserver::DemoDubSource::kodik);
        const QString vost = dubNamed(fakeserver::DemoDubSource::animeVost);
        QVERIFY(!kodik.isEmpty() && !vost.isEmpty() && backendDub != kodik && backendDub != vost);
        for (const QString& dub : {backendDub, kodik, vost}) {
            QString why;
            QVERIFY2(playsWithPicture(dub, &why), qPrintable(dub + QStringLiteral(": ") + why));
        }
        QString why;
        QVERIFY2(localFileShowsPicture(&why), qPrintable(QStringLiteral("local file: ") + why));
        for (const QString& dub : {backendDub, kodik}) {
            QVERIFY2(playsWithPicture(dub, &why), qPrintable(dub + QStringLiteral(": ") + why));
        }
        QVERIFY(engine()->playersCreated() > 0);
    }

    void aReopenedPageShowsThePictureAgain()
    {
        QVERIFY(section_);
        GlobalNavigator::instance().pop();
        QVERIFY(testsupport::waitUntil([&] { return !section_ || !section_->isVisible(); }, 15000));
        QVERIFY(openTitle());
        for (const QString& dub : {dubNamed(fakeserver::DemoDubSource::kodik), dubNamed(fakeserver::DemoDubSource::animeVost)}) {
            QString why;
            QVERIFY2(playsWithPicture(dub, &why), qPrintable(dub + QStringLiteral(": ") + why));
        }
    }

    // The backend stops answering while the next episode of its dub opens (the request under way
    // and every new one wait on open, silent connections): the downloaded episode picked then
    // starts within the limit for a local file, whatever the stopped source's player is still
    // doing; when the backend runs again, its dub plays again.
    void aFrozenBackendDoesNotHoldUpTheNextSource()
    {
        if (!section_)
            QVERIFY(openTitle());
        const fakeserver::DemoTitle* t = titleWithEverySource();
        QString backendDub;
        for (const fakeserver::DemoDub& d : t->dubs)
            if (d.source == fakeserver::DemoDubSource::backend && d.episodesCount >= 2 && backendDub.isEmpty())
                backendDub = d.studioName;
        QString why;
        QVERIFY2(chooseDub(backendDub, &why), qPrintable(why));
        const pid_t backendPid = pid_t(backend_.process.processId());
        QVERIFY(pickAnotherEpisode());
        QCOMPARE(::kill(backendPid, SIGSTOP), 0);
        // The stopped source's core does not end either (as one stuck in a name lookup) until the
        // downloaded episode plays.
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        MpvPlayer::setBeforeCoreDestroyForTests([released] { released.wait(); });
        struct Resume {
            pid_t pid;
            std::promise<void>& release;
            ~Resume()
            {
                MpvPlayer::setBeforeCoreDestroyForTests(nullptr);
                try {
                    release.set_value();
                } catch (const std::future_error&) {
                }
                ::kill(pid, SIGCONT);
            }
        } resumeAtEnd{backendPid, release};
        QVERIFY2(localFileShowsPicture(&why, kLocalStartTimeoutMs), qPrintable(QStringLiteral("local file: ") + why));
        MpvPlayer::setBeforeCoreDestroyForTests(nullptr);
        release.set_value();
        QVERIFY(testsupport::waitUntil([] { return MpvPlayer::destroyedCoresPending() == 0; }, 15000));
        QCOMPARE(::kill(backendPid, SIGCONT), 0);
        QVERIFY2(playsWithPicture(backendDub, &why), qPrintable(backendDub + QStringLiteral(": ") + why));
    }

    // The backend goes away while the next episode of its dub opens (connections cut, new ones
    // refused): the player ends on the error with its retry icon. The backend comes back on the
    // same ports and the user clicks the retry icon: the episode plays with its picture filling
    // the player, not drawn into a patch in a corner.
    void aRetryAfterTheBackendRestartedFillsThePlayer()
    {
        if (!section_)
            QVERIFY(openTitle());
        const QString backendDub = dubNamed(fakeserver::DemoDubSource::backend);
        QString why;
        QVERIFY2(chooseDub(backendDub, &why), qPrintable(why));
        struct BringUp {
            std::vector<std::unique_ptr<demo_test::LoopbackRelay>>& relays;
            ~BringUp()
            {
                for (auto& r : relays)
                    r->bringUp();
            }
        } bringUpAtEnd{relays_};
        for (auto& r : relays_)
            r->takeDown();
        QVERIFY(pickAnotherEpisode());
        BrokenEpisodeWidget* broken = errorWithRetry(kPlayTimeoutMs, &why);
        QVERIFY2(broken, qPrintable(why));
        for (auto& r : relays_)
            QVERIFY(r->bringUp());
        QVERIFY2(retryShowsPicture(broken, backendDub, &why),
                 qPrintable(backendDub + QStringLiteral(" after the restart: ") + why));
    }

    // The backend stops answering (SIGSTOP: connections accepted, then silent) while the next
    // episode of its dub opens, for longer than the open may take: the source's probe runs out its
    // time, every attempt of the engine fails and the 30 s budget of the start is spent before a
    // retry. The player ends on the error with its retry icon within the open's limits, not on the
    // loader, and the process is quiet then (nothing left animating or spinning). The backend runs
    // again; the user's click on the retry icon plays the episode.
    void aFrozenBackendDuringAnOpenEndsOnTheErrorWithItsRetry()
    {
        if (!section_)
            QVERIFY(openTitle());
        const QString backendDub = dubNamed(fakeserver::DemoDubSource::backend);
        QString why;
        QVERIFY2(chooseDub(backendDub, &why), qPrintable(why));
        const pid_t backendPid = pid_t(backend_.process.processId());
        struct Resume {
            pid_t pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resumeAtEnd{backendPid};
        QCOMPARE(::kill(backendPid, SIGSTOP), 0);
        QVERIFY(pickAnotherEpisode());
        BrokenEpisodeWidget* broken = errorWithRetry(kFrozenOpenEndsMs, &why);
        QVERIFY2(broken, qPrintable(why));
        // The screen shows it: the retry icon and the texts over the black box.
        QVERIFY(demo_test::scrollIntoWindow(section_->playerArea()));
        QImage shown;
        const bool drawn = testsupport::waitUntil([&] {
            shown = areaOnScreen();
            return brightPixels(shown) > 0;
        }, 15000);
        screenshots::save(shown, QStringLiteral("sources-%1-frozen-backend-error").arg(++shots_));
        QVERIFY2(drawn, "the error is not on the screen");
        const double busy = cpuShareWhileIdle(kQuietWindowMs);
        QVERIFY2(busy < kMaxQuietCpuShare, qPrintable(QStringLiteral("%1 of a core used on the error").arg(busy)));
        QCOMPARE(::kill(backendPid, SIGCONT), 0);
        QVERIFY2(retryShowsPicture(broken, backendDub, &why),
                 qPrintable(backendDub + QStringLiteral(" after the backend ran again: ") + why));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TstPlayerSourcesInWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_player_sources_in_window.moc"
