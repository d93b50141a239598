/*
 * Records in a process-wide flag that the environment was prepared; the coroutine has nothing to
 * wait for, and repeats change nothing.
 */
#include "utils/desktop/windows_web_view_environment_service.h"

namespace web_view_env_detail {
bool g_initialized = false;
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
