// velmora-test: xvfb dbus timeout=300 lock=mpv libs=velmora_runner_linux
// The player as a user meets it in the real window: velmora2's start-up runs in this process inside
// the Linux runner's main window (over an in-process messenger pair, as the runner's own main does),
// against the demo backend program and its HLS episodes, with real mpv. A title is opened, an episode
// picked in the header's dropdown plays to its first rendered frame; Space pauses and plays on the
// real window, and at the episode's end it plays the episode again; F opens the full-screen page and makes the runner's window full screen, Esc comes
// back with the window and side bar restored; F11 while the page made the window full screen closes
// the page; the picture-in-picture control makes the window the mini player (frameless, on top,
// 480 × 270 at the work area's corner) whose controls show under the pointer and whose double press
// brings the window back; an MPRIS PlayPause sent over the test's own session bus toggles playback;
// F right after a dub was chosen in the list under the pointer opens the full-screen page.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>
#include <clocale>
#include <memory>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/desktop_mini_player.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "app_shutdown.h"
#include "core/window_geometry.h"
#include "demo_program.h"
#include "player_window_steps.h"
#include "embedder/in_process_messenger.h"
#include "fake_backend/demo_catalogue.h"
#include "linux/linux_main_window.h"
#include "main.h"
#include "navigation/global_navigator.h"
#include "qt/qt_dispatcher.h"
#include "support/task_runner.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/dev_overrides.h"
#include "utils/crash_reporter.h"
#include "runner/runner_window.h"

namespace tst_player_in_window_detail {

constexpr int kPlayTimeoutMs = 60000;

// A title of the demo catalogue that has been released with at least two episodes in its first dub.
int playableTitle()
{
    static const fakeserver::DemoCatalogue catalogue;
    for (const fakeserver::DemoTitle& t : catalogue.titles())
        if (t.status != QLatin1String("anons") && !t.dubs.isEmpty() && t.dubs.first().episodesCount >= 2
            && t.currentEpisodes >= 2)
            return t.animeId;
    return 0;
}

} // namespace tst_player_in_window_detail

using namespace tst_player_in_window_detail;

class TstPlayerInWindow : public QObject {
    Q_OBJECT

    testsupport::TempDir dir_;
    demo_test::Program backend_;
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<runner::LinuxMainWindow> window_;
    QPointer<PlayerSection> section_;

    VideoPlayerProvider* player() const { return section_ ? section_->holders().player.data() : nullptr; }
    MediaKitVideoPlayerEngine* engine() const
    {
        VideoPlayerProvider* p = player();
        return p ? dynamic_cast<MediaKitVideoPlayerEngine*>(&p->engine()) : nullptr;
    }
    bool playing() const { return engine() && engine()->playing.value(); }
    // Where keys typed by the user go: the focused widget of the window, else the window.
    QWidget* keyTarget() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == window_.get() ? focus : window_.get();
    }
    FullScreenVideoPlayer* fullScreenPage() const
    {
        auto* page = window_->findChild<FullScreenVideoPlayer*>();
        return page && page->isVisible() ? page : nullptr;
    }

    // The page's inline player section (pages rebuild theirs when the window changes size).
    bool findSection()
    {
        return testsupport::waitUntil([&] {
            section_ = nullptr;
            for (auto* s : window_->findChildren<PlayerSection*>())
                if (s->isVisible())
                    section_ = s;
            return section_ && section_->dropdown()->isVisible();
        }, 30000);
    }

    // Wheel turns over the page, as a user scrolls to the player below the title's header.
    bool scrollToPlayer() { return demo_test::scrollIntoWindow(section_->playerArea()); }

    // The pointer moves over the player, as a user's would: the player takes the keyboard.
    bool pointAtPlayer() { return scrollToPlayer() && pointAt(section_->playerArea()); }
    bool pointAt(QWidget* area)
    {
        // Without a window manager a closed pop-up or a change to full screen leaves no window
        // active, and the server's focus change can land after the window looked active again.
        // The server ignores a focus request older than its last focus change, so each request
        // follows a pointer move (the move's event brings a newer server time).
        bool moved = false;
        int nudge = 0;
        QElapsedTimer sinceActivate;
        return testsupport::waitUntil([&] {
            if (!window_->isActiveWindow()) {
                if (!sinceActivate.isValid() || sinceActivate.elapsed() > 200) {
                    QTest::mouseMove(area, area->rect().center() + QPoint(++nudge % 2, 0));
                    QCoreApplication::processEvents();
                    window_->activateWindow();
                    sinceActivate.start();
                }
                moved = false;
                return false;
            }
            if (!moved) {
                QTest::mouseMove(area, area->rect().center() + QPoint(1, 1));
                QTest::mouseMove(area, area->rect().center());
                moved = true;
            }
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (qobject_cast<DesktopPlayerKeyboardListener*>(w))
                    return true;
            return false;
        }, 10000);
    }

    // The clips are a few seconds long: Left (back 10 s) starts the episode over.
    bool restartEpisode()
    {
        QTest::keyClick(keyTarget(), Qt::Key_Left);
        return testsupport::waitUntil([&] { return engine()->position.value().count() < 1000; }, 10000);
    }

    // Brings playback to `wanted` with Space when it is not there (a short clip may have ended).
    bool ensurePlaying(bool wanted)
    {
        if (playing() == wanted)
            return true;
        QTest::keyClick(keyTarget(), Qt::Key_Space);
        return testsupport::waitUntil([&] { return playing() == wanted; }, 10000);
    }

