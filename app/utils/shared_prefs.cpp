/*
 * Keeps the program's settings and its sign-in session. Plain settings go straight through typed
 * readers and writeValue() to one key-value file, which exists for this object once open() has
 * run; until then reads give their defaults and writes complete with false. The session goes to
 * SecureStorage, with an older copy in the key-value file as fall-back, and is held in a shared
 * Session that the synchronous getters answer from. init() opens the file and waits for
 * loadSession(). Coroutines check an AliveWatcher after a wait before they touch members again,
 * since the object may be destroyed meanwhile.
 */
#include "utils/shared_prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cmath>
#include <limits>

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"
#include "utils/key_value_store.h"
#include "utils/secure_storage.h"

namespace shared_prefs_detail {

// Session entries: secure store first, an old key-value copy as fall-back.
const QString kUserKey = QStringLiteral("userKey");
// The same text names the entry in the secure store and the fall-back copy in the key-value file,
// so changing it loses both for a signed-in user.
const QString kTokenKey = QStringLiteral("token_key");
const QString kRefreshTokenKey = QStringLiteral("refreshToken_key");
const QString kLastResubscribeDateKey = QStringLiteral("last_resubscribe_date_key");
// Secure store only.
const QString kKodikVideoCacheKey = QStringLiteral("kodik_video_cache");

// From here on the names are keys of the key-value file. A changed name makes the stored setting
// read as missing, so its default comes back.
constexpr const char* kFcmTopicsKey = "fcm_topics_key";
constexpr const char* kNotificationRequestKey = "notification_request_key";
constexpr const char* kThemeKey = "theme_key";
constexpr const char* kOrientationLockKey = "orientation_lock_key";
constexpr const char* kAndroidTvKey = "android_tv_key";
constexpr const char* kHentaiKey = "hentai_key";
constexpr const char* kPreferredQualityKey = "preferred_quality_key";
constexpr const char* kWebPlayerByDefaultKey = "web_player_by_default_key";
constexpr const char* kUseNewPlayerKey = "use_new_player_key";
constexpr const char* kPlayerVolumeKey = "player_volume_key";
constexpr const char* kPlayerPlaybackSpeedKey = "player_playback_speed_key";
constexpr const char* kStretchVideoKey = "stretch_video_key";
constexpr const char* kGestureInLockedPlayerKey = "gesture_in_locked_player_key";
constexpr const char* kNotificationsInFullscreenPlayerKey = "notifications_in_fullscreen_player_key";
constexpr const char* kAnimeEnhancementEnabledKey = "anime_enhancement_enabled_key";
constexpr const char* kAnimeEnhancementPresetKey = "anime_enhancement_preset_key";
constexpr const char* kAnimeEnhancementDisclaimerShownKey = "anime_enhancement_settings_disclaimer_shown_key";
constexpr const char* kOfflineExternalPlayerByDefaultKey = "offline_external_player_by_default_key";
constexpr const char* kDownloadOnSdCardKey = "download_on_sd_card_key";
constexpr const char* kPendingDownloadJobsKey = "pending_download_jobs_key";
constexpr const char* kDownloadedEpisodeKey = "downloaded_episode_key";
constexpr const char* kDownloadedEpisodeMetadataKey = "downloaded_episode_metadata_key";
constexpr const char* kOfflineFolderIndexKey = "offline_folder_index_key";
constexpr const char* kUserSearchHistoryKey = "user_search_history_key";
constexpr const char* kIsGridLayoutKey = "is_grid_layout_key";
constexpr const char* kFilterDrawerOpenKey = "filter_drawer_open_key";
constexpr const char* kShowFriendSuggestionsKey = "show_friend_suggestions_key";
constexpr const char* kHideReportedKey = "hide_reported_key";
constexpr const char* kStartYearKey = "start_year_key";
constexpr const char* kEndYearKey = "end_year_key";
constexpr const char* kLastUserFeedIdKey = "last_user_feed_id_key";
constexpr const char* kLastAdminCommentIdKey = "last_admin_comment_id_key";
constexpr const char* kRatingAskedKey = "rating_asked_key";
constexpr const char* kRatingAskDateKey = "rating_ask_date_key";
constexpr const char* kTelegramAskedKey = "telegram_asked_key";
constexpr const char* kHideDesktopAppPromoCardKey = "hide_desktop_app_promo_card_key";
constexpr const char* kOpenedMangaDialogKey = "opened_manga_dialog_key";
constexpr const char* kDescriptionCounterKey = "description_counter_key";
constexpr const char* kDescriptionAdvertisementKey = "description_advertisement_key";
constexpr const char* kAdPersonalizationReadyKey = "ad_personalization_ready_key";
constexpr const char* kRelevantAdsBannerShowCountKey = "relevant_ads_banner_show_count_key";
constexpr const char* kRelevantAdsBannerHiddenUntilKey = "relevant_ads_banner_hidden_until_key";
constexpr const char* kAttStatusKey = "att_status_key";
constexpr const char* kAttAskedKey = "att_asked_key";
constexpr const char* kAllowTrackingAdsKey = "allow_tracking_ads_key";
constexpr const char* kActiveApiHostKey = "active_api_host_key";
constexpr const char* kActiveApiHostSinceKey = "active_api_host_since_key";
constexpr const char* kPosthogAnonymousIdKey = "posthog_anonymous_id_key";
// The home page names are bases: perUserKey() adds the user id, and
// removeSharedHomePageRowCaches() is the one place that uses three of them bare.
constexpr const char* kHomePageAnonsCacheKey = "home_page_anons_cache_key";
constexpr const char* kHomePageSeasonCacheKey = "home_page_season_cache_key";
constexpr const char* kHomePageMostCommentedCacheKey = "home_page_most_commented_cache_key";
constexpr const char* kHomePageLastWatchedCacheKey = "home_page_last_watched_cache_key";
constexpr const char* kHomePageFavoritesCacheKey = "home_page_favorites_cache_key";

// A value of the status entry, not a key: attRestricted() compares the stored text with it.
constexpr const char* kRestricted = "restricted";

// Gives each user an entry of their own: "home_page_anons_cache_key" and user "42" become
// "home_page_anons_cache_key_42".
QString perUserKey(const char* base, const QString& userId)
{
    return QLatin1String(base) + QLatin1Char('_') + userId;
}

// A task that is already finished when returned, for functions that hand out a task but have no
// store to ask.
QCoro::Task<bool> ready(bool value)
{
    co_return value;
}

// Local date-time as "YYYY-MM-DD hh:mm:ss.mmm".
QString spacedDateTime(const QDateTime& time)
{
    QString text = Iso8601::toIsoString(time.toLocalTime());
    // The date "YYYY-MM-DD" fills positions 0 to 9, so position 10 is the separator between date
    // and time. This counts on a valid time with a four-digit year.
    text[10] = QLatin1Char(' ');
    return text;
}

} // namespace shared_prefs_detail

