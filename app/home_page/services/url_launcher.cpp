/*
 * Checks web, mail and local addresses before passing them to the desktop's default application.
 * Both launch and openLocalPath run their static check first and then go through the virtual open,
 * so a subclass put in with setInstance replaces the hand-over but not the checks.
 */
#include "home_page/services/url_launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace url_launcher_detail {
// Returning a reference to the static pointer lets setInstance assign through the same slot that
// instance reads.
UrlLauncher*& installed()
{
    static UrlLauncher* launcher = nullptr;
    return launcher;
}
} // namespace url_launcher_detail

UrlLauncher& UrlLauncher::instance()
{
    static UrlLauncher system;
    UrlLauncher* installed = url_launcher_detail::installed();
    return installed ? *installed : system;
}

void UrlLauncher::setInstance(UrlLauncher* launcher)
{
    url_launcher_detail::installed() = launcher;
}

bool UrlLauncher::isLaunchable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool UrlLauncher::launch(const QString& address, QString* error)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, so isLaunchable
    // turns it down.
    const QUrl url(address, QUrl::StrictMode);
    if (isLaunchable(url) && open(url))
        return true;
    if (error)
        *error = QStringLiteral("Could not launch ") + address;
    return false;
}

bool UrlLauncher::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool UrlLauncher::isOpenableLocalPath(const QString& path, const QStringList& allowedFolders)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QFileInfo entry(path);
    if (entry.isSymLink() || entry.isJunction() || !(entry.isFile() || entry.isDir()))
        return false;
    const QString real = entry.canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString& folder : allowedFolders) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        // The added slash stops a sibling from matching: with the folder /data/app, /data/app/x
        // passes while /data/apple/x does not, nor does /data/app itself.
        if (!realFolder.isEmpty() && real.startsWith(realFolder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool UrlLauncher::openLocalPath(const QString& path, const QStringList& allowedFolders, QString* error)
{
    if (isOpenableLocalPath(path, allowedFolders) && open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        return true;
    if (error)
        *error = QStringLiteral("Could not open ") + path;
    return false;
}
