#pragma once
// Running coroutines from a test: start a task without awaiting it and collect its result, or run
// it to its end while the event loop spins.
#include <QCoroTask>
#include <memory>
#include <optional>

#include "support/test_env.h"
#include "utils/async.h"

namespace testsupport {

template <typename T>
using Slot = std::shared_ptr<std::optional<T>>;

// Starts `task` (QCoro tasks run eagerly) and gives the slot its result lands in.
template <typename T>
Slot<T> start(QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    spawn([](QCoro::Task<T> t, Slot<T> s) -> QCoro::Task<void> { s->emplace(co_await std::move(t)); }(std::move(task), slot));
    return slot;
}

// Runs `task` to its end, spinning the event loop (at most `timeoutMs`).
template <typename T>
std::optional<T> run(QCoro::Task<T> task, int timeoutMs = 20000)
{
    Slot<T> slot = start(std::move(task));
    testsupport::waitUntil([&] { return slot->has_value(); }, timeoutMs);
    return *slot;
}

// Runs a task without result to its end; true when it ended within `timeoutMs`.
inline bool run(QCoro::Task<void> task, int timeoutMs = 20000)
{
    auto done = std::make_shared<bool>(false);
    spawn([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done));
    return testsupport::waitUntil([&] { return *done; }, timeoutMs);
}

} // namespace testsupport
