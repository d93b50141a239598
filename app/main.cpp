#include "main.h"

#include <QLoggingCategory>
#include <clocale>

#include <QCoreApplication>
#include <QTimer>

#include "app.h"
#include "app_shutdown.h"
#include "get_it_container.h"
#include "navigation/single_instance.h"
#include "qt/engine_host.h"
#include "utils/api_host_resolver.h"
#include "utils/app_fonts.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#ifdef VELMORA_DEV_OVERRIDES
#include "utils/dev_overrides.h"
#endif
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/desktop/desktop_media_control_service.h"
#include "utils/desktop/windows_web_view_environment_service.h"
#include "utils/engine_binding.h"
#include "utils/firebase_core.h"
#include "utils/get_it.h"
#include "utils/my_client.h"
#include "provider_container.h"
#include "utils/shared_prefs.h"
#include "utils/startup_trace.h"
#include "velmora_version.h"

namespace main_detail {

QtMessageHandler g_previousHandler = nullptr;

// Debug lines of the application are dropped; toolkit errors (critical messages) go to the crash
// reporter once the global hooks are installed; everything else keeps the default output.
bool g_forwardCriticalToCrashReporter = false;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        return;
    if (type == QtCriticalMsg && g_forwardCriticalToCrashReporter) {
        ToolkitErrorReport report;
        report.error.type = QStringLiteral("QtCriticalMsg");
        report.error.text = message;
        report.library = QString::fromLatin1(context.category ? context.category : "default");
        report.message = message;
        CrashReporter::recordFlutterError(report);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QCoro::Task<void> identifyUserWhenSessionLoaded()
{
    co_await SharedPrefs::instance().whenSessionLoaded();
    if (const auto user = SharedPrefs::instance().user())
        CrashReporter::setUserIdentifier(QString::number(user->userId));
}

void installGlobalErrorHooks()
{
    CrashReporter::setCollectionEnabled(true);
    g_forwardCriticalToCrashReporter = true;
    setSpawnErrorHandler([](const QString&, std::exception_ptr error) {
        CrashReporter::recordError(ReportedError::fromExceptionPtr(error));
    });
    spawn(identifyUserWhenSessionLoaded());
}

} // namespace main_detail

void ensureApplicationVersion()
{
    if (QCoreApplication::applicationVersion().isEmpty())
        QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_TEXT));
}

QCoro::Task<void> appMain(embedder::EngineHost* host, QStringList args)
{
    Q_UNUSED(args); // the runner's arguments are not used by start-up
    using namespace main_detail;
    // The fonts register on a worker thread while start-up goes on; the theme waits for them.
    AppFonts::preload();
    // The end of the run (quit, window closed, SIGTERM/SIGINT/SIGHUP) tears everything down in order.
    AppShutdown::install();
    ensureApplicationVersion();
    // 1. The engine binding.
    EngineBinding::ensureInitialized(host);
    // 2. Debug printing off.
    if (QtMessageHandler previous = qInstallMessageHandler(messageHandler); previous != messageHandler)
        g_previousHandler = previous;
    // 3. Core platform initialisation (reports itself absent on this desktop build).
    co_await FirebaseCore::initializeApp();
    // 4. Crash and analytics client.
    co_await CrashReporter::initialize();
#ifdef VELMORA_DEV_OVERRIDES
    // Development builds: hosts of a loopback backend, before the services that read them are made.
    DevOverrides::applyHosts();
#endif
    // 5. Service locator.
    co_await GetItContainer::setup();
    // 6. Preference store. The session's read from the secure store starts here and goes on
    //    meanwhile: a slow or missing keyring (a new desktop user's first start creates its
    //    default collection) must never keep the window blank. The root waits for it before the
    //    main shell.
    SharedPrefs::instance().open();
    spawn(SharedPrefs::instance().whenSessionLoaded());
    // 7. API host resolver.
    co_await ApiHostResolver::instance().init();
    // 8. Video engine: libmpv needs the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    // 9. Desktop channel handlers.
    DesktopFullscreenService::ensureInitialized();
    DesktopMediaControlService::ensureInitialized();
    // 10. Shared web-view environment (never throws).
    co_await WindowsWebViewEnvironmentService::ensureInitialized();
    // 11. Web view library debug logging off.
    QLoggingCategory::setFilterRules(QStringLiteral("js.debug=false\njs.info=false"));
    // 12. Global error hooks.
    if (CrashReporter::shouldCaptureGlobalErrors())
        installGlobalErrorHooks();
    // 13. Added trusted root, loaded off the start-up path (with the system roots) before the
    //     first request needs it; its errors are swallowed.
    try {
        QList<QByteArray> extraRoots;
#ifdef VELMORA_DEV_OVERRIDES
        // Development builds against the loopback demo backend: its throwaway CA joins the roots,
        // parsed with them on the worker thread.
        if (const auto& overrides = DevOverrides::load(); overrides && !overrides->trustedRootPem.isEmpty())
            extraRoots.append(overrides->trustedRootPem);
#endif
        MyClient::addBundledRootCertificatesInBackground(extraRoots);
    } catch (...) {
    }
    // 14. Process-wide HTTP client settings.
    AppHttpOverrides::install();
    // 15, 16: phone-only branches (TV boxes, orientation lock) have no effect on the desktop.
    // 17. The application root.
    auto* root = new MyApp(providers());
    AppShutdown::setRootWidget(root);
    EngineBinding::setRootWidget(root);
    StartupTrace::mark("root_created");
}

int velmoraMain(embedder::EngineHost* host, const QStringList& args)
{
    StartupTrace::mark("app_entry");
    // Before anything can answer from outside (the single-instance socket): a quit signal from
    // now on takes the ordered way out.
    AppShutdown::install();
    // A second start hands its arguments (a deep link) to the running instance and leaves.
    if (SingleInstance::start(args) == SingleInstance::StartResult::Forwarded) {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return 0;
    }
    spawn(appMain(host, args));
    return 0;
}
