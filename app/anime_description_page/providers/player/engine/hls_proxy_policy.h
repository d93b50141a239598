#pragma once
// Per-source rules of the loopback HLS proxy, chosen by the video player state for each load and
// applied by the engine's proxy. A plain constant record: the disabled policy (the default) routes
// nothing through the proxy; the AniLibria policy proxies that CDN with retries and its site's
// origin and referer.
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>

struct HlsProxyPolicy {
    bool enabled = false;
    QSet<QString> allowedHosts; // lower-case host names; empty means every host
    int segmentAttempts = 1;
    std::chrono::milliseconds segmentTimeout{3000};
    QHash<QString, QString> requestHeaders;
    QHash<QString, QString> redirectHeaders;

    static HlsProxyPolicy disabled() { return {}; }
    // Enabled for `cdnHost` only, 3 attempts of 3 s; "Origin"/"Referer" of `siteOrigin` on every
    // request; a segment redirect followed by hand sends origin "null" with the same referer.
    static HlsProxyPolicy aniLibria(const QString& cdnHost, const QString& siteOrigin);

    bool allowsSegmentRedirectRetry(const QUrl& uri) const;
    bool handlesSegmentRedirectManually(const QUrl& uri) const;

    bool operator==(const HlsProxyPolicy&) const = default;

private:
    bool hostAllowed(const QUrl& uri) const;
};
