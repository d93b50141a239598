// velmora-test: dbus timeout=120
// Wake lock: owner tags, the apply chain (never two platform calls at once), failures, and the
// Linux platform over a fake org.freedesktop.ScreenSaver service on a private session bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QCoroTimer>
#include <QtTest>

#include "support/test_env.h"
#include "utils/async.h"
#include "utils/wake_lock.h"

namespace {

// A platform whose switches take a while (real timer) and that records overlap and calls.
class SlowPlatform final : public WakelockPlatform {
public:
    // The test and the platform each hold this log by shared_ptr, so a test can still read the
    // counters after the service has taken the platform over.
    struct Log {
        QStringList calls;
        int running = 0;
        // Highest value running has reached. It stays at 1 while switches follow one another, and
        // a switch that began during another's wait would raise it to 2.
        int maxRunning = 0;
        // Read after the wait, so its value when a switch ends decides the result, not its value
        // when the switch began.
        bool fail = false;
    };
    explicit SlowPlatform(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    QCoro::Task<bool> setWakelock(bool on) override
    {
        // The local copy lives in the coroutine frame. Code after the co_await then needs no
        // member of this object, which may have been replaced while the switch was suspended.
        std::shared_ptr<Log> log = log_;
        log->calls.append(on ? QStringLiteral("on") : QStringLiteral("off"));
        log->running += 1;
        log->maxRunning = std::max(log->maxRunning, log->running);
        // Suspending here while running is still raised is what makes an overlap visible. A body
        // without a wait would finish before a second call could start.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // real time: not the injected clock
        log->running -= 1;
        co_return !log->fail;
    }

private:
    std::shared_ptr<Log> log_;
};

// The screen saver service as a desktop session offers it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Raised before use, so the first Inhibit call hands out 42.
    quint32 nextCookie = 41;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        ++nextCookie;
        calls.append(QStringLiteral("Inhibit:%1:%2:%3").arg(application, reason).arg(nextCookie));
        return nextCookie;
    }
    void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit:%1").arg(cookie)); }
};

// Sets the flag once the wrapped task has ended. QCoro tasks start at once, so a task that is
// already complete sets it before the call returns. The flag must outlive the task.
QCoro::Task<void> markDone(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

class TestWakeLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();

    void ownersDecideTheLock();
    void unchangedSetQueuesNothing();
    void stepsNeverOverlap();
    void failedSwitchIsRetriedByNextChange();
    void screenSaverOverDBus();
    void screenSaverMissingFailsQuietly();

private:
    std::shared_ptr<SlowPlatform::Log> log_;
};

void TestWakeLock::init()
{
    // The service is reached through static calls, so owners and applied state would carry over
    // from one test function to the next without this reset. A new log then starts the call list
    // and counters from zero.
    AppWakelockService::resetForTests();
    log_ = std::make_shared<SlowPlatform::Log>();
    AppWakelockService::setPlatform(std::make_unique<SlowPlatform>(log_));
}

void TestWakeLock::cleanupTestCase()
{
    // init() resets only ahead of a test, so what the last one leaves behind is cleared here.
    AppWakelockService::resetForTests();
}

void TestWakeLock::ownersDecideTheLock()
{
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("player"), true));
    QVERIFY(AppWakelockService::isApplied());
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("downloads"), true));
    // The set shrinks from player and downloads to downloads alone. It is not empty, so the lock
    // stays on and the platform hears nothing.
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("player"), false));
    QVERIFY(AppWakelockService::isApplied());
    QCOMPARE(log_->calls, QStringList{"on"});
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("downloads")));
    QVERIFY(!AppWakelockService::isApplied());
    QCOMPARE(log_->calls, (QStringList{"on", "off"}));
    QVERIFY(AppWakelockService::owners().isEmpty());
}

void TestWakeLock::unchangedSetQueuesNothing()
{
    // Releasing a tag that never held the lock gives the current (complete) tail at once.
    bool done = false;
    // Nothing waits between this call and the check below, so the flag can only be set if the task
    // completes without suspending.
    spawn(markDone(AppWakelockService::release(QStringLiteral("cast")), &done));
    QVERIFY(done);

    QCoro::Task<void> first = AppWakelockService::setEnabled(QStringLiteral("cast"), true);
    bool secondDone = false;
    spawn(markDone(AppWakelockService::setEnabled(QStringLiteral("cast"), true), &secondDone));
    QVERIFY(!secondDone); // the second call gives the first call's step, still running
    QCoro::waitFor(std::move(first));
    // The second waiter may resume after the first, so its flag is polled rather than checked
    // directly.
    QVERIFY(testsupport::waitUntil([&] { return secondDone; }));
    QCOMPARE(log_->calls, QStringList{"on"});
    QCOMPARE(AppWakelockService::owners(), QSet<QString>{"cast"});
}

