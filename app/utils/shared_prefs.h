#pragma once
// The one store of user settings, small caches and the signed-in session.
//
// Two stores lie beneath: the key-value store (one JSON file in the app's data folder, written
// atomically in the background, all entries held in memory) and the secure credential store
// (SecureStorage). Every setting is read and written through a typed accessor named after it; no
// caller ever sees a key.
//
// Session entries (user, access token, refresh token, last push-topic resubscription) live in the
// secure store. A copy under the same key in the key-value store may be left by an older
// installation: it is read only when the secure entry is absent, and removed after a successful
// secure write. Nothing writes those four entries into the key-value store. A failed secure write
// keeps the session in memory for the run only.
//
// Getters are synchronous. Setters change the value at once (the next getter sees it) and give a
// task that completes, true, once the change is on disk; callers may ignore it. Before `init` has
// opened the store, getters give their defaults and setters do nothing (their task gives false).
// Writes are ordered and never lost: pending changes are flushed when the application quits
// (aboutToQuit) and when the store goes; `flush()` forces it at any other time.
//
// All calls come from the UI thread.
#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "utils/account/refresh_token_response.h"
#include "utils/account/user.h"
#include "utils/async.h"

class KeyValueStore;
class SecureStorage;

class SharedPrefs {
public:
    // The store file inside its folder.
    static constexpr const char* kStoreFileName = "shared_preferences.json";

    // `secure` must outlive this object. `folder` is where the store file lives; empty means the
    // app's data folder (QStandardPaths::AppDataLocation).
    explicit SharedPrefs(SecureStorage& secure, QString folder = QString());
    ~SharedPrefs();
    SharedPrefs(const SharedPrefs&) = delete;
    SharedPrefs& operator=(const SharedPrefs&) = delete;

    // The store of the run, over SecureStorage::instance(), created on first use.
    static SharedPrefs& instance();
    // Replaces the store of the run (tests); the previous one is flushed and destroyed.
    static void setInstance(std::unique_ptr<SharedPrefs> prefs);
    // The store of the run when one exists, else nullptr (creates nothing).
    static SharedPrefs* instanceIfCreated();
    // Alive for as long as this store is (an address may be reused by a later store).
    AliveWatcher watchAlive() const { return alive_.watch(); }

    // ---- lifetime ------------------------------------------------------------------------------
    // Opens the key-value store (once) and fills version and platform: every setting outside the
    // session is readable afterwards. Local file only; nothing waits for the secure store.
    void open();
    // open(), then the session loaded from the secure store (with the key-value copies as
    // fall-back). Completes with this object.
    QCoro::Task<SharedPrefs*> init();
    bool isInitialized() const;
    // Completes once the session has been read from the secure store (its first call starts that
    // read; every later call waits for the same one). A missing or slow secure store only delays
    // this: it never delays open() or anything drawn meanwhile.
    QCoro::Task<void> whenSessionLoaded();
    bool isSessionLoaded() const;
    // Writes every pending change to disk now (blocking). True when the file is up to date.
    bool flush();
    // Completes when every change made so far is on disk; false when a write failed.
    QCoro::Task<bool> whenWritten();
    // The store file (for diagnostics and tests).
    QString storeFilePath() const;

    QString version() const { return version_; }   // application version, set by init
    QString platform() const { return platform_; } // "windows", set by init

    // ---- session -------------------------------------------------------------------------------
    std::optional<User> user() const;
    // The user's id as decimal text; "0" when no user is held.
    QString userId() const;
    QString token() const;        // "" when none
    QString refreshToken() const; // "" when none
    // Makes the user and its two tokens the session: memory at once, then the secure store.
    QCoro::Task<void> setAuthUser(User user);
    // Builds the session user from a token refresh reply and hands it to setAuthUser. Fields the
    // reply left out keep the current user's values.
    QCoro::Task<void> applyRefreshToken(RefreshTokenResponse response);
    // Ends the session locally (memory, key-value copies, secure entries).
    QCoro::Task<void> resetUser();

    std::optional<QDateTime> lastResubscribeDate() const;
    void setLastResubscribeDate(const QDateTime& localTime);

    // Video-link cache of the Kodik link client (secure store only; JSON object text).
    QCoro::Task<std::optional<QString>> kodikVideoCache();
    QCoro::Task<bool> setKodikVideoCache(QString json);
    QCoro::Task<void> removeKodikVideoCache();

