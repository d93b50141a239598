/*
 * Turns incoming text into a URL and a URL into the name of an in-app route, with no state kept
 * between calls. parseLink() filters raw text; routeFor() then reduces either kind of link, own
 * scheme or web, to a page and an id, and both kinds share the same checks from there on. A link
 * that fails a check yields no route, and the reason goes to the navigation log.
 */
#include "navigation/deep_link.h"

#include <QStringList>

#include "navigation/nav_log.h"
#include "navigation/route_name.h"
#include "utils/url_encoder.h"

namespace deep_link_detail {

// The site's domain without a port, lower-case; empty when the build names no site.
QString webDomain(const QString& webHost)
{
    QString host = webHost.trimmed().toLower();
    // "Example.org:8080" becomes "example.org". A host with a bracket, such as an IPv6 literal, is
    // left whole because its colons do not only mark a port.
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0 && !host.contains(QLatin1Char(']')))
        host.truncate(colon);
    return host;
}

} // namespace deep_link_detail

std::optional<QUrl> DeepLink::parseLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxLinkLength)
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().size() < 2)
        return std::nullopt;
    return url;
}

std::optional<QString> DeepLink::routeFor(const QUrl& link, const QString& ownScheme, const QString& webHost)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("signinwithapple")) {
        qCDebug(lcNavigation) << "Ignoring Sign in with Apple callback link in navigation handler";
        return std::nullopt;
    }
    std::optional<QString> page;
    std::optional<QString> id;
    const QString own = ownScheme.toLower();
    const QString domain = deep_link_detail::webDomain(webHost);
    if (!own.isEmpty() && scheme == own) {
        // In this form the host is the page and the id sits in the query: "<scheme>://anime?id=12"
        // gives "/anime/12".
        page = link.host();
        id = UrlEncoder::value(UrlEncoder::parseQuery(link.query(QUrl::FullyEncoded)), QStringLiteral("id"));
    } else if (!domain.isEmpty() && link.host().toLower().contains(domain)) {
        const QStringList segments = RouteName::pathSegments(link.path(QUrl::FullyEncoded));
        if (!segments.isEmpty()) {
            page = segments.first();
            if (segments.size() >= 2)
                id = segments.at(1);
        }
    }
    qCDebug(lcNavigation).noquote() << QStringLiteral("Parsed deep link: page=%1, id=%2")
                                           .arg(page.value_or(QStringLiteral("null")), id.value_or(QStringLiteral("null")));
    if (!page) {
        qCDebug(lcNavigation).noquote() << "Ignoring non-navigation deep link: " + link.toString();
        return std::nullopt;
    }
    // A missing id is read as empty text. The id is required even for pages not named below: with
    // id 7 they open "/", without one the link is dropped.
    const auto number = RouteName::parseDecimal(id.value_or(QString()));
    if (!number || *number <= 0) {
        qCDebug(lcNavigation).noquote() << "Ignoring deep link without valid id: " + link.toString();
        return std::nullopt;
    }
    if (*page == QLatin1String("anime"))
        return QStringLiteral("/anime/%1").arg(*number);
    if (*page == QLatin1String("profile"))
        return QStringLiteral("/profile/%1").arg(*number);
    return QStringLiteral("/");
}
