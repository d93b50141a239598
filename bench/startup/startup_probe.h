#pragma once
// What both start-up probes measure: time since the process started and its resident memory. Each
// probe prints "first_frame_ms <ms>" and, after kIdleMs of idling, "idle_rss_mb <MiB>", then quits.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace startup_probe {

static constexpr int kIdleMs = 2000;

// Milliseconds since this process started (from /proc/self/stat).
inline double msSinceProcessStart()
{
    QFile f("/proc/self/stat");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const auto fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec up{};
    clock_gettime(CLOCK_BOOTTIME, &up);
    const double nowMs = double(up.tv_sec) * 1000.0 + double(up.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline void printFirstFrame()
{
    std::printf("first_frame_ms %.1f\n", msSinceProcessStart());
    std::fflush(stdout);
}

inline void printIdleRss()
{
    std::printf("idle_rss_mb %.1f\n", double(residentKb()) / 1024.0);
    std::fflush(stdout);
}

} // namespace startup_probe
