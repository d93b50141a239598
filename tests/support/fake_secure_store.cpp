/*
 * Implements the scripted store as coroutines over one shared State. Each operation logs its call,
 * picks its mode, then suspends, fails or works on the entries map. Backends made from the same
 * FakeSecureStore share that State, so what one SecureStorage writes another can read, and the
 * test sees it all through state().
 */
#include "support/fake_secure_store.h"

#include <coroutine>

namespace fake_secure_store_detail {

using testsupport::FakeSecureStore;

// Suspends for ever: the answer of a store that hangs.
struct NeverAwaiter {
    bool await_ready() const noexcept { return false; }
    // The handle is dropped, so nothing can resume the coroutine.
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Suspends until the test releases held operations.
struct HoldAwaiter {
    // A raw pointer is enough: the suspended coroutine's own `state` copy keeps the object alive.
    FakeSecureStore::State* state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { state->held.push_back([h] { h.resume(); }); }
    void await_resume() const noexcept {}
};

class FakeBackend final : public SecureStoreBackend {
public:
    explicit FakeBackend(std::shared_ptr<FakeSecureStore::State> state) : state_(std::move(state)) {}

    QCoro::Task<ReadResult> read(QString key) override
    {
        // The local copy matters after a suspension, when the backend and its state_ may be gone;
        // the code below a co_await therefore uses only locals and static helpers.
        auto state = state_;
        state->calls << QStringLiteral("read:") + key;
        // The mode is fixed before any suspension, so changing readMode does not affect a read
        // already held. The entries are looked up after release and show later writes.
        const auto mode = modeFor(*state, state->readMode, key);
        if (mode == FakeSecureStore::Mode::Hang)
            co_await NeverAwaiter{};
        if (mode == FakeSecureStore::Mode::Hold)
            co_await HoldAwaiter{state.get()};
        // An absent key leaves both value and error unset, which tells it apart from a failure.
        ReadResult result;
        if (mode == FakeSecureStore::Mode::Fail)
            result.error = error(*state);
        else if (state->entries.contains(key))
            result.value = state->entries.value(key);
        co_return result;
    }

    QCoro::Task<std::optional<SecureStoreError>> write(QString key, QString value) override
    {
        auto state = state_;
        state->calls << QStringLiteral("write:") + key;
        const auto mode = modeFor(*state, state->writeMode, key);
        if (mode == FakeSecureStore::Mode::Hang)
            co_await NeverAwaiter{};
        if (mode == FakeSecureStore::Mode::Hold)
            co_await HoldAwaiter{state.get()};
        // A failed write is in the call log but leaves the entries as they were.
        if (mode == FakeSecureStore::Mode::Fail)
            co_return error(*state);
        state->entries.insert(key, value);
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<SecureStoreError>> remove(QString key) override
    {
        auto state = state_;
        state->calls << QStringLiteral("delete:") + key;
        const auto mode = modeFor(*state, state->deleteMode, key);
        if (mode == FakeSecureStore::Mode::Hang)
            co_await NeverAwaiter{};
        if (mode == FakeSecureStore::Mode::Hold)
            co_await HoldAwaiter{state.get()};
        if (mode == FakeSecureStore::Mode::Fail)
            co_return error(*state);
        // Removing an absent key also succeeds.
        state->entries.remove(key);
        co_return std::nullopt;
    }

private:
    static FakeSecureStore::Mode modeFor(const FakeSecureStore::State& state, FakeSecureStore::Mode mode,
                                         const QString& key)
    {
        // A failing key turns only Normal into Fail; under Hang or Hold the operation still
        // suspends, and a held one then completes normally.
        if (state.failingKeys.contains(key) && mode == FakeSecureStore::Mode::Normal)
            return FakeSecureStore::Mode::Fail;
        return mode;
    }
    static SecureStoreError error(const FakeSecureStore::State& state)
    {
        return SecureStoreError{state.errorCode, QStringLiteral("fake secure store failure"),
                                QStringLiteral("PlatformException")};
    }

    std::shared_ptr<FakeSecureStore::State> state_;
};

} // namespace fake_secure_store_detail

namespace testsupport {

void FakeSecureStore::releaseHeld()
{
    // The list is moved out first because a resumed operation may start another that is held, and
    // adding to the vector during the loop would break the iteration. Such new ones wait for the
    // next release.
    auto held = std::move(state_->held);
    state_->held.clear();
    for (auto& resume : held)
        resume();
}

std::unique_ptr<SecureStoreBackend> FakeSecureStore::backend() const
{
    return std::make_unique<fake_secure_store_detail::FakeBackend>(state_);
}

std::unique_ptr<SecureStorage> FakeSecureStore::storage(qint64 timeoutMs) const
{
    return std::make_unique<SecureStorage>(backend(), timeoutMs);
}

} // namespace testsupport
