// The application side of the window channels against a recording runner of ours: F11 and the
// player's claim on full screen (given back only when taken, also when given back while the first
// question is out), the cursor dedupe, every reported full-screen value, the media key's session
// stack, the mini player with the side bar (a failed enter puts it back), and junk from the runner.
#include <QtTest>

#include "navigation/global_navigator.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_method_channel.h"
#include "support/recording_window_runner.h"
#include "support/test_env.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/desktop_media_control_service.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/engine_binding.h"

using embedder::MethodResult;
using embedder::QtMethodChannel;

using RecordingRunner = testsupport::RecordingWindowRunner;

// Plays the runner's side of three window channels and checks which calls the services send, in
// what order and with which arguments. RecordingRunner notes each incoming call as one line of
// text, such as "setFullscreen enabled=true", and can be told to fail a method or give a chosen
// answer; send() goes the other way and delivers a runner message to the application. The services
// keep static state, so init() resets them and the record before each test function and each data
// row.
class TestDesktopWindowServices : public QObject {
    Q_OBJECT

    // One messenger pair for the whole run: the services bind to a messenger once.
    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    // Built on the pair's runner end, hence declared after pair_ and destroyed before it.
    std::unique_ptr<RecordingRunner> runner_;

private slots:
    // The application end is installed before the services are initialised, as they bind to
    // whatever messenger is set at that time.
    void initTestCase()
    {
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        runner_ = std::make_unique<RecordingRunner>(pair_->runnerEnd());
        DesktopFullscreenService::ensureInitialized();
        DesktopMediaControlService::ensureInitialized();
        DesktopMiniPlayerService::ensureInitialized();
    }

    // Runs before each data row too. The record is cleared after the resets, so a test can compare
    // the complete list of calls from its own first step.
    void init()
    {
        DesktopFullscreenService::resetForTests();
        DesktopMediaControlService::resetForTests();
        DesktopMiniPlayerService::resetForTests();
        GlobalNavigator::instance().resetForTests();
        runner_->calls.clear();
        runner_->failing.clear();
        // The default is a windowed runner: a claim on full screen then really has something to
        // take.
        runner_->isFullscreenAnswer = false;
    }

    void cleanupTestCase()
    {
        EngineBinding::setMessengerForTests(nullptr);
    }

