// velmora-test: xvfb dbus timeout=180 libs=velmora_runner_linux
// The desktop window services against the real Linux host under an X server and a private session
// bus: the player's claim on full screen in and out, the mini player in and out, and the desktop's
// MPRIS PlayPause reaching the session that owns the media key.
#include <QtTest>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QScreen>

#include "core/window_geometry.h"
#include "linux/linux_main_window.h"
#include "linux/mpris_service.h"
#include "qt/qt_dispatcher.h"
#include "support/test_env.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/desktop_media_control_service.h"
#include "utils/desktop/desktop_mini_player_service.h"
#include "utils/engine_binding.h"

using namespace runner;

// Drives one real main window through the static desktop services and checks the window itself
// after each step. initTestCase() builds the messenger pair, the window on top of it and then the
// services. From there a service call travels over the window's messenger to the host, and reports
// come back as signals or callbacks. The test functions share that window, so each one has to
// leave it windowed, at its start size and without media sessions for the next. Results that
// arrive after the awaited call has returned are polled.
class TestDesktopServicesLinuxHost : public QObject {
    Q_OBJECT

    std::unique_ptr<embedder::InProcessMessengerPair> pair_;
    // Declared after pair_, which it is built on, so member destruction also takes the window down
    // first.
    std::unique_ptr<LinuxMainWindow> window_;

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        pair_ = std::make_unique<embedder::InProcessMessengerPair>(embedder::qtEventLoopDispatcher());
        window_ = std::make_unique<LinuxMainWindow>(*pair_);
        QString error;
        QVERIFY(window_->Create("V E L M O R A", QPoint(kMainWindowX, kMainWindowY),
                                QSize(kMainWindowWidth, kMainWindowHeight), {}, &error));
        // The services bind to the messenger found here, so it has to be in place before the
        // ensureInitialized() calls below.
        EngineBinding::setMessengerForTests(&window_->viewController()->messenger());
        window_->viewController()->setRootWidget(new QLabel(QStringLiteral("player")));
        QVERIFY(QTest::qWaitFor([&] { return window_->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        DesktopFullscreenService::ensureInitialized();
        DesktopMediaControlService::ensureInitialized();
        DesktopMiniPlayerService::ensureInitialized();
    }

    void cleanupTestCase()
    {
        // The binding holds a pointer to the window's messenger, so it is cleared before the
        // window goes, and the pair goes last.
        EngineBinding::setMessengerForTests(nullptr);
        window_.reset();
        pair_.reset();
    }

    void playerFullScreenInAndOut()
    {
        // The spy is set up before the request, so an early report cannot be missed.
        QSignalSpy changes(&DesktopFullscreenService::changes(), &DesktopFullscreenService::fullscreenChanged);
        QCoro::waitFor(DesktopFullscreenService::enterPlayerFullscreen());
        QVERIFY(testsupport::waitUntil([&] { return !changes.isEmpty(); }));
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QVERIFY(window_->core().IsFullscreen());
        // The whole rectangle is compared, position included. It is polled because the X server
        // may apply the new geometry after the state has already changed.
        QVERIFY(testsupport::waitUntil([&] { return window_->geometry() == window_->screen()->geometry(); }));

        QCoro::waitFor(DesktopFullscreenService::exitPlayerFullscreen());
        // One report per direction is expected. A doubled "true" would also bring the size to 2,
        // but then the next comparison would fail.
        QVERIFY(testsupport::waitUntil([&] { return changes.size() == 2; }));
        QCOMPARE(changes.at(1).at(0).toBool(), false);
        QVERIFY(!window_->core().IsFullscreen());
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == QSize(kMainWindowWidth, kMainWindowHeight); }));
    }

    void miniPlayerInAndOut()
    {
        QCoro::waitFor(DesktopMiniPlayerService::enter());
        QVERIFY(DesktopMiniPlayerService::isActive());
        // The flag and the active state must hold as soon as enter() has finished; just the new
        // size may take longer.
        QVERIFY(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(testsupport::waitUntil([&] {
            return window_->size() == QSize(DesktopMiniPlayerService::kWidth, DesktopMiniPlayerService::kHeight);
        }));

        QCoro::waitFor(DesktopMiniPlayerService::exit());
        QVERIFY(!DesktopMiniPlayerService::isActive());
        QVERIFY(!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(testsupport::waitUntil([&] { return window_->size() == QSize(kMainWindowWidth, kMainWindowHeight); }));
    }

    void mprisPlayPauseReachesTheOwnerSession()
    {
        int lower = 0;
        int owner = 0;
        auto first = DesktopMediaControlService::acquire([&] { ++lower; });
        // Acquired last, so this session owns the key until it is released.
        auto second = DesktopMediaControlService::acquire([&] { ++owner; });

        // A separate named connection makes the press arrive over the bus, as it would from
        // another client.
        QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
        QVERIFY(desktop.isConnected());
        const QString name = window_->mpris().serviceName();
        QVERIFY(testsupport::waitUntil([&] { return desktop.interface()->isServiceRegistered(name).value(); }));
        QDBusMessage press = QDBusMessage::createMethodCall(name, QString::fromLatin1(MprisService::kObjectPath),
                                                            QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                            QStringLiteral("PlayPause"));
        // BlockWithGui keeps events running during the wait. The service lives in this same
        // process, and a plain blocking call could keep it from replying.
        QCOMPARE(desktop.call(press, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage);
        QVERIFY(testsupport::waitUntil([&] { return owner == 1; }));
        QCOMPARE(lower, 0);

        DesktopMediaControlService::release(second);
        QCOMPARE(desktop.call(press, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage);
        QVERIFY(testsupport::waitUntil([&] { return lower == 1; }));

        DesktopMediaControlService::release(first);
        // With no session left the player's name must leave the bus, which also takes some time.
        QVERIFY(testsupport::waitUntil([&] { return !desktop.interface()->isServiceRegistered(name).value(); }));
        QCOMPARE(owner, 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
};

QTEST_MAIN(TestDesktopServicesLinuxHost)
#include "tst_desktop_services_linux_host.moc"
