#pragma once
// sleepWhileAlive(ms, owner): a wait of `ms` milliseconds of the process Clock that ends early when
// `owner` is destroyed. Gives true after a full wait, false when the owner went (at once, from the
// owner's destruction, so the waiting coroutine ends instead of staying suspended for ever).
// Loops of a widget or holder use it in place of sleepFor:
//   while (...) { ...; if (!co_await sleepWhileAlive(ms, this)) co_return; }
// After a false result the coroutine must not touch the owner.
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <utility>

#include "utils/clock.h"

namespace owned_sleep_detail {

struct Wait {
    std::coroutine_handle<> waiter;
    bool settled = false;
    bool ownerGone = false;
    ClockTimerHandle timer;
    QMetaObject::Connection onDestroyed;

    void settle(bool gone)
    {
        if (settled)
            return;
        settled = true;
        ownerGone = gone;
        QObject::disconnect(onDestroyed);
        if (ClockTimerHandle t = std::move(timer))
            t->cancel();
        if (std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

struct Awaiter {
    std::shared_ptr<Wait> wait;
    qint64 ms;
    QPointer<QObject> owner;

    bool await_ready() const noexcept { return !owner; }
    void await_suspend(std::coroutine_handle<> h)
    {
        wait->waiter = h;
        const std::weak_ptr<Wait> weak = wait;
        wait->onDestroyed = QObject::connect(owner.data(), &QObject::destroyed, [weak] {
            if (const auto w = weak.lock())
                w->settle(true);
        });
        wait->timer = Clock::instance().schedule(ms, nullptr, [weak] {
            if (const auto w = weak.lock())
                w->settle(false);
        });
    }
    bool await_resume() const noexcept { return wait->settled && !wait->ownerGone; }
};

} // namespace owned_sleep_detail

inline QCoro::Task<bool> sleepWhileAlive(qint64 ms, QObject* owner)
{
    // A named awaiter: g++ 12 destroys brace-initialised temporaries of a co_await operand twice.
    owned_sleep_detail::Awaiter awaiter{std::make_shared<owned_sleep_detail::Wait>(), ms, owner};
    co_return co_await awaiter;
}
