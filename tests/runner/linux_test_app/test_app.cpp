// A small application library for the runner's process tests: it plays the application's part
// of start-up and reports what it saw on standard output, one fact per line.
//   --report  print the arguments (hex UTF-8), the window's visibility before and after the
//             first frame, its geometry and two channel replies, then quit with 0
//   --fail    return 3 from the entry point
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "qt/engine_host.h"
#include "qt/qt_method_channel.h"

namespace runner_test_app {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace runner_test_app

extern "C" __attribute__((visibility("default"))) int velmora_app_entry(
    embedder::EngineHost* host, int argc, const char* const* argv)
{
    using runner_test_app::say;
    if (argc > 0 && QByteArray(argv[0]) == "--fail")
        return 3;
    say(QString("args %1").arg(argc));
    for (int i = 0; i < argc; ++i)
        say("arg " + QByteArray(argv[i]).toHex());
    QWidget* window = host->topLevelWindow();
    say(QString("visible-at-entry %1").arg(window->isVisible()));
    host->setRootWidget(new QLabel(QStringLiteral("V E L M O R A")));

    auto channel = std::make_shared<embedder::QtMethodChannel>(
        host->messenger(), QStringLiteral("velmora/window_fullscreen"));
    host->addFirstFrameCallback([window, channel] {
        say(QString("visible-after-first-frame %1").arg(window->isVisible()));
        const QRect g = window->frameGeometry();
        say(QString("geometry %1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(window->width()).arg(window->height()));
        channel->invoke("isFullscreen", {}, [channel](const embedder::MethodResult& r) {
            say(QString("isFullscreen %1").arg(r.value.toBool()));
            channel->invoke("setFullscreen", QVariantMap{{"enabled", 1}},
                            [](const embedder::MethodResult& bad) {
                                say(QString("setFullscreen %1 %2").arg(bad.errorCode, bad.errorMessage));
                                QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
                            });
        });
    });
    return 0;
}
