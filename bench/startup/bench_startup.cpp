// Start-up benchmark of the real program: velmora2 (through its runner, against the demo backend on
// loopback, a private HOME per run) beside a floor — a Qt window with a label and a 30-row list —
// and, when installed, two light Qt desktop programs (VLC's Qt interface, qBittorrent). The
// programs are started alternately, round after round, each in a fresh session bus with an
// unlocked keyring of its own (when dbus-run-session and gnome-keyring-daemon exist).
//   bench_startup [rounds, default 8]
// Two modes, chosen by the display:
//  - offscreen (no DISPLAY, or QT_QPA_PLATFORM=offscreen): velmora2 and the floor only; the first
//    frame each reports itself (velmora2: its main shell, through VELMORA_STARTUP_TRACE) and the
//    idle memory. A velmora2 without that mark gives no offscreen figures.
//  - X (DISPLAY set, e.g. under `xvfb-run -a -s "-screen 0 1600x900x24"`): per run, from outside,
//    "mapped" (the top-level window is viewable), "first" (the first frame with content), "shell"
//    (velmora2: its main shell's first frame, as it reports it), "complete" (from then on no change
//    over 3 % of the window's pixels for 0.5 s; velmora2: after the splash gave way to the shell)
//    and, after two idle seconds, RSS, PSS and the CPU used over three more idle seconds.
//    With BENCH_STARTUP_FRAMES=<folder>, every frame that counted as a change is saved there as
//    <program>_<round>_<ms>.png (to see what still changes before "complete").
// BENCH_STARTUP_ONLY=<name>[,<name>…] runs only the programs named (floor, velmora2_empty,
// velmora2_warm, vlc_qt, qbittorrent, baseline_empty, baseline_warm).
// BENCH_STARTUP_BASELINE=<path of another velmora2> runs that build too, as baseline_empty and
// baseline_warm, alternated with the others in the same run (before/after figures of a change).
// Times are milliseconds from the program's exec. Prints one line per run and the medians and
// minimums per program. Exit code 0 unless a velmora2 run failed (no figures, or exit code ≠ 0).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace bench_startup_detail {

static constexpr int kDefaultRounds = 8;
static constexpr int kStartTimeoutMs = 60'000;
static constexpr int kPollMs = 20;
static constexpr double kChangedShare = 0.03; // "complete": no change over this share of pixels …
static constexpr int kStableMs = 500;         // … for this long
static constexpr int kIdleBeforeMemoryMs = 2000;
static constexpr int kIdleCpuWindowMs = 3000;
static constexpr int kQuitTimeoutMs = 20'000;
static constexpr int kMinWindowSide = 200;
static constexpr int kNobody = 65534;

double nowRealtimeMs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct Sample {
    double mapped = -1;
    double first = -1; // first frame with content (offscreen: the program's own first-frame mark)
    double shell = -1; // velmora2: its main shell's first frame, as it reports it
    double complete = -1;
    double rssMb = -1;
    double pssMb = -1;
    double cpuPercent = -1;
};

struct Side {
    QString name;
    QString program;
    QStringList arguments;
    bool isVelmora = false;
    bool warmHome = false; // one HOME for every run (after a first, unmeasured run)
    bool refusesRoot = false; // run as "nobody" when the bench runs as root (VLC will not start as root)
    std::vector<Sample> samples;
    int failures = 0;
    std::unique_ptr<QTemporaryDir> keptHome;
};

// A private HOME with its XDG folders.
struct Sandbox {
    QString path;
    void prepare() const
    {
        for (const char* sub : {"runtime", "cache", "config", "data"})
            QDir(path).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(path + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // qBittorrent asks to accept its legal notice on a first start.
        QDir(path).mkpath(QStringLiteral("config/qBittorrent"));
        QFile q(path + QStringLiteral("/config/qBittorrent/qBittorrent.conf"));
        if (!q.exists() && q.open(QIODevice::WriteOnly))
            q.write("[LegalNotice]\nAccepted=true\n");
    }
    QProcessEnvironment environment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("HOME"), path);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path + QStringLiteral("/data"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }
};

