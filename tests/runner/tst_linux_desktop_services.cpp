// velmora-test: dbus timeout=120
// The Linux host's desktop services on a private session bus: the MPRIS player's PlayPause
// reaches the application as "playPause" while media controls are enabled, and the title bar
// follows the desktop's colour scheme read from the settings portal.
#include <QtTest>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "linux/desktop_color_scheme.h"
#include "linux/linux_main_window.h"
#include "linux/mpris_service.h"
#include "qt/qt_dispatcher.h"
#include "qt/qt_method_channel.h"

using namespace embedder;
using namespace runner;

namespace tst_linux_desktop_services_detail {

// A settings portal answering "color-scheme" with a scripted value.
class FakePortalSettings : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // An adaptor is exported through its parent, so the parent must be the object registered on
    // the bus; it also owns this one.
    explicit FakePortalSettings(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    // Sent as an unsigned integer; 1 is the value that DesktopColorScheme maps to Dark.
    uint value = 1;
    int reads = 0;
public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        // Counted before the key is checked, so a read of any other setting would also show up in
        // the test's count.
        ++reads;
        // Any other key gets a reply holding a string rather than a D-Bus error.
        if (group != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QString());
        // The portal wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
signals:
    // Carries the value in a single variant, unlike the doubly wrapped reply of Read, so the two
    // tests together cover both shapes.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

} // namespace tst_linux_desktop_services_detail

using namespace tst_linux_desktop_services_detail;

class TestLinuxDesktopServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without a bus every later check would fail for an unrelated reason, so the run stops
        // here with a clear message.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
    }

    void mprisPlayPauseReachesTheApplication()
    {
        // Declared before the window that is built on it, so it is destroyed after the window.
        InProcessMessengerPair pair(qtEventLoopDispatcher());
        LinuxMainWindow window(pair);
        QString error;
        QVERIFY(window.Create("V E L M O R A", {10, 10}, {1280, 720}, {}, &error));
        QtMethodChannel media(window.viewController()->messenger(), "velmora/desktop_media_controls");
        int playPause = 0;
        // Counts only "playPause" but answers success to every method, so other calls from the
        // host do not fail and do not disturb the count.
        media.setMethodCallHandler([&](const QString& method, const QVariant&) {
            if (method == u"playPause")
                ++playPause;
            return MethodResult::success();
        });

        // Another client on the bus, as the desktop's media-key handling would be.
        QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
        // A separately named connection has its own unique bus name, so the calls below travel
        // over the bus as another program's would.
        QVERIFY(desktop.isConnected());
        const QString name = window.mpris().serviceName();
        QVERIFY(name.startsWith("org.mpris.MediaPlayer2.velmora.instance"));
        // BlockWithGui: the player answers on this thread's event loop.
        auto pressKey = [&] {
            QDBusMessage call = QDBusMessage::createMethodCall(name, MprisService::kObjectPath,
                                                               "org.mpris.MediaPlayer2.Player", "PlayPause");
            return desktop.call(call, QDBus::BlockWithGui, 5000);
        };
        QVERIFY(!desktop.interface()->isServiceRegistered(name));
        QCOMPARE(pressKey().type(), QDBusMessage::ErrorMessage); // not enabled: no player on the bus

        QVERIFY(QCoro::waitFor(media.invoke("setEnabled", QVariantMap{{"enabled", true}})).isSuccess());
        // Enabling twice must succeed and leave a single registration: the one disable further
        // down has to be enough to take the player off the bus.
        QVERIFY(QCoro::waitFor(media.invoke("setEnabled", QVariantMap{{"enabled", true}})).isSuccess());
        QVERIFY(window.core().HotKeyRegistered());
        QVERIFY(desktop.interface()->isServiceRegistered(name));

        // The player describes itself to the desktop.
        QDBusMessage get = QDBusMessage::createMethodCall(name, MprisService::kObjectPath,
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.mpris.MediaPlayer2.Player") << QString("CanPause");
        const QDBusMessage canPause = desktop.call(get, QDBus::BlockWithGui, 5000);
        QVERIFY2(canPause.type() == QDBusMessage::ReplyMessage, qPrintable(canPause.errorMessage()));
        // value(0) yields an invalid variant when the reply has no arguments, so an empty reply
        // fails the comparison instead of reading out of range.
        QCOMPARE(canPause.arguments().value(0).value<QDBusVariant>().variant(), QVariant(true));

        QCOMPARE(pressKey().type(), QDBusMessage::ReplyMessage);
        // The D-Bus reply and the channel message are separate deliveries, so the count is awaited
        // rather than read at once.
        QVERIFY(QTest::qWaitFor([&] { return playPause == 1; }, 5000));
        QCOMPARE(pressKey().type(), QDBusMessage::ReplyMessage);
        QVERIFY(QTest::qWaitFor([&] { return playPause == 2; }, 5000));

        // Play and Pause alone do not toggle.
        QDBusMessage play = QDBusMessage::createMethodCall(name, MprisService::kObjectPath,
                                                           "org.mpris.MediaPlayer2.Player", "Play");
        // Only the reply is checked here; that the count stayed at 2 is checked at the end of the
        // test.
        QCOMPARE(desktop.call(play, QDBus::BlockWithGui, 5000).type(), QDBusMessage::ReplyMessage);

        QVERIFY(QCoro::waitFor(media.invoke("setEnabled", QVariantMap{{"enabled", false}})).isSuccess());
        QVERIFY(!window.core().HotKeyRegistered());
        QVERIFY(QTest::qWaitFor([&] { return !desktop.interface()->isServiceRegistered(name); }, 5000));
        QCOMPARE(pressKey().type(), QDBusMessage::ErrorMessage);
        // Gives a stray message time to arrive before the count is compared: two presses while
        // enabled make 2, and neither Play nor the press after disabling may add to it.
        QTest::qWait(50);
        QCOMPARE(playPause, 2);
        QDBusConnection::disconnectFromBus("desktop");
    }

    void titleBarFollowsTheDesktopColourScheme()
    {
        // Outlives the window because it is declared first, and deletes the adaptor allocated with
        // new below.
        QObject portalObject;
        auto* settings = new FakePortalSettings(&portalObject);
        QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
        // ExportAdaptors publishes the adaptor's slots and signals. The object is registered
        // before the service name, so a client that finds the name also finds the object, and both
        // exist before the window is created.
        QVERIFY(portal.registerObject("/org/freedesktop/portal/desktop", &portalObject,
                                      QDBusConnection::ExportAdaptors));
        QVERIFY(portal.registerService("org.freedesktop.portal.Desktop"));

        InProcessMessengerPair pair(qtEventLoopDispatcher());
        LinuxMainWindow window(pair);
        QString error;
        QVERIFY(window.Create("V E L M O R A", {10, 10}, {1280, 720}, {}, &error));
        // The optional stays empty until a scheme has been applied, so having a value marks the
        // end of the start-up read.
        QVERIFY(QTest::qWaitFor([&] { return window.darkTitleBar().has_value(); }, 5000));
        QCOMPARE(settings->reads, 1);
        QCOMPARE(window.darkTitleBar(), std::optional<bool>(true));

        // The desktop switches to light.
        emit settings->SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(2u));
        // The new value comes with the signal itself: 2 maps to Light, which gives false, while
        // the fake's own value is still 1.
        QVERIFY(QTest::qWaitFor([&] { return window.darkTitleBar() == std::optional<bool>(false); }, 5000));
        // Other settings change nothing.
        emit settings->SettingChanged("org.freedesktop.appearance", "accent-color", QDBusVariant(1u));
        // The accent signal carries 1, which would turn the title bar dark again if the key were
        // ignored; the wait gives such a change time to show.
        QTest::qWait(50);
        QCOMPARE(window.darkTitleBar(), std::optional<bool>(false));

        portal.unregisterService("org.freedesktop.portal.Desktop");
        QDBusConnection::disconnectFromBus("portal");
    }

    void portalValues()
    {
        using S = DesktopColorScheme::Scheme;
        QCOMPARE(DesktopColorScheme::fromPortalValue(1u), S::Dark);
        QCOMPARE(DesktopColorScheme::fromPortalValue(2u), S::Light);
        // 0 states no preference in the portal's setting, and it falls back to Light rather than
        // Unknown.
        QCOMPARE(DesktopColorScheme::fromPortalValue(0u), S::Light);
        // The nested variant that Read returns is unwrapped to the same result as a plain 1.
        QCOMPARE(DesktopColorScheme::fromPortalValue(QVariant::fromValue(QDBusVariant(1u))), S::Dark);
        // A value of the wrong type is Unknown even if its text looks meaningful, which keeps it
        // apart from a real choice of Light.
        QCOMPARE(DesktopColorScheme::fromPortalValue(QString("dark")), S::Unknown);
        QCOMPARE(DesktopColorScheme::fromPortalValue(QVariant()), S::Unknown);
    }
};

QTEST_MAIN(TestLinuxDesktopServices)
#include "tst_linux_desktop_services.moc"
