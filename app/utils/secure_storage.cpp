#include "utils/secure_storage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <coroutine>
#include <utility>
#include <qt6keychain/keychain.h>

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

namespace secure_storage_detail {

// What any operation comes to: a value (reads), or an error.
struct Outcome {
    std::optional<QString> value;
    std::optional<SecureStoreError> error;
};

// One platform operation racing its time limit: the first of the two to settle gives the outcome.
struct Race {
    bool timedOut = false;
    Completer<Outcome> outcome;
    ClockTimerHandle timer;

    bool settled() const { return outcome.isCompleted(); }
    void settle(Outcome result)
    {
        if (settled())
            return;
        if (timer)
            timer->cancel();
        outcome.complete(std::move(result));
    }
};

SecureStoreError timeoutError(const QString& text)
{
    return SecureStoreError{QStringLiteral("TimeoutException"), QStringLiteral("TimeoutException: ") + text,
                            QStringLiteral("TimeoutException")};
}

QString keychainErrorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return QStringLiteral("NoError");
    case QKeychain::EntryNotFound: return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied: return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented: return QStringLiteral("NotImplemented");
    case QKeychain::OtherError: break;
    }
    return QStringLiteral("OtherError");
}

// The platform store's jobs run on a thread of their own. The first one sets up the store's D-Bus
// connection and session, a dozen round trips, each answered only when the thread that started it
// is free: on the UI thread, start-up's drawing held them back for some 100 ms. Only each job's end
// comes back to the caller. The thread's loop ends with the application object, before the
// libraries' own globals go; a job still out then is dropped unfinished.
QThread* keychainThread()
{
    static QThread* const thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("secure-store"));
        t->start();
        qAddPostRoutine([] {
            keychainThread()->quit();
            keychainThread()->wait(QDeadlineTimer(2000));
        });
        return t;
    }();
    return thread;
}

// A job made on the caller's thread and handed to the store's thread; deleted there once read.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename JobType>
using JobPtr = std::unique_ptr<JobType, JobDeleter>;

// Jobs handed to the store's thread whose end has not come back yet (touched on the callers'
// thread only), with the caller waiting on each. A job still out when the process ends is dropped
// unfinished, and its caller with it: this list is where they are still accounted for then.
QHash<QKeychain::Job*, void*>& jobsOut()
{
    static auto* const jobs = new QHash<QKeychain::Job*, void*>;
    return *jobs;
}