// The program started through a shell that reports its pid and the time of its exec, inside a
// session bus of its own with an unlocked keyring when those exist.
QStringList launcher(const Side& side)
{
    const bool bus = !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
                     && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    // The program runs in a shell forked after the keyring has started: its process start (which
    // velmora2's own marks count from) is its exec, give or take a millisecond.
    const QString exec = QStringLiteral("printf \"bench_pid %s\\n\" \"$$\"; printf \"exec_at_ns %s\\n\" \"$(date +%s%N)\"; "
                                        "exec \"$@\"");
    const QString inner = QStringLiteral("%1/bin/sh -c '%2' sh \"$@\"")
                              .arg(bus ? QStringLiteral("printf bench-keyring | gnome-keyring-daemon --unlock "
                                                        "--components=secrets >/dev/null 2>&1; ")
                                       : QString(),
                                   exec);
    QStringList args;
    if (side.refusesRoot && ::geteuid() == 0)
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(kNobody)
             << QStringLiteral("--regid=%1").arg(kNobody) << QStringLiteral("--clear-groups") << QStringLiteral("--");
    if (bus)
        args << QStringLiteral("dbus-run-session") << QStringLiteral("--");
    args << QStringLiteral("/bin/sh") << QStringLiteral("-c") << inner << QStringLiteral("sh") << side.program
         << side.arguments;
    return args;
}

struct Memory {
    double rssMb = -1;
    double pssMb = -1;
};

Memory memoryOf(qint64 pid)
{
    Memory m;
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            m.rssMb = parts[1].toDouble() / 1024.0;
        else if (parts[0] == "Pss:")
            m.pssMb = parts[1].toDouble() / 1024.0;
    }
    return m;
}

qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// What the started shell and the program print: the pid, the exec time, velmora2's marks.
struct Output {
    qint64 pid = -1;
    double execAtMs = -1;
    double mainShellFirstFrameMs = -1; // since the process started (velmora2's own mark)
    double firstFrameMs = -1;          // the floor's own mark (offscreen)
    QByteArray pending;

    void read(QProcess& p)
    {
        pending += p.readAllStandardOutput();
        int nl;
        while ((nl = int(pending.indexOf('\n'))) >= 0) {
            const QList<QByteArray> parts = pending.left(nl).trimmed().split(' ');
            pending.remove(0, nl + 1);
            if (parts.size() != 2)
                continue;
            if (parts[0] == "bench_pid")
                pid = parts[1].toLongLong();
            else if (parts[0] == "exec_at_ns")
                execAtMs = parts[1].toDouble() / 1e6;
            else if (parts[0] == "main_shell_first_frame_ms")
                mainShellFirstFrameMs = parts[1].toDouble();
            else if (parts[0] == "first_frame_ms")
                firstFrameMs = parts[1].toDouble();
        }
    }
};

// ---- X display ------------------------------------------------------------------------------

struct Display {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;

    bool open()
    {
        c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char* name = "_NET_WM_PID";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        pidAtom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        // Programs run as "nobody" (see Side::refusesRoot) may connect too.
        static const char kNobodyHost[] = "localuser\0nobody";
        xcb_change_hosts(c, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED, sizeof kNobodyHost - 1,
                         reinterpret_cast<const uint8_t*>(kNobodyHost));
        xcb_flush(c);
        return true;
    }
    ~Display()
    {
        if (c)
            xcb_disconnect(c);
    }

    qint64 pidOf(xcb_window_t w) const
    {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 pid = -1;
        if (p && xcb_get_property_value_length(p) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(p));
        free(p);
        return pid;
    }

    struct Found {
        xcb_window_t window = 0;
        int width = 0;
        int height = 0;
    };

    // The largest viewable top-level window of `pid` (any pid when -1), at least kMinWindowSide.
    std::optional<Found> windowOf(qint64 pid) const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<Found> best;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect;
            free(a);
            if (!viewable || (pid >= 0 && pidOf(children[i]) != pid))
                continue;
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (g && g->width >= kMinWindowSide && g->height >= kMinWindowSide
                && (!best || g->width * g->height > best->width * best->height))
                best = Found{children[i], g->width, g->height};
            free(g);
        }
        free(tree);
        return best;
    }

    QByteArray capture(const Found& w) const
    {
        xcb_get_image_reply_t* img = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.window, 0, 0, uint16_t(w.width), uint16_t(w.height), ~0u),
            nullptr);
        if (!img)
            return {};
        QByteArray out(reinterpret_cast<const char*>(xcb_get_image_data(img)), xcb_get_image_data_length(img));
        free(img);
        return out;
    }
};

