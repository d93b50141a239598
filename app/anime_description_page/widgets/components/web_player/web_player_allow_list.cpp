/*
 * Decides which addresses the web player may open and which senders it listens to. Each check
 * rebuilds the host list from BuildSettings, so it follows the current settings. isAllowedOrigin
 * builds on isAllowed, which checks the scheme and then leaves the host to isAllowedHost.
 */
#include "anime_description_page/widgets/components/web_player/web_player_allow_list.h"

#include "utils/build_settings.h"

namespace web_player_allow_list_detail {

// "host", "host:port" or "https://host:port/path" → "host".
QString hostOf(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme, "host:8080" could be parsed with "host" as the scheme; the "//" prefix
    // makes QUrl read it as host and port.
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl(QStringLiteral("//") + text);
    return url.host().toLower();
}

} // namespace web_player_allow_list_detail

namespace WebPlayerAllowList {

QStringList hosts()
{
    using web_player_allow_list_detail::hostOf;
    const BuildSettings& s = BuildSettings::instance();
    QStringList out;
    const auto add = [&out](const QString& host) {
        if (!host.isEmpty() && !out.contains(host))
            out << host;
    };
    add(hostOf(s.webHost));
    add(hostOf(s.makerWebHost));
    add(hostOf(s.kodikPlayerSite));
    for (const QString& h : s.kodikPlayerHosts.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        add(hostOf(h));
    add(hostOf(s.kodikHost));
    return out;
}

bool isAllowedHost(const QString& host)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    // The added dot keeps the match on label borders: for "example.com", "a.example.com" passes
    // and "notexample.com" does not.
    for (const QString& allowed : hosts())
        if (h == allowed || h.endsWith(QLatin1Char('.') + allowed))
            return true;
    return false;
}

bool isAllowed(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return true;
    if (scheme != BuildSettings::instance().webPlayerScheme.toLower())
        return false;
    return isAllowedHost(url.host());
}

// Stricter than isAllowed: "about:" pages may be shown but may not send messages.
bool isAllowedOrigin(const QString& origin)
{
    const QUrl url(origin);
    return url.isValid() && isAllowed(url) && url.scheme().toLower() != QLatin1String("about");
}

} // namespace WebPlayerAllowList
