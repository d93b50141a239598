#pragma once
// Coroutine helpers shared by the whole application.
//
//  - spawn(task): start without awaiting. The task runs to its end on its own; an exception that
//    escapes it is handed to the crash reporter (through setSpawnErrorHandler) instead of vanishing.
//  - SingleFlight<T>: one operation in flight, awaited by any number of callers (a QCoro::Task may
//    be awaited only once, so never share a Task itself).
//  - AliveFlag / AliveWatcher: lifetime guard for holders and widgets that may be destroyed while a
//    coroutine of theirs is suspended. Check `watcher.alive()` after every co_await before touching
//    `this`. (For QObjects a QPointer does the same job.)
//  - sleepFor(ms) and withTimeout(task, ms): timers from the injectable Clock (utils/clock.h).
//
// Compiler note (g++ 12.2): a temporary made by brace/aggregate initialisation or a lambda closure
// with captures inside a co_await operand is destroyed twice (`co_await Awaiter{ptr}`,
// `co_await run([x] {...})`), which double-releases shared pointers and strings. Bind such
// objects to a named local first (`Awaiter a{ptr}; co_await a;`); awaiters made by a
// constructor call and plain function arguments are not affected.
#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "utils/clock.h"

// Receives exceptions escaping spawned tasks: (what, where). The crash reporter installs itself
// here at start-up; until then escaping exceptions are written to stderr.
using SpawnErrorHandler = std::function<void(const QString& what, std::exception_ptr error)>;
void setSpawnErrorHandler(SpawnErrorHandler handler);
void reportSpawnError(std::exception_ptr error);

namespace async_detail {
inline QCoro::Task<void> runDetached(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportSpawnError(std::current_exception());
    }
}
template <typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
} // namespace async_detail

// Starts `task` without awaiting it (the task is already running: QCoro tasks start eagerly).
inline void spawn(QCoro::Task<void>&& task)
{
    async_detail::runDetached(std::move(task));
}
template <typename T>
    requires(!std::is_void_v<T>)
void spawn(QCoro::Task<T>&& task)
{
    async_detail::runDetached(async_detail::discardResult(std::move(task)));
}

// --- lifetime guard -------------------------------------------------------------------------
class AliveWatcher {
public:
    AliveWatcher() = default;
    explicit AliveWatcher(std::weak_ptr<void> p) : p_(std::move(p)) {}
    bool alive() const { return !p_.expired(); }
    explicit operator bool() const { return alive(); }

private:
    std::weak_ptr<void> p_;
};

// Member of a holder: `AliveWatcher w = alive_.watch(); co_await …; if (!w) co_return;`
class AliveFlag {
public:
    AliveFlag() : token_(std::make_shared<char>(0)) {}
    AliveFlag(const AliveFlag&) : AliveFlag() {}
    AliveFlag& operator=(const AliveFlag&) { return *this; }
    AliveWatcher watch() const { return AliveWatcher(token_); }

private:
    std::shared_ptr<char> token_;
};

// --- single flight --------------------------------------------------------------------------
namespace async_detail {
struct Unit {};
template <typename T> using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <typename T>
struct FlightState {
    bool done = false;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        auto ws = std::move(waiters);
        waiters.clear();
        for (auto h : ws)
            h.resume();
    }
};

template <typename T>
struct FlightAwaiter {
    std::shared_ptr<FlightState<T>> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
    T await_resume()
    {
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            return *state->value;
    }
};
} // namespace async_detail

template <typename T>
class SingleFlight {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Joins the operation in flight, or starts `factory()` when none is. Every caller of one
    // flight gets the same result (or the same exception).
    QCoro::Task<T> run(Factory factory)
    {
        auto state = current_;
        if (!state) {
            state = std::make_shared<async_detail::FlightState<T>>();
            current_ = state;
            drive(state, std::move(factory));
        }
        // A named awaiter: g++ 12 destroys brace-initialised temporaries of a co_await operand
        // twice (see the note at the top of this file).
        async_detail::FlightAwaiter<T> awaiter{std::move(state)};
        if constexpr (std::is_void_v<T>)
            co_await awaiter;
        else
            co_return co_await awaiter;
    }

    bool inFlight() const { return current_ != nullptr; }

private:
    void drive(std::shared_ptr<async_detail::FlightState<T>> state, Factory factory)
    {
        // The driver keeps only `alive`, not `this`: the owner may be gone when the flight ends.
        std::weak_ptr<std::shared_ptr<async_detail::FlightState<T>>> slot = slot_;
        spawn(driveTask(std::move(state), std::move(factory), std::move(slot)));
    }

