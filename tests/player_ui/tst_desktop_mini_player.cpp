// The mini player window's content and the floating player's two controls, against a recording
// runner of the window channels, on the scripted engine and the manual clock: the press timing
// (399 vs 400 ms, secondary buttons and handle presses not counted, presses on controls
// counted), the eight handles (placement, pointer, edge mask sent), the progress bar (fill and
// seek formulas, presses above the bottom handle seek, no duration or hidden controls ignore
// presses, its thickness changing over the frame clock), the controls on hover (hidden 2 s after the last movement, at once on leaving), and
// the floating player's buttons (a tap on hidden controls only shows them).
#include <QtTest>

#include "anime_description_page/widgets/player/desktop_mini_player.h"
#include "anime_description_page/widgets/player/pip_buttons.h"
#include "components/animation/kit_animation.h"
#include "playback/player_fixture.h"
#include "support/animation_rows.h"
#include "support/recording_window_runner.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/engine_binding.h"

using playback_test::PlayerFixture;
using RecordingRunner = testsupport::RecordingWindowRunner;
using Ms = std::chrono::milliseconds;

// The mini player's requests travel through an in-process messenger pair to runner_, which logs
// them as text in calls; tests send mouse input to the widgets and compare that log or the
// engine's. The pair and the runner last for the whole run, while clock, fixture and window are
// made anew for each test. start() must come before buildMini(), which needs the fixture's player.
class TestDesktopMiniPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    std::unique_ptr<RecordingRunner> runner_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<DesktopMiniPlayer> mini_;

    // The pointers are not owned, and the player exists only after start() has made it; whatever
    // is given these holders has to go before the fixture does.
    PlayerPageHolders holders()
    {
        PlayerPageHolders h;
        h.dubs = f_->dubs.get();
        h.player = f_->player.get();
        h.ui = f_->ui.get();
        return h;
    }

    void start()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(false)));
    }

    DesktopMiniPlayer* buildMini()
    {
        mini_ = std::make_unique<DesktopMiniPlayer>(holders());
        mini_->resize(DesktopMiniPlayerService::kWidth, DesktopMiniPlayerService::kHeight);
        mini_->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(mini_.get())); }();
        return mini_.get();
    }

    // A press where the pointer is, delivered to the widget under it as the window would.
    void pressAt(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // childAt() passes over widgets that are transparent for mouse events, so hidden controls
        // are skipped and the press goes to what lies beneath them, or to the window itself when
        // no child is there.
        QWidget* target = mini_->childAt(at);
        if (!target)
            target = mini_.get();
        QTest::mousePress(target, button, {}, target->mapFrom(mini_.get(), at));
        QTest::mouseRelease(target, button, {}, target->mapFrom(mini_.get(), at));
        // Calls cross the messenger pair through the event loop, so they are in the log only after
        // this.
        RecordingRunner::settle();
    }

    void waitForCalls(int n)
    {
        // This only waits; the check is left to the caller, whose comparison fails when calls are
        // missing. Settling afterwards lets surplus calls arrive too.
        QVERIFY(testsupport::waitUntil([&] { return runner_->calls.size() >= n; }, 1000) || true);
        RecordingRunner::settle();
    }

