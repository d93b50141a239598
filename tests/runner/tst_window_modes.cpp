// Window geometry, DPI math and the main window's mode logic (full screen, mini player, gesture,
// cursor, media key, title bar) against a recording platform, with the numbers of the design.
#include <QtTest>

#include "core/main_window_core.h"
#include "core/window_geometry.h"
#include "embedder/in_process_messenger.h"

using namespace embedder;
using namespace runner;

// Two kinds of check live here: data tables that feed the geometry functions and compare the
// resulting rectangles, and scenarios that drive MainWindowCore through a fake platform. In the
// scenarios, calls on the core leave traces in two lists, the platform log and the events received
// on the application's channels. A scenario drains these lists between steps, so a comparison
// covers what happened since the last drain, in order. Changing a field of the fake between steps
// stands for a change of DPI, cursor, button or work area. The metatype declaration lets Rect
// travel through the QTest tables.
Q_DECLARE_METATYPE(runner::Rect)

namespace tst_window_modes_detail {

// Writes position and size instead of the stored right and bottom, so Rect{100, 100, 580, 370}
// becomes "(100,100 480x270)". Rectangles are compared as this text, which makes a failed QCOMPARE
// print both sides readably.
QString str(const Rect& r)
{
    return QString("(%1,%2 %3x%4)").arg(r.left).arg(r.top).arg(r.width()).arg(r.height());
}

// Operations append their name to the log, and queries answer from the public fields. Moving or
// resizing the window is logged but does not change rect, so a gesture tick works from the
// rectangle the test has set, not from the result of the previous tick.
class FakePlatform : public WindowPlatform {
public:
    QStringList log;
    bool window = true;
    unsigned dpi = 96;
    // The four values are left, top, right and bottom, not a size. The height of 1040 leaves a
    // strip of a 1080 high screen uncovered, so a placement that used the whole screen would show
    // up as a wrong top.
    Rect workArea{0, 0, 1920, 1040};
    bool registerWorks = true;
    bool leftButton = true;
    std::optional<Point> cursor = Point{0, 0};
    Rect rect{100, 100, 580, 370};
    bool timerRunning = false;

    bool HasWindow() const override { return window; }
    unsigned WindowDpi() const override { return dpi; }
    void SaveFullscreenState() override { log << "SaveFullscreenState"; }
    void EnterFullscreen() override { log << "EnterFullscreen"; }
    void RestoreFullscreenState() override { log << "RestoreFullscreenState"; }
    void SaveMiniPlayerState() override { log << "SaveMiniPlayerState"; }
    Rect WorkArea() const override { return workArea; }
    void EnterMiniPlayer(const Rect& r) override { log << "EnterMiniPlayer" + str(r); }
    void RestoreMiniPlayerState() override { log << "RestoreMiniPlayerState"; }
    void StartGestureTimer() override
    {
        timerRunning = true;
        log << "StartGestureTimer";
    }
    void StopGestureTimer() override
    {
        timerRunning = false;
        log << "StopGestureTimer";
    }
    bool IsLeftButtonDown() const override { return leftButton; }
    std::optional<Point> CursorPosition() const override { return cursor; }
    std::optional<Rect> WindowRect() const override { return rect; }
    void MoveWindowTopmost(Point p) override { log << QString("Move(%1,%2)").arg(p.x).arg(p.y); }
    void SetWindowRectTopmost(const Rect& r) override { log << "SetRect" + str(r); }
    // The bool is written as a digit: "ShowCursor(0)" is a hide and "ShowCursor(1)" a show.
    void ShowCursor(bool show) override { log << QString("ShowCursor(%1)").arg(show); }
    bool RegisterMediaKey() override
    {
        log << "RegisterMediaKey";
        return registerWorks;
    }
    void UnregisterMediaKey() override { log << "UnregisterMediaKey"; }
    void ApplyTitleBarColors(const TitleBarColors& c) override
    {
        // Colours are logged after conversion, with the red byte lowest, so 0xFF112233 appears as
        // "332211". Padding to six digits keeps leading zeros, so black would read "000000".
        log << QString("ApplyTitleBarColors(%1,%2,%3)")
                   .arg(colorRefFromArgb(c.background), 6, 16, QChar('0'))
                   .arg(colorRefFromArgb(c.foreground), 6, 16, QChar('0'))
                   .arg(c.isLight);
    }
};

// The main window core with its channels open and the application's side listening.
struct Fixture {
    // Member order matters. The pair and the platform are built before the core that uses them and
    // destroyed after it, and the application's channels, declared last, go first, while the
    // events list their handlers write to still exists.
    InProcessMessengerPair pair;
    FakePlatform platform;
    MainWindowCore core{platform};
    QStringList events;
    std::vector<std::unique_ptr<MethodChannel>> app;

