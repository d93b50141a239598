// The full-screen player page against a recording runner of the window channels, on the scripted
// engine and the manual clock: entering asks for full screen once (not at all when the window
// already is), leaving waits for the 700 ms settle bound with the orientation lock and not
// without it, one exit however many requests arrive (keyboard, control, back request; plain
// pops refused), F11 closing only a page that made the window full screen, the cursor hidden
// with the controls, and the full-screen control (hidden controls only shown; a tap while busy
// ignored).
#include <QFile>
#include <QtTest>

#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "navigation/global_navigator.h"
#include "playback/player_fixture.h"
#include "support/nav_window.h"
#include "support/recording_window_runner.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/engine_binding.h"

using playback_test::PlayerFixture;
using RecordingRunner = testsupport::RecordingWindowRunner;

// Enters the player page through the full-screen control, drives it with key clicks, back requests
// and runner events, then checks the calls the runner recorded and the navigator's depth. The
// messenger pair and the runner serve the whole run, while init() makes a new clock and fixture
// for each test. A test calls start() to make the player and the window, then open() to enter,
// because holders() and page() read through those objects. The manual clock moves only in
// runFor(), so the settle bound is reached by stepping, not by waiting in real time. Calls pile up
// in one shared list, which tests clear when they want to look at a single phase.
class TestFullScreenPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<RecordingRunner> runner_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<testsupport::NavWindow> nav_;
    std::unique_ptr<testsupport::TempDir> prefsDir_;

    // The pointers are borrowed from the fixture and read at the moment of the call, so call this
    // after start() has made the player and don't keep the result past cleanup().
    PlayerPageHolders holders()
    {
        PlayerPageHolders h;
        h.dubs = f_->dubs.get();
        h.player = f_->player.get();
        h.ui = f_->ui.get();
        return h;
    }

    // Moves the clock on in frame-sized steps, letting channel replies arrive in between.
    void runFor(qint64 ms)
    {
        // Whole steps of 8 ms round the time up: runFor(100) takes 13 steps and moves the clock
        // 104 ms, while runFor(680) takes 85 and moves it exactly 680.
        for (qint64 t = 0; t < ms; t += 8) {
            clock_->clock().advance(8);
            RecordingRunner::settle();
        }
    }

    // A loaded (paused) player; `orientationLock` is the stored setting.
    void start(bool orientationLock = true)
    {
        // The setting goes in through a real store file: it is written and closed first, then a
        // new SharedPrefs on that directory replaces the instance and loads, all before
        // makePlayer() so that the player sees it.
        if (!orientationLock) {
            prefsDir_ = std::make_unique<testsupport::TempDir>();
            QFile file(prefsDir_->filePath(QString::fromLatin1(SharedPrefs::kStoreFileName)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"orientation_lock_key\": false}");
            file.close();
            SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), prefsDir_->path()));
            QCoro::waitFor(SharedPrefs::instance().init());
        }
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        // Confirms that the stored value reached the player; otherwise the unlocked row could run
        // with the lock on and test the wrong case.
        QVERIFY(p.orientationLock() == orientationLock);
        QVERIFY(testsupport::run(p.initializeController(false)));
        nav_ = std::make_unique<testsupport::NavWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(&nav_->window));
    }

    // Null when the top route is no PageRoute or shows another widget, which is why tests check
    // the result before using it.
    FullScreenVideoPlayer* page() const
    {
        auto* route = qobject_cast<PageRoute*>(nav_->nav->topRoute());
        return route ? qobject_cast<FullScreenVideoPlayer*>(route->content()) : nullptr;
    }

    FullScreenVideoPlayer* open()
    {
        // A failing QVERIFY runs a bare return, which can't stand in a function returning a
        // pointer, hence the lambda. A failure ends only the lambda, and open() still goes on to
        // return page().
        [&] { QVERIFY(testsupport::run(FullscreenButton::toggleFullscreen(5, holders()))); }();
        // About 100 ms lets the replies to the entering calls arrive and stays well below the 700
        // ms settle bound.
        runFor(100);
        return page();
    }

    int count(const QString& call) const { return int(runner_->calls.count(call)); }

