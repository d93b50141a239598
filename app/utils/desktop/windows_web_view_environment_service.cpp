#include "utils/desktop/windows_web_view_environment_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace web_view_env_detail {
bool g_initialized = false;
bool g_failed = false;
QWebEngineProfile* g_profile = nullptr;

// The profile must go before the web engine tears itself down when the application object is
// destroyed; post routines run in reverse order of registration, so ours runs first.
void destroyProfile()
{
    delete g_profile;
    g_profile = nullptr;
}
} // namespace web_view_env_detail

QCoro::Task<void> WindowsWebViewEnvironmentService::ensureInitialized()
{
    web_view_env_detail::g_initialized = true;
    co_return;
}

bool WindowsWebViewEnvironmentService::isInitialized()
{
    return web_view_env_detail::g_initialized;
}

QWebEngineProfile* WindowsWebViewEnvironmentService::environment()
{
    using namespace web_view_env_detail;
    if (g_profile || !g_initialized || g_failed || !QCoreApplication::instance())
        return g_profile;
    try {
        auto* profile = new QWebEngineProfile(QStringLiteral("velmora"));
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!base.isEmpty()) {
            profile->setPersistentStoragePath(QDir(base).filePath(QStringLiteral("webview")));
            profile->setCachePath(QDir(base).filePath(QStringLiteral("webview-cache")));
        }
        g_profile = profile;
        qAddPostRoutine(destroyProfile);
    } catch (...) {
        g_failed = true;
    }
    return g_profile;
}
