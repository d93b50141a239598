// Start-up benchmark: time from process start to the first frame of the main shell (no network:
// the API hosts are empty), then resident memory after two idle seconds.
//   bench_startup [runs]     (run it under xvfb-run or with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "app.h"
#include "main.h"
#include "utils/async.h"

namespace {

// Milliseconds since this process started (from /proc/self/stat).
double msSinceProcessStart()
{
    QFile f("/proc/self/stat");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const auto fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec up{};
    clock_gettime(CLOCK_BOOTTIME, &up);
    const double nowMs = up.tv_sec * 1000.0 + up.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class FirstPaint : public QObject {
public:
    std::function<void()> onPaint;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && onPaint) {
            auto f = std::move(onPaint);
            onPaint = nullptr;
            f();
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint paintWatch;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* root = qobject_cast<MyApp*>(w);
            if (!root || !root->mainShell())
                continue;
            poll.stop();
            paintWatch.onPaint = [&] {
                std::printf("startup_to_main_shell_first_frame_ms %.1f\n", msSinceProcessStart());
                QTimer::singleShot(2000, [&] {
                    std::printf("idle_resident_memory_mb %.1f\n", residentKb() / 1024.0);
                    app.quit();
                });
            };
            root->mainShell()->installEventFilter(&paintWatch);
            root->mainShell()->update();
        }
    });
    poll.start(1);
    spawn(appMain(nullptr, {}));
    return app.exec();
}
