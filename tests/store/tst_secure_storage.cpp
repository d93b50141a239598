// SecureStorage over an in-memory backend: one chain in call order, fallback results, one report
// per operation and key, and the time limit of each operation.
#include <QTest>

#include "support/fake_secure_store.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/secure_storage.h"

using testsupport::FakeSecureStore;
using Mode = FakeSecureStore::Mode;

namespace {

// Starts `task` and keeps its result once it completes.
template <typename T>
struct Pending {
    // Shared with the coroutine that fills it, so the result has a place to go even if this handle
    // is copied or dropped first. An empty optional means the task is still running.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    // Call only after done(): dereferencing an empty optional is undefined. For a read there are
    // two layers, the outer one for completion and the inner one for whether an entry was found.
    const T& value() const { return **result; }
};

// The task and the result pointer are passed as parameters, not captured. A coroutine keeps its
// parameters in its own frame, while captures would die with the temporary lambda at the end of
// this statement.
template <typename T>
Pending<T> start(QCoro::Task<T> task)
{
    Pending<T> p;
    spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        out->emplace(co_await std::move(t));
    }(std::move(task), p.result));
    return p;
}

// A void task has no value to keep, so true is stored to mark completion. This overload is
// preferred to the template, which would need an optional of void.
Pending<bool> start(QCoro::Task<void> task)
{
    Pending<bool> p;
    spawn([](QCoro::Task<void> t, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        co_await std::move(t);
        out->emplace(true);
    }(std::move(task), p.result));
    return p;
}

// The fake is declared before the storage made from it, so it is destroyed after it. The failure
// reporter captures this, so a fixture has to stay where it was constructed.
struct Fixture {
    FakeSecureStore fake;
    std::unique_ptr<SecureStorage> storage;
    QList<SecureStorage::Failure> reports;

    explicit Fixture(qint64 timeoutMs = SecureStorage::kOperationTimeoutMs)
        : storage(fake.storage(timeoutMs))
    {
        storage->setFailureReporter([this](const SecureStorage::Failure& f) { reports << f; });
    }
};

} // namespace

class TestSecureStorage : public QObject {
    Q_OBJECT

private slots:
    void operationsRunInCallOrder()
    {
        Fixture f;
        f.fake.state().writeMode = Mode::Hold; // the write is still running when the others are asked
        auto write = start(f.storage->write("token_key", "secret-1"));
        auto read = start(f.storage->read("token_key"));
        auto remove = start(f.storage->remove("token_key"));
        auto readAgain = start(f.storage->read("token_key"));
        // Once the write is held, the backend has been reached. The call list then shows that the
        // three later operations are still waiting behind it.
        QVERIFY(testsupport::waitUntil([&] { return f.fake.state().held.size() == 1; }));
        QCOMPARE(f.fake.calls(), QStringList({"write:token_key"}));
        QVERIFY(!read.done());

        f.fake.state().writeMode = Mode::Normal;
        f.fake.releaseHeld();
        QVERIFY(testsupport::waitUntil([&] { return readAgain.done(); }));
        QCOMPARE(f.fake.calls(),
                 QStringList({"write:token_key", "read:token_key", "delete:token_key", "read:token_key"}));
        QVERIFY(write.value());
        // The first read ran between the write and the removal, so it sees the value, and the
        // second ran after the removal and finds nothing.
        QCOMPARE(read.value(), std::optional<QString>("secret-1"));
        QVERIFY(remove.done());
        QCOMPARE(readAgain.value(), std::optional<QString>());
        QVERIFY(f.reports.isEmpty());
    }

    // Reading an absent key gives an empty optional and removing it just completes, and neither
    // produces a report.
    void missingEntryIsNotAFailure()
    {
        Fixture f;
        QCOMPARE(QCoro::waitFor(f.storage->read("userKey")), std::optional<QString>());
        QCoro::waitFor(f.storage->remove("userKey"));
        QVERIFY(f.reports.isEmpty());
    }