    static QCoro::Task<void> driveTask(std::shared_ptr<async_detail::FlightState<T>> state, Factory factory,
                                       std::weak_ptr<std::shared_ptr<async_detail::FlightState<T>>> slot)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await factory();
                state->value.emplace();
            } else {
                state->value.emplace(co_await factory());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        // Clear the in-flight slot only if it still holds this flight.
        if (auto s = slot.lock(); s && *s == state)
            s->reset();
        state->finish();
    }

    std::shared_ptr<std::shared_ptr<async_detail::FlightState<T>>> slot_ =
        std::make_shared<std::shared_ptr<async_detail::FlightState<T>>>();
    std::shared_ptr<async_detail::FlightState<T>>& current_ = *slot_;
};

// --- one-shot completion ---------------------------------------------------------------------
// A result that someone else fulfils later (a page's callback, a dialog). Copies share the state.
//   Completer<int> c;  ... c.complete(5);  ... int v = co_await c.future();
// The first complete() wins; later ones are ignored.
template <typename T>
class Completer {
public:
    Completer() : state_(std::make_shared<async_detail::FlightState<T>>()) {}

    bool isCompleted() const { return state_->done; }
    template <typename... Args>
    void complete(Args&&... value)
    {
        if (state_->done)
            return;
        state_->value.emplace(std::forward<Args>(value)...);
        state_->finish();
    }
    // Completes now, but resumes the waiters from the event loop: for callers inside a callback
    // that must return before the waiting code goes on (a web view's navigation hook).
    template <typename... Args>
    void completeThenResumeLater(Args&&... value)
    {
        if (state_->done)
            return;
        state_->value.emplace(std::forward<Args>(value)...);
        state_->done = true;
        auto waiters = std::move(state_->waiters);
        state_->waiters.clear();
        for (auto h : waiters)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    QCoro::Task<T> future() const
    {
        async_detail::FlightAwaiter<T> awaiter{state_};
        if constexpr (std::is_void_v<T>)
            co_await awaiter;
        else
            co_return co_await awaiter;
    }

private:
    std::shared_ptr<async_detail::FlightState<T>> state_;
};

// --- clock-driven waits ---------------------------------------------------------------------
namespace async_detail {
struct SleepAwaiter {
    qint64 ms;
    ClockTimerHandle timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        timer = Clock::instance().schedule(ms, nullptr, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
} // namespace async_detail

// Suspends for `ms` milliseconds of the process Clock.
inline QCoro::Task<void> sleepFor(qint64 ms)
{
    async_detail::SleepAwaiter awaiter{ms, {}};
    co_await awaiter;
}

// Awaits `task` for at most `ms` milliseconds of the process Clock. Gives the result, or nothing
// on time-out (the task then goes on detached and its result is dropped). An exception of the task
// before the time-out is passed on.
template <typename T>
QCoro::Task<std::optional<async_detail::Stored<T>>> withTimeout(QCoro::Task<T> task, qint64 ms)
{
    using R = std::optional<async_detail::Stored<T>>;
    struct Race {
        bool settled = false;
        R result;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        ClockTimerHandle timer;
        void settle()
        {
            if (settled)
                return;
            settled = true;
            // The timer's callback holds this race: let go of it so neither outlives the wait.
            if (ClockTimerHandle t = std::move(timer))
                t->cancel();
            if (waiter) {
                auto h = waiter;
                waiter = {};
                h.resume();
            }
        }
    };
    auto race = std::make_shared<Race>();
    race->timer = Clock::instance().schedule(ms, nullptr, [race] { race->settle(); });
    spawn([](QCoro::Task<T> t, std::shared_ptr<Race> r) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                if (!r->settled)
                    r->result.emplace();
            } else {
                auto v = co_await std::move(t);
                if (!r->settled)
                    r->result.emplace(std::move(v));
            }
        } catch (...) {
            if (!r->settled)
                r->error = std::current_exception();
        }
        r->settle();
    }(std::move(task), race));

    struct Awaiter {
        std::shared_ptr<Race> r;
        bool await_ready() const noexcept { return r->settled; }
        void await_suspend(std::coroutine_handle<> h) { r->waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{race};
    co_await awaiter;
    if (race->error)
        std::rethrow_exception(race->error);
    co_return std::move(race->result);
}