    void f11AsksAndRequestsTheOpposite_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("sent");
        QTest::newRow("full screen") << QVariant(true) << false << "setFullscreen enabled=false";
        QTest::newRow("windowed") << QVariant(false) << false << "setFullscreen enabled=true";
        // The stored answer is true on purpose: a failed question must count as "windowed"
        // whatever the value would have been.
        QTest::newRow("failed question") << QVariant(true) << true << "setFullscreen enabled=true";
        // QVariant would convert the text "true" to a true boolean and the request would become
        // enabled=false. The expected enabled=true shows that just a real boolean counts.
        QTest::newRow("not a boolean") << QVariant(QStringLiteral("true")) << false << "setFullscreen enabled=true";
    }
    void f11AsksAndRequestsTheOpposite()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, fails);
        QFETCH(QString, sent);
        runner_->isFullscreenAnswer = answer;
        // A failing call is still recorded, so the expected list has two entries in the failing
        // row as well.
        if (fails)
            runner_->failing << QStringLiteral("isFullscreen");
        // Success here tells only that the message was handled; the question and the request it
        // sets off follow later, hence the wait for two calls.
        QVERIFY(RecordingRunner::send(runner_->fullscreen, QStringLiteral("toggleFullscreenRequested")).isSuccess());
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls.size() == 2; }));
        QCOMPARE(runner_->calls, (QStringList{QStringLiteral("isFullscreen"), sent}));
    }

    // The question is answered with true, so the claim takes nothing and no setFullscreen is sent
    // in either direction. The session exists all the same, which keeps the second enter from
    // asking again. Leaving sends only the cursor reset.
    void aPlayerPageOnAWindowFullScreenByF11LeavesItFullScreen()
    {
        runner_->isFullscreenAnswer = true;
        QCoro::waitFor(DesktopFullscreenService::enterPlayerFullscreen());
        QVERIFY(DesktopFullscreenService::hasPlayerSession());
        QCoro::waitFor(DesktopFullscreenService::enterPlayerFullscreen());
        QCoro::waitFor(DesktopFullscreenService::exitPlayerFullscreen());
        QVERIFY(!DesktopFullscreenService::hasPlayerSession());
        QCOMPARE(runner_->calls, (QStringList{"isFullscreen", "setCursorHidden hidden=false"}));
    }

    // Traced through the list: the first enter asks and requests full screen, the second requests
    // it again without asking. The two cursor calls give one message. The first exit shows the
    // cursor and then gives full screen back; the second exit finds no session and sends nothing.
    void aPlayerPageGivesBackTheFullScreenItTook()
    {
        QCoro::waitFor(DesktopFullscreenService::enterPlayerFullscreen());
        QCoro::waitFor(DesktopFullscreenService::enterPlayerFullscreen()); // asks only once
        QCoro::waitFor(DesktopFullscreenService::setCursorHidden(true));
        QCoro::waitFor(DesktopFullscreenService::setCursorHidden(true));
        QCoro::waitFor(DesktopFullscreenService::exitPlayerFullscreen());
        QCoro::waitFor(DesktopFullscreenService::exitPlayerFullscreen()); // safe to repeat
        QCOMPARE(runner_->calls, (QStringList{"isFullscreen", "setFullscreen enabled=true", "setFullscreen enabled=true",
                                              "setCursorHidden hidden=true", "setCursorHidden hidden=false",
                                              "setFullscreen enabled=false"}));
    }

    void aClaimGivenBackWhileItsQuestionIsOutNeverOpens()
    {
        // The task is kept rather than awaited, so the question has been sent but not yet answered
        // when the exit runs.
        auto entering = DesktopFullscreenService::enterPlayerFullscreen();
        QCoro::waitFor(DesktopFullscreenService::exitPlayerFullscreen());
        QCoro::waitFor(std::move(entering));
        // The answer is false here, so a claim that was still alive would go on to send
        // setFullscreen enabled=true. Settling first gives such a late request time to show up in
        // the record.
        RecordingRunner::settle();
        QVERIFY(!DesktopFullscreenService::hasPlayerSession());
        QCOMPARE(runner_->calls, (QStringList{"isFullscreen", "setCursorHidden hidden=false"}));
    }

    void everyReportedStateReachesChangesAndJunkIsIgnored()
    {
        QSignalSpy spy(&DesktopFullscreenService::changes(), &DesktopFullscreenService::fullscreenChanged);
        auto& fs = runner_->fullscreen;
        const QString changed = QStringLiteral("fullscreenChanged");
        QVERIFY(RecordingRunner::send(fs, changed, QVariantMap{{"isFullscreen", true}}).isSuccess());
        QVERIFY(RecordingRunner::send(fs, changed, QVariantMap{{"isFullscreen", true}}).isSuccess());
        // The number 0 is not a boolean. Converted loosely it would be reported as false and bring
        // the spy to four entries.
        QVERIFY(RecordingRunner::send(fs, changed, QVariantMap{{"isFullscreen", 0}}).isSuccess());
        QVERIFY(RecordingRunner::send(fs, changed).isSuccess());
        QVERIFY(RecordingRunner::send(fs, changed, QStringLiteral("junk")).isSuccess());
        QVERIFY(RecordingRunner::send(fs, changed, QVariantMap{{"isFullscreen", false}}).isSuccess());
        // Two equal "true" reports and one "false" make three: repeats are passed on as they are,
        // while the number, the missing argument and the text are dropped.
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(spy.at(2).at(0).toBool(), false);

        // Unknown calls get an empty success on every channel.
        for (auto* c : {&runner_->fullscreen, &runner_->media, &runner_->mini}) {
            const MethodResult r = RecordingRunner::send(*c, QStringLiteral("somethingNew"), QVariantList{1, 2});
            QVERIFY(r.isSuccess());
            QVERIFY(r.value.isNull());
        }
        RecordingRunner::settle();
        // Reports and unknown messages must not make the services call the runner in return.
        QVERIFY(runner_->calls.isEmpty());
    }

    // Follows one stack of two sessions from empty to empty. The top session gets the key presses
    // and its playback values are the ones the runner sees; a lower session only stores its own
    // until it becomes the top.
    void theMediaKeyBelongsToTheTopSession()
    {
        int lower = 0;
        int upper = 0;
        QVERIFY(RecordingRunner::send(runner_->media, QStringLiteral("playPause")).isSuccess()); // empty stack

        auto first = DesktopMediaControlService::acquire([&] { ++lower; });
        auto second = DesktopMediaControlService::acquire([&] { ++upper; });
        // Waiting for "at least two" and then settling lets a surplus third call appear before the
        // exact comparison.
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls.size() >= 2; }));
        RecordingRunner::settle();
        // Two sessions give one setEnabled and one setPlaybackState: the key is already on for the
        // second, and its initial values equal those already sent. An unset text is shown as null.
        QCOMPARE(runner_->calls, (QStringList{"setEnabled enabled=true", "setPlaybackState isPlaying=false subtitle=null title=null"}));
        runner_->calls.clear();

        // Not the owner: stored, nothing sent.
        QCoro::waitFor(DesktopMediaControlService::updatePlayback(first, true, QStringLiteral("Title"), QStringLiteral("1 серия · Studio")));
        QVERIFY(first->playing());
        // The argument of a press is not looked at, so junk does not stop it from reaching the top
        // session.
        QVERIFY(RecordingRunner::send(runner_->media, QStringLiteral("playPause"), QStringLiteral("junk")).isSuccess());
        QCOMPARE(upper, 1);
        QCOMPARE(lower, 0);

        // The owner: sent once; the same values again send nothing.
        QCoro::waitFor(DesktopMediaControlService::updatePlayback(second, true, QStringLiteral("Other"), std::nullopt));
        QCoro::waitFor(DesktopMediaControlService::updatePlayback(second, true, QStringLiteral("Other"), std::nullopt));
        QCOMPARE(runner_->calls, (QStringList{"setPlaybackState isPlaying=true subtitle=null title=Other"}));
        runner_->calls.clear();

        // The upper one goes: the key stays on, the new owner's stored values are sent.
        DesktopMediaControlService::release(second);
        DesktopMediaControlService::release(second); // ignored
        QVERIFY(testsupport::waitUntil([&] { return !runner_->calls.isEmpty(); }));
        RecordingRunner::settle();
        // These are the values stored for the lower session while it did not own the key. No
        // second setEnabled appears, as the key never went off.
        QCOMPARE(runner_->calls, (QStringList{"setPlaybackState isPlaying=true subtitle=1 серия · Studio title=Title"}));
        QVERIFY(RecordingRunner::send(runner_->media, QStringLiteral("playPause")).isSuccess());
        QCOMPARE(lower, 1);
        runner_->calls.clear();

        // A released session's update is ignored; the last one goes and the key is switched off once.
        QCoro::waitFor(DesktopMediaControlService::updatePlayback(second, false, QStringLiteral("Late"), std::nullopt));
        DesktopMediaControlService::release(first);
        // A null session is accepted and changes nothing, even with the stack already empty.
        DesktopMediaControlService::release(nullptr);
        QVERIFY(testsupport::waitUntil([&] { return !runner_->calls.isEmpty(); }));
        RecordingRunner::settle();
        QCOMPARE(runner_->calls, QStringList{"setEnabled enabled=false"});
        QVERIFY(RecordingRunner::send(runner_->media, QStringLiteral("playPause")).isSuccess());
        // The press after the last release reaches nobody, so both counts stay where they were.
        QCOMPARE(lower, 1);
        QCOMPARE(upper, 1);
    }

    // Removing a session below the top changes neither the owner nor the values on show, so the
    // runner hears nothing until the last one goes.
    void releasingTheLowerSessionKeepsTheKeyQuiet()
    {
        auto first = DesktopMediaControlService::acquire([] {});
        auto second = DesktopMediaControlService::acquire([] {});
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls.size() >= 2; }));
        RecordingRunner::settle();
        runner_->calls.clear();
        DesktopMediaControlService::release(first);
        RecordingRunner::settle();
        QVERIFY(runner_->calls.isEmpty());
        QCOMPARE(DesktopMediaControlService::sessionCount(), 1);
        DesktopMediaControlService::release(second);
        // Compares the whole list, so a playback update sent along with the switch-off would keep
        // the wait from succeeding.
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls == QStringList{"setEnabled enabled=false"}; }));
    }

    void theMiniPlayerHidesTheSideBarAndGivesItBack()
    {
        auto& nav = GlobalNavigator::instance();
        // Counts the changes of the active flag; one enter and one exit must give exactly two.
        QSignalSpy active(&DesktopMiniPlayerService::instance(), &DesktopMiniPlayerService::isActiveChanged);
        QCoro::waitFor(DesktopMiniPlayerService::beginDrag(QPointF(3, 4)));
        QCoro::waitFor(DesktopMiniPlayerService::beginResize(9));
        QVERIFY(runner_->calls.isEmpty()); // inactive: nothing sent

        QCoro::waitFor(DesktopMiniPlayerService::enter());
        QVERIFY(DesktopMiniPlayerService::isActive());
        QVERIFY(!nav.showSideNavBar());
        // The same two calls that were dropped while inactive now go through, with the fractional
        // offset and the edge number passed on unchanged.
        QCoro::waitFor(DesktopMiniPlayerService::beginDrag(QPointF(20.5, 10)));
        QCoro::waitFor(DesktopMiniPlayerService::beginResize(12));
        QCoro::waitFor(DesktopMiniPlayerService::exit());
        QVERIFY(!DesktopMiniPlayerService::isActive());
        QVERIFY(nav.showSideNavBar());
        QCOMPARE(active.size(), 2);
        QCOMPARE(runner_->calls, (QStringList{"setEnabled enabled=true height=270 width=480", "beginDrag dx=20.5 dy=10",
                                              "beginResize edge=12", "setEnabled enabled=false"}));
    }

    // enter() has to remember whether the bar was visible. An exit that simply showed it would
    // bring back a bar that was already hidden before the mini player.
    void aHiddenSideBarStaysHiddenAfterTheMiniPlayer()
    {
        auto& nav = GlobalNavigator::instance();
        nav.setShowSideNavBar(false);
        QCoro::waitFor(DesktopMiniPlayerService::enter());
        QCoro::waitFor(DesktopMiniPlayerService::exit());
        QVERIFY(!nav.showSideNavBar());
    }

    void aFailedEnterPutsTheSideBarBack()
    {
        auto& nav = GlobalNavigator::instance();
        // The failure is matched by method name. The attempt is still recorded, which is why the
        // list below holds one call.
        runner_->failing << QStringLiteral("setEnabled");
        QCoro::waitFor(DesktopMiniPlayerService::enter());
        QVERIFY(!DesktopMiniPlayerService::isActive());
        QVERIFY(nav.showSideNavBar());
        // After the failed enter the service counts as inactive, so this drag must not add a
        // second call.
        QCoro::waitFor(DesktopMiniPlayerService::beginDrag(QPointF(1, 1)));
        QCOMPARE(runner_->calls, QStringList{"setEnabled enabled=true height=270 width=480"});
    }

    // The flag can also change from the runner's side, without enter() or exit() having been
    // called.
    void theRunnerSetsTheMiniPlayerFlag()
    {
        auto& mini = runner_->mini;
        const QString changed = QStringLiteral("miniPlayerChanged");
        QVERIFY(RecordingRunner::send(mini, changed, QVariantMap{{"isMiniPlayer", true}}).isSuccess());
        QVERIFY(DesktopMiniPlayerService::isActive());
        // The text "false" converts to a false boolean in QVariant, so a loose reading would end
        // the mini player here. It must stay active through this and the next two messages.
        QVERIFY(RecordingRunner::send(mini, changed, QVariantMap{{"isMiniPlayer", "false"}}).isSuccess());
        QVERIFY(RecordingRunner::send(mini, changed, QStringLiteral("junk")).isSuccess());
        QVERIFY(RecordingRunner::send(mini, changed).isSuccess());
        QVERIFY(DesktopMiniPlayerService::isActive());
        QVERIFY(RecordingRunner::send(mini, changed, QVariantMap{{"isMiniPlayer", false}}).isSuccess());
        QVERIFY(!DesktopMiniPlayerService::isActive());
    }
};

QTEST_MAIN(TestDesktopWindowServices)
#include "tst_desktop_window_services.moc"
