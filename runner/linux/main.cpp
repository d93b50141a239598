// Linux runner: opens the main window, loads data/libapp.so beside the executable, hands it the
// view and the command-line arguments after the program path, and runs the event loop.
#include <QApplication>
#include <QDir>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "core/window_geometry.h"
#include "embedder/in_process_messenger.h"
#include "linux/linux_main_window.h"
#include "qt/qt_dispatcher.h"
#include "velmora_version.h"

int main(int argc, char** argv)
{
    // Every argument after the program path goes to the application, including any that Qt would
    // take for itself: copy them before QApplication removes its own options from argv.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

#ifdef __GLIBC__
    // Before any thread starts: at most two malloc arenas. Each thread that allocates would
    // otherwise get an arena of its own (up to eight per core), each keeping the pages it once
    // used; the worker threads allocate only in short bursts.
    mallopt(M_ARENA_MAX, 2);
#endif
    // No GL before the first video or web page: the application creates the shared GL context
    // those need when it makes the first of them (asking Qt for it here would load the GL driver
    // before the first frame).
    QApplication app(argc, argv);
    // The version the application reports (client headers, analytics): "<version>+<build>".
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_TEXT));

    // Process-wide services of the application keep their channels until exit, so the
    // messenger pair is never destroyed; a static pointer keeps it reachable to the end.
    static auto* const messengers = new embedder::InProcessMessengerPair(embedder::qtEventLoopDispatcher());

    runner::LinuxMainWindow::Project project;
    project.libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath("data/libapp.so");
    project.arguments = std::move(arguments);

    runner::LinuxMainWindow window(*messengers);
    QString error;
    if (!window.Create(QStringLiteral("V E L M O R A"),
                       QPoint(runner::kMainWindowX, runner::kMainWindowY),
                       QSize(runner::kMainWindowWidth, runner::kMainWindowHeight), project,
                       &error)) {
        std::fprintf(stderr, "velmora2: %s\n", qPrintable(error));
        return 1;
    }
    const int started = window.RunApplication();
    if (started != 0) {
        std::fprintf(stderr, "velmora2: the application did not start (entry point returned %d)\n",
                     started);
        return 1;
    }
    return app.exec();
}
