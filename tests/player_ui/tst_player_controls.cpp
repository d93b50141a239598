// The controls over the in-app video, over the scripted engine: the formula tables (speed label,
// nearest speed stop, volume icon, position template, buffering due, progress fraction, thumb
// clamp, seek targets, slider ticks), and the widgets as a user drives them: a tap on a hidden
// control only shows the controls, the buffering dots hop on the frame clock, a position tick
// repaints the read-out without relayouting the bar, scrubbing previews and seeks once per move, the thumb seeks by ten seconds, and the
// cluster's segments (double tap, long press, stretch in full screen, the volume and speed icons
// sliding in on a change).
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_state_icon.h"
#include "anime_description_page/widgets/player/progress_bar.h"
#include "components/animation/kit_animation.h"
#include "playback/player_fixture.h"
#include "support/animation_rows.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/formatting.h"

using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;
using Us = std::chrono::microseconds;

// Drives the player widgets and their static formulas through Qt Test, with a hand-advanced clock
// and a scripted engine in place of real time and real playback. Formula slots call static
// functions directly, several fed by a matching _data slot that supplies one row per run. Widget
// slots usually call startPlaying() first, then host() to put a widget in a shown, active window,
// then change engine values or send input and read back widget state, UI state and the engine's
// call log. The clock, fixture and window are rebuilt around each run, so call counts and speeds
// do not leak between tests. Time-based behaviour moves only when a test advances the clock.
class TestPlayerControls : public QObject {
    Q_OBJECT

private:
    // Declared in order of dependency: the clock outlives the fixture, and the fixture outlives
    // the window. Implicit member destruction runs in reverse, which matches the order used in
    // cleanup().
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<QWidget> window_;

    // Hands out borrowed raw pointers; the fixture keeps ownership. They are read at the moment of
    // the call, so a test that needs a live player calls startPlaying() before building its
    // widget.
    PlayerHolders holders() { return {f_->player.get(), f_->ui.get(), f_->dubs.get()}; }

    // Leaves the fixture with two episodes and an initialised, playing player. The returned
    // reference belongs to the fixture and is valid until cleanup().
    VideoPlayerProvider& startPlaying()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        f_->addEpisode(2, std::nullopt, QStringLiteral("https://cdn.example/2.mp4"));
        auto& p = f_->makePlayer();
        // QVERIFY expands to a bare return, which does not compile in a function that returns a
        // reference, so it sits in a lambda. A failure is still recorded against the running test,
        // but only the lambda is left early.
        [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
        return p;
    }

    // A wide window (1280 × 720) holding `w` at the top left with its preferred size.
    template <typename W>
    W* host(W* w, QSize size = {})
    {
        // The window owns the hosted widget as its Qt parent. A second call in the same test would
        // delete the first window together with the widget in it.
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        w->setParent(window_.get());
        w->move(100, 100);
        // A default QSize is -1 by -1 and therefore invalid, which selects the size hint. Tests
        // that compute with pixel positions pass an explicit size, so the expected fractions do
        // not depend on style or font.
        w->resize(size.isValid() ? size : w->sizeHint());
        window_->show();
        window_->activateWindow();
        // Keyboard focus is only given to widgets in the active window, so the focus and key tests
        // depend on this wait. The lambda is there for the same reason as in startPlaying().
        [&] { QVERIFY(QTest::qWaitForWindowActive(window_.get())); }();
        return w;
    }

private slots:
    void init()
    {
        // The manual clock is installed before anything that could read the time, so the fixture
        // and the widgets built later start on it.
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // Widgets hold raw pointers into the fixture, so they go first. The clock goes last
        // because both of the others may still use it while being torn down.
        window_.reset();
        f_.reset();
        clock_.reset();
    }

    // ---- formulas ------------------------------------------------------------------------------

