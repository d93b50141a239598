/*
 * Builds the AniLibria proxy rules and answers two questions about a segment's URL: may it be
 * retried, and is its redirect followed by hand. Both answers depend on the same host check, which
 * reads the set filled in by aniLibria.
 */
#include "anime_description_page/providers/player/engine/hls_proxy_policy.h"

HlsProxyPolicy HlsProxyPolicy::aniLibria(const QString& cdnHost, const QString& siteOrigin)
{
    static constexpr int kAniLibriaSegmentAttempts = 3;
    HlsProxyPolicy p;
    p.enabled = true;
    p.allowedHosts.insert(cdnHost.toLower());
    p.segmentAttempts = kAniLibriaSegmentAttempts;
    p.segmentTimeout = std::chrono::milliseconds(3000);
    // An origin without a final slash gains one for the referer, while the Origin header takes
    // siteOrigin unchanged.
    const QString referer = siteOrigin.endsWith(QLatin1Char('/')) ? siteOrigin : siteOrigin + QLatin1Char('/');
    p.requestHeaders.insert(QStringLiteral("Origin"), siteOrigin);
    p.requestHeaders.insert(QStringLiteral("Referer"), referer);
    p.redirectHeaders.insert(QStringLiteral("Origin"), QStringLiteral("null"));
    p.redirectHeaders.insert(QStringLiteral("Referer"), referer);
    return p;
}

bool HlsProxyPolicy::hostAllowed(const QUrl& uri) const
{
    // Both sides are lower-cased, so hosts must be inserted in lower case or they never match.
    return allowedHosts.isEmpty() || allowedHosts.contains(uri.host().toLower());
}

bool HlsProxyPolicy::allowsSegmentRedirectRetry(const QUrl& uri) const
{
    return enabled && segmentAttempts > 1 && hostAllowed(uri);
}

bool HlsProxyPolicy::handlesSegmentRedirectManually(const QUrl& uri) const
{
    // The default policy has no redirect headers, so it answers false here for every host.
    return !redirectHeaders.isEmpty() && hostAllowed(uri);
}
