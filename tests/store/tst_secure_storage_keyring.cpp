// velmora-test: dbus timeout=120
// SecureStorage over QtKeychain against a real Secret Service: a private gnome-keyring-daemon on
// the test's own session bus, unlocked with a throwaway password.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QTest>

#include "support/test_env.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

class TestSecureStorageKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "needs a private session bus");
        const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
        QVERIFY2(!daemon.isEmpty(), "gnome-keyring-daemon is not installed");
        keyring_.setProgram(daemon);
        keyring_.setArguments({"--foreground", "--unlock", "--components=secrets"});
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start();
        QVERIFY(keyring_.waitForStarted(10'000));
        // A non-empty password is needed; an empty one leaves the keyring unusable.
        const QByteArray password = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        keyring_.write(password);
        keyring_.closeWriteChannel();
        QVERIFY(testsupport::waitUntil(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value();
            },
            20'000));
    }

    void cleanupTestCase()
    {
        keyring_.terminate();
        if (!keyring_.waitForFinished(5'000))
            keyring_.kill();
    }

    void writeReadDeleteRoundTrip()
    {
        SecureStorage storage(std::make_unique<QtKeychainBackend>(service()));
        QList<SecureStorage::Failure> reports;
        storage.setFailureReporter([&](const SecureStorage::Failure& f) { reports << f; });

        const QString value = QStringLiteral("{\"name\":\"Мира\",\"token\":\"a.b.c\"}");
        QVERIFY(QCoro::waitFor(storage.write("userKey", value)));
        QCOMPARE(QCoro::waitFor(storage.read("userKey")), std::optional<QString>(value));
        QVERIFY(QCoro::waitFor(storage.write("userKey", "second")));
        QCOMPARE(QCoro::waitFor(storage.read("userKey")), std::optional<QString>("second"));
        QCoro::waitFor(storage.remove("userKey"));
        QCOMPARE(QCoro::waitFor(storage.read("userKey")), std::optional<QString>());
        QCoro::waitFor(storage.remove("userKey")); // already gone: not a failure
        QVERIFY(reports.isEmpty());
    }

    // The store's exchanges with the Secret Service go on while the caller's thread is busy (start-up
    // drawing its first frames): when the thread is free again, the answer is already waiting as an
    // event, and no socket has to be read on the caller's thread to finish the read.
    void aReadGoesOnWhileTheCallersThreadIsBusy()
    {
        SecureStorage storage(std::make_unique<QtKeychainBackend>(service()));
        QVERIFY(QCoro::waitFor(storage.write("token_key", "busy-read")));
        std::optional<QString> value;
        bool done = false;
        auto read = [&]() -> QCoro::Task<void> {
            value = co_await storage.read("token_key");
            done = true;
        };
        QCoro::Task<void> task = read();
        for (int round = 0; round < 5; ++round)
            QCoreApplication::sendPostedEvents(); // the store hands the read on
        QThread::msleep(3000);
        for (int round = 0; round < 50 && !done; ++round)
            QCoreApplication::sendPostedEvents(); // posted events only: no socket is read here
        QVERIFY(done);
        QCOMPARE(value, std::optional<QString>("busy-read"));
        QCoro::waitFor(std::move(task));
        QCoro::waitFor(storage.remove("token_key"));
    }

    void sessionSurvivesARestart()
    {
        testsupport::TempDir dir;
        const QString svc = service();
        User user;
        user.userId = 11;
        user.name = "Кира";
        user.token = "access-token";
        user.refreshToken = "refresh-token";
        user.tokenCreated = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        user.rank.nameEng = "Rookie";
        user.rank.nameRus = "Новичок";
        {
            SecureStorage storage(std::make_unique<QtKeychainBackend>(svc));
            SharedPrefs prefs(storage, dir.path());
            QVERIFY(QCoro::waitFor(prefs.init()));
            QCoro::waitFor(prefs.setAuthUser(user));
            QVERIFY(QCoro::waitFor(prefs.whenWritten()));
        }
        SecureStorage storage(std::make_unique<QtKeychainBackend>(svc));
        SharedPrefs prefs(storage, dir.path());
        QVERIFY(QCoro::waitFor(prefs.init()));
        QCOMPARE(prefs.user(), std::optional<User>(user));
        QCOMPARE(prefs.token(), QStringLiteral("access-token"));
        QCOMPARE(prefs.refreshToken(), QStringLiteral("refresh-token"));
        QCoro::waitFor(prefs.resetUser());
        QCOMPARE(QCoro::waitFor(storage.read("token_key")), std::optional<QString>());
    }

private:
    static QString service()
    {
        return QStringLiteral("velmora-test-%1").arg(QRandomGenerator::system()->generate(), 0, 16);
    }

    QProcess keyring_;
};

QTEST_GUILESS_MAIN(TestSecureStorageKeyring)
#include "tst_secure_storage_keyring.moc"
