#pragma once
// The result of a route: completes once, when the route is popped, removed or disposed, with the
// value it was popped with (an empty QVariant otherwise). Any number of coroutines may await it;
// they are resumed from the event loop, never from inside the navigator operation that completed
// it. Copies share the state, so a waiter outlives the route it waits for.
#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <coroutine>
#include <memory>
#include <vector>

namespace route_completion_detail {
struct State {
    bool done = false;
    QVariant result;
    std::vector<std::coroutine_handle<>> waiters;
};
} // namespace route_completion_detail

class RouteCompletion {
public:
    RouteCompletion() : state_(std::make_shared<route_completion_detail::State>()) {}

    bool isCompleted() const { return state_->done; }
    QVariant result() const { return state_->result; }

    // Completes with `result`; later calls do nothing.
    void complete(const QVariant& result = QVariant())
    {
        if (state_->done)
            return;
        state_->done = true;
        state_->result = result;
        auto waiters = std::move(state_->waiters);
        state_->waiters.clear();
        auto* context = QCoreApplication::instance();
        for (auto handle : waiters) {
            if (context)
                QTimer::singleShot(0, context, [handle] { handle.resume(); });
            else
                handle.resume();
        }
    }

    struct Awaiter {
        std::shared_ptr<route_completion_detail::State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        QVariant await_resume() const { return state->result; }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<route_completion_detail::State> state_;
};
