// velmora-test: xvfb timeout=120
// The Linux host driven through real channel calls under an X server: hidden until the first
// frame, F11, full screen and back, the mini player with its corner, flags and drag, the fault of
// leaving the mini player while full screen, cursor, title bar and plugin order.
#include <QtTest>
#include <QLabel>
#include <QScreen>

#include "core/plugin_registrant.h"
#include "core/window_geometry.h"
#include "linux/linux_main_window.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_method_channel.h"

using namespace embedder;
using namespace runner;

namespace tst_linux_main_window_detail {

// Drives a real LinuxMainWindow from the application's end of an in-process messenger, then checks
// both the replies and the resulting Qt window state. Before each test, init builds the messenger
// pair, the window, the application side and a key-recording label, in that order, and the window
// appears only once the label is set as root widget. Tests send calls through AppSide::call and
// read pushed events from AppSide::events, which grows until a test clears it. Window moves and
// flag changes reach the X server asynchronously, so geometry is mostly polled rather than
// compared at once.
class KeyRecorder : public QLabel {
public:
    using QLabel::QLabel;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << e->key(); }
};

// The application's side: the four channels, every runner event recorded.
struct AppSide {
    QtMethodChannel fullscreen;
    QtMethodChannel media;
    QtMethodChannel theme;
    QtMethodChannel mini;
    QStringList events;

    explicit AppSide(BinaryMessenger& m)
        : fullscreen(m, kFullscreenChannel), media(m, kMediaControlsChannel),
          theme(m, kWindowThemeChannel), mini(m, kMiniPlayerChannel)
    {
        // The theme channel gets no handler because this suite only sends calls on it. The
        // handlers capture this, so an AppSide must stay at one address while its channels live;
        // init keeps it on the heap.
        for (auto* c : {&fullscreen, &media, &mini}) {
            c->setMethodCallHandler([this](const QString& method, const QVariant& args) {
                QString text = method;
                const QVariantMap map = args.toMap();
                // QVariantMap iterates in key order, so an event always gives the same text. For
                // example, isFullscreen set to true becomes "fullscreenChanged isFullscreen=true".
                for (auto it = map.begin(); it != map.end(); ++it)
                    text += QString(" %1=%2").arg(it.key(), it.value().toString());
                events << text;
                return MethodResult::success();
            });
        }
    }
    static MethodResult call(QtMethodChannel& c, const QString& method, const QVariant& args = {})
    {
        // Runs an event loop until the reply arrives, so the test reads like blocking code. Runner
        // events may also be delivered during this wait, before the call returns.
        return QCoro::waitFor(c.invoke(method, args));
    }
};

} // namespace tst_linux_main_window_detail

using namespace tst_linux_main_window_detail;

class TestLinuxMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessMessengerPair> pair_;
    std::unique_ptr<LinuxMainWindow> window_;
    std::unique_ptr<AppSide> app_;
    KeyRecorder* root_ = nullptr;

    // Succeeds at once if the event was recorded earlier, and does not remove it. A test that
    // expects the same event twice has to clear the list in between.
    bool waitForEvent(const QString& event)
    {
        const bool ok = QTest::qWaitFor([&] { return app_->events.contains(event); }, 5000);
        if (!ok)
            qWarning() << "events so far:" << app_->events;
        return ok;
    }

