#pragma once
// Opens an address in the system's default application (the browser, the mail program). Only
// http, https and mailto addresses are handed on; anything else is refused without asking the
// system. One process-wide instance; tests install a launcher that records or fails.
#include <QString>
#include <QUrl>

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    static UrlLauncher& instance();
    // Installs `launcher` (not owned); nullptr restores the system launcher.
    static void setInstance(UrlLauncher* launcher);

    // True when the address was handed to the system and the system took it; `error` then says why
    // not ("Could not launch <address>").
    bool launch(const QString& address, QString* error = nullptr);

    static bool isLaunchable(const QUrl& url);

protected:
    // Hands a checked address to the system.
    virtual bool open(const QUrl& url);
};