    // ---- push topics ---------------------------------------------------------------------------
    QStringList fcmTopics() const;
    QCoro::Task<bool> addFcmTopic(QString topic);
    QCoro::Task<bool> removeFcmTopic(QString topic);
    bool isFcmTopicSubscribed(const QString& topic) const;
    bool notificationRequestShown() const;
    QCoro::Task<bool> setNotificationRequestShown(); // writes true

    // ---- appearance and platform ---------------------------------------------------------------
    int theme() const;
    QCoro::Task<bool> setTheme(int value);
    bool orientationLock() const; // read only
    bool isAndroidTv() const;
    QCoro::Task<bool> setAndroidTv(bool value);

    // ---- content and playback ------------------------------------------------------------------
    bool hentai() const;
    QCoro::Task<bool> setHentai(bool value);
    QString preferredQuality() const; // "medium" by default
    QCoro::Task<bool> setPreferredQuality(QString value);
    bool webPlayerByDefault() const;
    QCoro::Task<bool> setWebPlayerByDefault(bool value);
    QCoro::Task<bool> setUseNewPlayer(); // writes true; nothing reads it
    // 1.0 when unset or not finite, otherwise clamped to 0.0..1.0.
    double playerVolume() const;
    QCoro::Task<bool> setPlayerVolume(double value);
    // The stored value when finite and within 0.25..4.0, otherwise 1.0.
    double playerPlaybackSpeed() const;
    QCoro::Task<bool> setPlayerPlaybackSpeed(double value);
    int stretchVideo() const; // video fit mode, 1 by default
    QCoro::Task<bool> setStretchVideo(int value);
    bool gesturesInLockedPlayer() const;           // read only
    bool notificationsInFullscreenPlayer() const;  // read only
    bool animeEnhancementEnabled() const;
    QCoro::Task<bool> setAnimeEnhancementEnabled(bool value);
    std::optional<QString> animeEnhancementPreset() const;
    QCoro::Task<bool> setAnimeEnhancementPreset(QString value);
    bool animeEnhancementSettingsDisclaimerShown() const;
    QCoro::Task<bool> setAnimeEnhancementSettingsDisclaimerShown(); // writes true
    bool offlineExternalPlayerByDefault() const; // read only

    // ---- downloads -----------------------------------------------------------------------------
    bool downloadOnSdCard() const;
    QCoro::Task<bool> setDownloadOnSdCard(bool value); // only ever called with false
    QStringList pendingDownloadJobs() const;
    QCoro::Task<bool> setPendingDownloadJobs(QStringList value);
    QStringList downloadedEpisodes() const;
    QCoro::Task<bool> setDownloadedEpisodes(QStringList value);
    QStringList downloadedEpisodeMetadata() const;
    QCoro::Task<bool> setDownloadedEpisodeMetadata(QStringList value);
    QStringList offlineFolderIndex() const;
    QCoro::Task<bool> setOfflineFolderIndex(QStringList value);

    // ---- lists, search and filters -------------------------------------------------------------
    QStringList userSearchHistory() const;
    QCoro::Task<bool> setUserSearchHistory(QStringList value);
    bool isGridLayout() const;
    QCoro::Task<bool> setIsGridLayout(bool value);
    bool filterDrawerOpen() const; // true by default
    QCoro::Task<bool> setFilterDrawerOpen(bool value);
    bool showFriendSuggestions() const; // true by default
    QCoro::Task<bool> setShowFriendSuggestions(bool value);
    bool hideReported() const;
    QCoro::Task<bool> setHideReported(bool value);
    int startYear() const; // read only, 1917
    int endYear() const;   // read only, 2026

    // ---- feed, administration, prompts ---------------------------------------------------------
    std::optional<qint64> lastUserFeedId() const;
    QCoro::Task<bool> setLastUserFeedId(qint64 value);
    qint64 lastAdminCommentId() const;
    QCoro::Task<bool> setLastAdminCommentId(qint64 value);
    bool ratingAsked() const;
    QCoro::Task<bool> setRatingAsked(bool value);
    // Stored as local "YYYY-MM-DD hh:mm:ss.mmm".
    std::optional<QDateTime> ratingAskDate() const;
    QCoro::Task<bool> setRatingAskDate(QDateTime value);
    bool telegramAsked() const;
    QCoro::Task<bool> setTelegramAsked(); // writes true
    bool hideDesktopAppPromoCard() const; // read only
    bool openedMangaDialog() const;
    QCoro::Task<bool> setOpenedMangaDialog(); // writes true