// Short alias for this file's helpers (a using-directive would leak into unity-build neighbours).
namespace prefs_d = shared_prefs_detail;

// The session as held in memory. It is the first place the getters look, and it changes before any
// store is written, so readers need not wait for the disk or the keychain.
struct SharedPrefs::Session {
    // Absent means not looked up or not found yet, and token() may still search the key-value
    // file. An empty string is a settled answer: there is no token.
    std::optional<QString> token;
    std::optional<QString> refreshToken;
    bool userResolved = false; // `user` is what the session holds (even when none)
    std::optional<User> user;
    // Has no "resolved" flag of its own: while it is absent, each call of lastResubscribeDate()
    // looks in the key-value file again.
    std::optional<QDateTime> lastResubscribe;
};

// Opens no file and reads no session; open() and whenSessionLoaded() do that. The secure store is
// not owned here and has to outlive this object's use of it.
SharedPrefs::SharedPrefs(SecureStorage& secure, QString folder)
    : secure_(secure), folder_(std::move(folder)), session_(std::make_shared<Session>())
{
}

// The key-value store writes what is still pending when it goes (after alive_, so session
// operations resumed by that last write see this object gone).
SharedPrefs::~SharedPrefs() = default;

namespace shared_prefs_detail {
// The single owner of the process-wide object. It is a function-local static, so it exists from
// the first call, whichever of the functions below comes first.
std::unique_ptr<SharedPrefs>& instanceSlot()
{
    static std::unique_ptr<SharedPrefs> slot;
    return slot;
}
} // namespace shared_prefs_detail

// Creates the object but does not open it: until init() or open() has run, settings read as their
// defaults.
SharedPrefs& SharedPrefs::instance()
{
    auto& slot = prefs_d::instanceSlot();
    if (!slot)
        slot = std::make_unique<SharedPrefs>(SecureStorage::instance());
    return *slot;
}

// For callers that must not bring the object into being: gives null before the first instance()
// and after setInstance() with null.
SharedPrefs* SharedPrefs::instanceIfCreated()
{
    return prefs_d::instanceSlot().get();
}

// Destroys the previous object, so references taken from instance() earlier end here. After a null
// the next instance() builds a fresh one.
void SharedPrefs::setInstance(std::unique_ptr<SharedPrefs> prefs)
{
    prefs_d::instanceSlot() = std::move(prefs);
}

// ---- lifetime -----------------------------------------------------------------------------------

QString SharedPrefs::storeFilePath() const
{
    QString folder = folder_;
    // An empty folder, which is what instance() leaves it at, stands for the platform's
    // application data folder.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QLatin1String(kStoreFileName));
}

// Tells whether the key-value file is open. It says nothing about the session, which
// isSessionLoaded() covers.
bool SharedPrefs::isInitialized() const
{
    return kv_ != nullptr;
}

void SharedPrefs::open()
{
    // A second open() keeps the existing store with whatever it still has to write; only the
    // version and platform texts are set again.
    if (!kv_) {
        kv_ = std::make_unique<KeyValueStore>(storeFilePath());
        kv_->open();
        // Changes made until the very end of the run reach the disk.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, kv_.get(), [kv = kv_.get()] { kv->flush(); });
    }
    // The version text without its build number ("0.4.8+590" -> "0.4.8").
    version_ = QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0);
    platform_ = QStringLiteral("windows");
}

// Gives null when the object was destroyed during the wait, so the caller has to check the result
// before using it.
QCoro::Task<SharedPrefs*> SharedPrefs::init()
{
    open();
    // Taken before the wait, while the object certainly exists; afterwards it is the one thing
    // here that may be asked without touching the object.
    const AliveWatcher alive = alive_.watch();
    co_await whenSessionLoaded();
    if (!alive)
        co_return nullptr;
    co_return this;
}

// True once loadSession() has ended, whether or not it found a signed-in user; false also when
// nobody has asked for the load yet.
bool SharedPrefs::isSessionLoaded() const
{
    return sessionLoad_ && sessionLoad_->isCompleted();
}

QCoro::Task<void> SharedPrefs::whenSessionLoaded()
{
    // The first caller starts the load and later ones wait on the same completer, so the stores
    // are read for the session once per object.
    if (!sessionLoad_) {
        // Set before the coroutine starts: loadSession() runs at once up to its first wait, and a
        // call arriving from then on must find the load already under way.
        sessionLoad_ = Completer<void>();
        spawn(loadSession(*sessionLoad_));
    }
    // A copy: the waiters outlive this object if it goes meanwhile.
    const Completer<void> load = *sessionLoad_;
    co_await load.future();
}