    void speedLabel_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("label");
        // Trailing zeros after the decimal point are dropped, and so is the point itself when
        // nothing follows it.
        QTest::newRow("1.0") << 1.0 << "1x";
        QTest::newRow("1.5") << 1.5 << "1.5x";
        QTest::newRow("1.25") << 1.25 << "1.25x";
        QTest::newRow("0.75") << 0.75 << "0.75x";
        QTest::newRow("2.0") << 2.0 << "2x";
        // Guards against stripping zeros from the whole part: 10.0 must give 10x, not 1x.
        QTest::newRow("10") << 10.0 << "10x";
        QTest::newRow("0.5") << 0.5 << "0.5x";
    }
    void speedLabel()
    {
        QFETCH(double, speed);
        QFETCH(QString, label);
        QCOMPARE(MuteButton::fmt(speed), label);
    }

    void nearestSpeedStop_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("index");
        QTest::newRow("1.1 → 1.0") << 1.1 << 1;
        // 1.125 lies exactly 0.125 from both 1.0 and 1.25, and the lower stop wins. The tie is
        // exact because these values have exact binary forms, so a search that replaced its best
        // match on equal distance would fail here.
        QTest::newRow("1.125 tie → 1.0") << 1.125 << 1;
        QTest::newRow("1.375 tie → 1.25") << 1.375 << 2;
        // Speeds outside the range of stops fall to the nearest end: 0.1 gives the first index,
        // and 3.0 in the next row gives the last.
        QTest::newRow("0.1 → 0.75") << 0.1 << 0;
        QTest::newRow("3 → 2.0") << 3.0 << 5;
        QTest::newRow("1.74 → 1.75") << 1.74 << 4;
    }
    void nearestSpeedStop()
    {
        QFETCH(double, speed);
        QFETCH(int, index);
        QCOMPARE(MuteButton::nearestSpeedIndex(speed), index);
    }

    void volumeIcon_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<int>("icon");
        QTest::newRow("0 muted") << 0.0 << false << int(MuteButton::VolumeIcon::muted);
        // The boundary belongs to the quiet icon: 0.5 is quiet and anything above it is loud. Only
        // zero counts as muted, so 0.01 is already quiet.
        QTest::newRow("0.5 quiet") << 0.5 << false << int(MuteButton::VolumeIcon::quiet);
        QTest::newRow("0.51 loud") << 0.51 << false << int(MuteButton::VolumeIcon::loud);
        QTest::newRow("0.01 quiet") << 0.01 << false << int(MuteButton::VolumeIcon::quiet);
        // The placeholder flag wins over the volume, so a value of 0 does not show the muted icon.
        QTest::newRow("placeholder loud") << 0.0 << true << int(MuteButton::VolumeIcon::loud);
    }
    void volumeIcon()
    {
        QFETCH(double, volume);
        QFETCH(bool, placeholder);
        QFETCH(int, icon);
        QCOMPARE(int(MuteButton::volumeIconFor(volume, placeholder)), icon);
    }

    void positionTemplate()
    {
        // The template depends only on whether the duration reaches an hour. 59:59 still gets the
        // short form, while exactly 3,600,000 ms gets the long one.
        QCOMPARE(PositionWidget::widthTemplate(Ms(59 * 60'000 + 59'000)), QStringLiteral("00:00"));
        QCOMPARE(PositionWidget::widthTemplate(Ms(3'600'000)), QStringLiteral("0:00:00"));
        QCOMPARE(PositionWidget::widthTemplate(Ms(0)), QStringLiteral("00:00"));
    }

    void bufferingDue_data()
    {
        QTest::addColumn<bool>("due");
        QTest::addColumn<int>("row");
        // Built below from the row number; names say the case.
        const QList<QPair<const char*, bool>> rows{
            {"idle engine, internal player: due (not initialised)", true},
            {"idle engine, Kodik player: not due", false},
            {"dubs loading", true},
            {"Kodik links loading", true},
            {"buffering while playing, controls shown", true},
            {"buffering while playing, controls hidden", false},
            {"buffering paused after start, controls hidden", true},
            {"buffering, duration unknown", true},
            {"buffering at the end", false},
            {"buffering before start, not playing", false},
            {"playing smoothly", false},
        };
        // The row index is passed as data and selects the case in the switch of bufferingDue(). A
        // new row therefore needs a case with the same number, and inserting one in the middle
        // shifts those after it.
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows[i].first) << rows[i].second << i;
    }
    void bufferingDue()
    {
        QFETCH(bool, due);
        QFETCH(int, row);
        // The baseline is an initialised player 1 s into a 60 s video. Each case changes only what
        // its name says, so the result can be put down to those inputs.
        PlayerBufferingAnimation::Inputs base;
        base.initialized = true;
        base.duration = Us(60'000'000);
        base.position = Us(1'000'000);
        PlayerBufferingAnimation::Inputs in = base;
        switch (row) {
        case 0: in.initialized = false; break;
        // Differs from case 0 only in the Kodik flag, which shows that the flag cancels the
        // not-initialised reason.
        case 1: in.initialized = false; in.internalKodik = true; break;
        case 2: in.dubsLoading = true; break;
        case 3: in.loadingKodikLinks = true; break;
        case 4: in.engineBuffering = true; in.playing = true; in.controlsShown = true; break;
        // While playing, engine buffering counts only with the controls shown. Case 6 is the
        // contrast: started but not playing, it is due even with the controls hidden.
        case 5: in.engineBuffering = true; in.playing = true; in.controlsShown = false; break;
        case 6: in.engineBuffering = true; in.hasStarted = true; in.controlsShown = false; break;
        case 7: in.engineBuffering = true; in.playing = true; in.duration = std::nullopt; break;
        // Position equals duration, so the video is at its end and engine buffering no longer
        // counts. In case 7 the duration is unknown, the end cannot be recognised, and the
        // animation stays due.
        case 8: in.engineBuffering = true; in.playing = true; in.position = Us(60'000'000); break;
        case 9: in.engineBuffering = true; break;
        case 10: in.playing = true; in.hasStarted = true; break;
        }
        QCOMPARE(PlayerBufferingAnimation::isDue(in), due);
    }

    // One dot at a time rises 12 pixels and bounces back, then the next; unseen dots rest.
    void theBufferingDotsHopInTurn()
    {
        ManualClock& clock = clock_->clock();
        window_ = std::make_unique<QWidget>();
        auto* dots = new PlayerBufferingAnimation(holders(), window_.get());
        // Takes the player's state out of the test, leaving visibility as the only thing that
        // decides whether the dots run.
        dots->setAlwaysDue(true);
        QCOMPARE(dots->running(), false); // not shown yet
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(dots->running());
        using D = PlayerBufferingAnimation;
        const qint64 frame = FrameTicker::frameIntervalMs();
        // Integer division rounds half the duration down to a whole number of frames. The clock
        // then stops exactly on a frame, and t below is the progress the widget itself last
        // computed.
        const qint64 mid = D::kDurationMs / 2 / frame * frame;
        const double t = double(mid) / D::kDurationMs;
        clock.advance(mid);
        QCOMPARE(dots->activeDot(), 0);
        // The rise follows an ease-out cubic Bézier curve. The comparison allows a tiny tolerance
        // because the curve is evaluated in floating point.
        QVERIFY(qAbs(dots->hopOffset() - D::kHop * KitCurves::cubic(0.25, 0.46, 0.45, 0.94, t)) < 1e-6);
        // The rise ends on the first frame at or after its end; the fall starts there.
        clock.advance(D::kDurationMs - mid + frame);
        // Exact equality is right here, unlike at mid-rise: a finished rise must sit on the full
        // height and not on a rounded curve value.
        QCOMPARE(dots->hopOffset(), double(D::kHop));
        // Falling: the bounce-in curve run backwards, at mid-fall 1 - 7.5625 (t - 1.5/2.75)^2 - 0.75.
        clock.advance(mid);
        // The constants pick the bounce segment that covers progress from about 0.36 to 0.73,
        // which holds the midpoint. With t = 0.5, fall is about -0.045, the bounce value is
        // 0.765625, and a 12-pixel hop has 2.8125 pixels left.
        const double fall = t - 1.5 / 2.75;
        QVERIFY(qAbs(dots->hopOffset() - D::kHop * (1 - (7.5625 * fall * fall + 0.75))) < 1e-6);
        // Finishes the first dot's fall and goes two frames further, so the second dot is active
        // and has already left its resting place.
        clock.advance(D::kDurationMs - mid + 2 * frame);
        QCOMPARE(dots->activeDot(), 1);
        QVERIFY(dots->hopOffset() > 0);
        // Hidden mid-hop: nothing ticks and the dot is back at rest.
        window_->hide();
        QCOMPARE(dots->running(), false);
        QCOMPARE(dots->hopOffset(), 0.0);
        // The ticker is shared by the animations in the process, so a zero count shows that hiding
        // the widget also unregistered it and did not merely freeze the dot.
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
    }

    void progressFractions()
    {
        // Played: position over duration, the preview in its place, clamped; no duration → 0.
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), Ms(120'000), std::nullopt), 0.25);
        // 200 s of 120 s would be about 1.67, so the result is held at 1.
        QCOMPARE(ProgressBar::playedFraction(Ms(200'000), Ms(120'000), std::nullopt), 1.0);
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), std::nullopt, std::nullopt), 0.0);
        // A zero duration is treated like an unknown one, which avoids a division by zero.
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), Ms(0), std::nullopt), 0.0);
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), Ms(120'000), 0.75), 0.75);
        // A preview fraction needs no duration, so the bar can follow a drag before the length of
        // the video is known.
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), std::nullopt, 0.4), 0.4);
        QCOMPARE(ProgressBar::playedFraction(Ms(30'000), Ms(120'000), 1.5), 1.0);
        // Buffered: clamped, not a number → 0.
        QCOMPARE(ProgressBar::bufferedFraction(0.5), 0.5);
        QCOMPARE(ProgressBar::bufferedFraction(std::numeric_limits<double>::quiet_NaN()), 0.0);
        // Infinity counts as not a usable number and gives 0, whereas a finite value that is too
        // large, such as 1.7, is clamped to 1. The finiteness check therefore has to come before
        // the clamp.
        QCOMPARE(ProgressBar::bufferedFraction(std::numeric_limits<double>::infinity()), 0.0);
        QCOMPARE(ProgressBar::bufferedFraction(-0.2), 0.0);
        QCOMPARE(ProgressBar::bufferedFraction(1.7), 1.0);
    }

    void thumbClamp_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("left");
        QTest::newRow("start") << 0.0 << 200.0 << 0.0;
        // The thumb is 13 wide, so the furthest left edge is 200 - 13 = 187. In the middle it is
        // 0.5 * 200 - 6.5 = 93.5.
        QTest::newRow("end: right edge at the bar's end") << 1.0 << 200.0 << 187.0;
        QTest::newRow("middle: centred") << 0.5 << 200.0 << 93.5;
        // Centring would give 0.02 * 200 - 6.5 = -2.5, which is held at 0.
        QTest::newRow("near the start") << 0.02 << 200.0 << 0.0;
        // The upper limit, 10 - 13, is negative here. The result must still be 0, so the lower
        // bound has to win when the two limits cross.
        QTest::newRow("bar narrower than the thumb") << 0.5 << 10.0 << 0.0;
        QTest::newRow("negative width") << 0.5 << -5.0 << 0.0;
    }
    void thumbClamp()
    {
        QFETCH(double, fraction);
        QFETCH(double, width);
        QFETCH(double, left);
        QCOMPARE(ProgressBar::thumbLeft(fraction, width), left);
    }

    void seekFormulas()
    {
        QCOMPARE(ProgressBar::fractionAt(-10, 200), 0.0);
        QCOMPARE(ProgressBar::fractionAt(50, 200), 0.25);
        QCOMPARE(ProgressBar::fractionAt(260, 200), 1.0);
        // A bar without width gives 0 instead of dividing by it.
        QCOMPARE(ProgressBar::fractionAt(10, 0), 0.0);
        QCOMPARE(ProgressBar::seekTarget(Ms(1'440'000), 0.5), std::optional<Ms>(Ms(720'000)));
        QCOMPARE(ProgressBar::seekTarget(Ms(10'000), 1.0 / 3.0), std::optional<Ms>(Ms(3'333))); // truncated
        QCOMPARE(ProgressBar::seekTarget(Ms(10'000), 1.0), std::optional<Ms>(Ms(10'000)));
        // An absolute target is a share of the duration, so with an unknown or zero duration there
        // is no target at all, rather than a target of 0 that would jump to the start.
        QCOMPARE(ProgressBar::seekTarget(std::nullopt, 0.5), std::nullopt);
        QCOMPARE(ProgressBar::seekTarget(Ms(0), 0.5), std::nullopt);
        QCOMPARE(ProgressBar::relativeTarget(Ms(5'000), Ms(60'000), -10), Ms(0));
        QCOMPARE(ProgressBar::relativeTarget(Ms(55'000), Ms(60'000), 10), Ms(60'000));
        QCOMPARE(ProgressBar::relativeTarget(Ms(20'000), Ms(60'000), 10), Ms(30'000));
        // A relative step still works without a usable duration: it loses only its upper limit, so
        // 55 s plus 10 s gives 65 s. With a 60 s duration the same step stops at 60 s.
        QCOMPARE(ProgressBar::relativeTarget(Ms(55'000), std::nullopt, 10), Ms(65'000));
        QCOMPARE(ProgressBar::relativeTarget(Ms(55'000), Ms(0), 10), Ms(65'000));
    }

    void sliderTicks()
    {
        // The highlighted tick: 100 % of the volume panel, 1.0 of the speed panel.
        QCOMPARE(PlayerPanelSlider::tickIndex(1.0, 20), 20);
        QCOMPARE(PlayerPanelSlider::tickIndex(0.2, 5), 1);
        QCOMPARE(PlayerPanelSlider::tickIndex(0.49, 20), 10);
        QCOMPARE(PlayerPanelSlider::tickIndex(1.3, 5), 5);
        QCOMPARE(MuteButton::kSpeedStops[MuteButton::kSpeedHighlightIndex], 1.0);
        QCOMPARE(MuteButton::kSpeedStops.front(), 0.75);
        QCOMPARE(MuteButton::kSpeedStops.back(), 2.0);
        // The two flags are not independent additions: the first adds 18 when the second is set
        // (170 against 152) but only 12 when it is not (113 against 101).
        QCOMPARE(MuteButton::clusterWidth(true, true), 170);
        QCOMPARE(MuteButton::clusterWidth(false, true), 152);
        QCOMPARE(MuteButton::clusterWidth(true, false), 113);
        QCOMPARE(MuteButton::clusterWidth(false, false), 101);
    }

    // ---- widgets -------------------------------------------------------------------------------

    void aPositionTickRepaintsOnlyTheReadout()
    {
        startPlaying();
        auto* bar = host(new PlayerBottomBar(holders(), false, false), QSize(900, 48));
        PositionWidget* pos = bar->positionWidget();
        QCOMPARE(pos->text(), QStringLiteral("00:00"));
        QCOMPARE(bar->durationWidget()->text(), QStringLiteral("24:00"));
        // Layout requests are posted events. Those left over from showing the bar are delivered
        // here, before the counter is installed, so they are not blamed on the position tick.
        QCoreApplication::processEvents();

        int layoutRequests = 0;
        struct Counter : QObject {
            int* n;
            explicit Counter(int* c) : n(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::LayoutRequest)
                    ++*n;
                // Returning false lets the event through, so the bar behaves as it would without
                // the filter.
                return false;
            }
        } counter(&layoutRequests);
        bar->installEventFilter(&counter);
        const double before = bar->progressBar()->played();
        // The read-out and the bar are checked straight after this call, without running the event
        // loop, so both must react to the engine value synchronously.
        f_->engine().position.setValue(Ms(65'000));
        QCOMPARE(pos->text(), QStringLiteral("01:05"));
        QVERIFY(bar->progressBar()->played() > before);
        // Delivers whatever the tick may have posted; without this the count could be zero only
        // because nothing had arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(layoutRequests, 0);
        // The counter is a local object, while the bar lives on in the window until cleanup().
        bar->removeEventFilter(&counter);
    }

    void thePositionShowsTheScrubPreviewScaledBySpeed()
    {
        auto& p = startPlaying();
        auto* pos = host(new PositionWidget(holders(), false));
        p.playbackSpeed = 2.0;
        f_->ui->updateScrubPreview(Ms(120'000));
        // The expected text comes from the provider's own conversion, so the widget and the
        // provider must agree. The next check shows that the speed really took part, since 120 s
        // unscaled would read 02:00.
        QCOMPARE(pos->text(), DurationExtension::formatDuration(p.displayPosition(Ms(120'000))));
        QVERIFY(pos->text() != QStringLiteral("02:00"));
        f_->ui->clearScrubPreview();
        QCOMPARE(pos->text(), DurationExtension::formatDuration(p.displayCurrentPosition()));
    }

    void aTapOnAHiddenControlOnlyShowsTheControls()
    {
        auto& p = startPlaying();
        auto* bar = host(new PlayerBottomBar(holders(), false, false), QSize(900, 48));
        QVERIFY(p.isPlaying);
        f_->ui->togglePlayerInterface(false);
        QVERIFY(bar->isFadedOut());
        QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
        QVERIFY(f_->ui->showPlayerInterface);
        // The first click was used up by showing the controls, so playback continues. Only the
        // second click on the same button reaches its action.
        QVERIFY(p.isPlaying);
        QVERIFY(!bar->isFadedOut());
        QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
        // The pause is waited for, because the button's action need not have finished when the
        // click returns.
        QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));

        // The progress bar: the first press only shows the controls; nothing is sought.
        f_->ui->togglePlayerInterface(false);
        // The engine's log keeps growing during a test, so the count is compared with a baseline
        // and not with zero.
        const int seeks = f_->engine().count(QStringLiteral("scrubTo"));
        ProgressBar* progress = bar->progressBar();
        QTest::mouseClick(progress, Qt::LeftButton, {}, QPoint(progress->width() / 2, progress->height() / 2));
        QVERIFY(f_->ui->showPlayerInterface);
        QCOMPARE(f_->engine().count(QStringLiteral("scrubTo")), seeks);
        QVERIFY(!f_->ui->isScrubPreviewActive);
    }

    void scrubbingPreviewsAndSeeksOncePerMove()
    {
        startPlaying();
        auto* bar = host(new ProgressBar(holders(), false), QSize(400, 28));
        auto& engine = f_->engine();
        const int before = engine.count(QStringLiteral("scrubTo"));
        // The press already seeks: x = 100 of 400 is 0.25, and a quarter of the 1,440,000 ms
        // duration is 360,000 ms.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 14));
        QCOMPARE(bar->previewFraction(), std::optional<double>(0.25));
        QVERIFY(f_->ui->isScrubPreviewActive);
        QCOMPARE(f_->ui->scrubPreviewPosition, std::optional<Ms>(Ms(360'000)));
        QCOMPARE(engine.calls.last(), QStringLiteral("scrubTo 360000"));
        // The drag continues outside the widget; the fraction is clamped, so the engine is never
        // asked for a position beyond either end.
        QTest::mouseMove(bar, QPoint(900, 14)); // past the end
        QCOMPARE(bar->previewFraction(), std::optional<double>(1.0));
        QCOMPARE(engine.calls.last(), QStringLiteral("scrubTo 1440000"));
        QTest::mouseMove(bar, QPoint(-50, 14)); // past the start
        QCOMPARE(bar->previewFraction(), std::optional<double>(0.0));
        QCOMPARE(engine.calls.last(), QStringLiteral("scrubTo 0"));
        const int during = engine.count(QStringLiteral("scrubTo"));
        // One call for the press and one for each of the two moves.
        QCOMPARE(during - before, 3);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(-50, 14));
        QCOMPARE(engine.count(QStringLiteral("scrubTo")), during); // no seek on release
        // A drag uses only scrubTo. seekTo is what the keyboard steps on the thumb use.
        QCOMPARE(engine.count(QStringLiteral("seekTo")), 0);
        QVERIFY(!bar->previewFraction());
        QVERIFY(!f_->ui->isScrubPreviewActive);
        QVERIFY(!f_->ui->scrubPreviewPosition);
    }

    void withoutADurationADragSeeksNothing()
    {
        startPlaying();
        auto* bar = host(new ProgressBar(holders(), false), QSize(400, 28));
        // The duration is removed after the widget is built, so the bar has to notice the change
        // and not rely on a value read at construction.
        f_->engine().duration.setValue(std::nullopt);
        const int before = f_->engine().count(QStringLiteral("scrubTo"));
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(200, 14));
        // The bar still follows the pointer, 200 of 400 being 0.5, but without a duration that
        // fraction has no time behind it. No preview position is published and the engine is not
        // called.
        QCOMPARE(bar->previewFraction(), std::optional<double>(0.5));
        QCOMPARE(bar->played(), 0.5);
        QVERIFY(!f_->ui->scrubPreviewPosition);
        QCOMPARE(f_->engine().count(QStringLiteral("scrubTo")), before);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(200, 14));
    }

    void aBufferedValueThatIsNotANumberDrawsNothing()
    {
        startPlaying();
        auto* bar = host(new ProgressBar(holders(), false), QSize(400, 28));
        f_->engine().bufferedFraction.setValue(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(bar->buffered(), 0.0);
        // A usable value after the bad one must show up again, so the bad value leaves no lasting
        // state.
        f_->engine().bufferedFraction.setValue(0.6);
        QCOMPARE(bar->buffered(), 0.6);
    }

    void theThumbSeeksByTenSeconds()
    {
        startPlaying();
        auto* bar = host(new ProgressBar(holders(), false), QSize(400, 28));
        QWidget* thumb = bar->thumb();
        QCOMPARE(thumb->objectName(), QStringLiteral("ProgressThumbFocus"));
        thumb->setFocus();
        QVERIFY(thumb->hasFocus());
        auto& engine = f_->engine();
        // Only 5 s remain, so the step of 10 s is cut to the end at 1,440,000 ms. The left key
        // from 4 s is cut to 0 in the same way.
        engine.position.setValue(Ms(1'435'000));
        QTest::keyClick(thumb, Qt::Key_Right);
        QCOMPARE(engine.calls.last(), QStringLiteral("seekTo 1440000"));
        engine.position.setValue(Ms(4'000));
        QTest::keyClick(thumb, Qt::Key_Left);
        QCOMPARE(engine.calls.last(), QStringLiteral("seekTo 0"));
        const int seeks = engine.count(QStringLiteral("seekTo"));
        // A press without a release keeps the key held, as it is when the system starts to repeat
        // it.
        QTest::keyEvent(QTest::Press, thumb, Qt::Key_Left, Qt::NoModifier, -1);
        // The last argument marks the event as an auto-repeat. It is built by hand and sent
        // directly because the QTest key helpers offer no such argument.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(thumb, &repeat);
        QCOMPARE(engine.count(QStringLiteral("seekTo")), seeks + 1); // the repeat is ignored

        // Placement: at the start its left edge is the bar's start, at the end its right edge the end.
        engine.position.setValue(Ms(0));
        // The thumb widget is a larger hit box around the drawn thumb, and this is the margin on
        // each side. The widget's own x is therefore -inset at the start, and the placement checks
        // add the margin back.
        const int inset = (ProgressBar::kThumbHitBox - int(ProgressBar::kThumbSize)) / 2;
        QCOMPARE(thumb->x() + inset, 0);
        engine.position.setValue(Ms(1'440'000));
        QCOMPARE(thumb->x() + inset + int(ProgressBar::kThumbSize), bar->width());

        // Hidden controls: the thumb takes no focus.
        f_->ui->togglePlayerInterface(false);
        QCOMPARE(thumb->focusPolicy(), Qt::NoFocus);
    }

    // A new volume or speed icon fades in while sliding from 15 % of its width on the right; the
    // same icon again moves nothing, and an unseen cluster changes at once.
    void clusterIconsSlideIn()
    {
        startPlaying();
        // Starts from the loud icon, so that the later change to 0.5 really switches icons.
        f_->engine().volume.setValue(1.0);
        auto* cluster = host(new MuteButton(holders(), false, false));
        ManualClock& clock = clock_->clock();
        // Lets animations begun by the setup finish, so the first row starts from rest. The cap of
        // 100 frames keeps an animation that never ends from hanging the test.
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());
        PlayerStateIcon* volume = cluster->volumeSegment()->stateIcon();
        PlayerStateIcon* speed = cluster->speedSegment()->stateIcon();
        QVERIFY(volume && speed);
        QCOMPARE(volume->slideOffset(), 0.0);
        const double width = MuteButton::kIconWide;
        // An ease-out cubic: the offset starts at the full 15 % share of the width and shrinks
        // with (1 - t) cubed. Halfway through only an eighth of it is left, about 1.9 % of the
        // width.
        const auto slideIn = [width](double t) { return std::pow(1 - t, 3) * PlayerStateIcon::kSlideShare * width; };
        const auto still = [](double) { return 0.0; };
        // Returns a getter that captures the icon pointer by value, so the rows can sample the
        // live offset on later frames.
        const auto offset = [](PlayerStateIcon* icon) { return [icon] { return icon->slideOffset(); }; };
        // Each row gives a name, the change that starts it, its duration, and the values to sample
        // with the curve each should follow. Rows run in order on the same cluster, so the second
        // relies on the quiet icon left by the first.
        const std::vector<testsupport::AnimationRow> rows{
            {QStringLiteral("volume to 0.5"), [&] { f_->engine().volume.setValue(0.5); }, PlayerStateIcon::kSwitchMs,
             {{QStringLiteral("volume icon"), offset(volume), slideIn}, {QStringLiteral("speed icon"), offset(speed), still}}},
            {QStringLiteral("volume to 0.4, still quiet"), [&] { f_->engine().volume.setValue(0.4); }, PlayerStateIcon::kSwitchMs,
             {{QStringLiteral("volume icon"), offset(volume), still}}},
            {QStringLiteral("speed panel opens"), [&] { f_->ui->toggleSpeedSlider(true); }, PlayerStateIcon::kSwitchMs,
             {{QStringLiteral("speed icon"), offset(speed), slideIn}, {QStringLiteral("volume icon"), offset(volume), still}}},
        };
        testsupport::checkAnimationRows(clock, rows);
        // A failed check inside the helper only leaves the helper, so the test has to stop itself
        // before checking an end state that no longer means anything.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(volume->stateKey(), QStringLiteral("volume1"));
        QCOMPARE(speed->stateKey(), QStringLiteral("close"));
        window_->hide();
        f_->engine().volume.setValue(0.0);
        QCOMPARE(volume->stateKey(), QStringLiteral("volume0"));
        // The key has changed and the switch already counts as complete, so showing the window
        // later would not replay a slide that nobody saw.
        QCOMPARE(volume->switchProgress(), 1.0);
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
    }

    void clusterSegments()
    {
        auto& p = startPlaying();
        auto* cluster = host(new MuteButton(holders(), false, false));
        // Volume icon follows the engine.
        f_->engine().volume.setValue(0.5);
        QCOMPARE(cluster->volumeIcon(), MuteButton::VolumeIcon::quiet);
        f_->engine().volume.setValue(0.0);
        QCOMPARE(cluster->volumeIcon(), MuteButton::VolumeIcon::muted);

        // A single tap on the speed segment waits for the double-tap timeout, then opens the panel.
        QTest::mouseClick(cluster->speedSegment(), Qt::LeftButton);
        QVERIFY(!f_->ui->showSpeedSlider);
        // Until this timeout passes, the tap could still be the first half of a double tap, so the
        // panel must not open earlier.
        clock_->clock().advance(PlayerClusterSegment::kDoubleTapMs);
        QVERIFY(f_->ui->showSpeedSlider);
        QCOMPARE(cluster->panelTitle(), QStringLiteral("Скорость"));
        QVERIFY(cluster->slider());
        QCOMPARE(cluster->slider()->value(), 1); // 1.0, the highlighted tick

        // A double tap resets the speed, even with the controls hidden.
        p.setPlaybackSpeed(1.5);
        // The slider holds an index into the speed stops, not a speed: 1.5 is the fourth stop,
        // index 3. The open panel follows a speed set from elsewhere.
        QCOMPARE(cluster->slider()->value(), 3);
        f_->ui->togglePlayerInterface(false);
        QVERIFY(!cluster->slider());
        QTest::mouseClick(cluster->speedSegment(), Qt::LeftButton);
        QTest::mouseClick(cluster->speedSegment(), Qt::LeftButton);
        // The reset happens on the second click itself, before the clock moves. The advance after
        // it would bring out a single tap still waiting from the first click.
        QCOMPARE(p.playbackSpeed, 1.0);
        clock_->clock().advance(PlayerClusterSegment::kDoubleTapMs);
        QVERIFY(!f_->ui->showSpeedSlider); // no single tap followed the double tap

        // A single tap while hidden only shows the controls.
        f_->ui->togglePlayerInterface(false);
        QTest::mouseClick(cluster->volumeSegment(), Qt::LeftButton);
        clock_->clock().advance(PlayerClusterSegment::kDoubleTapMs);
        QVERIFY(f_->ui->showPlayerInterface);
        QVERIFY(!f_->ui->showVolumeSlider);
        // Shown, wide window: the tap opens the volume panel.
        QTest::mouseClick(cluster->volumeSegment(), Qt::LeftButton);
        clock_->clock().advance(PlayerClusterSegment::kDoubleTapMs);
        QVERIFY(f_->ui->showVolumeSlider);
        QCOMPARE(cluster->panelTitle(), QStringLiteral("Громкость"));

        // Picture-in-picture outside full screen, stretch inside; stretch cycles contain → fill → cover.
        QVERIFY(!cluster->pipSegment()->isHidden());
        QVERIFY(cluster->stretchSegment()->isHidden());
        p.setIsFullscreen(true);
        QVERIFY(cluster->pipSegment()->isHidden());
        QVERIFY(!cluster->stretchSegment()->isHidden());
        // The test relies only on the mode changing, not on which mode comes next, so it does not
        // fix the starting mode.
        const int mode = p.stretchMode;
        QTest::mouseClick(cluster->stretchSegment(), Qt::LeftButton);
        QVERIFY(p.stretchMode != mode);
    }

    void aLongPressOnVolumeActsAtOnce()
    {
        auto& p = startPlaying();
        auto* cluster = host(new MuteButton(holders(), false, false));
        f_->ui->togglePlayerInterface(false);
        const double before = p.volume();
        QTest::mousePress(cluster->volumeSegment(), Qt::LeftButton);
        // The button stays down while the clock reaches the long-press threshold, so the gesture
        // is decided before the release.
        clock_->clock().advance(CombinedTapAndLongPressGestureRecognizer::kLongPressMs);
        QTest::mouseRelease(cluster->volumeSegment(), Qt::LeftButton);
        // The volume changes although the controls were hidden, where a single tap would only have
        // shown them. The release that follows is not taken as a tap, so the panel stays closed.
        QVERIFY(p.volume() != before);
        QVERIFY(!f_->ui->showVolumeSlider);
    }
};

// Generates main() with a QApplication, which the widgets need. The moc include follows because a
// Q_OBJECT class defined in a source file needs its generated code compiled in the same unit.
QTEST_MAIN(TestPlayerControls)
#include "tst_player_controls.moc"