    Fixture()
    {
        core.OpenChannels(pair.runnerEnd());
        for (const char* name : {kFullscreenChannel, kMediaControlsChannel, kMiniPlayerChannel}) {
            app.push_back(std::make_unique<MethodChannel>(pair.appEnd(), name));
            // The handler captures this, so a Fixture has to stay at its address while its
            // channels are open. It stores the method and its arguments as one string, for example
            // "playPause null", and then replies with success so that the runner's call is
            // answered.
            app.back()->setMethodCallHandler([this](const MethodCall& call, const MethodReply& r) {
                events << QString::fromStdString(call.method + " " + call.arguments.debugString());
                r.success();
            });
        }
    }
    // Returns the collected calls and empties the list in one step; without the emptying, later
    // comparisons would see old entries again.
    QStringList takeLog() { return std::exchange(platform.log, {}); }
    QStringList takeEvents() { return std::exchange(events, {}); }
};

} // namespace tst_window_modes_detail

using namespace tst_window_modes_detail;

class TestWindowModes : public QObject {
    Q_OBJECT
private slots:
    void mainWindowScalesWithDpi_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<double>("scale");
        QTest::addColumn<Rect>("expected");
        QTest::newRow("unknown as 96") << 0u << 1.0 << Rect::fromXYWH(10, 10, 1280, 720);
        QTest::newRow("96") << 96u << 1.0 << Rect::fromXYWH(10, 10, 1280, 720);
        // Position and size are multiplied by the scale and cut, not rounded: 10 * 1.25 = 12.5
        // gives 12, while 1280 * 1.25 = 1600 and 720 * 1.25 = 900 come out whole. The row for DPI
        // 0 pins the fallback to a scale of 1.0.
        QTest::newRow("120 truncates 12.5") << 120u << 1.25 << Rect::fromXYWH(12, 12, 1600, 900);
        QTest::newRow("144") << 144u << 1.5 << Rect::fromXYWH(15, 15, 1920, 1080);
        QTest::newRow("192") << 192u << 2.0 << Rect::fromXYWH(20, 20, 2560, 1440);
    }
    void mainWindowScalesWithDpi()
    {
        QFETCH(unsigned, dpi);
        QFETCH(double, scale);
        QFETCH(Rect, expected);
        QCOMPARE(dpiScale(dpi), scale);
        QCOMPARE(str(scaledWindowRect({kMainWindowX, kMainWindowY}, {kMainWindowWidth, kMainWindowHeight}, dpi)),
                 str(expected));
    }

    // Pins two different ways of getting an integer. mulDiv rounds to nearest, so 270 * 120 / 96 =
    // 337.5 gives 338, and it returns -1 for a zero divisor or a result that does not fit an int.
    // truncateToInt cuts towards zero, stops at the largest int for huge values and turns NaN into
    // 0. Swapping one for the other moves windows by a pixel.
    void mulDivRoundsLikeWindows()
    {
        QCOMPARE(mulDiv(24, 144, 96), 36);
        QCOMPARE(mulDiv(270, 120, 96), 338); // 337.5 rounds up
        QCOMPARE(mulDiv(-5, 3, 2), -8);      // halves away from zero
        QCOMPARE(mulDiv(5, -3, 2), -8);
        QCOMPARE(mulDiv(1, 1, 0), -1);
        QCOMPARE(mulDiv(std::numeric_limits<int>::max(), 4, 1), -1);
        QCOMPARE(truncateToInt(640.9), 640);
        QCOMPARE(truncateToInt(-3.7), -3);
        QCOMPARE(truncateToInt(1e300), std::numeric_limits<int>::max());
        QCOMPARE(truncateToInt(std::nan("")), 0);
    }

    // The mini player sits in the bottom right corner of the work area, with size and margin
    // scaled by mulDiv. At 144 DPI the size is 720x405 and the margin 36, so left = 2880 - 36 -
    // 720 = 2124 and top = 1560 - 36 - 405 = 1119. At 120 DPI the height of 337.5 rounds up to
    // 338, which gives top = 1300 - 30 - 338 = 932.
    void miniPlayerPlacement_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<Rect>("workArea");
        QTest::addColumn<int>("margin");
        QTest::addColumn<Rect>("expected");
        QTest::newRow("96") << 96u << Rect{0, 0, 1920, 1040} << 24 << Rect::fromXYWH(1416, 746, 480, 270);
        QTest::newRow("unknown dpi as 96") << 0u << Rect{0, 0, 1920, 1040} << 24 << Rect::fromXYWH(1416, 746, 480, 270);
        QTest::newRow("144") << 144u << Rect{0, 0, 2880, 1560} << 36 << Rect::fromXYWH(2124, 1119, 720, 405);
        QTest::newRow("120 rounds") << 120u << Rect{0, 0, 2400, 1300} << 30 << Rect::fromXYWH(1770, 932, 600, 338);
        // A work area that does not start at zero shows that the placement counts back from right
        // and bottom: 3840 - 24 - 480 = 3336 and 1080 - 24 - 270 = 786.
        QTest::newRow("second monitor") << 96u << Rect{1920, 40, 3840, 1080} << 24 << Rect::fromXYWH(3336, 786, 480, 270);
    }
    void miniPlayerPlacement()
    {
        QFETCH(unsigned, dpi);
        QFETCH(Rect, workArea);
        QFETCH(int, margin);
        QFETCH(Rect, expected);
        QCOMPARE(miniPlayerMargin(dpi), margin);
        QCOMPARE(str(miniPlayerRect(workArea, 480, 270, dpi)), str(expected));
    }

    // The minimum is 240x135 times the scale, cut to whole pixels: at 120 DPI the height 135 *
    // 1.25 = 168.75 becomes 168, and at 144 DPI 202.5 becomes 202. This differs from the placement
    // of the mini player, where halves round up.
    void minimumSizes_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("96") << 96u << 240 << 135;
        QTest::newRow("120") << 120u << 300 << 168;
        QTest::newRow("144") << 144u << 360 << 202;
        QTest::newRow("192") << 192u << 480 << 270;
    }
    void minimumSizes()
    {
        QFETCH(unsigned, dpi);
        QFETCH(int, width);
        QFETCH(int, height);
        const Size s = miniPlayerMinimumSize(dpiScale(dpi));
        QCOMPARE(s.width, width);
        QCOMPARE(s.height, height);
    }

    // A step takes the window rectangle, the cursor in screen coordinates and a mask of dragged
    // edges. The dragged edge follows the cursor, the other dimension follows the aspect ratio,
    // and the sides that are not dragged decide which corner stays in place.
    void resizeSteps_data()
    {
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<Rect>("window");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("py");
        QTest::addColumn<int>("edges");
        QTest::addColumn<Rect>("expected");
        // This start rectangle is 480x270 at (100, 100), with its right edge at 580 and its bottom
        // at 370. The expected values below are counted from these edges.
        const Rect w{100, 100, 580, 370};
        // The top edge alone down to the minimum at 120 DPI: height 168, width 298 (not raised
        // back to the minimum width of 300); the bottom edge stays.
        QTest::newRow("top edge to minimum at 120") << 120u << Rect{100, 100, 700, 438} << 0 << 5000 << kEdgeTop
                                                    << Rect::fromXYWH(100, 270, 298, 168);
        // The width is 580 - 50 = 530 and the height 530 * 9 / 16 = 298.125, cut to 298. The top
        // stays at 100, so the bottom edge is the one that moves.
        QTest::newRow("left edge keeps right") << 96u << w << 50 << 0 << kEdgeLeft << Rect::fromXYWH(50, 100, 530, 298);
        // The width leads: 580 - 200 = 380 gives a height of 213.75, cut to 213, and the top
        // becomes 370 - 213 = 157. The cursor's y of 300 has no influence; by itself it would ask
        // for a height of 70.
        QTest::newRow("top-left keeps right and bottom") << 96u << w << 200 << 300 << (kEdgeLeft | kEdgeTop)
                                                          << Rect::fromXYWH(200, 157, 380, 213);
        // The cursor lies left of the window, which asks for a width of 0 - 100 = -100. The
        // minimum of 240 takes over and the height follows as 135.
        QTest::newRow("right edge below minimum") << 96u << w << 0 << 0 << kEdgeRight << Rect::fromXYWH(100, 100, 240, 135);
        QTest::newRow("bottom edge grows, width follows") << 96u << w << 0 << 460 << kEdgeBottom
                                                          << Rect::fromXYWH(100, 100, 640, 360);
        // With both edges dragged the width 900 - 100 = 800 decides and gives a height of 450. The
        // cursor's y of 150, which would mean a height of 50, is ignored.
        QTest::newRow("bottom-right: width leads") << 96u << w << 900 << 150 << (kEdgeRight | kEdgeBottom)
                                                   << Rect::fromXYWH(100, 100, 800, 450);
    }
    void resizeSteps()
    {
        QFETCH(unsigned, dpi);
        QFETCH(Rect, window);
        QFETCH(int, px);
        QFETCH(int, py);
        QFETCH(int, edges);
        QFETCH(Rect, expected);
        QCOMPARE(str(resizeMiniPlayer(window, {px, py}, edges, dpiScale(dpi))), str(expected));
    }

    void colourValuesAndDragOffsets()
    {
        const uint32_t ref = colorRefFromArgb(0xFF112233);
        QCOMPARE(ref & 0xFF, 17u);
        QCOMPARE((ref >> 8) & 0xFF, 34u);
        QCOMPARE((ref >> 16) & 0xFF, 51u);
        QCOMPARE(ref >> 24, 0u);
        QCOMPARE(colorRefFromArgb(0xFFFFFFFF), 0x00FFFFFFu);
        // The argument is wider than 32 bits. Bits above the colour and the alpha byte 0x80 are
        // both dropped, and red 01, green 02, blue 03 end up in reversed order.
        QCOMPARE(colorRefFromArgb((int64_t(1) << 40) | 0x80010203), 0x00030201u);
        // The offset is scaled and then cut: 10.5 * 1.5 = 15.75 gives 15 and 3 * 1.5 = 4.5 gives
        // 4. The window position is the cursor minus that offset, so 500 - 15 = 485 and 400 - 30 =
        // 370.
        QCOMPARE(dragOffset(10.5, 3, 1.5), (Point{15, 4}));
        QCOMPARE(dragPosition({500, 400}, {15, 30}), (Point{485, 370}));
    }

    // Repeating a request that is already fulfilled must cause neither platform calls nor an
    // event. State is saved before entering, since afterwards the window would already have its
    // full screen shape. The same rule holds for the cursor, where two hide requests lead to a
    // single ShowCursor(0).
    void fullScreenSavesRestoresAndReportsRealChanges()
    {
        Fixture f;
        f.core.SetFullscreen(true);
        f.core.SetFullscreen(true);
        QCOMPARE(f.takeLog(), (QStringList{"SaveFullscreenState", "EnterFullscreen"}));
        QCOMPARE(f.takeEvents(), QStringList{"fullscreenChanged {\"isFullscreen\": true}"});
        QVERIFY(f.core.IsFullscreen());

        f.core.SetCursorHidden(true);
        f.core.SetCursorHidden(true);
        QCOMPARE(f.takeLog(), QStringList{"ShowCursor(0)"});
        f.core.SetFullscreen(false); // leaving shows the hidden cursor again
        QCOMPARE(f.takeLog(), (QStringList{"RestoreFullscreenState", "ShowCursor(1)"}));
        QCOMPARE(f.takeEvents(), QStringList{"fullscreenChanged {\"isFullscreen\": false}"});
        QVERIFY(!f.core.CursorHidden());
        // Leaving full screen has already cleared the hidden flag, so this request finds nothing
        // to do. A second ShowCursor(1) here would mean that shows and hides are no longer paired.
        f.core.SetCursorHidden(false);
        QVERIFY(f.takeLog().isEmpty());

        f.core.OnToggleFullscreenKey();
        f.core.OnToggleFullscreenKey();
        QCOMPARE(f.takeEvents(), (QStringList{"toggleFullscreenRequested null", "toggleFullscreenRequested null"}));
        QVERIFY(f.takeLog().isEmpty()); // the runner never toggles by itself
    }

    void withoutAWindowNothingChanges()
    {
        Fixture f;
        f.platform.window = false;
        f.core.SetFullscreen(true);
        f.core.SetMiniPlayer(true, 480, 270);
        f.core.SetTitleBarColors(TitleBarColors{0xFF000000, 0xFFFFFFFF, true});
        f.core.SetMediaControlsEnabled(true);
        f.core.BeginDrag(1, 1);
        QVERIFY(f.takeLog().isEmpty());
        QVERIFY(f.takeEvents().isEmpty());
        QVERIFY(f.core.MediaControlsEnabled()); // the flag is still stored
        QCOMPARE(f.core.GetDpiScale(), 1.0);
    }

    // Full screen is left before the mini player state is saved. In the other order the saved
    // state would be that of the full screen window, and leaving the mini player would bring it
    // back.
    void miniPlayerFromFullScreen()
    {
        Fixture f;
        f.core.SetFullscreen(true);
        f.takeLog();
        f.takeEvents();
        f.core.SetMiniPlayer(true, 480, 270);
        QCOMPARE(f.takeLog(), (QStringList{"RestoreFullscreenState", "SaveMiniPlayerState",
                                           "EnterMiniPlayer(1416,746 480x270)"}));
        QCOMPARE(f.takeEvents(), (QStringList{"fullscreenChanged {\"isFullscreen\": false}",
                                              "miniPlayerChanged {\"isMiniPlayer\": true}"}));
        f.core.SetMiniPlayer(true, 640, 360); // already there: the new size is ignored
        QVERIFY(f.takeLog().isEmpty());
        QVERIFY(f.takeEvents().isEmpty());

        f.platform.dpi = 144;
        f.platform.workArea = {0, 0, 2880, 1560};
        // Leaving and entering again makes the core read DPI and work area anew. The requested
        // 480x270 is in unscaled units and becomes 720x405 at 144 DPI. The log also holds the
        // restore and save calls, hence the check with contains.
        f.core.SetMiniPlayer(false, 0, 0);
        f.core.SetMiniPlayer(true, 480, 270);
        QVERIFY(f.takeLog().contains("EnterMiniPlayer(2124,1119 720x405)"));
    }

    void leavingTheMiniPlayerLeavesFullScreenFirst()
    {
        Fixture f;
        f.core.SetMiniPlayer(true, 480, 270);
        f.core.SetFullscreen(true); // the mini player goes full screen, keeping its flag
        QVERIFY(f.core.IsMiniPlayer());
        f.takeLog();
        f.takeEvents();
        f.core.SetMiniPlayer(false, 480, 270);
        // The modes are undone in reverse order of entry: full screen was entered on top of the
        // mini player, so it is restored first. The timer is stopped even though no gesture was
        // started here.
        QCOMPARE(f.takeLog(), (QStringList{"RestoreFullscreenState", "RestoreMiniPlayerState", "StopGestureTimer"}));
        QCOMPARE(f.takeEvents(), (QStringList{"fullscreenChanged {\"isFullscreen\": false}",
                                              "miniPlayerChanged {\"isMiniPlayer\": false}"}));
        QVERIFY(!f.core.IsFullscreen());
        // No stale flag: a later request to leave full screen restores nothing onto the window.
        f.core.SetFullscreen(false);
        QVERIFY(f.takeLog().isEmpty());
        QVERIFY(f.takeEvents().isEmpty());
    }

    void gestures()
    {
        Fixture f;
        f.core.BeginDrag(10, 10); // not in the mini player: nothing starts
        f.core.BeginResize(4);
        QVERIFY(f.takeLog().isEmpty());

        f.platform.dpi = 144;
        f.platform.workArea = {0, 0, 2880, 1560};
        f.core.SetMiniPlayer(true, 480, 270);
        f.takeLog();
        // The grab point is given in unscaled units: 10.5 * 1.5 = 15.75 gives 15 and 20 * 1.5 =
        // 30. Subtracting this offset from the cursor positions below gives the moves to (485,370)
        // and (495,390).
        f.core.BeginDrag(10.5, 20);
        QCOMPARE(f.core.DragOffset(), (Point{15, 30}));
        f.platform.cursor = Point{500, 400};
        f.core.OnGestureTimer();
        f.platform.cursor = std::nullopt; // a failed read skips one tick
        f.core.OnGestureTimer();
        f.platform.cursor = Point{510, 420};
        f.core.OnGestureTimer();
        f.platform.leftButton = false; // released: the gesture ends by itself
        f.core.OnGestureTimer();
        QCOMPARE(f.takeLog(), (QStringList{"StartGestureTimer", "Move(485,370)", "Move(495,390)", "StopGestureTimer"}));

        f.core.BeginResize(0);
        QVERIFY(f.takeLog().isEmpty());
        // The button has to be down again before the tick, or the first tick would end the resize
        // instead of changing the rectangle.
        f.platform.leftButton = true;
        f.platform.dpi = 120;
        f.platform.rect = {100, 100, 700, 438};
        f.platform.cursor = Point{0, 5000};
        f.core.BeginResize(kEdgeTop);
        QCOMPARE(f.core.ResizeEdgeMask(), kEdgeTop);
        // Same numbers as the first row of the resize table: the bottom stays at 438 and the
        // height stops at the minimum of 168, so the top lands on 270. The tick reads the
        // rectangle and the DPI from the platform at that moment.
        f.core.OnGestureTimer();
        QCOMPARE(f.takeLog(), (QStringList{"StartGestureTimer", "SetRect(100,270 298x168)"}));

        // Leaving the mini player stops a running gesture; a tick afterwards stops the timer.
        f.core.SetMiniPlayer(false, 0, 0);
        QCOMPARE(f.core.ResizeEdgeMask(), 0);
        f.takeLog();
        f.core.OnGestureTimer();
        QCOMPARE(f.takeLog(), QStringList{"StopGestureTimer"});
    }

    void mediaKeyAndTitleBar()
    {
        Fixture f;
        f.core.OnMediaPlayPause();
        QVERIFY(f.takeEvents().isEmpty()); // disabled: not handled
        f.core.SetMediaControlsEnabled(true);
        f.core.SetMediaControlsEnabled(true);
        QCOMPARE(f.takeLog(), QStringList{"RegisterMediaKey"});
        f.core.OnMediaPlayPause();
        QCOMPARE(f.takeEvents(), QStringList{"playPause null"});
        f.core.SetMediaControlsEnabled(false);
        f.core.SetMediaControlsEnabled(false);
        QCOMPARE(f.takeLog(), QStringList{"UnregisterMediaKey"});

        // A key taken by another application: still enabled, app commands still play/pause.
        f.platform.registerWorks = false;
        f.core.SetMediaControlsEnabled(true);
        QVERIFY(!f.core.HotKeyRegistered());
        f.core.OnMediaPlayPause();
        QCOMPARE(f.takeEvents(), QStringList{"playPause null"});
        // Registration failed, so there is no key to give back. The log drained next therefore
        // holds the attempt to register and no UnregisterMediaKey.
        f.core.SetMediaControlsEnabled(false);
        QCOMPARE(f.takeLog(), QStringList{"RegisterMediaKey"});

        // Without colours nothing is applied; the log below contains the call for the second
        // request alone.
        f.core.SetTitleBarColors(std::nullopt);
        f.core.SetTitleBarColors(TitleBarColors{0xFF112233, 0xFFFFFFFF, false});
        QCOMPARE(f.takeLog(), QStringList{"ApplyTitleBarColors(332211,ffffff,0)"});
    }

    void destroyReleasesCursorKeyAndChannels()
    {
        Fixture f;
        f.core.SetCursorHidden(true);
        f.core.SetMediaControlsEnabled(true);
        f.takeLog();
        f.core.OnDestroy();
        QCOMPARE(f.takeLog(), (QStringList{"ShowCursor(1)", "UnregisterMediaKey", "StopGestureTimer"}));
        f.core.OnToggleFullscreenKey(); // no channel any more: swallowed
        QVERIFY(f.takeEvents().isEmpty());
        MethodChannel caller(f.pair.appEnd(), kFullscreenChannel);
        // Starts as success so that the check also fails if the callback is not run. The expected
        // answer is notImplemented, because OnDestroy has removed the runner's handler from the
        // channel.
        MethodResponse r = MethodResponse::success();
        caller.invokeMethod("isFullscreen", {}, [&](const MethodResponse& resp) { r = resp; });
        QVERIFY(r.isNotImplemented());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWindowModes)
#include "tst_window_modes.moc"
