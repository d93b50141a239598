/*
 * Supplies the process clock and its two implementations, one over Qt's time functions and one
 * that moves only on request. instance() looks up the replacement on every call, so setInstance()
 * affects later calls, while timers already scheduled stay with the clock that made them. Both
 * schedulers return a handle to the pending callback and test a given context again just before
 * running it.
 */
#include "utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <utility>

namespace clock_detail {

Clock* g_clock = nullptr;

class QtClockTimer final : public ClockTimer {
public:
    QPointer<QTimer> timer;
    void cancel() override
    {
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
    }
    bool isActive() const override { return timer && timer->isActive(); }
};

} // namespace clock_detail

Clock& Clock::instance()
{
    static SystemClock system;
    return clock_detail::g_clock ? *clock_detail::g_clock : system;
}

void Clock::setInstance(Clock* clock)
{
    clock_detail::g_clock = clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

ClockTimerHandle SystemClock::schedule(qint64 ms, QObject* context, std::function<void()> fn)
{
    auto handle = std::make_shared<clock_detail::QtClockTimer>();
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // A guard that reads null could mean that no context was given or that it has been destroyed;
    // this flag keeps the two apart.
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn), hasContext, guard] {
        timer->deleteLater();
        if (hasContext && !guard)
            return;
        fn();
    });
    handle->timer = timer;
    // A negative delay becomes 0, and one beyond the range of int is cut to its maximum, about
    // 24.8 days.
    timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return handle;
}

struct ManualClock::Entry final : ClockTimer {
    qint64 due = 0;
    quint64 seq = 0;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> fn;
    bool cancelled = false;
    bool fired = false;
    // A cancelled or fired entry lets go of its callback at once: callbacks often hold whoever
    // holds the handle (a cycle that would otherwise outlive both).
    void cancel() override
    {
        cancelled = true;
        fn = nullptr;
    }
    bool isActive() const override { return !cancelled && !fired; }
};

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}
ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const
{
    return start_.addMSecs(elapsedMs_ + wallOffsetMs_);
}

void ManualClock::setNow(const QDateTime& now)
{
    // With a start of 12:00 and one minute elapsed, setting 15:00 stores 2 h 59 min, so now()
    // gives 15:00 and another minute of advance() gives 15:01.
    wallOffsetMs_ = start_.msecsTo(now) - elapsedMs_;
}

ClockTimerHandle ManualClock::schedule(qint64 ms, QObject* context, std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    e->due = elapsedMs_ + std::max<qint64>(0, ms);
    // Breaks ties in advance(): timers due at the same millisecond fire in the order they were
    // scheduled.
    e->seq = seq_++;
    e->hasContext = context != nullptr;
    e->context = context;
    e->fn = std::move(fn);
    entries_.push_back(e);
    return e;
}

int ManualClock::pendingTimers() const
{
    return int(std::count_if(entries_.begin(), entries_.end(),
                             [](const auto& e) { return e->isActive(); }));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = elapsedMs_ + std::max<qint64>(0, ms);
    QCoreApplication::processEvents();
    for (;;) {
        // Searched afresh on each pass, as a callback may schedule or cancel others. With
        // advance(100), a timer due at 40 that schedules another 30 ms ahead sees it fire at 70,
        // and the clock ends at 100.
        std::erase_if(entries_, [](const auto& e) { return !e->isActive(); });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->seq < b->seq;
        });
        if (next == entries_.end() || (*next)->due > target)
            break;
        // Copies the shared pointer, since fn() may add entries and so invalidate the iterator.
        auto e = *next;
        elapsedMs_ = std::max(elapsedMs_, e->due);
        e->fired = true;
        const std::function<void()> fn = std::exchange(e->fn, nullptr);
        if (fn && (!e->hasContext || e->context))
            fn();
        QCoreApplication::processEvents();
    }
    elapsedMs_ = target;
    QCoreApplication::processEvents();
}