QCoro::Task<void> SharedPrefs::loadSession(Completer<void> done)
{
    // Whatever happens below (this object gone, a read failing), the waiters are let go.
    struct Release {
        // Completing in the destructor covers each early co_return and an exception alike. It also
        // runs after the last assignment below, so waiters find the resubscribe date in place.
        Completer<void> done;
        ~Release() { done.complete(); }
    } release{done};

    const AliveWatcher alive = alive_.watch();
    // The reads follow one another, and nothing goes into the session until token, refresh token
    // and user record are all back.
    const auto token = co_await secureFirstRead(prefs_d::kTokenKey);
    if (!alive)
        co_return;
    const auto refreshToken = co_await secureFirstRead(prefs_d::kRefreshTokenKey);
    if (!alive)
        co_return;
    const auto userText = co_await secureFirstRead(prefs_d::kUserKey);
    if (!alive)
        co_return;
    // There is no wait between these assignments, so code on this thread cannot see a new token
    // beside an old user.
    session_->token = token;
    session_->refreshToken = refreshToken;
    // No record, or one that does not parse into a user, gives a session without a user.
    session_->user = userText ? User::fromJsonText(userText->toUtf8()) : std::nullopt;
    // Set even when there is no user: user() then answers "none" from memory and stops looking in
    // the key-value file.
    session_->userResolved = true;

    // A user whose tokens were not stored on their own: take them from the user record.
    if (session_->user) {
        const User& user = *session_->user;
        // A missing token and an empty one are treated alike. With no token entry and "abc" in the
        // user record, storeSecureToken() sets the session's token to "abc" before its first wait,
        // so token() is right at once while the write goes on in the background.
        if (token.value_or(QString()).isEmpty() && !user.token.isEmpty())
            spawn(storeSecureToken(prefs_d::kTokenKey, user.token));
        if (refreshToken.value_or(QString()).isEmpty() && !user.refreshToken.isEmpty())
            spawn(storeSecureToken(prefs_d::kRefreshTokenKey, user.refreshToken));
    }

    // Asked for after any token writes started above, and SecureStorage keeps the order of
    // requests, so this read, and with it the end of the load, comes after those writes are over.
    const auto resubscribeText = co_await secureFirstRead(prefs_d::kLastResubscribeDateKey);
    if (!alive)
        co_return;
    // Text that does not parse leaves the date absent, the same as no entry.
    session_->lastResubscribe = resubscribeText ? Iso8601::parse(*resubscribeText) : std::nullopt;
}

// Before open() there is nothing to write, which counts as success.
bool SharedPrefs::flush()
{
    return kv_ ? kv_->flush() : true;
}

// Follows flush(): without a store the returned task is already complete with true.
QCoro::Task<bool> SharedPrefs::whenWritten()
{
    return kv_ ? kv_->whenWritten() : prefs_d::ready(true);
}

// ---- raw access ---------------------------------------------------------------------------------

bool SharedPrefs::readBool(const char* key, bool fallback) const
{
    if (!kv_)
        return fallback;
    const QJsonValue v = kv_->value(QLatin1String(key));
    // No conversion takes place: a stored 1 or "true" is not a boolean and gives the fallback.
    return v.isBool() ? v.toBool() : fallback;
}

// Absent covers three cases the caller cannot tell apart: no open store, no entry, and a value
// that Json::optInt does not take as an integer.
std::optional<qint64> SharedPrefs::readInt(const char* key) const
{
    if (!kv_)
        return std::nullopt;
    return Json::optInt(kv_->value(QLatin1String(key)));
}

std::optional<double> SharedPrefs::readDouble(const char* key) const
{
    if (!kv_)
        return std::nullopt;
    const QJsonValue v = kv_->value(QLatin1String(key));
    // JSON has one number type, so a stored 1 passes this test too and reads as 1.0.
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

// Takes a QString where the other readers take a literal, because the session keys and the
// per-user keys are not plain character constants.
std::optional<QString> SharedPrefs::readString(const QString& key) const
{
    if (!kv_)
        return std::nullopt;
    const QJsonValue v = kv_->value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// A missing entry, a value of another type and a stored empty list all come back as an empty list.
QStringList SharedPrefs::readStringList(const char* key) const
{
    if (!kv_)
        return {};
    const QJsonValue v = kv_->value(QLatin1String(key));
    if (!v.isArray())
        return {};
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        // One item of another type discards the whole list: ["a", 3] reads as empty, not as ["a"],
        // so callers do not work on part of a list.
        if (!item.isString())
            return {};
        out.append(item.toString());
    }
    return out;
}

// Not a coroutine itself: the store receives the change during this call, and the task handed back
// is the store's own, or a finished false before open().
QCoro::Task<bool> SharedPrefs::writeValue(QString key, QJsonValue value)
{
    if (!kv_)
        return prefs_d::ready(false);
    return kv_->set(key, value);
}

// Same contract as writeValue(), with false when the store is not open.
QCoro::Task<bool> SharedPrefs::removeValue(QString key)
{
    if (!kv_)
        return prefs_d::ready(false);
    return kv_->remove(key);
}

namespace shared_prefs_detail {
// Narrows without wrapping: 3000000000 does not fit an int and gives the fallback, as a missing
// value does.
int toIntOr(const std::optional<qint64>& value, int fallback)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return fallback;
    return int(*value);
}

// Wraps the list as a JSON array of strings, the shape readStringList() accepts.
QJsonValue listValue(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}
} // namespace shared_prefs_detail

// ---- session ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> SharedPrefs::secureFirstRead(QString key)
{
    const AliveWatcher alive = alive_.watch();
    // SecureStorage gives no value both for a missing entry and for a failed read, so the
    // fall-back below serves both cases.
    auto value = co_await secure_.read(key);
    // Any value wins, an empty string included. When the object is gone the result is returned as
    // it stands, because readString() would touch a destroyed member.
    if (value || !alive)
        co_return value;
    co_return readString(key);
}

// Can be called before the load is over: it then answers from the key-value copy and remembers
// what it found. loadSession() later puts the secure store's answer in its place.
std::optional<User> SharedPrefs::user() const
{
    if (session_->userResolved)
        return session_->user;
    // Returns without marking the user as resolved, so a call after open() still looks in the
    // file.
    if (!kv_)
        return std::nullopt;
    const auto text = readString(prefs_d::kUserKey);
    if (!text)
        return std::nullopt;
    session_->user = User::fromJsonText(text->toUtf8());
    // Marked even when the text did not parse, which saves parsing the same bad record on every
    // call.
    session_->userResolved = true;
    return session_->user;
}

