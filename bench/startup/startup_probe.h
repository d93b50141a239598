#pragma once
// What the floor probe of the start-up benchmark reports: "first_frame_ms <ms since the process
// started>" (velmora2 prints the same kind of mark under VELMORA_STARTUP_TRACE).
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace startup_probe {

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

inline void printFirstFrame()
{
    std::printf("first_frame_ms %.1f\n", msSinceProcessStart());
    std::fflush(stdout);
}

} // namespace startup_probe