// Starts a job on the store's thread and resumes the caller on its own thread when it has finished.
struct JobAwaiter {
    QKeychain::Job* job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        jobsOut().insert(job, h.address());
        // Lives on the caller's thread: the end of the job is delivered there.
        auto* relay = new QObject;
        QObject::connect(job, &QKeychain::Job::finished, relay, [h, relay](QKeychain::Job* finished) {
            jobsOut().remove(finished);
            relay->deleteLater();
            h.resume();
        }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        job->moveToThread(keychainThread());
        QKeychain::Job* started = job;
        QMetaObject::invokeMethod(started, [started] { started->start(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

template <typename JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& key)
{
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    // Never store secrets in a plain settings file when the keychain is unavailable.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

SecureStoreError jobError(const QKeychain::Job* job)
{
    return SecureStoreError{keychainErrorCode(job->error()), job->errorString(),
                            QStringLiteral("PlatformException")};
}

void reportToCrashReporter(const SecureStorage::Failure& failure)
{
    CrashReporter::setCustomKey(QStringLiteral("secure_storage_failed_op"),
                                failure.operation + QLatin1Char(':') + failure.key);
    CrashReporter::setCustomKey(QStringLiteral("secure_storage_error_code"), failure.error.code);
    CrashReporter::recordError(ReportedError(failure.error.type, failure.error.text), StackTrace::current(1),
                               QStringLiteral("SecureStorage::") + failure.operation);
}

} // namespace secure_storage_detail

// ---- QtKeychain ---------------------------------------------------------------------------------

QtKeychainBackend::QtKeychainBackend(QString service) : service_(std::move(service)) {}

QCoro::Task<SecureStoreBackend::ReadResult> QtKeychainBackend::read(QString key)
{
    using namespace secure_storage_detail;
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await JobAwaiter{job.get()};
    ReadResult result;
    if (job->error() == QKeychain::NoError)
        result.value = job->textData();
    else if (job->error() != QKeychain::EntryNotFound)
        result.error = jobError(job.get());
    co_return result;
}

QCoro::Task<std::optional<SecureStoreError>> QtKeychainBackend::write(QString key, QString value)
{
    using namespace secure_storage_detail;
    const auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await JobAwaiter{job.get()};
    if (job->error() != QKeychain::NoError)
        co_return jobError(job.get());
    co_return std::nullopt;
}

QCoro::Task<std::optional<SecureStoreError>> QtKeychainBackend::remove(QString key)
{
    using namespace secure_storage_detail;
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await JobAwaiter{job.get()};
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return jobError(job.get());
    co_return std::nullopt;
}

// ---- SecureStorage ------------------------------------------------------------------------------

struct SecureStorage::Impl {
    enum class Op { Read, Write, Delete };
    struct Request {
        Op op = Op::Read;
        QString key;
        QString value;
        QString operationName() const
        {
            switch (op) {
            case Op::Read: return QStringLiteral("read");
            case Op::Write: return QStringLiteral("write");
            case Op::Delete: break;
            }
            return QStringLiteral("delete");
        }
    };

    std::shared_ptr<SecureStoreBackend> backend;
    qint64 timeoutMs = kOperationTimeoutMs;
    QSet<QString> reported;
    // Completed when the operation asked for last is over, whatever its result: the next one's turn.
    Completer<void> tail;
    FailureReporter reporter;
    // Operations that ran out of time and have not come back from the platform yet. While there
    // is one, the platform store is stuck (its jobs run one at a time), so later operations fail
    // at once instead of each waiting out its own time limit.
    int stuck = 0;

    static QCoro::Task<secure_storage_detail::Outcome> run(std::shared_ptr<Impl> d, Request request);
    static QCoro::Task<secure_storage_detail::Outcome> runWithLimit(std::shared_ptr<Impl> d, Request request);
    static QCoro::Task<void> drive(std::shared_ptr<Impl> d, std::shared_ptr<SecureStoreBackend> backend,
                                   Request request, std::shared_ptr<secure_storage_detail::Race> race);
    static QCoro::Task<secure_storage_detail::Outcome> perform(std::shared_ptr<SecureStoreBackend> backend,
                                                               Request request);
    void report(const QString& operation, const QString& key, const SecureStoreError& error);
};

// Note: no braced temporaries or capturing lambdas inside co_await operands here (g++ 12 destroys
// them twice; see utils/async.h).

QCoro::Task<secure_storage_detail::Outcome> SecureStorage::Impl::run(std::shared_ptr<Impl> d, Request request)
{
    using namespace secure_storage_detail;
    // Queue behind the operation asked for before this one.
    Completer<void> mine;
    Completer<void> previous = std::exchange(d->tail, mine);
    co_await previous.future();

    const QString operation = request.operationName();
    const QString key = request.key;
    Outcome outcome;
    if (d->stuck > 0) {
        outcome.error = timeoutError(QStringLiteral("the secure store has not answered an earlier operation"));
    } else {
        auto task = runWithLimit(d, std::move(request));
        outcome = co_await std::move(task);
    }

    // The next operation starts on the next turn of the event loop, after this one's caller has
    // seen its result.
    QTimer::singleShot(0, [mine]() mutable { mine.complete(); });

    if (outcome.error) {
        qDebug().noquote() << QStringLiteral("SecureStorage %1(%2) error: %3")
                                  .arg(operation, key, outcome.error->text);
        d->report(operation, key, *outcome.error);
    }
    co_return outcome;
}

QCoro::Task<secure_storage_detail::Outcome> SecureStorage::Impl::runWithLimit(std::shared_ptr<Impl> d, Request request)
{
    using namespace secure_storage_detail;
    auto race = std::make_shared<Race>();
    std::weak_ptr<Impl> weak = d;
    race->timer = Clock::instance().schedule(d->timeoutMs, nullptr, [race, weak] {
        if (race->settled())
            return;
        race->timedOut = true;
        if (auto d = weak.lock())
            ++d->stuck;
        Outcome outcome;
        outcome.error = timeoutError(QStringLiteral("the secure store did not answer in time"));
        race->settle(std::move(outcome));
    });
    spawn(drive(d, d->backend, std::move(request), race));
    co_return co_await race->outcome.future();
}

QCoro::Task<secure_storage_detail::Outcome> SecureStorage::Impl::perform(std::shared_ptr<SecureStoreBackend> backend,
                                                                         Request request)
{
    using namespace secure_storage_detail;
    Outcome outcome;
    switch (request.op) {
    case Op::Read: {
        auto task = backend->read(request.key);
        auto result = co_await std::move(task);
        outcome.value = std::move(result.value);
        outcome.error = std::move(result.error);
        break;
    }
    case Op::Write: {
        auto task = backend->write(request.key, request.value);
        outcome.error = co_await std::move(task);
        break;
    }
    case Op::Delete: {
        auto task = backend->remove(request.key);
        outcome.error = co_await std::move(task);
        break;
    }
    }
    co_return outcome;
}

QCoro::Task<void> SecureStorage::Impl::drive(std::shared_ptr<Impl> d, std::shared_ptr<SecureStoreBackend> backend,
                                             Request request, std::shared_ptr<secure_storage_detail::Race> race)
{
    using namespace secure_storage_detail;
    Outcome outcome;
    try {
        auto task = perform(backend, std::move(request));
        outcome = co_await std::move(task);
    } catch (...) {
        const ReportedError e = ReportedError::fromExceptionPtr(std::current_exception());
        outcome.value.reset();
        outcome.error = SecureStoreError{e.type, e.text, e.type};
    }
    if (race->timedOut) {
        // Abandoned earlier; the platform store is free again.
        --d->stuck;
        co_return;
    }
    race->settle(std::move(outcome));
}

void SecureStorage::Impl::report(const QString& operation, const QString& key, const SecureStoreError& error)
{
    const QString id = operation + QLatin1Char(':') + key;
    if (reported.contains(id))
        return;
    reported.insert(id);
    if (reporter)
        reporter(Failure{operation, key, error});
}

SecureStorage::SecureStorage(std::unique_ptr<SecureStoreBackend> backend, qint64 timeoutMs)
    : d_(std::make_shared<Impl>())
{
    d_->backend = std::move(backend);
    d_->timeoutMs = timeoutMs;
    d_->tail.complete();
    d_->reporter = secure_storage_detail::reportToCrashReporter;
}

SecureStorage::~SecureStorage() = default;

namespace secure_storage_detail {
std::unique_ptr<SecureStorage>& instanceSlot()
{
    static std::unique_ptr<SecureStorage> slot;
    return slot;
}
} // namespace secure_storage_detail

SecureStorage& SecureStorage::instance()
{
    auto& slot = secure_storage_detail::instanceSlot();
    if (!slot)
        slot = std::make_unique<SecureStorage>(std::make_unique<QtKeychainBackend>());
    return *slot;
}

void SecureStorage::setInstance(std::unique_ptr<SecureStorage> storage)
{
    secure_storage_detail::instanceSlot() = std::move(storage);
}

void SecureStorage::setFailureReporter(FailureReporter reporter)
{
    d_->reporter = std::move(reporter);
}

QCoro::Task<std::optional<QString>> SecureStorage::read(QString key)
{
    auto task = Impl::run(d_, Impl::Request{Impl::Op::Read, std::move(key), QString()});
    const auto outcome = co_await std::move(task);
    if (outcome.error)
        co_return std::nullopt;
    co_return outcome.value;
}

QCoro::Task<bool> SecureStorage::write(QString key, QString value)
{
    auto task = Impl::run(d_, Impl::Request{Impl::Op::Write, std::move(key), std::move(value)});
    const auto outcome = co_await std::move(task);
    co_return !outcome.error.has_value();
}

QCoro::Task<void> SecureStorage::remove(QString key)
{
    auto task = Impl::run(d_, Impl::Request{Impl::Op::Delete, std::move(key), QString()});
    co_await std::move(task);
}