private slots:
    void init()
    {
        // The pair delivers through the Qt event loop, so nothing sent here arrives until a test
        // waits or makes a blocking call.
        pair_ = std::make_unique<InProcessMessengerPair>(qtEventLoopDispatcher());
        window_ = std::make_unique<LinuxMainWindow>(*pair_);
        QString error;
        QVERIFY(window_->Create("V E L M O R A", QPoint(kMainWindowX, kMainWindowY),
                                QSize(kMainWindowWidth, kMainWindowHeight), {}, &error));
        // Create alone must not show the window; it stays hidden until there is a root widget to
        // draw.
        QVERIFY(!window_->isVisible());
        // Needs the view controller, so it follows Create. It precedes setRootWidget so that the
        // handlers are in place before the window appears.
        app_ = std::make_unique<AppSide>(window_->viewController()->messenger());
        root_ = new KeyRecorder("player");
        // A QLabel takes no focus by default, and the F11 test needs this one to accept it.
        root_->setFocusPolicy(Qt::StrongFocus);
        window_->viewController()->setRootWidget(root_);
        QVERIFY(QTest::qWaitFor([&] { return window_->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(window_->viewController()->hasDrawnFirstFrame());
    }

    // The window was constructed on the pair, so the pair is released last. Resetting is harmless
    // when a test has already closed the window itself.
    void cleanup()
    {
        window_.reset();
        app_.reset();
        pair_.reset();
    }

    void opensAtTheGivenGeometryWithPluginsInOrder()
    {
        QCOMPARE(window_->windowTitle(), QStringLiteral("V E L M O R A"));
        // Literal numbers are used instead of the constants passed to Create, so a changed
        // constant shows up here. The position is that of the frame, while size() leaves any
        // decoration out.
        QCOMPARE(window_->frameGeometry().topLeft(), QPoint(10, 10));
        QCOMPARE(window_->size(), QSize(1280, 720));
        // The label's top-level ancestor is the window, so the widget tree owns it and deletes it
        // with the window. root_ must not be used after window_ is reset.
        QCOMPARE(root_->window(), window_.get());
        std::vector<std::string> ids(kPluginIds.begin(), kPluginIds.end());
        // Compares whole vectors, so a missing, extra or reordered plugin fails.
        QCOMPARE(window_->plugins().registeredPlugins(), ids);
        QCOMPARE(AppSide::call(app_->fullscreen, "isFullscreen").value, QVariant(false));
        QCOMPARE(AppSide::call(app_->mini, "isEnabled").value, QVariant(false));
    }

    void f11AsksTheApplicationAndIsSwallowed()
    {
        root_->setFocus();
        QTest::keyPress(root_, Qt::Key_F11);
        QVERIFY(waitForEvent("toggleFullscreenRequested"));
        // Leaves time for a second, unwanted event to arrive before the exact comparison below,
        // which allows just one.
        QTest::qWait(50);
        QCOMPARE(app_->events, QStringList{"toggleFullscreenRequested"});
        QVERIFY(!root_->keys.contains(Qt::Key_F11));
        // An ordinary key still has to reach the root widget, which shows that not all keys are
        // swallowed.
        QTest::keyPress(root_, Qt::Key_A);
        QCOMPARE(root_->keys, QList<int>{Qt::Key_A});
        QVERIFY(!window_->core().IsFullscreen()); // the application decides
    }

    void fullScreenAndBack()
    {
        const QRect screen = window_->screen()->geometry();
        auto r = AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", true}});
        QVERIFY(r.isSuccess());
        QVERIFY(waitForEvent("fullscreenChanged isFullscreen=true"));
        QVERIFY(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The X server applies the new geometry later than the reply, so it is polled against the
        // screen rectangle taken before the switch.
        QVERIFY(QTest::qWaitFor([&] { return window_->geometry() == screen; }));
        QCOMPARE(AppSide::call(app_->fullscreen, "isFullscreen").value, QVariant(true));

        // An integer 1 is not accepted as true; the flag has to be a real boolean, and the window
        // remains full screen after the error.
        r = AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", 1}});
        QCOMPARE(r.errorCode, QStringLiteral("bad_args"));
        QCOMPARE(r.errorMessage, QStringLiteral("Missing enabled flag."));

        QVERIFY(AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", false}}).isSuccess());
        QVERIFY(waitForEvent("fullscreenChanged isFullscreen=false"));
        QVERIFY(!window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(QTest::qWaitFor([&] { return window_->frameGeometry().topLeft() == QPoint(10, 10); }));
        QCOMPARE(window_->size(), QSize(1280, 720));
        // QWidget::setWindowFlags hides a window, so the return to normal flags must end with the
        // window shown again.
        QVERIFY(window_->isVisible());
    }

    void miniPlayerCornerFlagsAndFaultOfLeavingWhileFullScreen()
    {
        const QRect avail = window_->screen()->availableGeometry();
        QVERIFY(AppSide::call(app_->mini, "setEnabled", QVariantMap{{"enabled", true}}).isSuccess());
        QVERIFY(waitForEvent("miniPlayerChanged isMiniPlayer=true"));
        QVERIFY(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // QRect::right() and bottom() are one less than the edge, hence the + 1. On an available
        // area of 1280 x 1024 at (0, 0), x is 1279 + 1 - 24 - 480 = 776 and y is 1023 + 1 - 24 -
        // 270 = 730. The size is the default one, as the call gave none.
        const QRect expected(avail.right() + 1 - 24 - 480, avail.bottom() + 1 - 24 - 270, 480, 270);
        QVERIFY2(QTest::qWaitFor([&] { return window_->geometry() == expected; }),
                 qPrintable(QString("%1,%2 %3x%4").arg(window_->x()).arg(window_->y()).arg(window_->width()).arg(window_->height())));
        QCOMPARE(AppSide::call(app_->mini, "isEnabled").value, QVariant(true));

        // Full screen on top of the mini player, then leaving the mini player directly.
        QVERIFY(AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", true}}).isSuccess());
        QVERIFY(QTest::qWaitFor([&] { return window_->geometry() == window_->screen()->geometry(); }));
        // Drops the events of entering both modes, so the exact list below holds just what leaving
        // the mini player sends.
        app_->events.clear();
        QVERIFY(AppSide::call(app_->mini, "setEnabled", QVariantMap{{"enabled", false}}).isSuccess());
        QVERIFY(waitForEvent("miniPlayerChanged isMiniPlayer=false"));
        // One call ends both modes, and the full-screen event has to come first.
        QCOMPARE(app_->events, (QStringList{"fullscreenChanged isFullscreen=false", "miniPlayerChanged isMiniPlayer=false"}));
        QCOMPARE(AppSide::call(app_->fullscreen, "isFullscreen").value, QVariant(false));
        QVERIFY(!window_->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The window returns to its place from before the mini player, not to the mini player's
        // corner.
        QVERIFY(QTest::qWaitFor([&] { return window_->frameGeometry().topLeft() == QPoint(10, 10); }));
        QCOMPARE(window_->size(), QSize(1280, 720));

        // A later full-screen round trip uses the normal window's own state.
        QVERIFY(AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", true}}).isSuccess());
        QVERIFY(AppSide::call(app_->fullscreen, "setFullscreen", QVariantMap{{"enabled", false}}).isSuccess());
        // If state saved during the mini player were still in use, the stay-on-top flag would come
        // back here.
        QVERIFY(!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(QTest::qWaitFor([&] { return window_->size() == QSize(1280, 720); }));
    }

    void miniPlayerFollowsADrag()
    {
        // Sizes may be doubles and lose their fraction, so 640.9 gives a width of 640.
        QVERIFY(AppSide::call(app_->mini, "setEnabled", QVariantMap{{"enabled", true}, {"width", 640.9}, {"height", 360}}).isSuccess());
        QVERIFY(QTest::qWaitFor([&] { return window_->size() == QSize(640, 360); }));
        // Pointer held inside the player, the drag starts at (20, 10) inside the window.
        QTest::mousePress(root_, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(AppSide::call(app_->mini, "beginDrag", QVariantMap{{"dx", 20}, {"dy", 10}}).isSuccess());
        QCOMPARE(window_->core().DragOffset(), (Point{20, 10}));
        QCursor::setPos(window_->screen(), QPoint(700, 400));
        // The window follows the pointer minus the drag offset: 700 - 20 = 680 and 400 - 10 = 390.
        QVERIFY2(QTest::qWaitFor([&] { return window_->pos() == QPoint(680, 390); }),
                 qPrintable(QString("at %1,%2").arg(window_->x()).arg(window_->y())));
        QTest::mouseRelease(root_, Qt::LeftButton, {}, QPoint(20, 10));
        // A drag still running would take the window to (880, 590). The fixed wait gives such a
        // move time to happen, since the absence of one cannot be polled for.
        QCursor::setPos(window_->screen(), QPoint(900, 600));
        QTest::qWait(100);
        QCOMPARE(window_->pos(), QPoint(680, 390)); // released: the window stays
    }

    void cursorAndTitleBar()
    {
        QVERIFY(AppSide::call(app_->fullscreen, "setCursorHidden", QVariantMap{{"hidden", true}}).isSuccess());
        // Qt keeps override cursors on a stack. A second hide must not push another blank cursor,
        // or the single show below would leave one behind.
        QVERIFY(AppSide::call(app_->fullscreen, "setCursorHidden", QVariantMap{{"hidden", true}}).isSuccess());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        QVERIFY(AppSide::call(app_->fullscreen, "setCursorHidden", QVariantMap{{"hidden", false}}).isSuccess());
        QVERIFY(!QGuiApplication::overrideCursor()); // hidden once, shown once

        QVERIFY(AppSide::call(app_->theme, "setTitleBarColor",
                              QVariantMap{{"backgroundColor", QVariant::fromValue(0xFF112233u)},
                                          {"foregroundColor", QVariant::fromValue(0xFFFFFFFFu)}})
                    .isSuccess()); // isLight missing: nothing changes
        // The call succeeds although it is incomplete, so only the window's state tells that the
        // colours were dropped.
        QVERIFY(!window_->titleBarColors());
        QVERIFY(AppSide::call(app_->theme, "setTitleBarColor",
                              QVariantMap{{"backgroundColor", QVariant::fromValue(0xFF112233u)},
                                          {"foregroundColor", QVariant::fromValue(0xFFFFFFFFu)},
                                          {"isLight", false}})
                    .isSuccess());
        QVERIFY(window_->titleBarColors());
        // The colour has its top bit set and must stay positive as a 64-bit value, 4279312947,
        // without sign extension.
        QCOMPARE(window_->titleBarColors()->background, int64_t(0xFF112233));
        // The dark flag is the opposite of isLight.
        QCOMPARE(window_->darkTitleBar(), std::optional<bool>(true));

        // Closing the window with the cursor hidden gives it back.
        QVERIFY(AppSide::call(app_->fullscreen, "setCursorHidden", QVariantMap{{"hidden", true}}).isSuccess());
        // The override cursor belongs to the whole application, so it would outlive the window if
        // closing did not remove it. The later reset in cleanup then finds nothing to do.
        window_.reset();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

// The suite creates widgets, so it needs the full QApplication that this macro sets up.
QTEST_MAIN(TestLinuxMainWindow)
#include "tst_linux_main_window.moc"
