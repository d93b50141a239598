#pragma once
// The reading step of deep links, without the listener or the navigator: which text is a link, and
// which route name a link opens. See link_handler_service.h for the accepted forms; the service
// feeds these the build's own scheme and web site.
#include <QString>
#include <QUrl>
#include <optional>

namespace DeepLink {

// An absolute URI in `text` (a scheme of two letters or more, so that Windows paths do not count),
// or none. Texts longer than kMaxLinkLength are not links.
std::optional<QUrl> parseLink(const QString& text);
// The route name `link` opens ("/anime/<id>", "/profile/<id>" or "/"), or none when it is dropped.
// `ownScheme` is the product's URL scheme and `webHost` its site (host, optionally with a port);
// either may be empty (then links of that kind are dropped).
std::optional<QString> routeFor(const QUrl& link, const QString& ownScheme, const QString& webHost);

inline constexpr qsizetype kMaxLinkLength = 4096;

} // namespace DeepLink