QString SharedPrefs::userId() const
{
    const auto u = user();
    // "0" stands for nobody signed in, so the text is not empty in either case.
    return u ? QString::number(u->userId) : QStringLiteral("0");
}

// Gives an empty string when there is no token. The first lookup in an open store is remembered,
// including an empty result; before open() nothing is remembered.
QString SharedPrefs::token() const
{
    if (!session_->token) {
        if (!kv_)
            return QString();
        session_->token = readString(prefs_d::kTokenKey).value_or(QString());
    }
    return *session_->token;
}

// Works as token() does, on its own entry.
QString SharedPrefs::refreshToken() const
{
    if (!session_->refreshToken) {
        if (!kv_)
            return QString();
        session_->refreshToken = readString(prefs_d::kRefreshTokenKey).value_or(QString());
    }
    return *session_->refreshToken;
}

// Changes the session in memory first, then writes the secure store, and last clears the old
// key-value copies. The memory part is done when the call returns its task, even if nobody awaits
// it.
QCoro::Task<void> SharedPrefs::setAuthUser(User user)
{
    // Every reader sees the new session from this moment.
    session_->user = user;
    session_->userResolved = true;
    session_->token = user.token;
    session_->refreshToken = user.refreshToken;

    const AliveWatcher alive = alive_.watch();
    // A local reference, so the remaining writes do not go through this object, which may be
    // destroyed between them.
    SecureStorage& secure = secure_;
    // Each write is tried whatever the one before it came to; the results are judged together
    // further down.
    const bool userOk = co_await secure.write(prefs_d::kUserKey, QString::fromUtf8(user.toJsonText()));
    const bool tokenOk = co_await secure.write(prefs_d::kTokenKey, user.token);
    const bool refreshOk = co_await secure.write(prefs_d::kRefreshTokenKey, user.refreshToken);
    // The watcher has to be asked first: kv_ is a member and may be read only while the object
    // lives.
    if (!alive || !kv_)
        co_return;
    if (!(userOk && tokenOk && refreshOk)) {
        // The session lives in memory for this run; the key-value store gains nothing.
        co_return;
    }
    // The secure store now holds all three, so the old copies go. Left in place, secureFirstRead()
    // would bring back an earlier session whenever the secure store gives no value.
    const QStringList copies = {prefs_d::kUserKey, prefs_d::kTokenKey, prefs_d::kRefreshTokenKey};
    for (const QString& key : copies) {
        co_await kv_->remove(key);
        // Checked after each removal, because the next turn of the loop uses kv_ again.
        if (!alive)
            co_return;
    }
}

// Passes the current user, if any, to toUser() and stores the result as a complete new session, so
// the user record and both tokens are replaced together.
QCoro::Task<void> SharedPrefs::applyRefreshToken(RefreshTokenResponse response)
{
    co_await setAuthUser(response.toUser(user()));
}

// Signs out in memory first, then in the key-value file, then in the secure store.
QCoro::Task<void> SharedPrefs::resetUser()
{
    session_->user.reset();
    session_->userResolved = true;
    // Set to an empty string rather than made absent: an absent token would send token() to the
    // key-value file, where the old copy still is at this moment.
    session_->token = QString();
    session_->refreshToken = QString();

    const AliveWatcher alive = alive_.watch();
    if (kv_) {
        // The last feed id goes with the user as well. It has no secure copy, so it is missing
        // from the second list below.
        const QStringList keys = {QString::fromLatin1(prefs_d::kLastUserFeedIdKey), prefs_d::kUserKey,
                                  prefs_d::kTokenKey, prefs_d::kRefreshTokenKey};
        for (const QString& key : keys) {
            co_await kv_->remove(key);
            if (!alive)
                co_return;
        }
    }
    // As in setAuthUser(), the removals from here on need the secure store but not this object.
    SecureStorage& secure = secure_;
    const QStringList entries = {prefs_d::kUserKey, prefs_d::kTokenKey, prefs_d::kRefreshTokenKey};
    for (const QString& key : entries)
        co_await secure.remove(key);
}

// Expects one of the two token keys: anything other than the token key is taken as the refresh
// token.
QCoro::Task<void> SharedPrefs::storeSecureToken(QString key, QString value)
{
    if (key == prefs_d::kTokenKey)
        session_->token = value;
    else
        session_->refreshToken = value;

    const AliveWatcher alive = alive_.watch();
    const bool ok = co_await secure_.write(key, value);
    // The key-value copy goes only after the secure store has accepted the value; after a failed
    // write it stays as the fall-back.
    if (ok && alive && kv_)
        co_await kv_->remove(key);
}

// Answers from memory, or from the key-value copy while the load has not supplied a date. A date
// found there is kept for the next call.
std::optional<QDateTime> SharedPrefs::lastResubscribeDate() const
{
    if (!session_->lastResubscribe) {
        const auto text = readString(prefs_d::kLastResubscribeDateKey);
        if (text)
            session_->lastResubscribe = Iso8601::parse(*text);
    }
    return session_->lastResubscribe;
}

// Neither store is waited for: the new date is in memory when this returns, and the removal and
// the write go on in the background.
void SharedPrefs::setLastResubscribeDate(const QDateTime& localTime)
{
    session_->lastResubscribe = localTime;
    if (kv_)
        spawn(kv_->remove(prefs_d::kLastResubscribeDateKey));
    spawn(secure_.write(prefs_d::kLastResubscribeDateKey, Iso8601::toIsoString(localTime.toLocalTime())));
}

// Goes directly to the secure store without secureFirstRead(), so there is no key-value copy to
// fall back on and open() is not needed.
QCoro::Task<std::optional<QString>> SharedPrefs::kodikVideoCache()
{
    return secure_.read(prefs_d::kKodikVideoCacheKey);
}

