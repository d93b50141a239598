/*
 * Turns a set of owner tags into single on and off requests to the platform. setEnabled changes
 * the set at once, makes a new completion the tail of the chain and starts runStep, which waits
 * for the previous tail, lets apply compare the wanted with the applied state, and then completes
 * its own. All of this lives in one shared State that each step holds on to.
 */
#include "utils/wake_lock.h"

#include "utils/async.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace wake_lock_detail {

constexpr int kDbusCallTimeoutMs = 5000;

struct State {
    QSet<QString> owners;
    // Completion of the last queued apply step; a fresh chain starts completed.
    Completer<void> pending;
    bool applied = false; // nothing switched yet: the lock counts as off
    std::unique_ptr<WakelockPlatform> platform;

    // Without this the first step would wait forever for a predecessor that does not exist.
    State() { pending.complete(); }
};

// Returns a reference to the pointer itself, so that a reset can put a new State in its place.
std::shared_ptr<State>& currentState()
{
    static std::shared_ptr<State> state = std::make_shared<State>();
    return state;
}

WakelockPlatform& platformOf(State& s)
{
    // Created on the first switch, so a platform set earlier is used instead of the default.
    if (!s.platform)
        s.platform = WakelockPlatform::createDefault();
    return *s.platform;
}

QCoro::Task<void> apply(std::shared_ptr<State> state)
{
    const bool wanted = !state->owners.isEmpty();
    if (wanted == state->applied)
        co_return;
    const bool switched = co_await platformOf(*state).setWakelock(wanted);
    // After a failed switch the old value stays, so the next step sees a difference and tries
    // again.
    if (switched)
        state->applied = wanted;
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<void> runStep(std::shared_ptr<State> state, Completer<void> previous, Completer<void> step)
{
    co_await previous.future();
    try {
        co_await apply(state);
    } catch (const std::exception& e) {
        qDebug("wakelock: apply failed: %s", e.what());
    } catch (...) {
        qDebug("wakelock: apply failed");
    }
    // Reached after a failure as well; otherwise every later step would wait forever.
    step.complete();
}

// A platform without a screen wake lock: every switch fails.
class NoWakelock final : public WakelockPlatform {
public:
    QCoro::Task<bool> setWakelock(bool) override { co_return false; }
};

} // namespace wake_lock_detail

std::unique_ptr<WakelockPlatform> WakelockPlatform::createDefault()
{
#if defined(Q_OS_WIN)
    return std::make_unique<WindowsWakelock>();
#elif defined(Q_OS_LINUX)
    return std::make_unique<ScreenSaverWakelock>();
#else
    return std::make_unique<wake_lock_detail::NoWakelock>();
#endif
}

QCoro::Task<bool> ScreenSaverWakelock::setWakelock(bool on)
{
    // A second Inhibit would overwrite the first cookie, and the first inhibition could then no
    // longer be given back.
    if (on == inhibited_)
        co_return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       on ? QStringLiteral("Inhibit") : QStringLiteral("UnInhibit"));
    if (on) {
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("velmora")
                                                                          : QCoreApplication::applicationName();
        call << app << QStringLiteral("Keeping the screen awake");
    } else {
        call << cookie_;
    }
    // The timeout turns a silent service into an error after 5000 ms, so the steps queued behind
    // can go on.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, wake_lock_detail::kDbusCallTimeoutMs));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    // A failed UnInhibit leaves cookie and flag untouched, so a later off can send the same cookie
    // again.
    if (watcher.isError())
        co_return false;
    if (on) {
        QDBusPendingReply<quint32> reply = watcher;
        if (!reply.isValid())
            co_return false;
        cookie_ = reply.value();
    } else {
        cookie_ = 0;
    }
    inhibited_ = on;
    co_return true;
}

#ifdef Q_OS_WIN
QCoro::Task<bool> WindowsWakelock::setWakelock(bool on)
{
    // ES_CONTINUOUS makes the setting last until the next such call; on its own it clears the
    // earlier requirements.
    const EXECUTION_STATE flags = on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS;
    co_return SetThreadExecutionState(flags) != 0;
}
#endif

QCoro::Task<void> AppWakelockService::setEnabled(const QString& owner, bool on)
{
    std::shared_ptr<wake_lock_detail::State> state = wake_lock_detail::currentState();
    bool changed = false;
    if (on && !state->owners.contains(owner)) {
        state->owners.insert(owner);
        changed = true;
    } else if (!on) {
        // remove() is false for a tag that was not held, so a repeated release queues nothing.
        changed = state->owners.remove(owner);
    }
    if (changed) {
        Completer<void> step;
        // Swapped before the step starts: a second change then waits for this step, and this one
        // for the tail it replaced.
        Completer<void> previous = std::exchange(state->pending, step);
        spawn(wake_lock_detail::runStep(state, std::move(previous), std::move(step)));
    }
    return state->pending.future();
}

QSet<QString> AppWakelockService::owners()
{
    return wake_lock_detail::currentState()->owners;
}

bool AppWakelockService::isApplied()
{
    return wake_lock_detail::currentState()->applied;
}

void AppWakelockService::setPlatform(std::unique_ptr<WakelockPlatform> platform)
{
    wake_lock_detail::currentState()->platform = std::move(platform);
}

void AppWakelockService::resetForTests()
{
    // A step still running keeps the old state (and its platform) alive until it ends.
    wake_lock_detail::currentState() = std::make_shared<wake_lock_detail::State>();
}
