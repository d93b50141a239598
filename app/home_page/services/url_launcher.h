#pragma once
// Opens an address in the system's default application (the browser, the mail program). Only
// http, https and mailto addresses are handed on; anything else is refused without asking the
// system. A local file goes only through `openLocalPath`, which hands on a file: URL
// (QUrl::fromLocalFile, never a shell string) of a regular file or folder inside one of the given
// folders. One process-wide instance; tests install a launcher that records or fails.
#include <QString>
#include <QStringList>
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

    // Opens a local file or folder in its default application when `isOpenableLocalPath`; true
    // when the system took it, else `error` says why not ("Could not open <path>").
    bool openLocalPath(const QString& path, const QStringList& allowedFolders, QString* error = nullptr);
    // Whether `path` is a regular file or folder (not a link) whose real location lies inside one
    // of `allowedFolders` (their real locations; links on the way are resolved before the check).
    static bool isOpenableLocalPath(const QString& path, const QStringList& allowedFolders);

protected:
    // Hands a checked address to the system.
    virtual bool open(const QUrl& url);
};