private slots:
    void initTestCase()
    {
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        const QString overrides = dir_.filePath(QStringLiteral("overrides.json"));
        QVERIFY2(demo_test::startDemoBackend(backend_, QStringLiteral(DEMO_BACKEND_PATH), overrides,
                                             dir_.filePath(QStringLiteral("state"))),
                 qPrintable(backend_.output));
        qputenv(DevOverrides::kEnvironmentVariable, QFile::encodeName(overrides));

        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        QString error;
        window_ = demo_test::createRunnerWindow(*pair_, &error);
        QVERIFY2(window_, qPrintable(error));
        QCOMPARE(velmoraMain(window_->viewController(), {}), 0);
        QVERIFY(testsupport::waitUntil([&] { return window_->isVisible(); }, 30000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Keys go to the active window (there is no window manager to activate it on a click).
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(testsupport::waitUntil([] { return GlobalNavigator::instance().navigator() != nullptr; }, 30000));
    }

    void cleanupTestCase()
    {
        AppShutdown::shutDown();
        // The engines' disposals and the opens they cancelled end from the event loop.
        QVERIFY(testsupport::waitUntil([] { return MediaKitVideoPlayerEngine::runningTasks() == 0; }, 10000));
        window_.reset();
        pair_.reset();
        MpvPlayer::waitForDestroyedCores(10000);
    }

    void anEpisodePickedInTheDropdownPlays()
    {
        const int id = playableTitle();
        QVERIFY(id > 0);
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/anime/%1").arg(id)));
        QVERIFY(findSection());
        DubsProvider* dubs = section_->holders().dubs;
        QVERIFY(dubs);
        QVERIFY(testsupport::waitUntil([&] { return dubs->episodes.size() >= 2; }, 30000));

        QTest::mouseClick(section_->dropdown(), Qt::LeftButton);
        EpisodeListView* list = section_->dropdown()->menuList();
        QVERIFY(list);
        QVERIFY(testsupport::waitUntil([&] { return list->isVisible(); }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
        QVERIFY(testsupport::waitUntil([&] { return dubs->currentEpisode == dubs->episodes.at(1); }));
        const bool ok = testsupport::waitUntil([&] {
            return player() && player()->isInitialized() && engine() && engine()->videoController()
                && engine()->videoController()->framesRendered() > 0;
        }, kPlayTimeoutMs);
        if (!ok) // the engine's breadcrumbs say how far the open came
            qWarning() << "no first frame; error:" << (player() ? player()->errorText : QString())
                       << "breadcrumbs:" << CrashReporter::breadcrumbs();
        QVERIFY(ok);
    }

    void spaceOnTheWindowPausesAndPlays()
    {
        QVERIFY(section_);
        QVERIFY(pointAtPlayer());
        QVERIFY(restartEpisode());
        QVERIFY(ensurePlaying(false));
        QTest::keyClick(keyTarget(), Qt::Key_Space);
        QVERIFY(testsupport::waitUntil([&] { return playing(); }, 10000));
        QTest::keyClick(keyTarget(), Qt::Key_Space);
        QVERIFY(testsupport::waitUntil([&] { return !playing(); }, 10000));
    }

    // An episode that played to its end plays again from its start on Space, as on the play button.
    void spaceAtTheEndPlaysTheEpisodeAgain()
    {
        QVERIFY(section_);
        QVERIFY(pointAtPlayer());
        QVERIFY(restartEpisode());
        QVERIFY(ensurePlaying(true));
        const auto atEnd = [&] {
            const auto duration = engine()->duration.value();
            return !playing() && duration && engine()->position.value() >= *duration - std::chrono::milliseconds(500);
        };
        QVERIFY(testsupport::waitUntil(atEnd, kPlayTimeoutMs));
        QTest::keyClick(keyTarget(), Qt::Key_Space);
        QVERIFY(testsupport::waitUntil([&] { return playing() && engine()->position.value().count() < 1000; }, 10000));
    }

    void fKeyOpensTheFullScreenPageAndEscComesBack()
    {
        QVERIFY(section_);
        QVERIFY(GlobalNavigator::instance().showSideNavBar());
        QVERIFY(pointAtPlayer());
        QTest::keyClick(keyTarget(), Qt::Key_F);
        QVERIFY(testsupport::waitUntil([&] { return fullScreenPage() && window_->isFullScreen(); }, 10000));
        QVERIFY(!GlobalNavigator::instance().showSideNavBar());
        QVERIFY(pointAt(fullScreenPage()));
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QVERIFY(testsupport::waitUntil([&] { return !fullScreenPage() && !window_->isFullScreen(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return GlobalNavigator::instance().showSideNavBar(); }));
        QCOMPARE(window_->size(), QSize(runner::kMainWindowWidth, runner::kMainWindowHeight));
    }

    void f11ClosesThePageThatMadeTheWindowFullScreen()
    {
        QVERIFY(section_);
        QVERIFY(pointAtPlayer());
        QTest::keyClick(keyTarget(), Qt::Key_F);
        QVERIFY(testsupport::waitUntil([&] { return fullScreenPage() && window_->isFullScreen(); }, 10000));
        QTest::keyClick(keyTarget(), Qt::Key_F11);
        QVERIFY(testsupport::waitUntil([&] { return !fullScreenPage() && !window_->isFullScreen(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return GlobalNavigator::instance().showSideNavBar(); }));
        QVERIFY(section_ && section_->isVisible());
    }

    void pictureInPictureMakesTheWindowTheMiniPlayer()
    {
        QVERIFY(section_);
        QVERIFY(pointAtPlayer());
        QVERIFY(restartEpisode());
        QVERIFY(ensurePlaying(true));
        PlayerClusterSegment* pip = nullptr;
        for (auto* cluster : section_->findChildren<MuteButton*>())
            if (cluster->isVisible())
                pip = cluster->pipSegment();
        QVERIFY(pip);
        // The first tap may only bring the controls back; the segment acts once they show.
        QTest::mouseClick(pip, Qt::LeftButton, {}, pip->rect().center());
        if (!testsupport::waitUntil([] { return DesktopMiniPlayerService::isActive(); }, 1500))
            QTest::mouseClick(pip, Qt::LeftButton, {}, pip->rect().center());
        QVERIFY(testsupport::waitUntil([] { return DesktopMiniPlayerService::isActive(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == QSize(DesktopMiniPlayerService::kWidth, DesktopMiniPlayerService::kHeight); }, 10000));
        QVERIFY(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // At the bottom right of the screen's work area, a margin away from its edges.
        const QRect work = window_->screen()->availableGeometry();
        const int margin = runner::kMiniPlayerMargin;
        QCOMPARE(window_->geometry().bottomRight(), work.bottomRight() - QPoint(margin, margin));
        QVERIFY(!GlobalNavigator::instance().showSideNavBar());

        // The pointer over the mini player shows its controls.
        auto* mini = window_->findChild<DesktopMiniPlayer*>();
        QVERIFY(mini);
        QVERIFY(testsupport::waitUntil([&] { return mini->isVisible(); }));
        window_->activateWindow();
        QTest::mouseMove(mini, mini->rect().center() + QPoint(1, 1));
        QTest::mouseMove(mini, mini->rect().center());
        QVERIFY(testsupport::waitUntil([&] { return mini->controlsShown(); }, 5000));

        // Two presses in quick succession bring the window back.
        const QPoint at(mini->width() / 2, mini->height() / 4);
        QWidget* target = mini->childAt(at) ? mini->childAt(at) : mini;
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(mini, at));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(mini, at));
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(mini, at));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(mini, at));
        QVERIFY(testsupport::waitUntil([] { return !DesktopMiniPlayerService::isActive(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == QSize(runner::kMainWindowWidth, runner::kMainWindowHeight); }, 10000));
        QVERIFY(!window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(testsupport::waitUntil([&] { return GlobalNavigator::instance().showSideNavBar(); }));
    }

    void mprisPlayPauseTogglesPlayback()
    {
        QVERIFY(findSection()); // rebuilt for the mini player's size and back
        QVERIFY(pointAtPlayer());
        QVERIFY(restartEpisode());
        QVERIFY(ensurePlaying(true));
        // Another client of the same bus, as a desktop's media keys or a panel would be.
        QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-peer"));
        QVERIFY(peer.isConnected());
        const QString service = QStringLiteral("org.mpris.MediaPlayer2.velmora.instance%1").arg(QCoreApplication::applicationPid());
        QVERIFY(testsupport::waitUntil([&] { return peer.interface()->isServiceRegistered(service).value(); }, 10000));
        const QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                                 QStringLiteral("PlayPause"));
        QDBusPendingCall pending = peer.asyncCall(call);
        QVERIFY(testsupport::waitUntil([&] { return pending.isFinished(); }, 10000));
        QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
        QVERIFY(testsupport::waitUntil([&] { return !playing(); }, 10000));
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-peer"));
    }

    // A dub chosen in the list with the pointer over the player: the player has the keyboard at
    // once, and F opens the full-screen page.
    void fRightAfterADubIsChosenOpensTheFullScreenPage()
    {
        QVERIFY(findSection());
        QVERIFY(pointAtPlayer());
        QWidget* name = section_->nameButton();
        demo_test::clickAt(window_.get(), name->mapTo(window_.get(), name->rect().center()));
        auto* list = section_->findChild<PlayerDubsList*>();
        QVERIFY(list);
        QVERIFY(testsupport::waitUntil([&] { return list->currentWidth() == list->openWidth() && !list->rows().isEmpty(); }));
        // Another dub than the one playing, in sight in the list.
        DubsProvider* dubs = section_->holders().dubs.data();
        QVERIFY(dubs);
        DubListTile* row = nullptr;
        for (DubListTile* r : list->rows())
            if (!row && r->studio() && r->studio() != dubs->currentStudio)
                row = r;
        QVERIFY(row);
        const KodikStudioPtr chosen = row->studio();
        QVERIFY(!row->visibleRegion().isEmpty());
        // The list has opened and come to rest (as a user's eye waits for it).
        QVERIFY(testsupport::waitUntil([&] {
            for (QWidget* w = row; w; w = w->parentWidget())
                if (auto* view = qobject_cast<ScrollViewBase*>(w))
                    if (!view->position() || view->position()->activity() != ScrollActivity::Idle)
                        return false;
            return true;
        }));
        demo_test::clickAt(window_.get(), row->mapTo(window_.get(), QPoint(row->width() / 3, row->height() / 2)));
        QVERIFY(testsupport::waitUntil([&] { return !section_->holders().ui->showDubsList && list->currentWidth() == 0; }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return dubs->currentStudio == chosen; }, 10000));
        QTest::keyClick(keyTarget(), Qt::Key_F);
        QVERIFY(testsupport::waitUntil([&] { return fullScreenPage() != nullptr; }, 5000));
        QVERIFY(testsupport::waitUntil([&] { return window_->isFullScreen(); }, 10000));
        QVERIFY(pointAt(fullScreenPage()));
        QTest::keyClick(keyTarget(), Qt::Key_Escape);
        QVERIFY(testsupport::waitUntil([&] { return !fullScreenPage() && !window_->isFullScreen(); }, 10000));
        QVERIFY(testsupport::waitUntil([&] { return GlobalNavigator::instance().showSideNavBar(); }));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TstPlayerInWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_player_in_window.moc"
