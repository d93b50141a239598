#pragma once
// The one shared web-view environment of the process (a persistent web engine profile in the
// application's data folder). Start-up prepares it; the profile itself is created by the web
// library on the first page that embeds a web view, so start-up neither loads nor pays for the
// web engine. Pages that find it not prepared, or whose profile cannot be created, use the
// engine's default profile.
#include <QCoroTask>

class WindowsWebViewEnvironmentService {
public:
    // Prepares the environment once; never raises.
    static QCoro::Task<void> ensureInitialized();
    // Whether pages with a web view use the shared profile.
    static bool isInitialized();
};
