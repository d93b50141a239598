// The measured side of the start-up benchmark: the application's start-up sequence up to the
// first frame of the main shell (no network: the API hosts are empty), then idle memory, then the
// application's own quit path. Prints what startup_probe.h describes. Started by bench_startup.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "app.h"
#include "main.h"
#include "startup_probe.h"
#include "utils/async.h"

namespace startup_probe_app_detail {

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

} // namespace startup_probe_app_detail

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    startup_probe_app_detail::FirstPaint paintWatch;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* root = qobject_cast<MyApp*>(w);
            if (!root || !root->mainShell())
                continue;
            poll.stop();
            paintWatch.onPaint = [] {
                startup_probe::printFirstFrame();
                QTimer::singleShot(startup_probe::kIdleMs, qApp, [] {
                    startup_probe::printIdleRss();
                    QCoreApplication::quit();
                });
            };
            root->mainShell()->installEventFilter(&paintWatch);
            root->mainShell()->update();
            return;
        }
    });
    poll.start(1);
    spawn(appMain(nullptr, {}));
    return app.exec();
}
