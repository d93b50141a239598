// velmora-test: xvfb dbus timeout=120 libs=xcb
// velmora2 started while the desktop's secret service does not answer (as when it must first
// create its default collection for a new user, or hangs): the window shows the splash at once,
// long before the session read gives up, and the main shell follows once it has.
// The test process itself owns the secret service's name on the private session bus and takes
// every call without ever answering.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <optional>
#include <xcb/xcb.h>

#include "support/test_env.h"
#include "utils/secure_storage.h"

namespace tst_keyring_start_detail {

static constexpr int kStartTimeoutMs = 60'000;
static constexpr const char* kWindowTitle = "V E L M O R A";

// Takes every call to any path and never answers.
class SilentSecretService final : public QDBusVirtualObject {
public:
    int calls = 0;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++calls;
        return true;
    }
};

struct Window {
    xcb_window_t id = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// velmora2's mapped top-level window, or nothing.
std::optional<Window> findWindow(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<Window> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (p && a && g && a->map_state == XCB_MAP_STATE_VIEWABLE
            && QByteArray(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
                   == kWindowTitle)
            found = Window{children[i], g->width, g->height};
        free(g);
        free(a);
        free(p);
    }
    free(tree);
    return found;
}

// True when the window shows anything but one flat colour (the splash draws the logo).
bool showsContent(xcb_connection_t* c, const Window& w)
{
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.id, 0, 0, w.width, w.height, ~0u), nullptr);
    if (!img)
        return false;
    const auto* px = reinterpret_cast<const quint32*>(xcb_get_image_data(img));
    const int n = xcb_get_image_data_length(img) / 4;
    bool content = false;
    for (int i = 1; i < n && !content; ++i)
        content = (px[i] & 0xffffff) != (px[0] & 0xffffff);
    free(img);
    return content;
}

} // namespace tst_keyring_start_detail

using namespace tst_keyring_start_detail;

class TestKeyringStart : public QObject {
    Q_OBJECT
private slots:
    void splashShowsWhileTheSecretServiceDoesNotAnswer()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "needs a private session bus");
        SilentSecretService service;
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));

        testsupport::TempDir home;
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("VELMORA_STARTUP_TRACE"), QStringLiteral("1"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer started;
        started.start();
        app.start(QStringLiteral(VELMORA2_PATH), {});
        QVERIFY(app.waitForStarted());

        xcb_connection_t* display = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(display));
        std::optional<Window> window;
        QVERIFY(testsupport::waitUntil([&] { return (window = findWindow(display)).has_value(); }, kStartTimeoutMs));
        QVERIFY(testsupport::waitUntil([&] { return showsContent(display, *window); }, kStartTimeoutMs));
        // Drawn while the session read still waits for its answer (it gives up only after its limit).
        QVERIFY2(started.elapsed() < SecureStorage::kOperationTimeoutMs,
                 qPrintable(QStringLiteral("first content after %1 ms").arg(started.elapsed())));
        QVERIFY(!app.readAllStandardOutput().contains("main_shell_first_frame_ms"));
        QVERIFY(testsupport::waitUntil([&] { return service.calls > 0; }));

        // The read gives up; the main shell follows.
        QByteArray out;
        QVERIFY(testsupport::waitUntil(
            [&] {
                out += app.readAllStandardOutput();
                return out.contains("main_shell_first_frame_ms");
            },
            kStartTimeoutMs));
        QVERIFY(started.elapsed() >= SecureStorage::kOperationTimeoutMs);

        app.terminate();
        QVERIFY(app.waitForFinished(30'000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        xcb_disconnect(display);
    }
};

QTEST_MAIN(TestKeyringStart)
#include "tst_keyring_start.moc"