// Gives false when the secure store did not take the text.
QCoro::Task<bool> SharedPrefs::setKodikVideoCache(QString json)
{
    return secure_.write(prefs_d::kKodikVideoCacheKey, std::move(json));
}

QCoro::Task<void> SharedPrefs::removeKodikVideoCache()
{
    return secure_.remove(prefs_d::kKodikVideoCacheKey);
}

// ---- push topics --------------------------------------------------------------------------------

QStringList SharedPrefs::fcmTopics() const
{
    return readStringList(prefs_d::kFcmTopicsKey);
}

namespace shared_prefs_detail {
// Works on its own copy and gives one stored form for the same set of topics: {"b", "a", "b"}
// becomes {"a", "b"}.
QStringList sortedTopics(QStringList topics)
{
    topics.removeDuplicates();
    std::sort(topics.begin(), topics.end());
    return topics;
}
} // namespace shared_prefs_detail

// Reads the list, changes it and hands it to the store without a wait in between, so two calls in
// a row cannot lose a topic. Adding "b" to ["a", "c"] stores ["a", "b", "c"]; adding "a" again
// leaves the list as it was.
QCoro::Task<bool> SharedPrefs::addFcmTopic(QString topic)
{
    QStringList topics = fcmTopics();
    topics.append(topic);
    return writeValue(QLatin1String(prefs_d::kFcmTopicsKey), prefs_d::listValue(prefs_d::sortedTopics(topics)));
}

// Removing the last topic stores an empty list and keeps the entry; removing an unknown one writes
// the same topics back.
QCoro::Task<bool> SharedPrefs::removeFcmTopic(QString topic)
{
    QStringList topics = fcmTopics();
    topics.removeAll(topic);
    return writeValue(QLatin1String(prefs_d::kFcmTopicsKey), prefs_d::listValue(prefs_d::sortedTopics(topics)));
}

bool SharedPrefs::isFcmTopicSubscribed(const QString& topic) const
{
    return fcmTopics().contains(topic);
}

bool SharedPrefs::notificationRequestShown() const { return readBool(prefs_d::kNotificationRequestKey, false); }
// One-way: there is no setter here that makes it false again.
QCoro::Task<bool> SharedPrefs::setNotificationRequestShown() { return writeValue(QLatin1String(prefs_d::kNotificationRequestKey), true); }

// ---- appearance and platform --------------------------------------------------------------------

int SharedPrefs::theme() const { return prefs_d::toIntOr(readInt(prefs_d::kThemeKey), 0); }
// The number is stored unchecked and theme() returns any int, so the caller decides which values
// have a meaning.
QCoro::Task<bool> SharedPrefs::setTheme(int value) { return writeValue(QLatin1String(prefs_d::kThemeKey), value); }
// On unless false is stored, unlike most of the switches here.
bool SharedPrefs::orientationLock() const { return readBool(prefs_d::kOrientationLockKey, true); }
bool SharedPrefs::isAndroidTv() const { return readBool(prefs_d::kAndroidTvKey, false); }
QCoro::Task<bool> SharedPrefs::setAndroidTv(bool value) { return writeValue(QLatin1String(prefs_d::kAndroidTvKey), value); }

// ---- content and playback -----------------------------------------------------------------------

bool SharedPrefs::hentai() const { return readBool(prefs_d::kHentaiKey, false); }
QCoro::Task<bool> SharedPrefs::setHentai(bool value) { return writeValue(QLatin1String(prefs_d::kHentaiKey), value); }

QString SharedPrefs::preferredQuality() const
{
    // The default covers a missing or non-text entry; any other text is returned as it is, known
    // quality or not.
    return readString(QLatin1String(prefs_d::kPreferredQualityKey)).value_or(QStringLiteral("medium"));
}
QCoro::Task<bool> SharedPrefs::setPreferredQuality(QString value) { return writeValue(QLatin1String(prefs_d::kPreferredQualityKey), value); }

bool SharedPrefs::webPlayerByDefault() const { return readBool(prefs_d::kWebPlayerByDefaultKey, false); }
QCoro::Task<bool> SharedPrefs::setWebPlayerByDefault(bool value) { return writeValue(QLatin1String(prefs_d::kWebPlayerByDefaultKey), value); }
QCoro::Task<bool> SharedPrefs::setUseNewPlayer() { return writeValue(QLatin1String(prefs_d::kUseNewPlayerKey), true); }

double SharedPrefs::playerVolume() const
{
    const auto v = readDouble(prefs_d::kPlayerVolumeKey);
    // Tested before the clamp, because NaN compares false with both bounds and would pass through
    // it.
    if (!v || !std::isfinite(*v))
        return 1.0;
    // A number outside the range is pulled to the nearer end: 1.7 reads as 1.0 and -0.2 as 0.0.
    return std::clamp(*v, 0.0, 1.0);
}
// Stores the value as given; playerVolume() applies the limits on reading.
QCoro::Task<bool> SharedPrefs::setPlayerVolume(double value) { return writeValue(QLatin1String(prefs_d::kPlayerVolumeKey), value); }

double SharedPrefs::playerPlaybackSpeed() const
{
    const auto v = readDouble(prefs_d::kPlayerPlaybackSpeedKey);
    // Unlike the volume, a speed out of range is dropped rather than clamped: 5.0 reads as 1.0,
    // not 4.0. The ends 0.25 and 4.0 themselves are accepted.
    if (!v || !std::isfinite(*v) || *v < 0.25 || *v > 4.0)
        return 1.0;
    return *v;
}
QCoro::Task<bool> SharedPrefs::setPlayerPlaybackSpeed(double value) { return writeValue(QLatin1String(prefs_d::kPlayerPlaybackSpeedKey), value); }

