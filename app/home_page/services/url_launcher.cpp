#include "home_page/services/url_launcher.h"

#include <QDesktopServices>

namespace url_launcher_detail {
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
