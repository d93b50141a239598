// velmora-test: xvfb timeout=300 libs=velmora_fake_backend
// The home screen end to end: the demo_backend program and the real velmora2 on a private X
// server. A stored session of the demo account makes velmora2 open on the home screen as a
// signed-in user; the test waits until the app has fetched the home rows, the watch history and
// its next episodes, then until the screen is drawn with content, and saves the screenshot
// (home_demo_1280x720.png in VELMORA_SCREENSHOT_DIR when set). No fixed delay: everything polls.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>

#include <csignal>
#include <cstdlib>

#include "demo/demo_program.h"
#include "fake_backend/demo_catalogue.h"
#include "home_page/services/authorization_service.h"
#include "support/fake_secure_store.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/api_host_resolver.h"
#include "utils/dev_overrides.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

#ifndef DEMO_BACKEND_PATH // a build without development overrides: the test is disabled
#define DEMO_BACKEND_PATH ""
#define VELMORA2_PATH ""
#endif

namespace tst_home_demo_process_detail {

constexpr int kContentTimeoutMs = 90000;
using demo_test::kExitTimeoutMs;
constexpr int kMinColours = 40; // a drawn page, not an empty window

using demo_test::Program;

void leaveStoredSession(const QString& dataHome, const User& user)
{
    const QDir folder(QDir(dataHome).filePath(QStringLiteral("velmora2")));
    QVERIFY(QDir().mkpath(folder.path()));
    const QJsonObject entries{{QStringLiteral("userKey"), QString::fromUtf8(user.toJsonText())},
                              {QStringLiteral("token_key"), user.token},
                              {QStringLiteral("refreshToken_key"), user.refreshToken}};
    QFile f(folder.filePath(QString::fromLatin1(SharedPrefs::kStoreFileName)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(entries).toJson());
}

int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Pixels of `a` and `b` (the same size) that differ by more than a faint shift in any channel.
qsizetype changedPixels(const QImage& a, const QImage& b)
{
    constexpr int kFaint = 32;
    qsizetype changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(p[x]) - qRed(q[x])) > kFaint || std::abs(qGreen(p[x]) - qGreen(q[x])) > kFaint
                || std::abs(qBlue(p[x]) - qBlue(q[x])) > kFaint)
                ++changed;
        }
    }
    return changed;
}

} // namespace tst_home_demo_process_detail

using namespace tst_home_demo_process_detail;

class TstHomeDemoProcess : public QObject {
    Q_OBJECT

private slots:
    void velmora2OpensOnTheHomeScreenWithRowsAndTheContinueRow()
    {
        testsupport::TempDir dir;
        const QString overrides = dir.filePath(QStringLiteral("overrides.json"));
        Program backend;
        QVERIFY2(demo_test::startDemoBackend(backend, QStringLiteral(DEMO_BACKEND_PATH), overrides,
                                             dir.filePath(QStringLiteral("state"))),
                 qPrintable(backend.output));

        qputenv(DevOverrides::kEnvironmentVariable, QFile::encodeName(overrides));
        QVERIFY(DevOverrides::load());
        DevOverrides::applyHosts();
        QVERIFY(DevOverrides::addTrustedRoot());
        ApiHostResolver::instance().resetForTests();
        testsupport::FakeSecureStore secure;
        SecureStorage::setInstance(secure.storage());
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.filePath(QStringLiteral("prefs"))));
        QVERIFY(testsupport::run(SharedPrefs::instance().init()));
        const auto account = fakeserver::DemoCatalogue::seededAccount();
        AuthorizationService auth;
        const auto login = testsupport::run(auth.login(account.email, account.password));
        QVERIFY(login && login->value && login->value->user);
        const User user = *login->value->user;

        const QString home = dir.filePath(QStringLiteral("app-home"));
        for (const char* sub : {"cache", "config", "data", "runtime"})
            QVERIFY(QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub)));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        leaveStoredSession(home + QStringLiteral("/data"), user);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QString::fromLatin1(DevOverrides::kEnvironmentVariable), overrides);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        const qsizetype before = backend.output.size();
        Program app;
        app.start(QStringLiteral(VELMORA2_PATH), {}, env);
        QVERIFY(app.process.waitForStarted(kExitTimeoutMs));

        // The rows, the history and its next episodes were fetched for the signed-in user.
        const auto asked = [&](const char* method) {
            const QRegularExpression re(QStringLiteral("demo backend: \\w+ %1 200 user=%2\\b").arg(QLatin1String(method)).arg(user.userId));
            return re.match(backend.output.mid(before)).hasMatch();
        };
        QVERIFY2(testsupport::waitUntil([&] {
                     return asked("SeasonAnime") && asked("MostCommentedAnimes") && asked("ListAnime") && asked("LatestWatch")
                            && asked("NextEpisodes");
                 }, kContentTimeoutMs),
                 qPrintable(backend.output.mid(before) + QStringLiteral("\n--- velmora2:\n") + app.output));

        // Then the screen shows content: a drawn page that stays as it is over three grabs in a row.
        // The home backdrop moves by itself (its glow bobs, season icons drift), so a grab counts as
        // the same picture when only faint shifts and a few small icons changed (under 0.5 % of it).
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QImage last;
        QImage previous;
        QImage shot;
        int grabs = 0;
        int stillPairs = 0;
        const bool settled = testsupport::waitUntil([&] {
            const QImage now = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            ++grabs;
            const bool same = colourCount(now) >= kMinColours && now.size() == last.size()
                              && changedPixels(now, last) * 200 < qsizetype(now.width()) * now.height();
            stillPairs = same ? stillPairs + 1 : 0;
            previous = last;
            last = now;
            if (stillPairs >= 2)
                shot = now;
            return stillPairs >= 2;
        }, kContentTimeoutMs);
        if (!settled) {
            screenshots::save(previous, QStringLiteral("home_demo_unsettled_1"));
            screenshots::save(last, QStringLiteral("home_demo_unsettled_2"));
        }
        QVERIFY2(settled, qPrintable(QStringLiteral("%1 grabs, the last with %2 colours\n%3")
                                         .arg(grabs).arg(last.isNull() ? 0 : colourCount(last)).arg(app.output)));
        screenshots::save(shot, QStringLiteral("home_demo_%1x%2").arg(shot.width()).arg(shot.height()));
        QVERIFY2(app.process.state() == QProcess::Running, qPrintable(app.output));

        ::kill(pid_t(app.process.processId()), SIGTERM);
        QVERIFY(testsupport::waitUntil([&] { return app.process.state() == QProcess::NotRunning; }, kExitTimeoutMs));
        QString why;
        QVERIFY2(app.exitedCleanly(&why), qPrintable(why));
        ::kill(pid_t(backend.process.processId()), SIGTERM);
        QVERIFY(testsupport::waitUntil([&] { return backend.process.state() == QProcess::NotRunning; }, kExitTimeoutMs));
    }
};

QTEST_MAIN(TstHomeDemoProcess)
#include "tst_home_demo_process.moc"