int SharedPrefs::stretchVideo() const
{
    // 1 contain, 2 fill, 3 cover; anything else stored reads as the default.
    const int v = prefs_d::toIntOr(readInt(prefs_d::kStretchVideoKey), 1);
    return v >= 1 && v <= 3 ? v : 1;
}
// Does no check: a stored 7 is kept in the file and reads back as 1.
QCoro::Task<bool> SharedPrefs::setStretchVideo(int value) { return writeValue(QLatin1String(prefs_d::kStretchVideoKey), value); }
// Defaults to on, while the notification switch below defaults to off.
bool SharedPrefs::gesturesInLockedPlayer() const { return readBool(prefs_d::kGestureInLockedPlayerKey, true); }
bool SharedPrefs::notificationsInFullscreenPlayer() const { return readBool(prefs_d::kNotificationsInFullscreenPlayerKey, false); }
bool SharedPrefs::animeEnhancementEnabled() const { return readBool(prefs_d::kAnimeEnhancementEnabledKey, false); }
QCoro::Task<bool> SharedPrefs::setAnimeEnhancementEnabled(bool value) { return writeValue(QLatin1String(prefs_d::kAnimeEnhancementEnabledKey), value); }
std::optional<QString> SharedPrefs::animeEnhancementPreset() const { return readString(QLatin1String(prefs_d::kAnimeEnhancementPresetKey)); }
QCoro::Task<bool> SharedPrefs::setAnimeEnhancementPreset(QString value) { return writeValue(QLatin1String(prefs_d::kAnimeEnhancementPresetKey), value); }
bool SharedPrefs::animeEnhancementSettingsDisclaimerShown() const { return readBool(prefs_d::kAnimeEnhancementDisclaimerShownKey, false); }
QCoro::Task<bool> SharedPrefs::setAnimeEnhancementSettingsDisclaimerShown() { return writeValue(QLatin1String(prefs_d::kAnimeEnhancementDisclaimerShownKey), true); }
bool SharedPrefs::offlineExternalPlayerByDefault() const { return readBool(prefs_d::kOfflineExternalPlayerByDefaultKey, false); }

// ---- downloads ----------------------------------------------------------------------------------

bool SharedPrefs::downloadOnSdCard() const { return readBool(prefs_d::kDownloadOnSdCardKey, false); }
QCoro::Task<bool> SharedPrefs::setDownloadOnSdCard(bool value) { return writeValue(QLatin1String(prefs_d::kDownloadOnSdCardKey), value); }
QStringList SharedPrefs::pendingDownloadJobs() const { return readStringList(prefs_d::kPendingDownloadJobsKey); }
// Replaces the whole list, as the other list setters do: to add one item, the caller reads the
// list, changes it and writes it back.
QCoro::Task<bool> SharedPrefs::setPendingDownloadJobs(QStringList value) { return writeValue(QLatin1String(prefs_d::kPendingDownloadJobsKey), prefs_d::listValue(value)); }
QStringList SharedPrefs::downloadedEpisodes() const { return readStringList(prefs_d::kDownloadedEpisodeKey); }
QCoro::Task<bool> SharedPrefs::setDownloadedEpisodes(QStringList value) { return writeValue(QLatin1String(prefs_d::kDownloadedEpisodeKey), prefs_d::listValue(value)); }
QStringList SharedPrefs::downloadedEpisodeMetadata() const { return readStringList(prefs_d::kDownloadedEpisodeMetadataKey); }
QCoro::Task<bool> SharedPrefs::setDownloadedEpisodeMetadata(QStringList value) { return writeValue(QLatin1String(prefs_d::kDownloadedEpisodeMetadataKey), prefs_d::listValue(value)); }
QStringList SharedPrefs::offlineFolderIndex() const { return readStringList(prefs_d::kOfflineFolderIndexKey); }
QCoro::Task<bool> SharedPrefs::setOfflineFolderIndex(QStringList value) { return writeValue(QLatin1String(prefs_d::kOfflineFolderIndexKey), prefs_d::listValue(value)); }

// ---- lists, search and filters ------------------------------------------------------------------

QStringList SharedPrefs::userSearchHistory() const { return readStringList(prefs_d::kUserSearchHistoryKey); }
QCoro::Task<bool> SharedPrefs::setUserSearchHistory(QStringList value) { return writeValue(QLatin1String(prefs_d::kUserSearchHistoryKey), prefs_d::listValue(value)); }
bool SharedPrefs::isGridLayout() const { return readBool(prefs_d::kIsGridLayoutKey, false); }
QCoro::Task<bool> SharedPrefs::setIsGridLayout(bool value) { return writeValue(QLatin1String(prefs_d::kIsGridLayoutKey), value); }
// A missing entry means open, so the drawer shows on a first run.
bool SharedPrefs::filterDrawerOpen() const { return readBool(prefs_d::kFilterDrawerOpenKey, true); }
QCoro::Task<bool> SharedPrefs::setFilterDrawerOpen(bool value) { return writeValue(QLatin1String(prefs_d::kFilterDrawerOpenKey), value); }
bool SharedPrefs::showFriendSuggestions() const { return readBool(prefs_d::kShowFriendSuggestionsKey, true); }
QCoro::Task<bool> SharedPrefs::setShowFriendSuggestions(bool value) { return writeValue(QLatin1String(prefs_d::kShowFriendSuggestionsKey), value); }
bool SharedPrefs::hideReported() const { return readBool(prefs_d::kHideReportedKey, false); }
QCoro::Task<bool> SharedPrefs::setHideReported(bool value) { return writeValue(QLatin1String(prefs_d::kHideReportedKey), value); }
int SharedPrefs::startYear() const { return prefs_d::toIntOr(readInt(prefs_d::kStartYearKey), 1917); }
// Both year defaults are fixed numbers and do not follow the clock. There are no setters for them
// here.
int SharedPrefs::endYear() const { return prefs_d::toIntOr(readInt(prefs_d::kEndYearKey), 2026); }

// ---- feed, administration, prompts --------------------------------------------------------------

