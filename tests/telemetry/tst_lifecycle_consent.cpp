// velmora-test: timeout=60
// Lifecycle callback that never overlaps, and the tracking-consent flags.
#include <QtTest>

#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/app_lifecycle.h"
#include "utils/async.h"
#include "utils/att_consent_service.h"
#include "utils/clock.h"
#include "utils/lifecycle_event_handler.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace {

// Held through shared_ptr by both the test and the running coroutine, so the counters stay valid
// after the handler is gone.
struct Runs {
    int started = 0;
    int finished = 0;
    bool fail = false;
};

// The callback: counts, then waits one second of the injected clock.
QCoro::Task<void> countRun(std::shared_ptr<Runs> runs)
{
    // Counted before the first suspension, so a test sees the start as soon as the state change
    // returns.
    runs->started += 1;
    co_await sleepFor(1000);
    // Also counted for a run that is about to throw, because the failure comes last.
    runs->finished += 1;
    if (runs->fail)
        throw std::runtime_error("save failed");
}

LifecycleEventHandler::Callback countingCallback(std::shared_ptr<Runs> runs)
{
    // Passes the pointer by value into a separate coroutine, whose frame then owns its own
    // reference. Were the lambda itself the coroutine, its capture would die with the handler
    // while a run was still suspended.
    return [runs]() -> QCoro::Task<void> { return countRun(runs); };
}

} // namespace

// Each lifecycle test changes a state, looks at the counters, then advances the manual clock by
// 1000 ms to let the pending run end. The consent test works on the shared preferences, stored in
// a temporary directory.
class TestLifecycleConsent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void callbackRunsOnlyWhenLeavingAndNeverTwice();
    void failingCallbackClearsBusy();
    void handlerFollowsAppLifecycle();
    void trackingConsent();

private:
    std::unique_ptr<ScopedManualClock> clock_;
    testsupport::TempDir dir_;
    testsupport::FakeSecureStore secure_;
};

void TestLifecycleConsent::initTestCase()
{
    clock_ = std::make_unique<ScopedManualClock>();
    // Must come before the preferences are created, since they are built on this storage instance.
    SecureStorage::setInstance(secure_.storage());
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir_.path()));
    QCoro::waitFor(SharedPrefs::instance().init());
    // Swallows the exception that failingCallbackClearsBusy provokes on purpose; cleanupTestCase
    // takes this handler out again.
    setSpawnErrorHandler([](const QString&, std::exception_ptr) {});
}

void TestLifecycleConsent::cleanupTestCase()
{
    setSpawnErrorHandler({});
    clock_.reset();
}

void TestLifecycleConsent::callbackRunsOnlyWhenLeavingAndNeverTwice()
{
    auto runs = std::make_shared<Runs>();
    LifecycleEventHandler handler(countingCallback(runs));
    // Neither hidden nor resumed may start a run. The first start comes with inactive.
    handler.didChangeAppLifecycleState(AppLifecycleState::hidden);
    handler.didChangeAppLifecycleState(AppLifecycleState::resumed);
    QCOMPARE(runs->started, 0);

    handler.didChangeAppLifecycleState(AppLifecycleState::inactive);
    handler.didChangeAppLifecycleState(AppLifecycleState::paused); // first run still busy
    QCOMPARE(runs->started, 1);
    QVERIFY(handler.isBusy());
    // Wakes the sleeping run, which finishes inside this call, so the results can be checked at
    // once.
    clock_->clock().advance(1000);
    QCOMPARE(runs->finished, 1);
    QVERIFY(!handler.isBusy());

    // A new run is allowed again because the previous one has finished.
    handler.didChangeAppLifecycleState(AppLifecycleState::detached);
    QCOMPARE(runs->started, 2);
    clock_->clock().advance(1000);
    QCOMPARE(runs->finished, 2);
}

void TestLifecycleConsent::failingCallbackClearsBusy()
{
    auto runs = std::make_shared<Runs>();
    runs->fail = true;
    LifecycleEventHandler handler(countingCallback(runs));
    handler.didChangeAppLifecycleState(AppLifecycleState::paused);
    clock_->clock().advance(1000);
    QVERIFY(!handler.isBusy());
    // Starting a second run is the real proof that the failure did not leave the handler blocked.
    handler.didChangeAppLifecycleState(AppLifecycleState::inactive);
    QCOMPARE(runs->started, 2);
    // Lets the second run end here, so that its sleep is not left pending on the clock for the
    // next test.
    clock_->clock().advance(1000);
}

void TestLifecycleConsent::handlerFollowsAppLifecycle()
{
    auto runs = std::make_shared<Runs>();
    {
        LifecycleEventHandler handler(countingCallback(runs));
        // Puts the shared singleton into a known state first, so that inactive is a real change.
        AppLifecycle::instance().setState(AppLifecycleState::resumed);
        AppLifecycle::instance().setState(AppLifecycleState::inactive);
        QCOMPARE(runs->started, 1);
        // Destroyed while its callback runs: the run finishes on its own.
    }
    clock_->clock().advance(1000);
    QCOMPARE(runs->finished, 1);
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
    AppLifecycle::instance().setState(AppLifecycleState::paused);
    QCOMPARE(runs->started, 1); // no longer observing
    // Leaves the singleton resumed for whatever runs next.
    AppLifecycle::instance().setState(AppLifecycleState::resumed);
}

void TestLifecycleConsent::trackingConsent()
{
    SharedPrefs& prefs = SharedPrefs::instance();
    AttConsentService& consent = attConsentProvider();
    QCOMPARE(&consent, &attConsentProvider());
    QVERIFY(!prefs.adPersonalizationReady());
    QCoro::waitFor(consent.markReadyToAsk());
    QVERIFY(prefs.adPersonalizationReady());
    QVERIFY(QCoro::waitFor(prefs.whenWritten()));

    // Idempotent: a second call writes nothing (the store file is left untouched).
    const QString file = prefs.storeFilePath();
    // Deleting the file turns it into a detector: any later write would create it again.
    QVERIFY(QFile::remove(file));
    QCoro::waitFor(consent.markReadyToAsk());
    // Waits for pending writes before looking, otherwise a late write could be missed.
    QVERIFY(QCoro::waitFor(prefs.whenWritten()));
    QVERIFY(!QFile::exists(file));

    QCOMPARE(QCoro::waitFor(consent.confirmTracking()), false);
}

QTEST_GUILESS_MAIN(TestLifecycleConsent)
#include "tst_lifecycle_consent.moc"
