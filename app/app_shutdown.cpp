/*
 * Runs the application's teardown once, in a fixed order, when the event loop is about to quit. On
 * Unix, quit signals are turned into a normal quit, so they reach the same teardown: the handler
 * writes a byte to a socket pair, and a notifier on the other end calls quit() from the event
 * loop.
 */
#include "app_shutdown.h"

#include "downloads/logic/pending_download_recovery.h"
#include "downloads/models/save_debouncer.h"
#include "utils/image_loader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include "utils/crash_reporter.h"
#include "utils/get_it.h"
#include "utils/my_client.h"
#include "provider_container.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace app_shutdown_detail {

bool g_installed = false;
bool g_shuttingDown = false;
QPointer<QWidget> g_root;

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept.
void onQuitSignal(int)
{
    // The signal may land between a failing call and its errno check in the interrupted code.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void installSignalHandlers()
{
    // Non-blocking ends keep the handler from stalling on a full buffer and let the drain loop
    // below stop once the socket is empty. If the pair cannot be made, the signals keep their
    // previous behaviour.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#endif

} // namespace app_shutdown_detail

void AppShutdown::install()
{
    using namespace app_shutdown_detail;
    auto* app = QCoreApplication::instance();
    // Without an application object nothing is marked as installed, so a later call can still
    // succeed.
    if (g_installed || !app)
        return;
    g_installed = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &AppShutdown::shutDown);
#ifdef Q_OS_UNIX
    installSignalHandlers();
#endif
}

void AppShutdown::setRootWidget(QWidget* root)
{
    app_shutdown_detail::g_root = root;
}

bool AppShutdown::isShuttingDown()
{
    return app_shutdown_detail::g_shuttingDown;
}

void AppShutdown::shutDown()
{
    using namespace app_shutdown_detail;
    if (g_shuttingDown)
        return;
    // Set before any work, so code called during the teardown already sees isShuttingDown() as
    // true.
    g_shuttingDown = true;
    CrashReporter::log(QStringLiteral("app_quit"));
    CrashReporter::setCollectionEnabled(false);
    SaveDebouncer::flushAllSync();
    PendingDownloadRecovery::cancelRunningJobsSync();
    // The widgets go before the services and providers they use. A root that was already destroyed
    // reads as null, and deleting null does nothing.
    delete g_root.data();
    getIt().reset();
    disposeProviders();
    ImageLoader::shutdown();
    MyClient::instance().closeClient();
    for (int round = 0; round < kDrainRounds; ++round)
        QCoreApplication::sendPostedEvents();
    // Flushed this late so that preference changes made by the steps above are included.
    if (auto* prefs = SharedPrefs::instanceIfCreated())
        prefs->flush();
    SharedPrefs::setInstance(nullptr);
    SecureStorage::setInstance(nullptr);
}
