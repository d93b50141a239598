#pragma once
// The one way into the platform's secure credential store (Secret Service on Linux, Credential
// Manager on Windows, through QtKeychain).
//
// Guarantees callers build on:
//  - operations never overlap and run in the order they were asked for, across the whole process;
//  - no failure of the platform store reaches a caller as an error: read gives no value, write
//    gives false, remove just completes; each failure is reported to the crash reporter once per
//    operation and key for the run;
//  - every operation has a time limit (10 s by default); running out of time counts as a failure,
//    so a locked keyring with nobody to unlock it cannot hold start-up (or anything queued behind)
//    for ever.
// "Secure store unavailable" (no Secret Service on the session bus) is a normal path: every call
// then fails fast and the callers fall back as their rules say.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What a backend reports when an operation did not succeed: the platform's error code
// ("NoBackendAvailable", "AccessDenied", …; for errors without one, the name of the error's type),
// the error's type and its text (never a stored value).
struct SecureStoreError {
    QString code;
    QString text;
    QString type = QStringLiteral("PlatformException");
};

// A platform store behind SecureStorage. Operations may be abandoned on time-out while still
// running: an implementation must not touch its own members after its first co_await (keep what
// it needs in the coroutine frame), since the backend may be gone by then.
class SecureStoreBackend {
public:
    struct ReadResult {
        std::optional<QString> value;          // absent: no such entry (or an error)
        std::optional<SecureStoreError> error; // set when the read failed
    };

    virtual ~SecureStoreBackend() = default;
    // A missing entry is not an error: no value and no error.
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<std::optional<SecureStoreError>> write(QString key, QString value) = 0;
    // Removing a missing entry is not an error.
    virtual QCoro::Task<std::optional<SecureStoreError>> remove(QString key) = 0;
};

// QtKeychain with the platform's default options. Its plain-text fall-back stays switched off.
// The jobs run on one thread of their own for the whole process; each job's end comes back to the
// thread that asked (which must run an event loop).
class QtKeychainBackend final : public SecureStoreBackend {
public:
    explicit QtKeychainBackend(QString service = QStringLiteral("velmora"));
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<std::optional<SecureStoreError>> write(QString key, QString value) override;
    QCoro::Task<std::optional<SecureStoreError>> remove(QString key) override;

private:
    QString service_;
};

class SecureStorage {
public:
    static constexpr qint64 kOperationTimeoutMs = 10'000;

    // One reported failure: operation "read", "write" or "delete", the key and the error.
    struct Failure {
        QString operation;
        QString key;
        SecureStoreError error;
    };
    using FailureReporter = std::function<void(const Failure&)>;

    // `timeoutMs` is measured on the process Clock (utils/clock.h).
    explicit SecureStorage(std::unique_ptr<SecureStoreBackend> backend,
                           qint64 timeoutMs = kOperationTimeoutMs);
    ~SecureStorage();
    SecureStorage(const SecureStorage&) = delete;
    SecureStorage& operator=(const SecureStorage&) = delete;

    // The process-wide store over QtKeychain, created on first use.
    static SecureStorage& instance();
    // Replaces the process-wide store (tests: one over a fake backend). Operations of the old
    // store still queued finish on their own.
    static void setInstance(std::unique_ptr<SecureStorage> storage);

    // The stored text; no value when the entry does not exist or the read failed.
    QCoro::Task<std::optional<QString>> read(QString key);
    // True when the platform store accepted the value.
    QCoro::Task<bool> write(QString key, QString value);
    // Completes when the entry is gone or the delete failed.
    QCoro::Task<void> remove(QString key);

    // Where failures go (once per operation and key). By default the crash reporter: custom keys
    // "secure_storage_failed_op" and "secure_storage_error_code", and a non-fatal report with the
    // reason "SecureStorage::" + operation.
    void setFailureReporter(FailureReporter reporter);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};
