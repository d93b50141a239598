// End to end: the demo_backend program and the real velmora2. The test signs in to the demo
// backend through the account service (trusting the backend only through the development override
// file, as the app does), leaves the session where a stored session lives, starts velmora2 against
// the same file, sees it talk to the backend as the signed-in user, and ends it as a desktop
// session would (SIGTERM): it must exit cleanly.
// velmora-test: timeout=240
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

#include "demo_program.h"
#include "fake_backend/demo_catalogue.h"
#include "home_page/services/authorization_service.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/api_host_resolver.h"
#include "utils/build_settings.h"
#include "utils/dev_overrides.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace tst_demo_end_to_end_detail {

using demo_test::kExitTimeoutMs;
using demo_test::Program;
constexpr int kSignedInTimeoutMs = 60000;

// The session as an earlier installation left it in the preference file (the secure store is
// not reachable in this test, so the app reads it from there).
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

} // namespace tst_demo_end_to_end_detail

using namespace tst_demo_end_to_end_detail;

class TstDemoEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void signedInAppTalksToTheDemoBackendAndQuitsCleanly()
    {
        testsupport::TempDir dir;
        const QString overrides = dir.filePath(QStringLiteral("overrides.json"));
        Program backend;
        QVERIFY2(demo_test::startDemoBackend(backend, QStringLiteral(DEMO_BACKEND_PATH), overrides,
                                             dir.filePath(QStringLiteral("state"))),
                 qPrintable(backend.output));
        QVERIFY(QFile::exists(overrides));

        // This process trusts the backend the way the app does: through the override file.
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
        QCOMPARE(user.userId, account.userId);

        // velmora2 in its own home, against the same override file.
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
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(DevOverrides::kEnvironmentVariable), overrides);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        const qsizetype before = backend.output.size();
        Program app;
        app.start(QStringLiteral(VELMORA2_PATH), {}, env);
        QVERIFY(app.process.waitForStarted(kExitTimeoutMs));

        // A request of velmora2 carrying the session's access token (or a refresh of it).
        const QRegularExpression signedIn(QStringLiteral("demo backend: \\w+ \\w+ 200 user=%1\\b").arg(user.userId));
        QVERIFY2(testsupport::waitUntil([&] { return signedIn.match(backend.output.mid(before)).hasMatch(); },
                                        kSignedInTimeoutMs),
                 qPrintable(backend.output.mid(before) + QStringLiteral("\n--- velmora2:\n") + app.output));
        QVERIFY2(app.process.state() == QProcess::Running, qPrintable(app.output));

        ::kill(pid_t(app.process.processId()), SIGTERM);
        QVERIFY(testsupport::waitUntil([&] { return app.process.state() == QProcess::NotRunning; }, kExitTimeoutMs));
        QString why;
        QVERIFY2(app.exitedCleanly(&why), qPrintable(why));

        ::kill(pid_t(backend.process.processId()), SIGTERM);
        QVERIFY(testsupport::waitUntil([&] { return backend.process.state() == QProcess::NotRunning; }, kExitTimeoutMs));
        QCOMPARE(backend.process.exitCode(), 0);
        QVERIFY(!QFile::exists(overrides)); // a stopped backend leaves no stale hosts behind
    }
};

QTEST_MAIN(TstDemoEndToEnd)
#include "tst_demo_end_to_end.moc"
