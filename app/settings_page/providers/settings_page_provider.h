#pragma once
// The settings screen's holder, made afresh on every visit (and again when the sign-in state
// changes while the screen is open). It reads the preferences into its fields at creation and
// writes each change back to the preference store, where the subsystems that own the behaviour
// read it: "hentai_key", "hide_reported_key", "preferred_quality_key", "web_player_by_default_key",
// "download_on_sd_card_key" (the cards layout lives in ListLayoutProvider).
//
// Failures keep the previous values, clear the busy flags and show the shared error snack bar
// where stated. The adult-content switch reports its real result: it waits for "ChangeHentai"
// and, when the backend refuses, puts the switch and "hentai_key" back. After every suspension the
// holder checks it still exists.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "settings_page/providers/settings_account_calls.h"
#include "user_profile_page/models/profile_stats.h"
#include "user_profile_page/profile_service.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class AuthProvider;
class ProfileProvider;
class SharedPrefs;

enum class PreferredQuality { best, medium, worst };
enum class DownloadPath { phone, sdCard };

// The stored form ("best", "medium", "worst") and back; any other text reads as medium.
QString preferredQualityName(PreferredQuality quality);
PreferredQuality preferredQualityFromName(const QString& name);

class SettingsPageProvider : public ChangeNotifier {
    Q_OBJECT
public:
    using AccountCallsFactory = std::function<std::unique_ptr<SettingsAccountCalls>()>;

    // The profile client the holders of the run use (set once by the composition root). Without
    // one the account requests are unavailable: the profile does not load and the adult-content
    // change is refused.
    static void setAccountCallsFactory(AccountCallsFactory factory);

    static constexpr qint64 kMaxAvatarBytes = 2000000;
    static constexpr int kBuiltInAvatars = 10;
    // Lower-case words no name may be.
    static const QStringList& nameBlockList();
    // The picture extensions an upload accepts (lower case, with the dot).
    static const QStringList& avatarExtensions();
    // `url` with a cache-busting query: "&hash=" when it already has a query, else "?hash=".
    static QString urlWithHash(const QString& url, qint64 nowMs);

    // `auth` may be null (no session: signed out). `calls` null: from the installed factory.
    // `profiles` (the own-profile holder reloaded after account changes) null: the run's.
    SettingsPageProvider(SharedPrefs& prefs, AuthProvider* auth, bool isSignedIn,
                         std::unique_ptr<SettingsAccountCalls> calls = nullptr, QObject* parent = nullptr,
                         ProfileProvider* profiles = nullptr, std::unique_ptr<ProfileService> service = nullptr);
    ~SettingsPageProvider() override;

    bool isSignedIn() const { return isSignedIn_; }
    const std::optional<SettingsAccountCalls::Profile>& profile() const { return profile_; }
    bool isProfileLoading() const { return isProfileLoading_; }
    TextEditingController* nameController() const { return nameController_; }
    const QString& initialName() const { return initialName_; }

    bool hentai() const { return hentai_; }
    bool isHentaiBusy() const { return isHentaiBusy_; }
    bool webPlayerByDefault() const { return webPlayerByDefault_; }
    bool useNewPlayer() const { return true; }
    bool hideReported() const { return hideReported_; }
    DownloadPath downloadPathType() const { return downloadPathType_; }
    bool sdCardAvailable() const { return sdCardAvailable_; }
    PreferredQuality preferredQuality() const { return preferredQuality_; }
    const QList<Avatar>& avatars() const { return avatars_; }
    bool isAvatarsBusy() const { return isAvatarsBusy_; }
    bool isNameSaving() const { return isNameSaving_; }

    // The name field, trimmed and lower-cased, has 4 characters or more and is no blocked word.
    bool nameValid() const;
    // The field differs from the saved name (exactly as typed) and is valid.
    bool canChangeName() const;
    // Saves the name exactly as typed ("ChangeUserInformation"); one at a time. Success updates the
    // profile, the saved name and the stored user and reloads the own profile; failure shows the
    // error snack bar.
    QCoro::Task<void> changeName();
    void resetNameField();

    // The avatar choices ("UserAvatars"), then the built-in ones 1 to 10; only when none are held
    // and nothing runs. No answer: the error snack bar, and the next opening tries again.
    QCoro::Task<void> loadAvatars();
    // Makes avatar `id` the profile's ("ChangeUserInformation") and shows it everywhere.
    QCoro::Task<void> changeAvatar(qint64 id, QString image);
    // Picks one image file and uploads it ("AnimeAvatar"): at most 2,000,000 bytes and one of the
    // picture extensions; a replaced picture whose address comes back unchanged gets a
    // cache-busting query. A replaced picture is shown everywhere only when it is the current
    // avatar; otherwise only its tile changes.
    QCoro::Task<void> uploadAvatar();

    // The signed-in user's profile (GET "User"): its name goes into the name field and its
    // adult-content value, when sent, into "hentai_key". No answer: the error snack bar.
    QCoro::Task<void> loadProfile();
    // Signed-in only, one at a time: flips the switch and "hentai_key", then sends the new value
    // ("ChangeHentai"); a refusal puts both back and shows "Что-то пошло не так".
    QCoro::Task<void> toggleHentai();
    void toggleHideReported();
    void toggleWebPlayerByDefault();
    QCoro::Task<void> setPreferredQuality(PreferredQuality quality);

private:
    QCoro::Task<void> initStorageOptions();
    QCoro::Task<void> placeUploaded(Avatar uploaded);
    // The new picture in the session, the drawer, the side bar and the own profile.
    QCoro::Task<void> applyAvatarEverywhere(QString newUrl, QString oldUrl);
    // Drops both addresses from the picture cache, so whatever shows them loads the new picture.
    static void evictReplacedPicture(const QString& newUrl, const QString& oldUrl);
    void reloadOwnProfile();

    SharedPrefs& prefs_;
    AuthProvider* auth_;
    std::unique_ptr<SettingsAccountCalls> calls_;
    ProfileProvider* profiles_;
    std::unique_ptr<ProfileService> service_;
    QList<Avatar> avatars_;
    bool isAvatarsBusy_ = false;
    bool isNameSaving_ = false;
    bool isSignedIn_ = false;
    std::optional<SettingsAccountCalls::Profile> profile_;
    bool isProfileLoading_ = false;
    TextEditingController* nameController_;
    QString initialName_;
    bool hentai_ = false;
    bool isHentaiBusy_ = false;
    bool webPlayerByDefault_ = false;
    bool hideReported_ = false;
    DownloadPath downloadPathType_ = DownloadPath::phone;
    bool sdCardAvailable_ = false;
    PreferredQuality preferredQuality_ = PreferredQuality::medium;
    AliveFlag alive_;
};
