// The end of the run inside the process: the root widget goes first, holders go newest first
// (the session before the holders it was handed), the session hooks it installed are gone with it,
// a preference change made just before the quit is in the file, a task the teardown resumes "later"
// still ends, and crash reporting stops sending.
#include <QtTest>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include "app_shutdown.h"
#include "components/authorized.h"
#include "home_page/providers/auth_provider.h"
#include "home_page/providers/feed_provider.h"
#include "navigation/route_completion.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"
#include "provider_container.h"
#include "utils/shared_prefs.h"

class TestAppShutdown : public QObject {
    Q_OBJECT
private slots:
    void quitTearsDownInOrder()
    {
        testsupport::TempDir dir;
        testsupport::FakeSecureStore secureStore;
        std::unique_ptr<SecureStorage> secure = secureStore.storage();
        SharedPrefs::setInstance(std::make_unique<SharedPrefs>(*secure, dir.path()));
        const QString file = SharedPrefs::instance().storeFilePath();
        QVERIFY(testsupport::run(SharedPrefs::instance().init()).value_or(nullptr));
        CrashReporter::setCollectionEnabled(true);

        QStringList gone;
        auto* root = new QWidget;
        QPointer<QWidget> rootWatch(root);
        AppShutdown::setRootWidget(root);
        connect(root, &QObject::destroyed, this, [&] { gone << "root"; });
        AuthProvider* auth = providers().authProvider();
        connect(auth, &QObject::destroyed, this, [&] { gone << "session"; });
        connect(providers().feedProvider(), &QObject::destroyed, this, [&] { gone << "feed"; });

        // A page opener waits on its route, which the root's teardown completes: its resumption
        // is queued for later, and once the event loop has ended later comes only from the quit.
        RouteCompletion route;
        bool openerDone = false;
        spawn([](RouteCompletion r, bool& done) -> QCoro::Task<void> {
            co_await r;
            done = true;
        }(route, openerDone));
        connect(root, &QObject::destroyed, this, [route]() mutable { route.complete(); });

        // Not awaited: the write is still pending when the quit comes.
        spawn(SharedPrefs::instance().setTheme(1));
        AppShutdown::shutDown();
        QVERIFY(openerDone);

        QCOMPARE(gone, (QStringList{"root", "session", "feed"}));
        QVERIFY(!rootWatch);
        QVERIFY(AppShutdown::isShuttingDown());
        QVERIFY(!CrashReporter::isCollectionEnabled());
        QVERIFY(SharedPrefs::instanceIfCreated() == nullptr);
        // The session's hooks left with it: asking for the session reaches no destroyed holder.
        QVERIFY(!Authorized::session().signedIn());

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value("theme_key").toInt(), 1);

        // A second call (aboutToQuit after an explicit call) does nothing.
        AppShutdown::shutDown();
        secure.reset();
    }
};

QTEST_MAIN(TestAppShutdown)
#include "tst_app_shutdown.moc"