// Share of 32-bit pixels that differ between two captures of the same size.
double changedShare(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 1.0;
    const auto* pa = reinterpret_cast<const quint32*>(a.constData());
    const auto* pb = reinterpret_cast<const quint32*>(b.constData());
    const qsizetype n = a.size() / 4;
    qsizetype changed = 0;
    for (qsizetype i = 0; i < n; ++i)
        changed += (pa[i] & 0xffffff) != (pb[i] & 0xffffff);
    return double(changed) / double(n);
}

bool isUniform(const QByteArray& image)
{
    const auto* p = reinterpret_cast<const quint32*>(image.constData());
    const qsizetype n = image.size() / 4;
    for (qsizetype i = 1; i < n; ++i)
        if ((p[i] & 0xffffff) != (p[0] & 0xffffff))
            return false;
    return n > 0;
}

void idleFor(int ms)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ulong(ms));
}

// Ends the program (SIGTERM, as a session's end would) and its launcher. True when velmora2's
// launcher reported exit code 0.
bool stop(QProcess& p, qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!p.waitForFinished(kQuitTimeoutMs)) {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The folder that changed frames are saved in (BENCH_STARTUP_FRAMES), empty when not asked for.
QString framesFolder()
{
    static const QString folder = qEnvironmentVariable("BENCH_STARTUP_FRAMES");
    return folder;
}

void saveFrame(const QByteArray& frame, const Display::Found& window, const QString& name)
{
    if (frame.size() < qsizetype(window.width) * window.height * 4)
        return;
    const QImage image(reinterpret_cast<const uchar*>(frame.constData()), window.width, window.height,
                       QImage::Format_RGB32);
    QDir().mkpath(framesFolder());
    image.save(QDir(framesFolder()).filePath(name + QStringLiteral(".png")));
}

std::optional<Sample> runOnce(Side& side, const QProcessEnvironment& base, const Display* display, int round)
{
    QTemporaryDir fresh;
    const Sandbox box{side.warmHome ? side.keptHome->path() : fresh.path()};
    box.prepare();
    if (side.refusesRoot && ::geteuid() == 0)
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kNobody), box.path});
    QProcess p;
    p.setProcessEnvironment(box.environment(base));
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    const QStringList args = launcher(side);
    p.start(args.first(), args.mid(1));
    if (!p.waitForStarted(kStartTimeoutMs))
        return std::nullopt;

    Output out;
    Sample s;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto since = [&] { return nowRealtimeMs() - out.execAtMs; };
    const auto give = [&](const char* why) -> std::optional<Sample> {
        std::fprintf(stderr, "%s: %s\n", qPrintable(side.name), why);
        stop(p, out.pid);
        return std::nullopt;
    };

    if (!display) {
        // Offscreen: the program reports its first frame itself.
        while (elapsed.elapsed() < kStartTimeoutMs) {
            out.read(p);
            const double mark = side.isVelmora ? out.mainShellFirstFrameMs : out.firstFrameMs;
            if (mark >= 0) {
                s.first = mark;
                s.shell = out.mainShellFirstFrameMs;
                break;
            }
            if (p.state() == QProcess::NotRunning)
                return give("exited before its first frame");
            p.waitForReadyRead(kPollMs);
        }
        if (s.first < 0)
            return give("no first frame");
    } else {
        QByteArray reference;
        double lastChange = -1;
        std::optional<Display::Found> window;
        while (elapsed.elapsed() < kStartTimeoutMs) {
            out.read(p);
            if (p.state() == QProcess::NotRunning)
                return give("exited during start-up");
            if (out.pid < 0 || out.execAtMs < 0) {
                idleFor(2);
                continue;
            }
            if (!window) {
                window = display->windowOf(out.pid);
                if (window)
                    s.mapped = since();
            }
            if (window) {
                const double t = since();
                const QByteArray frame = display->capture(*window);
                if (frame.isEmpty()) { // unmapped or resized meanwhile: find it again
                    window.reset();
                    continue;
                }
                if (s.first < 0 && !isUniform(frame))
                    s.first = t;
                if (reference.isEmpty() || changedShare(reference, frame) > kChangedShare) {
                    reference = frame;
                    lastChange = t;
                    if (!framesFolder().isEmpty())
                        saveFrame(frame, *window, QStringLiteral("%1_%2_%3").arg(side.name).arg(round + 1).arg(qRound(t), 5, 10, QLatin1Char('0')));
                }
                // velmora2 is complete only after its splash has given way to the main shell (a
                // change after its first content, and after the shell's own mark when it reports one).
                const bool shellShown = !side.isVelmora
                                        || (lastChange > s.first && lastChange >= out.mainShellFirstFrameMs);
                if (s.first >= 0 && shellShown && t - lastChange >= kStableMs) {
                    s.complete = lastChange;
                    break;
                }
            }
            idleFor(kPollMs);
        }
        s.shell = out.mainShellFirstFrameMs;
        if (s.mapped < 0 || s.first < 0 || s.complete < 0)
            return give("no complete frame in time");
    }

    idleFor(kIdleBeforeMemoryMs);
    const Memory m = memoryOf(out.pid);
    s.rssMb = m.rssMb;
    s.pssMb = m.pssMb;
    const qint64 before = cpuTicks(out.pid);
    QElapsedTimer idle;
    idle.start();
    idleFor(kIdleCpuWindowMs);
    const qint64 after = cpuTicks(out.pid);
    if (before >= 0 && after >= before)
        s.cpuPercent = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / (double(idle.elapsed()) / 1000.0);
    out.read(p);
    const bool clean = stop(p, out.pid);
    if (side.isVelmora && !clean) {
        std::fprintf(stderr, "%s: did not quit with exit code 0\n", qPrintable(side.name));
        return std::nullopt;
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> column(const Side& side, double Sample::*field)
{
    std::vector<double> v;
    for (const Sample& s : side.samples)
        v.push_back(s.*field);
    return v;
}

void printSample(const Side& side, int round, const Sample& s)
{
    std::printf("run %d %-16s mapped %7.1f first %7.1f shell %7.1f complete %7.1f rss %6.1f pss %6.1f cpu %5.1f%%\n",
                round + 1, qPrintable(side.name), s.mapped, s.first, s.shell, s.complete, s.rssMb, s.pssMb,
                s.cpuPercent);
    std::fflush(stdout);
}

void printSummary(const Side& side)
{
    if (side.samples.empty()) {
        std::printf("%-16s no successful run (%d failed)\n", qPrintable(side.name), side.failures);
        return;
    }
    const auto stat = [&](double Sample::*field) {
        const auto v = column(side, field);
        return std::pair{median(v), *std::min_element(v.begin(), v.end())};
    };
    const auto [mapped, mappedMin] = stat(&Sample::mapped);
    const auto [first, firstMin] = stat(&Sample::first);
    const auto [shell, shellMin] = stat(&Sample::shell);
    const auto [complete, completeMin] = stat(&Sample::complete);
    std::printf("%-16s mapped %7.1f (min %7.1f)  first %7.1f (min %7.1f)  shell %7.1f (min %7.1f)  "
                "complete %7.1f (min %7.1f)  rss %6.1f  pss %6.1f  cpu %5.1f%%  [%zu runs, %d failed]\n",
                qPrintable(side.name), mapped, mappedMin, first, firstMin, shell, shellMin, complete, completeMin,
                median(column(side, &Sample::rssMb)), median(column(side, &Sample::pssMb)),
                median(column(side, &Sample::cpuPercent)), side.samples.size(), side.failures);
}

// The demo backend on loopback, as scripts/run starts it; its override file points velmora2 at it.
struct DemoBackend {
    QProcess process;
    QString overrides;
    bool start(const QString& program, const QString& stateDir)
    {
        overrides = stateDir + QStringLiteral("/overrides.json");
        QFile::remove(overrides);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {QStringLiteral("--override-file"), overrides, QStringLiteral("--state"), stateDir});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120'000) {
            if (QFile::exists(overrides))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForFinished(100);
        }
        return false;
    }
    ~DemoBackend()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10'000))
                process.kill();
        }
    }
};

} // namespace bench_startup_detail