private slots:
    void initTestCase()
    {
        // The order matters: the app's end of the pair must be bound and the runner must be
        // listening on the other end before the service initialises over them.
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        runner_ = std::make_unique<RecordingRunner>(pair_->runnerEnd());
        DesktopFullscreenService::ensureInitialized();
    }
    // The binding was given the address of an object inside pair_, so it is cleared before the
    // pair goes away with the test object.
    void cleanupTestCase() { EngineBinding::setMessengerForTests(nullptr); }

    void init()
    {
        // The service and the runner outlive a single test, so their state is put back here: no
        // recorded calls, and a window that reports it is not full screen.
        DesktopFullscreenService::resetForTests();
        runner_->calls.clear();
        runner_->isFullscreenAnswer = false;
        // The clock is replaced before the fixture is built, and cleanup() restores it last, so
        // the fixture lives entirely on manual time.
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // The window goes first because its widgets hold pointers into the fixture; settling then
        // delivers what is still queued while the fixture exists.
        nav_.reset();
        RecordingRunner::settle();
        f_.reset();
        prefsDir_.reset();
        clock_.reset();
    }

    void enterOnceLeaveAfterTheSettleBound_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::newRow("orientation lock on: ~700 ms") << true;
        QTest::newRow("orientation lock off: at once") << false;
    }
    void enterOnceLeaveAfterTheSettleBound()
    {
        QFETCH(bool, lock);
        start(lock);
        FullScreenVideoPlayer* p = open();
        QVERIFY(p);
        QCOMPARE(nav_->nav->currentRouteName(), std::optional<QString>(QStringLiteral("/fullScreenPlayer/5")));
        // The whole list is compared, so this checks the order (ask first, then set) and also that
        // nothing was asked twice.
        QCOMPARE(runner_->calls, (QStringList{"isFullscreen", "setFullscreen enabled=true"}));
        QVERIFY(f_->player->isFullscreen());
        QVERIFY(!GlobalNavigator::instance().showSideNavBar());
        QCOMPARE(FullScreenVideoPlayer::lastAppliedOrientations(),
                 lock ? FullScreenVideoPlayer::landscapeOrientations() : FullScreenVideoPlayer::allOrientations());
        // Cleared so that the later comparison holds the exit's calls alone.
        runner_->calls.clear();

        QTest::keyClick(p->keyboard(), Qt::Key_Escape);
        RecordingRunner::settle();
        if (lock) {
            // 680 ms is 20 short of the bound, so the page must still be there; the next
            // runFor(100) brings the total to 784 and passes it.
            runFor(680);
            QCOMPARE(count("setFullscreen enabled=false"), 0);
            QCOMPARE(nav_->nav->depth(), 2);
            runFor(100);
        }
        // Without the lock no clock time passes before the window leaves full screen.
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls.size() >= 2; }));
        // The cursor is shown again before the window leaves full screen, and the list comparison
        // fixes that order.
        QCOMPARE(runner_->calls, (QStringList{"setCursorHidden hidden=false", "setFullscreen enabled=false"}));
        QCOMPARE(nav_->nav->depth(), 1);
        QTRY_VERIFY(!f_->player->isFullscreen());
        QVERIFY(GlobalNavigator::instance().showSideNavBar());
    }

    void oneExitForEveryRequestAndPlainPopsRefused()
    {
        start();
        FullScreenVideoPlayer* p = open();
        QVERIFY(p);
        runner_->calls.clear();
        // A back request is refused and starts the exit; the keyboard and the control join it.
        QVERIFY(nav_->nav->maybePop());
        // maybePop() returned true although the route stayed: the request counts as handled
        // because it started the exit, not because it popped.
        QCOMPARE(nav_->nav->depth(), 2);
        QVERIFY(p->isExiting());
        QTest::keyClick(p->keyboard(), Qt::Key_Escape);
        QTest::keyClick(p->keyboard(), Qt::Key_F);
        QVERIFY(testsupport::run(FullscreenButton::toggleFullscreen(5, holders())));
        QVERIFY(nav_->nav->maybePop());
        runFor(800);
        // Five requests were made (two back requests, Escape, F and the control), and the window
        // was told to leave once.
        QCOMPARE(count("setFullscreen enabled=false"), 1);
        QCOMPARE(nav_->nav->depth(), 1);
        QTRY_VERIFY(!f_->player->isFullscreen());
        // Fails only if an exit is still reported while a player page is on top.
        QVERIFY(!FullScreenVideoPlayer::openPageExit() || !page());
    }

    void aWindowAlreadyFullScreenIsLeftFullScreen()
    {
        start();
        // Set after start() and before open(), since the page asks for the window's state as it
        // enters.
        runner_->isFullscreenAnswer = true;
        FullScreenVideoPlayer* p = open();
        QVERIFY(p);
        QCOMPARE(runner_->calls, QStringList{"isFullscreen"});
        QTest::keyClick(p->keyboard(), Qt::Key_Escape);
        runFor(800);
        // The list was not cleared after opening, so the zero covers entering and leaving. The
        // route, the player flag and the side bar below must still be restored.
        QCOMPARE(count("setFullscreen enabled=false") + count("setFullscreen enabled=true"), 0);
        QCOMPARE(nav_->nav->depth(), 1);
        QTRY_VERIFY(!f_->player->isFullscreen());
        QVERIFY(GlobalNavigator::instance().showSideNavBar());
    }

    void f11ClosesOnlyAPageThatMadeTheWindowFullScreen_data()
    {
        QTest::addColumn<bool>("madeByPage");
        QTest::newRow("page made it full screen: closes") << true;
        QTest::newRow("full screen before the page: stays") << false;
    }
    void f11ClosesOnlyAPageThatMadeTheWindowFullScreen()
    {
        QFETCH(bool, madeByPage);
        start();
        // The answer is the inverse of the row: a window that says it is not full screen makes the
        // page request it, and the page then counts as its maker.
        runner_->isFullscreenAnswer = !madeByPage;
        QVERIFY(open());
        QVERIFY(RecordingRunner::send(runner_->fullscreen, QStringLiteral("fullscreenChanged"),
                                      QVariantMap{{QStringLiteral("isFullscreen"), false}})
                    .isSuccess());
        // Longer than the settle bound, so a depth of 2 in the second row means the page stays,
        // not that its exit is still pending.
        runFor(800);
        QCOMPARE(nav_->nav->depth(), madeByPage ? 1 : 2);
        QCOMPARE(f_->player->isFullscreen(), !madeByPage);
    }

    void theCursorHidesWithTheControlsWhileFullScreen()
    {
        start();
        f_->ui->togglePlayerInterface(false);
        RecordingRunner::settle();
        QCOMPARE(count("setCursorHidden hidden=true"), 0); // not full screen
        // The controls are shown again first, so that hiding them later is a real change made in
        // full screen.
        f_->ui->togglePlayerInterface(true);
        QVERIFY(open());
        runner_->calls.clear();
        f_->ui->togglePlayerInterface(false);
        RecordingRunner::settle();
        QCOMPARE(runner_->calls, QStringList{"setCursorHidden hidden=true"});
        f_->ui->togglePlayerInterface(true);
        RecordingRunner::settle();
        QCOMPARE(runner_->calls, (QStringList{"setCursorHidden hidden=true", "setCursorHidden hidden=false"}));
    }

    void theControlOnlyShowsHiddenControlsAndIgnoresTapsWhileBusy()
    {
        start();
        // A child of the window and not of the page, so the same button survives the route change
        // and can be used for both entering and leaving.
        auto* button = new FullscreenButton(holders(), &nav_->window);
        button->setGeometry(850, 650, 40, 40);
        button->show();
        button->raise();
        // Controls hidden: the tap only shows them.
        f_->ui->togglePlayerInterface(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f_->ui->showPlayerInterface);
        QCOMPARE(nav_->nav->depth(), 1);
        QCOMPARE(button->accessibleName(), QStringLiteral("Enter fullscreen"));
        // Shown: enters.
        QTest::mouseClick(button, Qt::LeftButton);
        runFor(100);
        QCOMPARE(nav_->nav->depth(), 2);
        QVERIFY(!button->isBusy());
        QCOMPARE(button->accessibleName(), QStringLiteral("Exit fullscreen"));
        // The page opened after the first raise() and may cover the button, so it is lifted again.
        button->raise();
        // Leaving takes the settle bound; a second tap meanwhile is ignored.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isBusy());
        // 304 ms in, the exit is still waiting; the later runFor(500) adds 504, and 808 is past
        // the 700 ms bound.
        runFor(300);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isBusy());
        runFor(500);
        QVERIFY(!button->isBusy());
        QCOMPARE(nav_->nav->depth(), 1);
        // Nothing cleared the calls during this test, so one exit in total shows that the second
        // tap added none.
        QCOMPARE(count("setFullscreen enabled=false"), 1);
    }
};

QTEST_MAIN(TestFullScreenPlayer)
#include "tst_full_screen_player.moc"
