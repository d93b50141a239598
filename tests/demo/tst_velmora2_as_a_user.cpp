// velmora-test: xvfb certs timeout=900 lock=mpv
// The real velmora2 as a user starts it, on a display with a window manager: the program is a
// child process with its own main(), against the demo_backend program, whose CA is trusted only
// the ordinary way (installed in the system's certificate store; the override file names the
// backend's hosts and nothing else). The test drives it only with X input (xdotool: pointer,
// wheel, keys, window size) and reads only the X screen (its window's pixels, through
// ImageMagick's import). One table of steps:
// open a title by a link handed to the running program, play the backend's own dub (HLS through
// the loopback proxy), full screen and back, the small layout and back, the Kodik dub (HLS from
// the link API) and the AnimeVost dub (a direct MP4) — each time a moving, non-black picture in the
// player; then the backend freezes during an open: the error with its retry shows within the
// open's limits, and once the backend runs again the retry plays; last, the window's close button
// ends the program with exit status 0.
#include <QtTest>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <csignal>
#include <functional>
#include <optional>

#include "demo_program.h"
#include "fake_backend/demo_catalogue.h"
#include "support/screenshot_checks.h"
#include "support/system_store.h"
#include "support/test_env.h"

namespace tst_velmora2_as_a_user_detail {

using demo_test::Program;

constexpr int kWindowTimeoutMs = 90000;
constexpr int kPlayTimeoutMs = 60000;
// An open during an outage ends in the error with its retry within the open's limits (source
// probe, engine attempts and their back-off: about 40 s here, at most 2.5 min).
constexpr int kOutageErrorTimeoutMs = 180000;
constexpr int kExitTimeoutMs = 30000;
// The episode arrows: in the header above the player on wide pages, in the row below it on the
// narrow one.
constexpr int kEpisodeRowBelowPlayer = 48;
// The default window and the small layout (below 768 logical pixels).
constexpr QSize kDefaultSize(1280, 720);
constexpr QSize kSmallSize(700, 650);
// The player header's row above the picture, and the dub list's rows below it.
constexpr int kHeaderAbovePlayer = 32;
constexpr int kDubNameFromLeft = 150;
constexpr int kNextEpisodeFromRight = 32;
constexpr int kFirstDubRowBelowTop = 38;
constexpr int kDubRowPitch = 68;

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args);
}

// Whether `c` is the page's background (dark blue-grey, the same in both layouts).
bool nearColor(QColor a, QColor b, int tolerance = 10)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

struct Picture {
    double meanLuma = 0;
    int coloured = 0; // sampled points with a clear colour or brightness
};

Picture measure(const QImage& img, const QRect& r)
{
    Picture p;
    double sum = 0;
    int n = 0;
    for (int y = r.top() + r.height() / 5; y < r.bottom() - r.height() / 5; y += 4)
        for (int x = r.left() + 4; x < r.right() - 4; x += 4) {
            const QColor c = img.pixelColor(x, y);
            const double luma = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            sum += luma;
            ++n;
            if (luma > 40)
                ++p.coloured;
        }
    p.meanLuma = n ? sum / n : 0;
    return p;
}

// The demo clips carry a white square that crosses the picture's lower band: the middle of the
// white points of that band (none when there are too few). A playing clip moves it; a still
// picture, a preview or a loader keeps it where it is.
std::optional<double> markerX(const QImage& img, const QRect& r)
{
    qint64 sum = 0;
    int n = 0;
    for (int y = r.top() + r.height() * 80 / 100; y < r.top() + r.height() * 95 / 100; y += 2)
        for (int x = r.left(); x < r.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() >= 215 && c.green() >= 215 && c.blue() >= 215) {
                sum += x;
                ++n;
            }
        }
    if (n < 30)
        return std::nullopt;
    return double(sum) / n;
}

// Amber points (the retry icon of the error view) around the middle of `r`.
int amberPoints(const QImage& img, const QRect& r)
{
    int n = 0;
    const QRect middle(r.center().x() - r.width() / 6, r.center().y() - r.height() / 4, r.width() / 3, r.height() / 3);
    for (int y = middle.top(); y < middle.bottom(); y += 2)
        for (int x = middle.left(); x < middle.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 140 && c.green() > 80 && c.green() < 175 && c.blue() < 90 && c.red() - c.blue() > 90)
                ++n;
        }
    return n;
}