    // ---- adverts and tracking ------------------------------------------------------------------
    int descriptionCounter() const; // 5 by default
    QCoro::Task<bool> setDescriptionCounter(int value);
    int descriptionAdvertisement() const; // -5 by default
    QCoro::Task<bool> setDescriptionAdvertisement(int value);
    bool adPersonalizationReady() const;
    QCoro::Task<bool> setAdPersonalizationReady(); // writes true
    int relevantAdsBannerShowCount() const;
    QCoro::Task<bool> setRelevantAdsBannerShowCount(int value);
    QCoro::Task<bool> registerRelevantAdsBannerShown(); // count + 1
    std::optional<QDateTime> relevantAdsBannerHiddenUntil() const;
    QCoro::Task<bool> setRelevantAdsBannerHiddenUntil(QDateTime value);
    // Hides the banner for 6–8 days (shown 0 or 1 times), 14–17 days (2) or 30 days (3 and more).
    QCoro::Task<bool> hideRelevantAdsBanner();
    std::optional<QString> attStatus() const; // read only
    bool attRestricted() const;               // attStatus is "restricted"
    bool attAsked() const;                    // read only
    bool allowTrackingAds() const;            // read only; false on this platform when unset
    bool hasReducedAdRelevance() const;

    // ---- keys of other components --------------------------------------------------------------
    // API host fail-over: the active host and when it became active.
    std::optional<QString> activeApiHost() const;
    QCoro::Task<bool> setActiveApiHost(QString host);
    // Raw stored text (may be unparsable; the reader decides).
    std::optional<QString> activeApiHostSince() const;
    QCoro::Task<bool> setActiveApiHostSince(QDateTime time); // written as ISO-8601
    // Analytics: the anonymous id (a UUID version 4).
    std::optional<QString> posthogAnonymousId() const;
    QCoro::Task<bool> setPosthogAnonymousId(QString id);
    // Cached home rows (JSON list texts), one value per user; `userId` as decimal text ("0" for a
    // guest).
    std::optional<QString> homePageAnonsCache(const QString& userId) const;
    QCoro::Task<bool> setHomePageAnonsCache(const QString& userId, QString json);
    QCoro::Task<bool> removeHomePageAnonsCache(const QString& userId);
    std::optional<QString> homePageSeasonCache(const QString& userId) const;
    QCoro::Task<bool> setHomePageSeasonCache(const QString& userId, QString json);
    QCoro::Task<bool> removeHomePageSeasonCache(const QString& userId);
    std::optional<QString> homePageMostCommentedCache(const QString& userId) const;
    QCoro::Task<bool> setHomePageMostCommentedCache(const QString& userId, QString json);
    QCoro::Task<bool> removeHomePageMostCommentedCache(const QString& userId);
    // The row caches of earlier versions, shared by every account: true when one was present (and
    // is now being removed, unread).
    bool removeSharedHomePageRowCaches();
    // Per-user caches; `userId` as decimal text ("0" when signed out).
    std::optional<QString> homePageLastWatchedCache(const QString& userId) const;
    QCoro::Task<bool> setHomePageLastWatchedCache(const QString& userId, QString json);
    QCoro::Task<bool> removeHomePageLastWatchedCache(const QString& userId);
    std::optional<QString> homePageFavoritesCache(const QString& userId) const;
    QCoro::Task<bool> setHomePageFavoritesCache(const QString& userId, QString json);
    QCoro::Task<bool> removeHomePageFavoritesCache(const QString& userId);

private:
    struct Session;

    bool readBool(const char* key, bool fallback) const;
    std::optional<qint64> readInt(const char* key) const;
    std::optional<double> readDouble(const char* key) const;
    std::optional<QString> readString(const QString& key) const;
    QStringList readStringList(const char* key) const;
    QCoro::Task<bool> writeValue(QString key, QJsonValue value);
    QCoro::Task<bool> removeValue(QString key);

    QCoro::Task<std::optional<QString>> secureFirstRead(QString key);
    QCoro::Task<void> loadSession(Completer<void> done);
    QCoro::Task<void> storeSecureToken(QString key, QString value);
    QCoro::Task<void> writeResubscribeDate(QString text);

    SecureStorage& secure_;
    QString folder_;
    std::unique_ptr<KeyValueStore> kv_;
    std::shared_ptr<Session> session_;
    // Set by the first whenSessionLoaded(); completed when the session read is over.
    std::optional<Completer<void>> sessionLoad_;
    QString version_;
    QString platform_;
    AliveFlag alive_;
};
