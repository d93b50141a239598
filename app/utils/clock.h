#pragma once
// Injectable time: wall clock, monotonic clock and one-shot timers. Production code asks
// Clock::instance(); tests install a ManualClock and move time forward instead of sleeping, so the
// documented constants (15 s, 30 min, 12 h, …) stay the real defaults.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// Handle of a scheduled callback; cancel() is idempotent. Dropping the handle does not cancel.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
using ClockTimerHandle = std::shared_ptr<ClockTimer>;

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // Milliseconds of a monotonic clock (only differences are meaningful).
    virtual qint64 monotonicMs() const = 0;
    // Runs `fn` once after `ms` milliseconds on the UI thread, unless cancelled or `context`
    // (when given) was destroyed first.
    virtual ClockTimerHandle schedule(qint64 ms, QObject* context, std::function<void()> fn) = 0;

    static Clock& instance();
    // Installs `clock` as the process clock (nullptr restores the system clock). Not owned.
    static void setInstance(Clock* clock);
};

// Real time: QDateTime and QElapsedTimer, precise QTimers.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    ClockTimerHandle schedule(qint64 ms, QObject* context, std::function<void()> fn) override;
};

// Test time: stands still until advance() moves it; due timers fire in time order.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    ~ManualClock() override;
    QDateTime now() const override;
    qint64 monotonicMs() const override { return elapsedMs_; }
    ClockTimerHandle schedule(qint64 ms, QObject* context, std::function<void()> fn) override;

    // Moves time forward by `ms`, firing every timer that falls due on the way (including ones
    // scheduled by callbacks). Processes posted events between timers.
    void advance(qint64 ms);
    // Sets the wall clock without moving the monotonic clock or firing timers.
    void setNow(const QDateTime& now);
    int pendingTimers() const;

private:
    struct Entry;
    QDateTime start_;
    qint64 wallOffsetMs_ = 0;
    qint64 elapsedMs_ = 0;
    quint64 seq_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Makes a ManualClock the process clock for a scope (tests).
class ScopedManualClock {
public:
    explicit ScopedManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0)))
        : clock_(std::move(start)) { Clock::setInstance(&clock_); }
    ~ScopedManualClock() { Clock::setInstance(nullptr); }
    ManualClock* operator->() { return &clock_; }
    ManualClock& clock() { return clock_; }

private:
    ManualClock clock_;
};