// The middle of the amber points of `r` (the watch button's play mark), if there are some.
std::optional<QPoint> amberCentre(const QImage& img, const QRect& r)
{
    qint64 sx = 0, sy = 0, n = 0;
    for (int y = r.top(); y < r.bottom(); y += 2)
        for (int x = r.left(); x < r.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 120 && c.green() < 190 && c.blue() < 80) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n < 20)
        return std::nullopt;
    return QPoint(int(sx / n), int(sy / n));
}

} // namespace tst_velmora2_as_a_user_detail

using namespace tst_velmora2_as_a_user_detail;

class TstVelmora2AsAUser : public QObject {
    Q_OBJECT

    testsupport::TempDir dir_;
    Program wm_;
    Program backend_;
    Program app_;
    QString overrides_;
    QProcessEnvironment appEnv_;
    const fakeserver::DemoTitle* title_ = nullptr;
    int shots_ = 0;

    // ---- the screen ---------------------------------------------------------------------------

    // The program's window as the X server has it now (the toolkit makes a new native window when
    // the first GL surface joins it, so an earlier id can be gone).
    QString window() const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                        QStringLiteral("velmora2")})
            .section(QLatin1Char('\n'), -1, -1);
    }

    QImage grab() const
    {
        const QString id = window();
        if (id.isEmpty())
            return {};
        // The X server's picture of the window (ImageMagick's import: GetImage on the window).
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), id, QStringLiteral("png:-")});
        if (!import.waitForFinished(20000))
            return {};
        return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }

    QSize windowSize() const
    {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window()});
        const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const auto m = size.match(geometry);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    }

    void shot(const QImage& img, const QString& label)
    {
        screenshots::save(img, QStringLiteral("as-a-user-%1-%2").arg(++shots_, 2, 10, QLatin1Char('0')).arg(label));
    }

    // The player's picture area (16:9): found by its left edge, a column where a long run of rows
    // is not the page's background, starting below the window's top (or at it when the player fills
    // the window's width, as in full screen), with a width to match. The part inside the window.
    std::optional<QRect> findPlayer(const QImage& img) const
    {
        if (img.isNull())
            return std::nullopt;
        // Full screen: the player is the window.
        if (img.size() == QGuiApplication::primaryScreen()->size())
            return img.rect();
        // The page shows at the window's lower right corner in every layout (the narrow player spans
        // the whole width).
        const QColor background = img.pixelColor(img.width() - 3, img.height() - 3);
        const auto isBackground = [&](int x, int y) { return nearColor(img.pixelColor(x, y), background); };
        for (int x = 0; x < img.width() / 2; x += 2) {
            int runStart = -1;
            for (int y = 0; y <= img.height(); ++y) {
                const bool inside = y < img.height() && !isBackground(x, y);
                if (inside && runStart < 0)
                    runStart = y;
                if (inside || runStart < 0)
                    continue;
                const int run = y - runStart;
                const int probe = runStart + std::min(run / 2, 40);
                int right = x;
                for (int gap = 0; right < img.width() - 1 && gap < 8; ++right)
                    gap = isBackground(right, probe) ? gap + 1 : 0;
                const int width = right - 8 - x + 1;
                const int fullHeight = width * 9 / 16;
                const bool tallEnough = run >= fullHeight * 95 / 100 || (y == img.height() && run >= fullHeight / 2);
                const bool startsWell = runStart > 0 || width >= img.width() * 9 / 10;
                if (width >= img.width() / 3 && tallEnough && run <= fullHeight * 105 / 100 + 2 && startsWell)
                    return QRect(x, runStart, width, std::min(fullHeight, img.height() - runStart));
                // The narrow page's bar runs straight into the player above it: the run's last
                // 16:9 rows, when it ends inside the window.
                if (width >= img.width() * 9 / 10 && run > fullHeight && y < img.height())
                    return QRect(x, y - fullHeight, width, fullHeight);
                runStart = -1;
            }
        }
        return std::nullopt;
    }

    // The player fully shown below its header (wheel notches over the page as needed).
    bool scrollToPlayer(QRect* player, QString* why)
    {
        for (int notch = 0; notch < 12; ++notch) {
            const QImage img = grab();
            const auto found = findPlayer(img);
            // Below its header, with most of it inside the window.
            if (found && found->top() >= 2 * kHeaderAbovePlayer && found->height() >= found->width() * 9 / 16 * 3 / 5) {
                *player = *found;
                return true;
            }
            const bool below = !found || found->top() >= 2 * kHeaderAbovePlayer;
            pointAt(QPoint(img.width() * 3 / 5, img.height() / 2));
            xdotool({QStringLiteral("click"), below ? QStringLiteral("5") : QStringLiteral("4")});
            QTest::qWait(600); // the smooth scroll's animation
        }
        const QImage last = grab();
        shot(last, QStringLiteral("no-player"));
        *why = QStringLiteral("the player did not come into the window (picture %1x%2, pointer %3, window %4)")
                   .arg(last.width()).arg(last.height()).arg(xdotool({QStringLiteral("getmouselocation")})).arg(window());
        return false;
    }

    void pointAt(QPoint at) const
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window(), QString::number(at.x()),
                 QString::number(at.y())});
    }

    void clickAt(QPoint at) const
    {
        pointAt(at);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    void key(const QString& name) const { xdotool({QStringLiteral("key"), name}); }

    // A picture that is not black and plays: two looks a moment apart show the clip's marker moved.
    // The clips are short: when one stands still (ended or paused), the user starts it again.
    // `moving` false: the clip's picture shows (not black, its marker there) without asking that it
    // plays.
    bool showsMovingPicture(const QString& label, QString* why, bool moving = true, int timeoutMs = kPlayTimeoutMs)
    {
        QElapsedTimer t;
        t.start();
        QImage last;
        Picture seen;
        int tries = 0;
        while (t.elapsed() < timeoutMs) {
            const QImage a = grab();
            const auto player = findPlayer(a);
            last = a;
            if (player) {
                QTest::qWait(250);
                const QImage b = grab();
                seen = measure(b, *player);
                last = b;
                const auto before = markerX(a, *player);
                const auto after = markerX(b, *player);
                if (seen.meanLuma > 20 && seen.coloured > 100 && before && after
                    && (!moving || std::abs(*after - *before) >= 4)) {
                    shot(b, label);
                    return true;
                }
                // A still picture (the short clip ended, or it is paused): the user clicks the
                // picture (which also gives the player the keyboard after a layout change) or, the
                // next time, presses Space; either plays it, again from its start once it ended
                // (and when it was playing after all, it pauses and the next round plays).
                if (++tries % 6 == 0 && seen.coloured > 100) {
                    if (tries % 12 == 0)
                        key(QStringLiteral("space"));
                    else
                        clickAt(player->center());
                }
            }
            QTest::qWait(250);
        }
        shot(last, label + QStringLiteral("-failed"));
        *why = QStringLiteral("%1: no moving picture in the player (mean brightness %2, bright points %3)")
                   .arg(label)
                   .arg(seen.meanLuma)
                   .arg(seen.coloured);
        return false;
    }

    bool resizeTo(QSize size, QString* why)
    {
        xdotool({QStringLiteral("windowsize"), window(), QString::number(size.width()), QString::number(size.height())});
        if (!testsupport::waitUntil([&] { return windowSize() == size; }, 10000)) {
            *why = QStringLiteral("the window is %1x%2, not %3x%4")
                       .arg(windowSize().width()).arg(windowSize().height()).arg(size.width()).arg(size.height());
            return false;
        }
        QTest::qWait(800); // the layout switch's animation
        return appRunning(why);
    }

    bool appRunning(QString* why) const
    {
        if (app_.process.state() == QProcess::Running)
            return true;
        *why = QStringLiteral("velmora2 ended: %1").arg(app_.output.right(3000));
        return false;
    }

    int dubRow(fakeserver::DemoDubSource source) const
    {
        int i = 0;
        for (const fakeserver::DemoDub& d : title_->dubs) {
            if (d.source == source)
                return i;
            ++i;
        }
        return -1;
    }

    // The header's dub list opened and the row of the first dub of `source` pressed; its episode
    // then plays (a Kodik episode after a tap on its preloader).
    bool chooseDub(fakeserver::DemoDubSource source, const QString& label, QString* why)
    {
        QRect player;
        if (!scrollToPlayer(&player, why))
            return false;
        clickAt(QPoint(player.left() + kDubNameFromLeft, player.top() - kHeaderAbovePlayer));
        QTest::qWait(700); // the list's animation
        const int row = dubRow(source);
        clickAt(QPoint(player.left() + kDubNameFromLeft, player.top() + kFirstDubRowBelowTop + kDubRowPitch * row));
        QTest::qWait(1500);
        if (source == fakeserver::DemoDubSource::kodik) {
            if (!scrollToPlayer(&player, why))
                return false;
            clickAt(player.center());
        }
        return showsMovingPicture(label, why);
    }

private slots:
    void initTestCase()
    {
        if (testsupport::privateSystemCertsFolder().isEmpty())
            QSKIP("needs a private system certificate folder (run through CTest as root)");
        for (const char* tool : {"xdotool", "openbox", "import", "xprop", "dbus-run-session", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        static const fakeserver::DemoCatalogue catalogue;
        title_ = catalogue.titleWithEverySource();
        QVERIFY(title_);

        wm_.start(QStringLiteral("openbox"), {}, QProcessEnvironment::systemEnvironment());
        QVERIFY(testsupport::waitUntil([] {
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        }, 20000));

        overrides_ = dir_.filePath(QStringLiteral("overrides.json"));
        QVERIFY2(demo_test::startDemoBackend(backend_, QStringLiteral(DEMO_BACKEND_PATH), overrides_,
                                             dir_.filePath(QStringLiteral("state"))),
                 qPrintable(backend_.output));
        // The backend's CA goes where an administrator puts one; the file keeps only the hosts.
        QFile file(overrides_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        const QByteArray ca = o.take(QStringLiteral("trustedRootPem")).toString().toUtf8();
        QVERIFY(!ca.isEmpty());
        QString error;
        QVERIFY2(testsupport::addToSystemStore(ca, &error), qPrintable(error));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(o).toJson());
        file.close();

        appEnv_ = QProcessEnvironment::systemEnvironment();
        appEnv_.insert(QStringLiteral("VELMORA_DEV_OVERRIDES_FILE"), overrides_);
        appEnv_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    void cleanupTestCase()
    {
        if (backend_.process.state() == QProcess::Running)
            ::kill(pid_t(backend_.process.processId()), SIGCONT);
    }

    void aUserStartsWatchesAndQuits()
    {
        // 1. Start: a session bus of its own with an unlocked keyring, as a desktop session has.
        app_.start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("printf e2e-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                                   "exec \"$@\""),
                    QStringLiteral("sh"), QStringLiteral(VELMORA2_PATH)},
                   appEnv_);
        QVERIFY(app_.process.waitForStarted(30000));
        QString first;
        QVERIFY(testsupport::waitUntil([&] {
            first = window();
            return !first.isEmpty() || app_.process.state() != QProcess::Running;
        }, kWindowTimeoutMs));
        QVERIFY2(!first.isEmpty(), qPrintable(QStringLiteral("no window; velmora2 %1 (exit %2): %3")
                                                    .arg(app_.process.state() == QProcess::Running ? QStringLiteral("runs") : QStringLiteral("ended"))
                                                    .arg(app_.process.exitCode())
                                                    .arg(app_.output.right(3000))));
        QCOMPARE(windowSize(), kDefaultSize);
        // The home screen's lists arrive over TLS verified against the system's store.
        QVERIFY2(testsupport::waitUntil([&] { return backend_.output.contains(QLatin1String("GET ListAnime 200")); },
                                        kWindowTimeoutMs),
                 qPrintable(app_.output.right(3000)));

        struct Step {
            const char* name;
            std::function<bool(QString*)> run;
        };
        const QList<Step> steps{
            {"open the title by a link", [&](QString* why) {
                 QProcess second;
                 second.setProcessEnvironment(appEnv_);
                 second.start(QStringLiteral(VELMORA2_PATH), {QStringLiteral("velmora://anime?id=%1").arg(title_->animeId)});
                 if (!second.waitForFinished(30000) || second.exitCode() != 0) {
                     *why = QStringLiteral("the second start did not hand over its link");
                     return false;
                 }
                 return testsupport::waitUntil([&] { return backend_.output.contains(QLatin1String("GET GetDescription 200")); },
                                               30000);
             }},
            {"the backend's dub plays inline", [&](QString* why) {
                 QRect player;
                 if (!scrollToPlayer(&player, why))
                     return false;
                 clickAt(player.center());
                 return showsMovingPicture(QStringLiteral("inline"), why);
             }},
            {"full screen", [&](QString* why) {
                 key(QStringLiteral("f"));
                 const QSize screen = QGuiApplication::primaryScreen()->size();
                 if (!testsupport::waitUntil([&] { return windowSize() == screen; }, 10000)) {
                     *why = QStringLiteral("the window did not fill the screen");
                     return false;
                 }
                 return showsMovingPicture(QStringLiteral("full-screen"), why);
             }},
            {"back from full screen", [&](QString* why) {
                 key(QStringLiteral("Escape"));
                 if (!testsupport::waitUntil([&] { return windowSize() == kDefaultSize; }, 10000)) {
                     *why = QStringLiteral("the window did not come back from full screen");
                     return false;
                 }
                 QRect player;
                 if (!scrollToPlayer(&player, why))
                     return false;
                 // The clip has ended meanwhile: the next episode plays in the moved player.
                 clickAt(QPoint(player.right() - kNextEpisodeFromRight, player.top() - kHeaderAbovePlayer));
                 return showsMovingPicture(QStringLiteral("after-full-screen"), why);
             }},
            {"the Kodik dub", [&](QString* why) {
                 return chooseDub(fakeserver::DemoDubSource::kodik, QStringLiteral("kodik"), why);
             }},
            {"the AnimeVost dub", [&](QString* why) {
                 return chooseDub(fakeserver::DemoDubSource::animeVost, QStringLiteral("animevost"), why);
             }},
            {"an outage during an open ends in the error with its retry", [&](QString* why) {
                 if (!chooseDub(fakeserver::DemoDubSource::backend, QStringLiteral("backend-again"), why))
                     return false;
                 QRect player;
                 if (!scrollToPlayer(&player, why))
                     return false;
                 ::kill(pid_t(backend_.process.processId()), SIGSTOP);
                 clickAt(QPoint(player.right() - kNextEpisodeFromRight, player.top() - kHeaderAbovePlayer));
                 QImage last;
                 const bool error = testsupport::waitUntil([&] {
                     last = grab();
                     const auto p = findPlayer(last);
                     return p && amberPoints(last, *p) > 40;
                 }, kOutageErrorTimeoutMs);
                 shot(last, QStringLiteral("outage-error"));
                 ::kill(pid_t(backend_.process.processId()), SIGCONT);
                 if (!error) {
                     *why = QStringLiteral("no error with a retry during the outage");
                     return false;
                 }
                 // The retry icon sits just above the middle of the player.
                 const auto p = findPlayer(last);
                 clickAt(QPoint(p->center().x(), p->center().y() - p->height() / 30));
                 return showsMovingPicture(QStringLiteral("after-retry"), why);
             }},
            {"the small layout", [&](QString* why) {
                 if (!resizeTo(kSmallSize, why))
                     return false;
                 // The narrow page opens on the title's description: its "СМОТРЕТЬ" button (the
                 // amber play mark at its left, in the lower half; the rating above is amber too)
                 // leads to the player.
                 const QImage page = grab();
                 const auto watch = amberCentre(page, QRect(0, page.height() / 2, page.width(), page.height() / 2));
                 if (watch)
                     clickAt(QPoint(page.width() / 2, watch->y()));
                 QImage shown;
                 if (!testsupport::waitUntil([&] { return findPlayer(shown = grab()).has_value(); }, 15000)) {
                     *why = QStringLiteral("no player on the narrow page");
                     return false;
                 }
                 const QRect player = *findPlayer(shown);
                 clickAt(QPoint(player.right() - kNextEpisodeFromRight, player.bottom() + kEpisodeRowBelowPlayer));
                 return showsMovingPicture(QStringLiteral("small-layout"), why);
             }},
            {"back to the default layout", [&](QString* why) {
                 QRect player;
                 if (!resizeTo(kDefaultSize, why) || !scrollToPlayer(&player, why))
                     return false;
                 clickAt(QPoint(player.right() - kNextEpisodeFromRight, player.top() - kHeaderAbovePlayer));
                 return showsMovingPicture(QStringLiteral("default-layout-again"), why);
             }},
        };
        for (const Step& step : steps) {
            QString why;
            const bool ok = step.run(&why) && appRunning(&why);
            QVERIFY2(ok, qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(step.name), why)));
        }

        // Last: the window's close button (the window manager's close) ends the program cleanly.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window()});
        key(QStringLiteral("alt+F4"));
        QVERIFY2(app_.process.waitForFinished(kExitTimeoutMs), "velmora2 did not quit");
        QCOMPARE(app_.process.exitStatus(), QProcess::NormalExit);
        if (app_.process.exitCode() != 0) {
            // The sanitizer's report when there is one, else the end of the output.
            const qsizetype report = app_.output.indexOf(QLatin1String("Sanitizer"));
            QFAIL(qPrintable(QStringLiteral("velmora2 exited with %1: %2")
                                 .arg(app_.process.exitCode())
                                 .arg(report >= 0 ? app_.output.mid(std::max<qsizetype>(0, report - 200), 6000)
                                                  : app_.output.right(3000))));
        }
    }
};

QTEST_MAIN(TstVelmora2AsAUser)
#include "tst_velmora2_as_a_user.moc"
