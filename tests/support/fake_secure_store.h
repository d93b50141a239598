#pragma once
// An in-memory secure store for tests: a SecureStoreBackend whose entries live in a map the test
// can inspect and whose behaviour it scripts (failing operations, answers that never come).
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>
#include <memory>

#include "utils/secure_storage.h"

namespace testsupport {

class FakeSecureStore {
public:
    enum class Mode {
        Normal, // answers at once
        Fail,   // answers at once with an error
        Hang,   // never answers
        Hold,   // answers when the test calls releaseHeld()
    };

    struct State {
        QHash<QString, QString> entries;
        // Every platform call in order: "read:key", "write:key", "delete:key".
        QStringList calls;
        Mode readMode = Mode::Normal;
        Mode writeMode = Mode::Normal;
        Mode deleteMode = Mode::Normal;
        // Keys whose operations fail whatever the modes say.
        QStringList failingKeys;
        QString errorCode = QStringLiteral("OtherError");
        // Operations waiting in Hold mode.
        std::vector<std::function<void()>> held;
    };

    FakeSecureStore() : state_(std::make_shared<State>()) {}

    // A backend over this store's state; hand it to a SecureStorage.
    std::unique_ptr<SecureStoreBackend> backend() const;
    // A SecureStorage over a new backend of this store.
    std::unique_ptr<SecureStorage> storage(qint64 timeoutMs = SecureStorage::kOperationTimeoutMs) const;

    State& state() { return *state_; }
    // Lets every held operation go on (they then answer as Normal).
    void releaseHeld();
    QHash<QString, QString>& entries() { return state_->entries; }
    QStringList& calls() { return state_->calls; }

private:
    std::shared_ptr<State> state_;
};

} // namespace testsupport
