#pragma once
// The one shared web-view environment of the process (a persistent Qt WebEngine profile in the
// application's data folder). Start-up prepares it; the profile itself is created on the first
// page that embeds a web view, so start-up does not pay for the web engine. When it cannot be
// created, environment() gives nullptr and pages use the default profile.
#include <QCoroTask>

class QWebEngineProfile;

class WindowsWebViewEnvironmentService {
public:
    // Prepares the environment once; never raises.
    static QCoro::Task<void> ensureInitialized();
    static bool isInitialized();
    // The shared profile (created on first use), or nullptr.
    static QWebEngineProfile* environment();
};
