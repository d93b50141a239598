#pragma once
// Shared by the list benchmarks: the statistics of a set of timings, the process's CPU clock, and
// the wheel-scrolling run that times every frame that moves a list (the time from the frame's
// start to the end of a synchronous repaint of the window).
#include <QAbstractEventDispatcher>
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
#include <cstdio>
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
    int notchFrames = 0;      // frames in which the notch itself moved the list (no glide)
    int movedOutsideFrame = 0; // moves outside any frame (not timed: nothing says when their work began)
};

// Wheel notches (one notch down) sent to `list` at `at` (list coordinates) on the real clock; for
// every frame that moves the list, the time from the frame's start to the end of a synchronous
// repaint of `window`. A frame starts when the frame ticker runs (a glide's step) or when a notch
// is sent (a list without smooth scrolling jumps at once), and ends when the event loop goes idle:
// a frame is never timed from a tick that moved nothing, so the wait for the next event stays out
// of the figures. Registers its ticker callback before the run starts, so that it starts each frame.
inline FrameTimes timeWheelScrolling(LazyListView* list, QWidget* window, QPointF at, WheelScrolling how = {})
{
    FrameTimes out;
    QElapsedTimer frame;
    double frameCpu0 = 0;
    bool inFrame = false;
    bool inNotch = false;
    const auto startFrame = [&] {
        frame.start();
        if (how.cpu)
            frameCpu0 = cpuMs();
        inFrame = true;
    };
    const int tickerId = FrameTicker::instance().add([&](qint64) { startFrame(); });
    const QMetaObject::Connection idle = QObject::connect(QAbstractEventDispatcher::instance(),
                                                          &QAbstractEventDispatcher::aboutToBlock, window,
                                                          [&] { inFrame = false; });
    const QMetaObject::Connection moved =
        QObject::connect(list->position(), &ScrollPosition::pixelsChanged, window, [&] {
            if (!inFrame) {
                ++out.movedOutsideFrame;
                return;
            }
            inFrame = false;
            if (inNotch)
                ++out.notchFrames;
            window->repaint();
            out.wall.push_back(msSince(frame));
            if (how.cpu)
                out.cpu.push_back(cpuMs() - frameCpu0);
        });
    auto sendNotch = [&] {
        QWheelEvent event(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        startFrame();
        inNotch = true;
        QApplication::sendEvent(list, &event);
        inNotch = false;
        inFrame = false;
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
    QObject::disconnect(idle);
    out.seconds = double(run.elapsed()) / 1000.0;
    return out;
}

// The closing report of a list benchmark: the first screenful cold and warm against the 50 ms target,
// then the wheel-scrolling frames against the 16 ms p99 target. `widgets` names what the list builds.
struct ListReport {
    double firstScreenfulMs = 0, firstScreenfulCpuMs = 0;
    int builtAtStart = 0;
    std::vector<double> warmWall, warmCpu;
    FrameTimes frames;
};

inline void printListReport(const ListReport& r, LazyListView* view, const char* widgets)
{
    const Stats s = stats(r.frames.wall);
    const Stats c = stats(r.frames.cpu);
    const Stats ww = stats(r.warmWall);
    const Stats wc = stats(r.warmCpu);
    const double warmWallMin = *std::min_element(r.warmWall.begin(), r.warmWall.end());
    const double warmCpuMin = *std::min_element(r.warmCpu.begin(), r.warmCpu.end());
    std::printf("first screenful, cold: %.2f ms wall, %.2f ms cpu (%d %s built)\n", r.firstScreenfulMs,
                r.firstScreenfulCpuMs, r.builtAtStart, widgets);
    std::printf("first screenful, warm (%zu runs): median %.2f ms wall (min %.2f), median %.2f ms cpu (min %.2f); target 50 ms: %s\n",
                r.warmWall.size(), ww.p50, warmWallMin, wc.p50, warmCpuMin,
                ww.p50 <= 50 ? "met" : wc.p50 <= 50 ? "met in cpu time" : "missed");
    std::printf("wheel scrolling: %zu frames in %.1f s (%d moved by the notch itself, %d moves outside a frame), scrolled to %.0f px\n",
                s.count, r.frames.seconds, r.frames.notchFrames, r.frames.movedOutsideFrame, view->position()->pixels());
    std::printf("frame time wall (layout + repaint): mean %.2f ms, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n", s.mean,
                s.p50, s.p95, s.p99, s.max);
    std::printf("frame time cpu: mean %.2f ms, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n", c.mean, c.p50, c.p95,
                c.p99, c.max);
    std::printf("target p99 16 ms: %s\n", s.p99 <= 16 ? "met" : c.p99 <= 16 ? "met in cpu time" : "missed");
    std::printf("%s made in all: %d\n", widgets, view->createdWidgetCount());
}

} // namespace bench_support
