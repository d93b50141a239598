// No Secret Service at all (no session bus): the real QtKeychain backend fails fast, callers get
// the fallback results and the session lives in memory only.
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "support/test_env.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

// Checks how secure storage and the preferences on top of it behave when the platform's secret
// store cannot be reached. The bus address is removed from the process environment before the
// first test, because it has to be gone when a backend first looks for the bus. One test drives
// SecureStorage directly and looks at results, elapsed time and reports. The other signs a user in
// through SharedPrefs, reads the session back and then searches the store file for its keys.
class TestSecureStorageUnavailable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void operationsFailQuicklyAndAreReportedOnce()
    {
        SecureStorage storage(std::make_unique<QtKeychainBackend>());
        QList<SecureStorage::Failure> reports;
        storage.setFailureReporter([&](const SecureStorage::Failure& f) { reports << f; });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QCoro::waitFor(storage.write("token_key", "secret")), false);
        QCOMPARE(QCoro::waitFor(storage.write("token_key", "secret")), false);
        QCOMPARE(QCoro::waitFor(storage.read("token_key")), std::optional<QString>());
        QCoro::waitFor(storage.remove("token_key"));
        QVERIFY(timer.elapsed() < SecureStorage::kOperationTimeoutMs);
        // Four operations failed, but the two writes share a key and count once, which leaves
        // write, read and delete.
        QCOMPARE(reports.size(), 3);
        for (const auto& r : reports) {
            QVERIFY(!r.error.code.isEmpty());
            // The value passed to write() must not turn up in the text of a report.
            QVERIFY(!r.error.text.contains("secret"));
        }
    }

    void sessionStaysInMemory()
    {
        testsupport::TempDir dir;
        SecureStorage storage(std::make_unique<QtKeychainBackend>());
        storage.setFailureReporter([](const SecureStorage::Failure&) {});
        SharedPrefs prefs(storage, dir.path());
        QVERIFY(QCoro::waitFor(prefs.init()));
        QVERIFY(!prefs.user());
        User user;
        user.userId = 3;
        user.name = "guest";
        user.token = "t";
        user.refreshToken = "r";
        user.tokenCreated = QDateTime::currentDateTimeUtc();
        QCoro::waitFor(prefs.setAuthUser(user));
        QCOMPARE(prefs.userId(), QStringLiteral("3"));
        QCOMPARE(prefs.token(), QStringLiteral("t"));
        QVERIFY(prefs.flush());
        QFile file(prefs.storeFilePath());
        // A file that cannot be opened passes as well: without a file there is no copy of the
        // session on disk.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains("token_key"));
            QVERIFY(!bytes.contains("userKey"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSecureStorageUnavailable)
#include "tst_secure_storage_unavailable.moc"
