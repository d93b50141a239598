/*
 * Measures marks against the kernel's record of when the process began, so the time before main
 * counts too. A plain mark prints at once; a first-paint mark installs an event filter that prints
 * once and then deletes itself. The environment is read a single time and the answer kept for the
 * run.
 */
#include "utils/startup_trace.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace startup_trace_detail {

// Milliseconds since this process started (its start time in /proc/self/stat).
double msSinceProcessStart()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The command name, in parentheses, may itself hold blanks or brackets, so the split starts
    // behind the last ')'. Index 0 is then field 3 of the line, and index 19 is field 22, the
    // start time in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec up{};
    // Start ticks count from boot with suspended time included, as this clock does. At 100 ticks a
    // second, 250 ticks are 2500 ms.
    clock_gettime(CLOCK_BOOTTIME, &up);
    const double nowMs = double(up.tv_sec) * 1000.0 + double(up.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// "<name>_ms <ms since the process started>"; with VELMORA_STARTUP_TRACE=monotonic also
// "<name>_monotonic_ms <CLOCK_MONOTONIC ms>", to line the marks up with a profiler's samples.
void print(const char* name)
{
    std::printf("%s_ms %.1f\n", name, msSinceProcessStart());
    static const bool monotonic = qgetenv(StartupTrace::kEnvironmentVariable) == "monotonic";
    if (monotonic) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%s_monotonic_ms %.3f\n", name, double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
    }
    std::fflush(stdout);
}

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, const char* name) : QObject(widget), name_(name) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed before the timer is set, so a second paint cannot queue a second print.
            watched->removeEventFilter(this);
            // After this paint has reached the window.
            QTimer::singleShot(0, this, [this] {
                print(name_);
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Only the pointer is kept, so the text must live until the mark is printed.
    const char* name_;
};

} // namespace startup_trace_detail

bool StartupTrace::isEnabled()
{
    static const bool enabled = qEnvironmentVariableIsSet(kEnvironmentVariable);
    return enabled;
}

void StartupTrace::mark(const char* name)
{
    if (!isEnabled())
        return;
    startup_trace_detail::print(name);
}

void StartupTrace::markFirstPaint(QWidget* widget, const char* name)
{
    if (!widget || !isEnabled())
        return;
    new startup_trace_detail::FirstPaintWatch(widget, name);
}