    void failuresGiveFallbacksAndAreReportedOncePerOperationAndKey()
    {
        Fixture f;
        // The seeded value shows at the end that neither the failed writes nor the failed removal
        // changed the entry.
        f.fake.entries().insert("token_key", "old");
        f.fake.state().failingKeys << "token_key";
        f.fake.state().errorCode = "AccessDenied";

        QCOMPARE(QCoro::waitFor(f.storage->write("token_key", "a")), false);
        QCOMPARE(QCoro::waitFor(f.storage->write("token_key", "b")), false);
        // Both writes gave false, but the second repeats an operation and key already reported, so
        // the count stays at one.
        QCOMPARE(f.reports.size(), 1);
        QCOMPARE(f.reports[0].operation, QStringLiteral("write"));
        QCOMPARE(f.reports[0].key, QStringLiteral("token_key"));
        QCOMPARE(f.reports[0].error.code, QStringLiteral("AccessDenied"));

        // Another operation on the same key is reported on its own; its failure gives no value.
        QCOMPARE(QCoro::waitFor(f.storage->read("token_key")), std::optional<QString>());
        QCoro::waitFor(f.storage->remove("token_key"));
        QCOMPARE(f.reports.size(), 3);
        QCOMPARE(f.reports[1].operation, QStringLiteral("read"));
        QCOMPARE(f.reports[2].operation, QStringLiteral("delete"));
        QCOMPARE(f.fake.entries().value("token_key"), QStringLiteral("old"));

        // Operations queued behind a failure still run.
        auto failing = start(f.storage->write("token_key", "c"));
        // This key is not among the failing ones, so its write succeeds right behind the failure.
        // The failing write adds no report, as write on token_key was already reported.
        auto next = start(f.storage->write("userKey", "{}"));
        QVERIFY(testsupport::waitUntil([&] { return next.done(); }));
        QCOMPARE(failing.value(), false);
        QCOMPARE(next.value(), true);
        QCOMPARE(f.fake.entries().value("userKey"), QStringLiteral("{}"));
        QCOMPARE(f.reports.size(), 3);
    }

    void operationThatNeverAnswersTimesOut()
    {
        ScopedManualClock clock;
        // Pins the limit that the steps of 9'999 and 1 ms below add up to.
        QCOMPARE(SecureStorage::kOperationTimeoutMs, 10'000);
        Fixture f;
        f.fake.state().writeMode = Mode::Hold;
        auto write = start(f.storage->write("userKey", "{}"));
        auto queued = start(f.storage->read("token_key"));
        // The clock may move only after the write has reached the store, so that its time limit is
        // already running.
        QVERIFY(testsupport::waitUntil([&] { return f.fake.state().held.size() == 1; }));

        clock->advance(9'999);
        QVERIFY(!write.done());
        clock->advance(1);
        QVERIFY(testsupport::waitUntil([&] { return write.done(); }));
        QCOMPARE(write.value(), false);
        QVERIFY(!f.reports.isEmpty());
        QCOMPARE(f.reports[0].operation, QStringLiteral("write"));
        QCOMPARE(f.reports[0].error.code, QStringLiteral("TimeoutException"));
        QCOMPARE(f.reports[0].error.type, QStringLiteral("TimeoutException"));

        // While the platform store still sits on the abandoned write, later operations fail at once
        // instead of each waiting out its own limit.
        QVERIFY(testsupport::waitUntil([&] { return queued.done(); }));
        QCOMPARE(queued.value(), std::optional<QString>());
        // One report is for the write that timed out and one for the queued read, which failed
        // without a backend call.
        QCOMPARE(f.reports.size(), 2);
        QCOMPARE(f.fake.calls(), QStringList({"write:userKey"}));

        // Once the platform store answers (late), operations reach it again.
        f.fake.state().writeMode = Mode::Normal;
        f.fake.releaseHeld();
        // The abandoned write still lands when it is released, although its caller was told false.
        QCOMPARE(f.fake.entries().value("userKey"), QStringLiteral("{}"));
        QCOMPARE(QCoro::waitFor(f.storage->read("userKey")), std::optional<QString>("{}"));
        QCOMPARE(f.fake.calls(), QStringList({"write:userKey", "read:userKey"}));
    }

    void storeThatHangsForEverDoesNotBlockForEver()
    {
        ScopedManualClock clock;
        Fixture f;
        // Held for the whole wait (a store that never answers), let go at the end so the
        // abandoned platform calls still finish before the test does.
        f.fake.state().readMode = Mode::Hold;
        auto reads = QList<Pending<std::optional<QString>>>();
        for (const char* key : {"token_key", "refreshToken_key", "userKey", "last_resubscribe_date_key"})
            reads << start(f.storage->read(key));
        // Only the first of the four reads reaches the backend. One advance by a single limit must
        // then finish all four, and their different keys give four reports.
        QVERIFY(testsupport::waitUntil([&] { return f.fake.calls().size() == 1; }));
        clock->advance(SecureStorage::kOperationTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] {
            return std::all_of(reads.begin(), reads.end(), [](const auto& r) { return r.done(); });
        }));
        for (const auto& r : reads)
            QCOMPARE(r.value(), std::optional<QString>());
        QCOMPARE(f.reports.size(), 4);
        f.fake.releaseHeld();
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"