std::optional<qint64> SharedPrefs::lastUserFeedId() const { return readInt(prefs_d::kLastUserFeedIdKey); }
// resetUser() removes this entry, so after signing out lastUserFeedId() gives no value, which
// differs from an id of 0.
QCoro::Task<bool> SharedPrefs::setLastUserFeedId(qint64 value) { return writeValue(QLatin1String(prefs_d::kLastUserFeedIdKey), value); }
// Here a missing entry and 0 are the same, and resetUser() leaves the entry alone.
qint64 SharedPrefs::lastAdminCommentId() const { return readInt(prefs_d::kLastAdminCommentIdKey).value_or(0); }
QCoro::Task<bool> SharedPrefs::setLastAdminCommentId(qint64 value) { return writeValue(QLatin1String(prefs_d::kLastAdminCommentIdKey), value); }
bool SharedPrefs::ratingAsked() const { return readBool(prefs_d::kRatingAskedKey, false); }
QCoro::Task<bool> SharedPrefs::setRatingAsked(bool value) { return writeValue(QLatin1String(prefs_d::kRatingAskedKey), value); }

std::optional<QDateTime> SharedPrefs::ratingAskDate() const
{
    const auto text = readString(QLatin1String(prefs_d::kRatingAskDateKey));
    // Absent when there is no entry or its text does not parse.
    return text ? Iso8601::parse(*text) : std::nullopt;
}
QCoro::Task<bool> SharedPrefs::setRatingAskDate(QDateTime value)
{
    // Written with a space between date and time, unlike the other dates here, so Iso8601::parse()
    // has to go on accepting that form.
    return writeValue(QLatin1String(prefs_d::kRatingAskDateKey), prefs_d::spacedDateTime(value));
}

bool SharedPrefs::telegramAsked() const { return readBool(prefs_d::kTelegramAskedKey, false); }
QCoro::Task<bool> SharedPrefs::setTelegramAsked() { return writeValue(QLatin1String(prefs_d::kTelegramAskedKey), true); }
bool SharedPrefs::hideDesktopAppPromoCard() const { return readBool(prefs_d::kHideDesktopAppPromoCardKey, false); }
bool SharedPrefs::openedMangaDialog() const { return readBool(prefs_d::kOpenedMangaDialogKey, false); }
QCoro::Task<bool> SharedPrefs::setOpenedMangaDialog() { return writeValue(QLatin1String(prefs_d::kOpenedMangaDialogKey), true); }

// ---- adverts and tracking -----------------------------------------------------------------------

int SharedPrefs::descriptionCounter() const { return prefs_d::toIntOr(readInt(prefs_d::kDescriptionCounterKey), 5); }
QCoro::Task<bool> SharedPrefs::setDescriptionCounter(int value) { return writeValue(QLatin1String(prefs_d::kDescriptionCounterKey), value); }
// With nothing stored this gives -5 and the counter gives 5, so on a first run the two lie 10
// apart. Changing one default changes that distance.
int SharedPrefs::descriptionAdvertisement() const { return prefs_d::toIntOr(readInt(prefs_d::kDescriptionAdvertisementKey), -5); }
QCoro::Task<bool> SharedPrefs::setDescriptionAdvertisement(int value) { return writeValue(QLatin1String(prefs_d::kDescriptionAdvertisementKey), value); }
bool SharedPrefs::adPersonalizationReady() const { return readBool(prefs_d::kAdPersonalizationReadyKey, false); }
QCoro::Task<bool> SharedPrefs::setAdPersonalizationReady() { return writeValue(QLatin1String(prefs_d::kAdPersonalizationReadyKey), true); }
int SharedPrefs::relevantAdsBannerShowCount() const { return prefs_d::toIntOr(readInt(prefs_d::kRelevantAdsBannerShowCountKey), 0); }
QCoro::Task<bool> SharedPrefs::setRelevantAdsBannerShowCount(int value) { return writeValue(QLatin1String(prefs_d::kRelevantAdsBannerShowCountKey), value); }
// Adds one to the stored count, where a missing one is 0, so the first call stores 1.
// hideRelevantAdsBanner() picks its pause by this count.
QCoro::Task<bool> SharedPrefs::registerRelevantAdsBannerShown() { return setRelevantAdsBannerShowCount(relevantAdsBannerShowCount() + 1); }

std::optional<QDateTime> SharedPrefs::relevantAdsBannerHiddenUntil() const
{
    const auto text = readString(QLatin1String(prefs_d::kRelevantAdsBannerHiddenUntilKey));
    return text ? Iso8601::parse(*text) : std::nullopt;
}
// The moment is converted to local time before it is written.
QCoro::Task<bool> SharedPrefs::setRelevantAdsBannerHiddenUntil(QDateTime value)
{
    return writeValue(QLatin1String(prefs_d::kRelevantAdsBannerHiddenUntilKey), Iso8601::toIsoString(value.toLocalTime()));
}

// Pauses the banner for longer the more often it has been shown, and does not change the count
// itself.
QCoro::Task<bool> SharedPrefs::hideRelevantAdsBanner()
{
    const int count = relevantAdsBannerShowCount();
    int days = 30;
    // bounded(3) gives 0 to 2, so a count of 0 or 1 hides the banner for 6 to 8 days. A count of 2
    // gives 14 to 17 days, and from 3 on the 30 set above stays.
    if (count <= 1)
        days = 6 + int(QRandomGenerator::global()->bounded(3));
    else if (count == 2)
        days = 14 + int(QRandomGenerator::global()->bounded(4));
    // Adds full 24-hour days in seconds: a pause of 7 days is 604800 s, so the hour on the wall
    // may shift when the clocks change in between.
    const QDateTime until = Clock::instance().now().toLocalTime().addSecs(qint64(days) * 24 * 3600);
    return setRelevantAdsBannerHiddenUntil(until);
}