int main(int argc, char** argv)
{
    using namespace bench_startup_detail;
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultRounds;
    const QDir here(QCoreApplication::applicationDirPath());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const bool offscreen = env.value(QStringLiteral("DISPLAY")).isEmpty()
                           || env.value(QStringLiteral("QT_QPA_PLATFORM")) == QStringLiteral("offscreen");
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), offscreen ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORA_STARTUP_TRACE"), QStringLiteral("1"));
    Display display;
    if (!offscreen && !display.open()) {
        std::fprintf(stderr, "bench_startup: cannot connect to the X display\n");
        return 2;
    }

    QTemporaryDir backendState;
    DemoBackend backend;
    if (!backend.start(here.filePath(QStringLiteral("demo_backend")), backendState.path())) {
        std::fprintf(stderr, "bench_startup: the demo backend did not start\n");
        return 2;
    }
    env.insert(QStringLiteral("VELMORA_DEV_OVERRIDES_FILE"), backend.overrides);

    std::vector<std::unique_ptr<Side>> sides;
    const auto add = [&](QString name, QString program, QStringList args = {}) -> Side& {
        auto side = std::make_unique<Side>();
        side->name = std::move(name);
        side->program = std::move(program);
        side->arguments = std::move(args);
        sides.push_back(std::move(side));
        return *sides.back();
    };
    add(QStringLiteral("floor"), here.filePath(QStringLiteral("startup_probe_bare")));
    const auto addVelmora = [&](const QString& prefix, const QString& program) {
        add(prefix + QStringLiteral("_empty"), program).isVelmora = true;
        Side& warm = add(prefix + QStringLiteral("_warm"), program);
        warm.isVelmora = true;
        warm.warmHome = true;
        warm.keptHome = std::make_unique<QTemporaryDir>();
    };
    addVelmora(QStringLiteral("velmora2"), here.filePath(QStringLiteral("velmora2")));
    if (const QString baseline = qEnvironmentVariable("BENCH_STARTUP_BASELINE"); !baseline.isEmpty())
        addVelmora(QStringLiteral("baseline"), baseline);
    if (!offscreen) {
        const QString vlc = QStandardPaths::findExecutable(QStringLiteral("vlc"));
        if (!vlc.isEmpty())
            add(QStringLiteral("vlc_qt"), vlc, {QStringLiteral("-I"), QStringLiteral("qt"), QStringLiteral("--no-qt-privacy-ask")})
                .refusesRoot = true;
        const QString qbt = QStandardPaths::findExecutable(QStringLiteral("qbittorrent"));
        if (!qbt.isEmpty())
            add(QStringLiteral("qbittorrent"), qbt);
    }
    const QStringList only = qEnvironmentVariable("BENCH_STARTUP_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!only.isEmpty())
        sides.erase(std::remove_if(sides.begin(), sides.end(), [&](const auto& side) { return !only.contains(side->name); }),
                    sides.end());
    std::printf("mode %s, %d rounds; times in ms from exec, memory in MiB, cpu over %d s idle\n",
                offscreen ? "offscreen" : "x11", rounds, kIdleCpuWindowMs / 1000);

    // A warm HOME gets its first start unmeasured.
    for (auto& side : sides)
        if (side->warmHome)
            runOnce(*side, env, offscreen ? nullptr : &display, -1);
    for (int round = 0; round < rounds; ++round) {
        for (auto& side : sides) {
            if (auto s = runOnce(*side, env, offscreen ? nullptr : &display, round)) {
                side->samples.push_back(*s);
                printSample(*side, round, *s);
            } else {
                ++side->failures;
            }
        }
    }
    std::printf("-- medians\n");
    int velmoraFailures = 0;
    for (const auto& side : sides) {
        printSummary(*side);
        if (side->isVelmora)
            velmoraFailures += side->failures;
    }
    std::fflush(stdout);
    return velmoraFailures == 0 ? 0 : 1;
}
