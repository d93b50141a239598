// velmora2 as a desktop process: started with a private HOME and quit by closing its window or by
// SIGTERM / SIGINT / SIGHUP, it ends with exit code 0 (no crash, no core file) and leaves the
// preference file as it found it, whole and readable. Started, it has not mapped the web engine
// (loaded only by a page with a web view) nor the GL driver (loaded only for a video or web page).
// velmora-test: xvfb timeout=240 libs=xcb
#include <QtTest>
#include <cstdio>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <csignal>
#include <optional>
#include <xcb/xcb.h>

#include "support/test_env.h"

namespace tst_app_process_detail {

static constexpr int kStartTimeoutMs = 60'000;
static constexpr int kQuitTimeoutMs = 30'000;
static constexpr int kIdleSettleMs = 1000;
static const char* const kWindowTitle = "V E L M O R A";

// CPU time the process has used so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// True once start-up is over and the process waits for input: over kIdleSettleMs it used at most
// kSettledTicks of CPU (the home screen's season backdrop keeps drifting while it is shown, so the
// process is never entirely still).
bool waitUntilIdle(qint64 pid)
{
    static constexpr qint64 kSettledTicks = 15;
    // Under the sanitizers every drawn frame of that drift costs several times more.
    static constexpr qint64 kSettledTicksSanitized = 45;
    const qint64 settledTicks = qEnvironmentVariableIsSet("ASAN_OPTIONS") ? kSettledTicksSanitized : kSettledTicks;
    qint64 windowStart = -1;
    QElapsedTimer window;
    return testsupport::waitUntil(
        [&] {
            const qint64 now = cpuTicks(pid);
            if (windowStart < 0 || !window.isValid()) {
                windowStart = now;
                window.start();
                return false;
            }
            if (window.elapsed() < kIdleSettleMs)
                return false;
            const bool settled = now - windowStart <= settledTicks;
            windowStart = now;
            window.start();
            return settled;
        },
        kStartTimeoutMs);
}

// The files of the web engine (and of the Qt Quick / QML it runs on) and of the GL driver (Mesa's
// DRI driver and the LLVM it compiles with) that the process has mapped: none of them is needed
// before the first web page or video.
QStringList mappedWebEngineFiles(qint64 pid)
{
    static const char* const kEngineFiles[] = {"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "/libweb.so",
                                               "_dri.so", "/libLLVM"};
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        for (const char* name : kEngineFiles) {
            const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (line.contains(name) && !found.contains(file))
                found << file;
        }
    }
    return found;
}

// A private HOME with the XDG folders inside it and a seeded preference file.
struct Sandbox {
    testsupport::TempDir dir;
    QString runtime() const { return dir.filePath("runtime"); }
    QString prefsFile() const { return dir.filePath("data/velmora2/shared_preferences.json"); }

    Sandbox()
    {
        QDir(dir.path()).mkpath("runtime");
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(dir.path()).mkpath("data/velmora2");
    }

    QProcessEnvironment environment(const QString& platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The sanitizer suite's runner preloads Mesa's driver into the test (see run-test); the app
        // must start without it, or the check of what an idle app maps would see it.
        QStringList preload = env.value("LD_PRELOAD").split(':', Qt::SkipEmptyParts);
        preload.removeIf([](const QString& lib) { return lib.endsWith(QLatin1String("_dri.so")); });
        if (preload.isEmpty())
            env.remove("LD_PRELOAD");
        else
            env.insert("LD_PRELOAD", preload.join(':'));
        return env;
    }

    // Any file left in the sandbox whose name says it is a core dump or a crash report.
    QStringList crashFiles() const
    {
        QStringList found;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName().toLower();
            if (name == "core" || name.startsWith("core.") || name.contains("crash"))
                found << it.filePath();
        }
        return found;
    }
};

QJsonObject seededPreferences()
{
    return QJsonObject{{"theme_key", 1},
                       {"is_grid_layout_key", true},
                       {"player_volume_key", 0.75},
                       {"user_search_history_key", QJsonArray{"Атака титанов", "frieren"}}};
}

// The top-level window of the display titled kWindowTitle, or nothing.
std::optional<xcb_window_t> findWindow(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (!p)
            continue;
        const QByteArray name(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (name == kWindowTitle && a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            found = children[i];
        free(a);
        free(p);
    }
    free(tree);
    return found;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// What a window manager sends when the user clicks the window's close button.
void sendDeleteWindow(xcb_connection_t* c, xcb_window_t window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace tst_app_process_detail

using namespace tst_app_process_detail;

class TestAppProcess : public QObject {
    Q_OBJECT
private slots:
    void quitsCleanly_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("signal"); // 0: the window is closed
        QTest::newRow("window closed") << "xcb" << 0;
        QTest::newRow("SIGTERM") << "xcb" << int(SIGTERM);
        QTest::newRow("SIGINT") << "xcb" << int(SIGINT);
        QTest::newRow("SIGHUP") << "xcb" << int(SIGHUP);
        QTest::newRow("SIGTERM offscreen") << "offscreen" << int(SIGTERM);
    }

    void quitsCleanly()
    {
        QFETCH(QString, platform);
        QFETCH(int, signal);
        Sandbox box;
        const QByteArray seeded = QJsonDocument(seededPreferences()).toJson();
        {
            QFile f(box.prefsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(seeded);
        }

        QProcess app;
        app.setProcessEnvironment(box.environment(platform));
        app.start(VELMORA2_PATH, {});
        QVERIFY(app.waitForStarted());

        xcb_connection_t* display = nullptr;
        std::optional<xcb_window_t> window;
        if (platform == "xcb") {
            display = xcb_connect(nullptr, nullptr);
            QVERIFY(!xcb_connection_has_error(display));
            // The runner maps its window once the application has drawn its first frame.
            QVERIFY(testsupport::waitUntil([&] { return (window = findWindow(display)).has_value(); }, kStartTimeoutMs));
        } else {
            // Offscreen there is no window to see: the single-instance socket says the entry point
            // has run (the quit path is set up before it).
            QVERIFY(testsupport::waitUntil([&] { return !QDir(box.runtime()).entryList(QDir::System).isEmpty(); },
                                           kStartTimeoutMs));
        }

        // The holders of the main shell exist once start-up has settled; quitting then is the case
        // that used to crash in static destructors.
        QVERIFY(waitUntilIdle(app.processId()));
        const QStringList mapped = mappedWebEngineFiles(app.processId());
        QVERIFY2(mapped.isEmpty(), qPrintable(mapped.join(QLatin1String(", "))));
        if (signal == 0)
            sendDeleteWindow(display, *window);
        else
            ::kill(pid_t(app.processId()), signal);
        const bool ended = app.waitForFinished(kQuitTimeoutMs);
        if (display)
            xcb_disconnect(display);
        if (!ended) {
            app.kill();
            app.waitForFinished();
        }
        const QByteArray err = app.readAllStandardError();
        QVERIFY2(ended, err.constData());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, err.constData());
        // The standard error holds the reason of a non-zero exit (a sanitizer report, say); whole,
        // since a test message is cut short.
        if (app.exitCode() != 0)
            std::fputs(err.constData(), stderr);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(!err.contains("uncaught error"), err.constData());
        QCOMPARE(box.crashFiles(), QStringList());

        QFile f(box.prefsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        const QJsonObject written = doc.object();
        const QJsonObject expected = seededPreferences();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(written.value(it.key()), it.value());
    }
};

QTEST_GUILESS_MAIN(TestAppProcess)
#include "tst_app_process.moc"
