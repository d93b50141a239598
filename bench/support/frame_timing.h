#pragma once
// Shared by the list benchmarks: the statistics of a set of timings, the process's CPU clock, and
// the wheel-scrolling run that times every animation frame of a list (the time from the frame's
// start to the end of a synchronous repaint of the window).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"

namespace bench_support {

struct Stats {
    double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
    size_t count = 0;
};

inline Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    s.count = v.size();
    s.mean = sum / double(v.size());
    auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    s.p50 = at(0.5);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

// Milliseconds since the timer was started.
inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The process's CPU time in milliseconds, all threads (the raster engine spreads large fills over
// a thread pool while the main thread waits: its own CPU time alone would leave that work out).
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The value after `name` on the command line as a number, or `fallback` when it is not given.
inline int intArgument(const QStringList& args, const QString& name, int fallback)
{
    if (const qsizetype i = args.indexOf(name); i >= 0 && i + 1 < args.size())
        return args.at(i + 1).toInt();
    return fallback;
}

struct WheelScrolling {
    int fastForMs = 4000; // one notch every 60 ms this long (glides chain),
    int endAtMs = 7500;   // then a notch every 450 ms until this
    bool cpu = false;     // also take each frame's CPU time
};

struct FrameTimes {
    std::vector<double> wall; // milliseconds a frame
    std::vector<double> cpu;  // milliseconds a frame, when asked for
    double seconds = 0;       // the whole run
};

// Wheel notches (one notch down) sent to `list` at `at` (list coordinates) on the real clock; for
// every animation frame that moves the list, the time from the frame's start to the end of a
// synchronous repaint of `window`. Registers its ticker callback before the run starts, so that
// it starts each frame.
inline FrameTimes timeWheelScrolling(LazyListView* list, QWidget* window, QPointF at, WheelScrolling how = {})
{
    FrameTimes out;
    QElapsedTimer frame;
    double frameCpu0 = 0;
    bool inFrame = false;
    const int tickerId = FrameTicker::instance().add([&](qint64) {
        frame.start();
        if (how.cpu)
            frameCpu0 = cpuMs();
        inFrame = true;
    });
    const QMetaObject::Connection moved =
        QObject::connect(list->position(), &ScrollPosition::pixelsChanged, window, [&] {
            if (!inFrame)
                return;
            inFrame = false;
            window->repaint();
            out.wall.push_back(msSince(frame));
            if (how.cpu)
                out.cpu.push_back(cpuMs() - frameCpu0);
        });
    auto sendNotch = [&] {
        QWheelEvent event(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &event);
    };
    QElapsedTimer run;
    run.start();
    QTimer fast;
    QObject::connect(&fast, &QTimer::timeout, window, sendNotch);
    fast.start(60);
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, window, sendNotch);
    QEventLoop loop;
    QTimer::singleShot(how.fastForMs, window, [&] {
        fast.stop();
        slow.start(450);
    });
    QTimer::singleShot(how.endAtMs, window, [&] {
        slow.stop();
        loop.quit();
    });
    loop.exec();
    FrameTicker::instance().remove(tickerId);
    QObject::disconnect(moved);
    out.seconds = double(run.elapsed()) / 1000.0;
    return out;
}

} // namespace bench_support
