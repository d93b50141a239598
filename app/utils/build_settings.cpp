/*
 * Gathers the text macros of the build into a BuildSettings and keeps the process-wide copy.
 * defaults() builds a new value on each call, while instance() uses it once and then hands out the
 * same changeable object. A field changed through instance() is therefore seen by later readers of
 * it, but never by defaults().
 */
#include "utils/build_settings.h"

#include "build_settings_defaults.h"

BuildSettings BuildSettings::defaults()
{
    BuildSettings s;
    // QStringLiteral works at compile time, so each macro must expand to a string literal; a
    // missing one breaks the build, and an empty one gives an empty string.
    s.apiPrimaryHost = QStringLiteral(VELMORA_API_PRIMARY_HOST);
    s.apiFallbackHost = QStringLiteral(VELMORA_API_FALLBACK_HOST);
    s.webHost = QStringLiteral(VELMORA_WEB_HOST);
    s.urlScheme = QStringLiteral(VELMORA_URL_SCHEME);
    s.analyticsHost = QStringLiteral(VELMORA_ANALYTICS_HOST);
    s.analyticsKey = QStringLiteral(VELMORA_ANALYTICS_KEY);
    s.vkIdHost = QStringLiteral(VELMORA_VKID_HOST);
    s.vkIdClientId = QStringLiteral(VELMORA_VKID_CLIENT_ID);
    s.vkIdRedirectUri = QStringLiteral(VELMORA_VKID_REDIRECT_URI);
    s.vkBlankHost = QStringLiteral(VELMORA_VK_BLANK_HOST);
    s.googleClientId = QStringLiteral(VELMORA_GOOGLE_CLIENT_ID);
    s.googleAuthHost = QStringLiteral(VELMORA_GOOGLE_AUTH_HOST);
    s.appleClientId = QStringLiteral(VELMORA_APPLE_CLIENT_ID);
    s.appleAuthHost = QStringLiteral(VELMORA_APPLE_AUTH_HOST);
    s.oauthRedirectUri = QStringLiteral(VELMORA_OAUTH_REDIRECT_URI);
    s.kodikHost = QStringLiteral(VELMORA_KODIK_HOST);
    s.kodikToken = QStringLiteral(VELMORA_KODIK_TOKEN);
    s.kodikSigningKey = QStringLiteral(VELMORA_KODIK_SIGNING_KEY);
    s.publicIpLookupUrl = QStringLiteral(VELMORA_PUBLIC_IP_LOOKUP_URL);
    // Lists stay one string with ";" between entries; splitting is left to the reader.
    s.animeVostMirrors = QStringLiteral(VELMORA_ANIMEVOST_MIRRORS);
    s.anilibriaSite = QStringLiteral(VELMORA_ANILIBRIA_SITE);
    s.discordClientId = QStringLiteral(VELMORA_DISCORD_CLIENT_ID);
    s.anilibriaCdnHost = QStringLiteral(VELMORA_ANILIBRIA_CDN_HOST);
    s.kodikPlayerSite = QStringLiteral(VELMORA_KODIK_PLAYER_SITE);
    s.kodikPlayerHosts = QStringLiteral(VELMORA_KODIK_PLAYER_HOSTS);
    s.makerWebHost = QStringLiteral(VELMORA_MAKER_WEB_HOST);
    // webPlayerScheme is not assigned in this function and keeps the "https" of its member
    // initialiser. Any other new field needs a line here, or it stays empty without a compile
    // error.
    s.youtubeHost = QStringLiteral(VELMORA_YOUTUBE_HOST);
    s.ytDlpProgram = QStringLiteral(VELMORA_YTDLP_PROGRAM);
    s.updateManifestPath = QStringLiteral(VELMORA_UPDATE_MANIFEST_PATH);
    s.updateInstallerUrl = QStringLiteral(VELMORA_UPDATE_INSTALLER_URL);
    s.updateDownloadHosts = QStringLiteral(VELMORA_UPDATE_DOWNLOAD_HOSTS);
    s.telegramChatUrl = QStringLiteral(VELMORA_TELEGRAM_CHAT_URL);
    s.telegramChannelUrl = QStringLiteral(VELMORA_TELEGRAM_CHANNEL_URL);
    s.helpEmail = QStringLiteral(VELMORA_HELP_EMAIL);
    s.helpVkUrl = QStringLiteral(VELMORA_HELP_VK_URL);
    s.storeAndroidUrl = QStringLiteral(VELMORA_STORE_ANDROID_URL);
    s.storeIosUrl = QStringLiteral(VELMORA_STORE_IOS_URL);
    s.webAppUrl = QStringLiteral(VELMORA_WEB_APP_URL);
    s.fallbackAvatarUrl = QStringLiteral(VELMORA_FALLBACK_AVATAR_URL);
    s.productSiteHost = QStringLiteral(VELMORA_PRODUCT_SITE_HOST);
    s.siblingSiteHost = QStringLiteral(VELMORA_SIBLING_SITE_HOST);
    s.chatLinkHost = QStringLiteral(VELMORA_CHAT_LINK_HOST);
    s.makerChatHandles = QStringLiteral(VELMORA_MAKER_CHAT_HANDLES);
    s.donatePayEndpoint = QStringLiteral(VELMORA_DONATE_PAY_ENDPOINT);
    s.donatePayToken = QStringLiteral(VELMORA_DONATE_PAY_TOKEN);
    s.advertBannerUnitId = QStringLiteral(VELMORA_ADVERT_BANNER_UNIT_ID);
    s.supportReplySiteName = QStringLiteral(VELMORA_SUPPORT_REPLY_SITE_NAME);
    return s;
}

BuildSettings& BuildSettings::instance()
{
    // Initialised on the first call, and the reference stays valid for the run. Later field writes
    // are not synchronised, and code that has already copied a value keeps the old one.
    static BuildSettings settings = defaults();
    return settings;
}
