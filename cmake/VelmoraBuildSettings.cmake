# Settings of the build: endpoints, hosts, client ids and keys of outside services.
# Each one is a cache variable (override with -D at configure time) and lands in the generated
# header build_settings_defaults.h, read through BuildSettings (app/utils/build_settings.h).
# Nothing secret is committed: a setting without a known value defaults to empty and the feature
# that needs it reports itself unavailable.
#
# To add a setting: one velmora_setting() line here and one field in app/utils/build_settings.h.

set(VELMORA_SETTINGS_LINES "")
function(velmora_setting name default doc)
  set(${name} "${default}" CACHE STRING "${doc}")
  string(REPLACE "\\" "\\\\" _v "${${name}}")
  string(REPLACE "\"" "\\\"" _v "${_v}")
  set(VELMORA_SETTINGS_LINES "${VELMORA_SETTINGS_LINES}#define ${name} \"${_v}\"\n" PARENT_SCOPE)
endfunction()

# Backend
velmora_setting(VELMORA_API_PRIMARY_HOST "" "Primary API host (host[:port])")
velmora_setting(VELMORA_API_FALLBACK_HOST "" "Fall-back API host (host[:port])")
velmora_setting(VELMORA_WEB_HOST "" "Product web site host (deep links, update manifest)")
velmora_setting(VELMORA_URL_SCHEME "velmora" "Custom URL scheme of deep links")
# Analytics and crash reporting
velmora_setting(VELMORA_ANALYTICS_HOST "" "Analytics capture host")
velmora_setting(VELMORA_ANALYTICS_KEY "" "Analytics project key")
# Sign-in
velmora_setting(VELMORA_VKID_HOST "" "VK ID host")
velmora_setting(VELMORA_VKID_CLIENT_ID "" "VK ID application id (integer)")
velmora_setting(VELMORA_VKID_REDIRECT_URI "" "VK ID redirect address")
velmora_setting(VELMORA_VK_BLANK_HOST "oauth.vk.com" "Host of VK's blank page (default VK ID redirect address)")
velmora_setting(VELMORA_GOOGLE_CLIENT_ID "" "Google OAuth client id")
velmora_setting(VELMORA_GOOGLE_AUTH_HOST "" "Google OAuth host")
velmora_setting(VELMORA_APPLE_CLIENT_ID "velmora-web" "Apple sign-in service id")
velmora_setting(VELMORA_APPLE_AUTH_HOST "" "Apple sign-in host")
velmora_setting(VELMORA_OAUTH_REDIRECT_URI "" "OAuth redirect address (the backend's /callback page)")
# Video sources
velmora_setting(VELMORA_KODIK_HOST "" "Kodik API host")
velmora_setting(VELMORA_KODIK_TOKEN "" "Kodik API token")
velmora_setting(VELMORA_KODIK_SIGNING_KEY "" "Kodik request signing key")
velmora_setting(VELMORA_PUBLIC_IP_LOOKUP_URL "" "Public IP address lookup (http(s) URL answering the caller's address as plain text)")
velmora_setting(VELMORA_ANIMEVOST_MIRRORS "" "AnimeVost main site and mirrors: https base URLs separated by \";\", in order")
velmora_setting(VELMORA_ANILIBRIA_SITE "" "AniLibria site host name")
# Desktop integration
velmora_setting(VELMORA_DISCORD_CLIENT_ID "" "Discord application id for rich presence (decimal; empty: no presence)")
velmora_setting(VELMORA_ANILIBRIA_CDN_HOST "" "AniLibria video CDN host name (the only host its proxy rules apply to)")
velmora_setting(VELMORA_KODIK_PLAYER_SITE "" "Kodik player site (https base URL), sent as referer and origin of Kodik streams")
velmora_setting(VELMORA_KODIK_PLAYER_HOSTS "" "Further Kodik player hosts (mirror domains) the in-app web player may show, separated by \";\"")
velmora_setting(VELMORA_MAKER_WEB_HOST "" "The maker's web host, allowed in the in-app web player")
velmora_setting(VELMORA_YOUTUBE_HOST "" "YouTube watch host of trailer links")
velmora_setting(VELMORA_YTDLP_PROGRAM "yt-dlp" "Trailer stream resolver program (name on PATH or a path)")
# Home screen: desktop update check, chat invitation
velmora_setting(VELMORA_UPDATE_MANIFEST_PATH "/windows/latest_version_info.json" "Path of the desktop update manifest on the web host (empty: no update check)")
velmora_setting(VELMORA_UPDATE_INSTALLER_URL "" "Default installer download address (https; empty: the update card is not offered)")
velmora_setting(VELMORA_UPDATE_DOWNLOAD_HOSTS "" "Hosts a manifest's download address may point at, separated by \";\" (empty: the web host)")
velmora_setting(VELMORA_TELEGRAM_CHAT_URL "" "Chat invite link of the service (empty: no chat button)")
velmora_setting(VELMORA_TELEGRAM_CHANNEL_URL "" "Channel invite link of the service (empty: no channel button)")
velmora_setting(VELMORA_HELP_EMAIL "" "Support e-mail address shown on the help page (empty: no line)")
velmora_setting(VELMORA_HELP_VK_URL "" "The service's VK group address, https (empty: no line)")
velmora_setting(VELMORA_STORE_ANDROID_URL "" "The application's Google Play page (empty: no card)")
velmora_setting(VELMORA_STORE_IOS_URL "" "The application's App Store page (empty: no card)")
velmora_setting(VELMORA_WEB_APP_URL "" "The service's web application (empty: no card)")
# Profile: the picture an avatar shows when its own picture fails
velmora_setting(VELMORA_FALLBACK_AVATAR_URL "" "Fallback avatar picture on the service's image host, https (empty: the ring stays empty)")
# Links in comment texts (empty: no chip or link of that kind)
velmora_setting(VELMORA_PRODUCT_SITE_HOST "" "The product's site host (the web host is a subdomain of it)")
velmora_setting(VELMORA_SIBLING_SITE_HOST "" "The sibling manga product's site host")
velmora_setting(VELMORA_CHAT_LINK_HOST "" "Short-link host of the messaging service of the maker's chats")
velmora_setting(VELMORA_MAKER_CHAT_HANDLES "" "The maker's four chat handles on that service, separated by \";\"")
# Administration console
velmora_setting(VELMORA_DONATE_PAY_ENDPOINT "" "Donation service transactions endpoint, an https URL ending in /api/v1/transactions (empty: the donation page loads nothing)")
velmora_setting(VELMORA_DONATE_PAY_TOKEN "" "Donation service access token (empty: the donation page loads nothing; never commit a value)")
velmora_setting(VELMORA_ADVERT_BANNER_UNIT_ID "" "Advert network banner unit id of the console's advert test page (empty: no banner slot)")
velmora_setting(VELMORA_SUPPORT_REPLY_SITE_NAME "" "Site name in the moderators' canned support reply")

# Extra settings appended by subsystems (keep one line each, sorted by subsystem).
include(VelmoraBuildSettingsExtra OPTIONAL)

file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/build_settings_defaults.h"
  CONTENT "// Generated from CMake cache variables. Do not edit.\n#pragma once\n${VELMORA_SETTINGS_LINES}")