void TestWakeLock::stepsNeverOverlap()
{
    // Quick changes queue one step each behind the running one; each step reads the owners when
    // it runs, so the lock ends in the state the owners ask for.
    spawn(AppWakelockService::setEnabled(QStringLiteral("player"), true));
    // These calls follow without a return to the event loop, so the owner set moves from player to
    // empty, to cast, to cast and downloads before the first 20 ms wait can end.
    spawn(AppWakelockService::setEnabled(QStringLiteral("player"), false));
    spawn(AppWakelockService::setEnabled(QStringLiteral("cast"), true));
    // Steps run in order, so waiting for the last one also waits for those queued before it.
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("downloads"), true));
    QCOMPARE(log_->maxRunning, 1);
    QVERIFY(AppWakelockService::isApplied());
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("cast")));
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("downloads")));
    QVERIFY(!AppWakelockService::isApplied());
    QCOMPARE(log_->maxRunning, 1);
    // Only the two ends of the list are compared. How many switches happen in between is left
    // open.
    QCOMPARE(log_->calls.first(), QStringLiteral("on"));
    QCOMPARE(log_->calls.last(), QStringLiteral("off"));
}

void TestWakeLock::failedSwitchIsRetriedByNextChange()
{
    log_->fail = true;
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("player"), true));
    // The failed switch leaves the lock unapplied, yet player stays an owner.
    QVERIFY(!AppWakelockService::isApplied());
    log_->fail = false;
    // A different tag is used because setting player again would leave the owner set unchanged and
    // queue no step. The new step finds the lock wanted but not applied, so "on" is sent a second
    // time.
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("cast"), true));
    QVERIFY(AppWakelockService::isApplied());
    QCOMPARE(log_->calls, (QStringList{"on", "on"}));
}

void TestWakeLock::screenSaverOverDBus()
{
    // The service lives on its own connection to the test's private session bus.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-ss"));
    QVERIFY(serviceBus.isConnected());
    FakeScreenSaver screenSaver;
    // The object is registered before the service name, so a client that sees the name also finds
    // the object behind it.
    QVERIFY(serviceBus.registerObject(QString::fromLatin1(ScreenSaverWakelock::kPath), &screenSaver,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(QString::fromLatin1(ScreenSaverWakelock::kService)));

    // Takes the place of the slow platform that init() installed.
    AppWakelockService::setPlatform(std::make_unique<ScreenSaverWakelock>());
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("player"), true));
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("downloads"), true));
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("player")));
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("downloads")));
    // Four owner changes give two bus calls, since only the first owner's arrival and the last
    // one's departure switch the lock.
    QCOMPARE(screenSaver.calls.size(), 2);
    QVERIFY(screenSaver.calls[0].startsWith(QStringLiteral("Inhibit:")));
    QVERIFY(screenSaver.calls[0].endsWith(QStringLiteral(":42")));
    // The cookie from the Inhibit reply has to come back unchanged, as it tells the service which
    // request to end.
    QCOMPARE(screenSaver.calls[1], QStringLiteral("UnInhibit:42"));
    QVERIFY(!AppWakelockService::isApplied());

    // The name must be off the bus before the next test, which requires that nobody owns it.
    serviceBus.unregisterService(QString::fromLatin1(ScreenSaverWakelock::kService));
    serviceBus.unregisterObject(QString::fromLatin1(ScreenSaverWakelock::kPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-ss"));
}

void TestWakeLock::screenSaverMissingFailsQuietly()
{
    // A service left on the bus would let the switch succeed, and the checks below would then not
    // exercise the missing case.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(ScreenSaverWakelock::kService)));
    AppWakelockService::setPlatform(std::make_unique<ScreenSaverWakelock>());
    // waitFor returning at all is part of the test: with no service to answer, the task must still
    // end.
    QCoro::waitFor(AppWakelockService::setEnabled(QStringLiteral("player"), true));
    QVERIFY(!AppWakelockService::isApplied());
    QCoro::waitFor(AppWakelockService::release(QStringLiteral("player")));
    QVERIFY(!AppWakelockService::isApplied());
}

QTEST_GUILESS_MAIN(TestWakeLock)
#include "tst_wake_lock.moc"
