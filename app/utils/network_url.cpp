// Which addresses may reach the network layer: http and https with a host. Kept apart from the
// client so the page and answer readers can use it on their own.
#include <QString>
#include <QUrl>

#include "utils/my_client.h"

bool AppHttpOverrides::isNetworkUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}
