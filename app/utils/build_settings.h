#pragma once
// Settings of the build: endpoints, hosts, client ids and keys of outside services. Defaults come
// from CMake cache variables (cmake/VelmoraBuildSettings.cmake); tests point them at loopback
// servers through instance(). An empty value means the feature that needs it is unavailable.
#include <QString>

struct BuildSettings {
    QString apiPrimaryHost;    // host[:port] of the primary API host
    QString apiFallbackHost;   // host[:port] of the fall-back API host
    QString webHost;           // product web site (deep links, update manifest)
    QString urlScheme;         // custom scheme of deep links
    QString analyticsHost;     // analytics capture host
    QString analyticsKey;      // analytics project key
    QString vkIdHost;
    QString vkIdClientId;
    QString vkIdRedirectUri;
    QString vkBlankHost;       // host of VK's blank page ("/blank.html"), for the default redirect
    QString googleClientId;
    QString googleAuthHost;
    QString appleClientId;
    QString appleAuthHost;
    QString oauthRedirectUri;
    QString kodikHost;
    QString kodikToken;
    QString kodikSigningKey;
    QString publicIpLookupUrl; // http(s) URL that answers the caller's public IP address as text
    QString animeVostMirrors;  // https base URLs separated by ";", main site first
    QString anilibriaSite;     // host name of the AniLibria site
    QString discordClientId;   // application id registered with Discord (rich presence)
    QString anilibriaCdnHost;  // host name of the AniLibria video CDN
    QString kodikPlayerSite;   // https base URL of the Kodik player site (referer/origin of its streams)
    QString kodikPlayerHosts;  // further Kodik player hosts (mirrors), ";"-separated
    QString makerWebHost;      // the maker's web host
    // Scheme of the in-app web player's pages: always "https" in the application; tests whose web
    // engine cannot trust their certificate authority serve them over "http".
    QString webPlayerScheme = QStringLiteral("https");
    QString youtubeHost;       // YouTube watch host of trailer links
    QString ytDlpProgram;      // trailer stream resolver program
    QString updateManifestPath;   // path of the desktop update manifest on the web host
    QString updateInstallerUrl;   // default installer download address
    QString updateDownloadHosts;  // allowed download hosts, ";"-separated (empty: the web host)
    QString telegramChatUrl;      // chat invite link
    QString telegramChannelUrl;   // channel invite link
    QString helpEmail;            // support e-mail address (help page)
    QString helpVkUrl;            // VK group address (help page)
    QString storeAndroidUrl;      // Google Play page
    QString storeIosUrl;          // App Store page
    QString webAppUrl;            // web application
    QString fallbackAvatarUrl;    // avatar picture shown when an avatar's own picture fails (empty: none)
    // Links inside comment texts. The web-app host (whose pages open inside the application) is
    // webHost, the maker's site is makerWebHost.
    QString productSiteHost;      // the product's site (webHost is a subdomain of it)
    QString siblingSiteHost;      // the sibling manga product's site
    QString chatLinkHost;         // short-link host of the messaging service
    QString makerChatHandles;     // the maker's handles on that service, ";"-separated
    QString donatePayEndpoint;    // donation transactions endpoint (https; empty: none)
    QString donatePayToken;       // donation service access token (empty: none)
    QString advertBannerUnitId;   // advert test page's banner unit id (empty: no slot)
    QString supportReplySiteName; // site name of the moderators' canned support reply

    // The values compiled into this build.
    static BuildSettings defaults();
    // The process-wide settings (initially the defaults); tests may change fields.
    static BuildSettings& instance();
};