std::optional<QString> SharedPrefs::attStatus() const { return readString(QLatin1String(prefs_d::kAttStatusKey)); }
// With no status stored the comparison is false, so "unknown" does not count as restricted.
bool SharedPrefs::attRestricted() const { return attStatus() == QLatin1String(prefs_d::kRestricted); }
bool SharedPrefs::attAsked() const { return readBool(prefs_d::kAttAskedKey, false); }
// When unset: true only on phones of one platform family, so false here.
bool SharedPrefs::allowTrackingAds() const { return readBool(prefs_d::kAllowTrackingAdsKey, false); }
// True only when the user was asked, did not allow tracking and the status is not "restricted".
// Asked, with no permission and no status stored, gives true; with nothing stored at all it is
// false, because nobody was asked.
bool SharedPrefs::hasReducedAdRelevance() const
{
    return attAsked() && !allowTrackingAds() && !attRestricted();
}

// ---- keys of other components -------------------------------------------------------------------

std::optional<QString> SharedPrefs::activeApiHost() const { return readString(QLatin1String(prefs_d::kActiveApiHostKey)); }
QCoro::Task<bool> SharedPrefs::setActiveApiHost(QString host) { return writeValue(QLatin1String(prefs_d::kActiveApiHostKey), host); }
// Returns the stored text unparsed, unlike the date getters above.
std::optional<QString> SharedPrefs::activeApiHostSince() const { return readString(QLatin1String(prefs_d::kActiveApiHostSinceKey)); }
QCoro::Task<bool> SharedPrefs::setActiveApiHostSince(QDateTime time)
{
    return writeValue(QLatin1String(prefs_d::kActiveApiHostSinceKey), Iso8601::toIsoString(time.toLocalTime()));
}
std::optional<QString> SharedPrefs::posthogAnonymousId() const { return readString(QLatin1String(prefs_d::kPosthogAnonymousIdKey)); }
QCoro::Task<bool> SharedPrefs::setPosthogAnonymousId(QString id) { return writeValue(QLatin1String(prefs_d::kPosthogAnonymousIdKey), id); }

// The caller passes the user id, so a cache saved for "42" is not found when asking for "7". The
// text is returned as stored, without checking that it is JSON.
std::optional<QString> SharedPrefs::homePageAnonsCache(const QString& userId) const { return readString(prefs_d::perUserKey(prefs_d::kHomePageAnonsCacheKey, userId)); }
QCoro::Task<bool> SharedPrefs::setHomePageAnonsCache(const QString& userId, QString json) { return writeValue(prefs_d::perUserKey(prefs_d::kHomePageAnonsCacheKey, userId), json); }
// Removes the entry of this one user; those of other users stay.
QCoro::Task<bool> SharedPrefs::removeHomePageAnonsCache(const QString& userId) { return removeValue(prefs_d::perUserKey(prefs_d::kHomePageAnonsCacheKey, userId)); }
std::optional<QString> SharedPrefs::homePageSeasonCache(const QString& userId) const { return readString(prefs_d::perUserKey(prefs_d::kHomePageSeasonCacheKey, userId)); }
QCoro::Task<bool> SharedPrefs::setHomePageSeasonCache(const QString& userId, QString json) { return writeValue(prefs_d::perUserKey(prefs_d::kHomePageSeasonCacheKey, userId), json); }
QCoro::Task<bool> SharedPrefs::removeHomePageSeasonCache(const QString& userId) { return removeValue(prefs_d::perUserKey(prefs_d::kHomePageSeasonCacheKey, userId)); }
std::optional<QString> SharedPrefs::homePageMostCommentedCache(const QString& userId) const { return readString(prefs_d::perUserKey(prefs_d::kHomePageMostCommentedCacheKey, userId)); }
QCoro::Task<bool> SharedPrefs::setHomePageMostCommentedCache(const QString& userId, QString json) { return writeValue(prefs_d::perUserKey(prefs_d::kHomePageMostCommentedCacheKey, userId), json); }
QCoro::Task<bool> SharedPrefs::removeHomePageMostCommentedCache(const QString& userId) { return removeValue(prefs_d::perUserKey(prefs_d::kHomePageMostCommentedCacheKey, userId)); }
bool SharedPrefs::removeSharedHomePageRowCaches()
{
    // Clears the entries stored under the bare names, without a user id, which the per-user
    // getters above do not read.
    bool found = false;
    // Covers three of the five row caches; the last watched and favorites names are not looked
    // for.
    for (const char* key : {prefs_d::kHomePageAnonsCacheKey, prefs_d::kHomePageSeasonCacheKey, prefs_d::kHomePageMostCommentedCacheKey}) {
        if (readString(QLatin1String(key))) {
            found = true;
            // Not waited for: true may be returned before the removals have finished. Before
            // open() nothing is found and the result is false.
            spawn(removeValue(QLatin1String(key)));
        }
    }
    return found;
}

std::optional<QString> SharedPrefs::homePageLastWatchedCache(const QString& userId) const
{
    return readString(prefs_d::perUserKey(prefs_d::kHomePageLastWatchedCacheKey, userId));
}
QCoro::Task<bool> SharedPrefs::setHomePageLastWatchedCache(const QString& userId, QString json)
{
    // Replaces the earlier cache of the same user as a whole.
    return writeValue(prefs_d::perUserKey(prefs_d::kHomePageLastWatchedCacheKey, userId), json);
}
QCoro::Task<bool> SharedPrefs::removeHomePageLastWatchedCache(const QString& userId)
{
    return removeValue(prefs_d::perUserKey(prefs_d::kHomePageLastWatchedCacheKey, userId));
}
std::optional<QString> SharedPrefs::homePageFavoritesCache(const QString& userId) const
{
    return readString(prefs_d::perUserKey(prefs_d::kHomePageFavoritesCacheKey, userId));
}
QCoro::Task<bool> SharedPrefs::setHomePageFavoritesCache(const QString& userId, QString json)
{
    return writeValue(prefs_d::perUserKey(prefs_d::kHomePageFavoritesCacheKey, userId), json);
}
QCoro::Task<bool> SharedPrefs::removeHomePageFavoritesCache(const QString& userId)
{
    // Addresses the same per-user entry as the getter and the setter; all three have to build the
    // key from the same base name.
    return removeValue(prefs_d::perUserKey(prefs_d::kHomePageFavoritesCacheKey, userId));
}