private slots:
    void initTestCase()
    {
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        EngineBinding::setMessengerForTests(&pair_->appEnd());
        runner_ = std::make_unique<RecordingRunner>(pair_->runnerEnd());
        DesktopMiniPlayerService::ensureInitialized();
    }
    // The pair is destroyed with the test object, so the binding must not keep pointing at it.
    void cleanupTestCase() { EngineBinding::setMessengerForTests(nullptr); }

    void init()
    {
        // The service's state is static and would carry over from the previous test; the runner's
        // message below then makes it active again.
        DesktopMiniPlayerService::resetForTests();
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
        // The runner has made the window the mini player.
        QVERIFY(RecordingRunner::send(runner_->mini, QStringLiteral("miniPlayerChanged"),
                                      QVariantMap{{QStringLiteral("isMiniPlayer"), true}})
                    .isSuccess());
        QVERIFY(DesktopMiniPlayerService::isActive());
        runner_->calls.clear();
    }
    void cleanup()
    {
        // The window holds pointers into the fixture, so it goes first; settling in between
        // delivers what is still on the way while the fixture exists.
        mini_.reset();
        RecordingRunner::settle();
        f_.reset();
        clock_.reset();
    }

    // ---- formulas ------------------------------------------------------------------------------

    void handles_data()
    {
        // The mask has one bit per edge: left 1, top 2, right 4, bottom 8; corners are sums, such
        // as 3 = 1 + 2. The side handles leave the corners free: 270 − 2 × 6 = 258 high and 480 −
        // 2 × 6 = 468 wide.
        QTest::addColumn<int>("mask");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("cursor");
        // In a 480 × 270 window, 6 pixels thick.
        QTest::newRow("left 1") << 1 << QRect(0, 6, 6, 258) << int(Qt::SizeHorCursor);
        QTest::newRow("right 4") << 4 << QRect(474, 6, 6, 258) << int(Qt::SizeHorCursor);
        QTest::newRow("top 2") << 2 << QRect(6, 0, 468, 6) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom 8") << 8 << QRect(6, 264, 468, 6) << int(Qt::SizeVerCursor);
        QTest::newRow("top-left 3") << 3 << QRect(0, 0, 6, 6) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right 12") << 12 << QRect(474, 264, 6, 6) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right 6") << 6 << QRect(474, 0, 6, 6) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left 9") << 9 << QRect(0, 264, 6, 6) << int(Qt::SizeBDiagCursor);
    }
    void handles()
    {
        QFETCH(int, mask);
        QFETCH(QRect, rect);
        QFETCH(int, cursor);
        QCOMPARE(DesktopMiniPlayer::handleRect(mask, QSize(480, 270)), rect);
        start();
        buildMini();
        MiniPlayerResizeHandle* h = mini_->handle(mask);
        QVERIFY(h);
        QCOMPARE(h->geometry(), rect);
        QCOMPARE(int(h->cursor().shape()), cursor);
        // A press on it asks for a resize from that edge and counts for nothing else.
        pressAt(rect.center());
        waitForCalls(1);
        QCOMPARE(runner_->calls, QStringList{QStringLiteral("beginResize edge=%1").arg(mask)});
    }

    void barFormulas()
    {
        QCOMPARE(DesktopMiniPlayer::filledFraction(30'000, 120'000), 0.25);
        // A position past the end or below zero is held within 0 to 1, and a duration of zero
        // gives 0 instead of a division by zero.
        QCOMPARE(DesktopMiniPlayer::filledFraction(200'000, 120'000), 1.0);
        QCOMPARE(DesktopMiniPlayer::filledFraction(-5, 120'000), 0.0);
        QCOMPARE(DesktopMiniPlayer::filledFraction(5'000, 0), 0.0);
        using T = std::optional<qint64>;
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'440'000, 480, 480), T(1'440'000)); // right end
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'440'000, 530, 480), T(1'440'000)); // beyond: clamped
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'440'000, -20, 480), T(0));
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'440'000, 120, 480), T(360'000));
        // 1001 × 1 / 3 is 333.67, which becomes 334 and is not cut to 333.
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'001, 1, 3), T(334)); // rounded
        // Without a duration or a width there is no target at all, which is different from a seek
        // to 0.
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(0, 120, 480), T());
        QCOMPARE(DesktopMiniPlayer::seekTargetMs(1'440'000, 120, 0), T());
    }

    // ---- presses -------------------------------------------------------------------------------

    void pressTiming_data()
    {
        QTest::addColumn<QString>("presses"); // "<ms>:<L|R>[@handle|@button]" after the previous press
        QTest::addColumn<QStringList>("calls");
        const QString drag = QStringLiteral("beginDrag dx=100 dy=60");
        const QString exit = QStringLiteral("setEnabled enabled=false");
        // Two left presses less than 400 ms apart leave the mini player; at exactly 400 ms the
        // second one begins a new drag.
        QTest::newRow("399 ms apart: leaves") << "0:L 399:L" << QStringList{drag, exit};
        QTest::newRow("400 ms apart: two drags") << "0:L 400:L" << QStringList{drag, drag};
        QTest::newRow("secondary: nothing") << "0:R 100:L" << QStringList{drag};
        // The right press neither counts nor clears the first one: the left presses are 200 ms
        // apart, so the second leaves.
        QTest::newRow("secondary between two") << "0:L 100:R 100:L" << QStringList{drag, exit};
        QTest::newRow("handle, then a press") << "0:L@handle 100:L" << QStringList{"beginResize edge=4", drag};
        QTest::newRow("a press, then the handle") << "0:L 100:L@handle" << QStringList{drag, "beginResize edge=4"};
        // "drag@button" is a placeholder: the button's position is known only once the window is
        // built, so pressTiming() puts the real coordinates in.
        QTest::newRow("on a control: counts") << "0:L@button 100:L" << QStringList{"drag@button", exit};
    }
    void pressTiming()
    {
        QFETCH(QString, presses);
        QFETCH(QStringList, calls);
        start();
        buildMini();
        mini_->showControls();
        for (const QString& step : presses.split(QLatin1Char(' '))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            // Times are steps since the previous press, and the clock moves before the press is
            // made: "0:L 100:R 100:L" presses at 0, 100 and 200 ms.
            clock_->clock().advance(parts[0].toInt());
            const QString what = parts[1];
            QPoint at(100, 60);
            if (what.endsWith(QLatin1String("@handle")))
                at = QPoint(477, 135);
            if (what.endsWith(QLatin1String("@button")))
                at = mini_->playPauseButton()->mapTo(mini_.get(), mini_->playPauseButton()->rect().center());
            mini_->showControls(); // the pointer is over the window
            pressAt(at, what.startsWith(QLatin1Char('R')) ? Qt::RightButton : Qt::LeftButton);
            if (what.endsWith(QLatin1String("@button")))
                calls.replace(0, QStringLiteral("beginDrag dx=%1 dy=%2").arg(at.x()).arg(at.y()));
        }
        waitForCalls(int(calls.size()));
        QCOMPARE(runner_->calls, calls);
    }

    void theBarSeeksOnlyWhenItCan()
    {
        start();
        buildMini();
        auto& engine = f_->engine();
        MiniPlayerProgressBar* bar = mini_->progressBar();
        // y = 260 lies just above the bottom handle, which covers 264 to 269, so the bar gets the
        // press.
        const QPoint aboveTheHandle(240, 270 - 10);
        QCOMPARE(mini_->childAt(aboveTheHandle), bar);
        // Controls hidden: the press only drags.
        mini_->hideControls();
        engine.calls.clear();
        pressAt(aboveTheHandle);
        QCOMPARE(engine.count(QStringLiteral("seekTo")), 0);
        QCOMPARE(bar->barHeight(), double(MiniPlayerProgressBar::kThin));
        // Shown: seeks to the pressed fraction.
        clock_->clock().advance(500);
        mini_->showControls();
        pressAt(aboveTheHandle);
        QCOMPARE(engine.calls.filter(QStringLiteral("seekTo")), QStringList{"seekTo 720000"});
        // Beyond the end: the full duration.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() + 30, 5));
        QCOMPARE(engine.calls.filter(QStringLiteral("seekTo")).last(), QStringLiteral("seekTo 1440000"));
        QTRY_COMPARE(bar->filledFraction(), 1.0);
        // No duration: empty and ignoring presses.
        engine.duration.setValue(std::nullopt);
        QCOMPARE(bar->filledFraction(), 0.0);
        const int seeks = engine.count(QStringLiteral("seekTo"));
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 5));
        QCOMPARE(engine.count(QStringLiteral("seekTo")), seeks);
    }

    void theBarThickensWithTheControls()
    {
        start();
        buildMini();
        mini_->hideControls();
        ManualClock& clock = clock_->clock();
        // Lets an animation that is already running finish, so that the rows start from the thin
        // bar; the cap of 100 frames keeps an endless one from hanging the test.
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());
        MiniPlayerProgressBar* bar = mini_->progressBar();
        const auto height = [bar] { return bar->barHeight(); };
        // The expected height at progress t is linear, so t = 0.5 is halfway between the two
        // thicknesses.
        const auto between = [](int from, int to) { return [from, to](double t) { return from + (to - from) * t; }; };
        using B = MiniPlayerProgressBar;
        const std::vector<testsupport::AnimationRow> rows{
            {QStringLiteral("controls shown"), [&] { mini_->showControls(); }, int(B::kAnimationMs),
             {{QStringLiteral("height"), height, between(B::kThin, B::kThick)}}},
            {QStringLiteral("controls hidden"), [&] { mini_->hideControls(); }, int(B::kAnimationMs),
             {{QStringLiteral("height"), height, between(B::kThick, B::kThin)}}},
        };
        testsupport::checkAnimationRows(clock, rows);
        // A failed check inside the helper returns only from the helper, so the failure has to be
        // asked for here.
        if (QTest::currentTestFailed())
            return;
        // Unseen, it changes at once.
        mini_->hide();
        mini_->showControls();
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(bar->barHeight(), double(B::kThick));
    }

    // ---- hover ---------------------------------------------------------------------------------

    void controlsHideTwoSecondsAfterTheLastMoveAndAtOnceOnLeave()
    {
        start();
        buildMini();
        mini_->hideControls();
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QApplication::sendEvent(mini_.get(), &enter);
        QVERIFY(mini_->controlsShown());
        QVERIFY(!mini_->controlsLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
        clock_->clock().advance(1'500);
        QTest::mouseMove(mini_.get(), QPoint(60, 60));
        // No button is held, as in plain hovering. The move restarts the two seconds: 1 999 ms
        // later the controls are still there, though 3 499 ms have passed since the pointer
        // entered.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), QPointF(60, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(mini_.get(), &move);
        clock_->clock().advance(1'999);
        QVERIFY(mini_->controlsShown());
        clock_->clock().advance(1);
        QVERIFY(!mini_->controlsShown());
        // Hidden controls take no pointer input.
        QVERIFY(mini_->controlsLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));

        QApplication::sendEvent(mini_.get(), &enter);
        QVERIFY(mini_->controlsShown());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mini_.get(), &leave);
        QVERIFY(!mini_->controlsShown());
        // Leaving also drops the hide timer, so none is left to fire on controls already hidden.
        QVERIFY(!mini_->hasHideTimer());
    }

    void theReturnButtonLeaves()
    {
        start();
        buildMini();
        mini_->showControls();
        QCOMPARE(mini_->returnButton()->toolTip(), QStringLiteral("Вернуть в приложение"));
        const QPoint at = mini_->returnButton()->mapTo(mini_.get(), mini_->returnButton()->rect().center());
        QVERIFY(at.x() > 400 && at.y() < 40);
        pressAt(at);
        // Two calls are expected because a press on a control also counts as a press on the
        // window: beginDrag is sent besides the exit. Hence the check with contains() and not an
        // exact list.
        waitForCalls(2);
        QVERIFY(runner_->calls.contains(QStringLiteral("setEnabled enabled=false")));
        QVERIFY(!DesktopMiniPlayerService::isActive());
    }

    // ---- the floating player's buttons ---------------------------------------------------------

    void pipButtonsShowHiddenControlsFirst()
    {
        start();
        QWidget overlay;
        overlay.resize(400, 225);
        // The fixture's player outlives this function and closes the floating player again when it is
        // disposed: the counter must outlive the function too.
        auto closed = std::make_shared<int>(0);
        f_->player->closeFloatingPlayer = [closed] { ++*closed; };
        auto* play = new PipPlayPauseButton(holders(), &overlay);
        auto* close = new PipCloseButton(holders(), &overlay);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // QRect::center() is half of left plus right, where right is left + width − 1; for an even
        // width centred in 400 pixels that gives 199 and not 200.
        QCOMPARE(play->geometry().center(), QPoint(199, 111));
        // A 24-pixel button, 8 pixels from the top and right edges: it spans 368 to 391, whose
        // centre rounds down to 379.
        QCOMPARE(close->geometry().center(), QPoint(400 - 8 - 12 - 1, 8 + 12 - 1));
        QCOMPARE(play->glyphProgress(), 0.0);

        f_->ui->togglePlayerInterface(false);
        QTRY_COMPARE(play->opacity(), 0.0);
        // This tap is spent on bringing the controls back, so playback must not have started; only
        // the second tap plays.
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(f_->ui->showPlayerInterface);
        QVERIFY(!f_->player->isPlaying);
        QTRY_COMPARE(play->opacity(), 1.0);
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_VERIFY(f_->player->isPlaying);
        QTRY_COMPARE(play->glyphProgress(), 1.0);

        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(*closed, 1);
    }
};

QTEST_MAIN(TestDesktopMiniPlayer)
#include "tst_desktop_mini_player.moc"
