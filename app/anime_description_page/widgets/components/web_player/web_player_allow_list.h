#pragma once
// Where the in-app web player may go. Allowed are "about:" pages and pages of the web player's
// scheme (https in the application) whose host is, or ends with "." and, one of: the product's web
// host, the maker's web host, the Kodik player site, its further listed hosts, the Kodik API host.
// Hosts are compared in lower case; ports do not matter.
#include <QStringList>
#include <QUrl>

namespace WebPlayerAllowList {

// The allowed hosts from the build settings (lower case, without ports, none empty).
QStringList hosts();
bool isAllowedHost(const QString& host);
bool isAllowed(const QUrl& url);
// The origin a page reported ("https://host:port"), allowed as a sender of player messages.
bool isAllowedOrigin(const QString& origin);

} // namespace WebPlayerAllowList
