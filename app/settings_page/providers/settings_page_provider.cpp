/*
 * Keeps the settings screen's state and carries each change to the preference store, the backend
 * or both. The constructor fills the fields from the preferences; the switches then update a
 * field, start the store write and notify. Account edits wait for the backend first, then update
 * the loaded profile, the stored user, the session and the own-profile holder in that order. The
 * avatar operations share isAvatarsBusy_ and the avatars_ list, and both a chosen and a replaced
 * current picture end in applyAvatarEverywhere.
 */
#include "settings_page/providers/settings_page_provider.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "components/dialogs/dialogs.h"
#include "components/snack_bars.h"
#include "provider_container.h"
#include "settings_page/widgets/file_picker.h"
#include "user_profile_page/providers/profile_provider.h"
#include "utils/image_loader.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/global_navigator.h"
#include "utils/shared_prefs.h"

namespace settings_page_provider_detail {

// A function-local static, built on first use, so installing a factory does not depend on the
// initialization order of other globals. It stays empty until setAccountCallsFactory fills it.
SettingsPageProvider::AccountCallsFactory& accountCallsFactory()
{
    static SettingsPageProvider::AccountCallsFactory factory;
    return factory;
}

// The download engine's memory-card check: this desktop build has no memory-card storage.
QCoro::Task<bool> hasSdCardStorage()
{
    co_return false;
}

} // namespace settings_page_provider_detail

QString preferredQualityName(PreferredQuality quality)
{
    switch (quality) {
    case PreferredQuality::best: return QStringLiteral("best");
    case PreferredQuality::worst: return QStringLiteral("worst");
    // Medium leaves the switch and shares the return below, which also gives a value outside the
    // enum a valid name.
    case PreferredQuality::medium: break;
    }
    return QStringLiteral("medium");
}

PreferredQuality preferredQualityFromName(const QString& name)
{
    // The comparison is exact and case-sensitive, so "Best" or an empty text reads as medium.
    if (name == QLatin1String("best"))
        return PreferredQuality::best;
    if (name == QLatin1String("worst"))
        return PreferredQuality::worst;
    return PreferredQuality::medium;
}

void SettingsPageProvider::setAccountCallsFactory(AccountCallsFactory factory)
{
    // Affects only holders created afterwards, since the constructor calls the factory once and
    // keeps the result.
    settings_page_provider_detail::accountCallsFactory() = std::move(factory);
}

const QStringList& SettingsPageProvider::nameBlockList()
{
    static const QStringList words{
        QStringLiteral("admin"),  QStringLiteral("админ"), QStringLiteral("administrator"), QStringLiteral("администратор"),
        QStringLiteral("хуй"),    QStringLiteral("пизда"), QStringLiteral("hitler"),        QStringLiteral("гитлер"),
    };
    return words;
}

const QStringList& SettingsPageProvider::avatarExtensions()
{
    static const QStringList extensions{QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
                                        QStringLiteral(".jpg"),  QStringLiteral(".jpe"), QStringLiteral(".jif"),
                                        QStringLiteral(".jfif"), QStringLiteral(".webp")};
    return extensions;
}

QString SettingsPageProvider::urlWithHash(const QString& url, qint64 nowMs)
{
    // At time 1000, "a.png" becomes "a.png?hash=1000" and "a.png?v=2" becomes
    // "a.png?v=2&hash=1000".
    return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&hash=") : QStringLiteral("?hash=")) + QString::number(nowMs);
}

SettingsPageProvider::SettingsPageProvider(SharedPrefs& prefs, AuthProvider* auth, bool isSignedIn,
                                           std::unique_ptr<SettingsAccountCalls> calls, QObject* parent,
                                           ProfileProvider* profiles, std::unique_ptr<ProfileService> service)
    : ChangeNotifier(parent)
    , prefs_(prefs)
    , auth_(auth)
    , calls_(std::move(calls))
    , profiles_(profiles)
    , service_(service ? std::move(service) : std::make_unique<ProfileService>())
    , isSignedIn_(isSignedIn)
    , nameController_(new TextEditingController(this))
{
    // Client passed in wins over the factory. With neither, calls_ stays null, which loadProfile
    // and toggleHentai treat as a failed request.
    if (!calls_ && settings_page_provider_detail::accountCallsFactory())
        calls_ = settings_page_provider_detail::accountCallsFactory()();
    connect(nameController_, &TextEditingController::textChanged, this, &ChangeNotifier::notifyListeners);
    hentai_ = prefs_.hentai();
    downloadPathType_ = prefs_.downloadOnSdCard() ? DownloadPath::sdCard : DownloadPath::phone;
    webPlayerByDefault_ = prefs_.webPlayerByDefault();
    hideReported_ = prefs_.hideReported();
    preferredQuality_ = preferredQualityFromName(prefs_.preferredQuality());
    if (auth_)
        spawn(auth_->refreshToken());
    // The name that canChangeName compares with and resetNameField restores. After this only a
    // successful changeName moves it; loadProfile fills the field but not this value.
    if (const auto user = prefs_.user())
        initialName_ = user->name;
    // Must follow the reading of downloadPathType_, because it may correct that field.
    spawn(initStorageOptions());
}

SettingsPageProvider::~SettingsPageProvider() = default;

QCoro::Task<void> SettingsPageProvider::initStorageOptions()
{
    const AliveWatcher alive = alive_.watch();
    const bool card = co_await settings_page_provider_detail::hasSdCardStorage();
    if (!alive)
        co_return;
    sdCardAvailable_ = card;
    // A stored memory-card choice cannot hold without a card, so both the field and the preference
    // fall back to the phone.
    if (!sdCardAvailable_ && downloadPathType_ == DownloadPath::sdCard) {
        downloadPathType_ = DownloadPath::phone;
        spawn(prefs_.setDownloadOnSdCard(false));
    }
    notifyListeners();
}

QCoro::Task<void> SettingsPageProvider::loadProfile()
{
    if (!isSignedIn_)
        co_return;
    const auto user = prefs_.user();
    if (!user)
        co_return;
    const AliveWatcher alive = alive_.watch();
    isProfileLoading_ = true;
    notifyListeners();
    std::optional<SettingsAccountCalls::Profile> answer;
    // Without a client the answer stays empty and takes the same error path as a failed request.
    if (calls_)
        answer = co_await calls_->getProfile(user->userId);
    if (!alive)
        co_return;
    if (!answer) {
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    } else {
        // Stored before the name field is set, so a listener woken by the text change already
        // finds the new profile.
        profile_ = answer;
        nameController_->setText(answer->name);
        // When the backend sends no value, the one read from the preferences stays in force.
        if (answer->hentai) {
            hentai_ = *answer->hentai;
            spawn(prefs_.setHentai(hentai_));
        }
    }
    isProfileLoading_ = false;
    notifyListeners();
}

// Shows the new value before the backend confirms it. Starting from false, the field and the
// preference become true at once; a refusal writes false back to both. The busy flag keeps a
// second call from taking the unconfirmed value as the one to restore.
QCoro::Task<void> SettingsPageProvider::toggleHentai()
{
    if (!prefs_.user() || isHentaiBusy_)
        co_return;
    const AliveWatcher alive = alive_.watch();
    const bool previous = hentai_;
    hentai_ = !previous;
    isHentaiBusy_ = true;
    spawn(prefs_.setHentai(hentai_));
    notifyListeners();
    const bool accepted = calls_ ? co_await calls_->changeHentai(hentai_) : false;
    if (!alive)
        co_return;
    if (!accepted) {
        hentai_ = previous;
        spawn(prefs_.setHentai(previous));
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    }
    isHentaiBusy_ = false;
    notifyListeners();
}

// This switch and the next are local preferences: no request is sent, and the store write is
// started without waiting for it.
void SettingsPageProvider::toggleHideReported()
{
    hideReported_ = !hideReported_;
    spawn(prefs_.setHideReported(hideReported_));
    notifyListeners();
}

void SettingsPageProvider::toggleWebPlayerByDefault()
{
    webPlayerByDefault_ = !webPlayerByDefault_;
    spawn(prefs_.setWebPlayerByDefault(webPlayerByDefault_));
    notifyListeners();
}

QCoro::Task<void> SettingsPageProvider::setPreferredQuality(PreferredQuality quality)
{
    const AliveWatcher alive = alive_.watch();
    // The field changes at once, but listeners hear of it only after the store write has finished.
    preferredQuality_ = quality;
    co_await prefs_.setPreferredQuality(preferredQualityName(quality));
    if (!alive)
        co_return;
    notifyListeners();
}

// ---- account editing ------------------------------------------------------------------------------

bool SettingsPageProvider::nameValid() const
{
    // Lower-casing is needed because the block list is lower case and compared case-sensitively.
    // The list matches whole names: " Admin " becomes "admin" and is refused, while "admin2" is
    // not on the list.
    const QString name = nameController_->text().trimmed().toLower();
    return name.size() >= 4 && !nameBlockList().contains(name);
}

bool SettingsPageProvider::canChangeName() const
{
    // Compares the raw text, so adding only a trailing space to the saved name counts as a change.
    if (nameController_->text() == initialName_)
        return false;
    return nameValid();
}

void SettingsPageProvider::reloadOwnProfile()
{
    // The holder given to the constructor comes first, then the run's own; there may be neither,
    // and then nothing is reloaded.
    ProfileProvider* own = profiles_ ? profiles_ : providers().userProfileProvider();
    if (own)
        spawn(own->reload());
}

QCoro::Task<void> SettingsPageProvider::changeName()
{
    if (isNameSaving_)
        co_return;
    const AliveWatcher alive = alive_.watch();
    // Copied before the wait, so text typed while the request runs does not end up in the profile
    // or the stored user.
    const QString name = nameController_->text();
    isNameSaving_ = true;
    notifyListeners();
    const bool done = co_await service_->changeProfileName(name);
    if (!alive)
        co_return;
    if (done) {
        if (profile_)
            profile_->name = name;
        initialName_ = name;
        // An unchanged stored user is not written again. The write is awaited, so the session and
        // the own profile are refreshed only after it.
        if (auto user = prefs_.user(); user && user->name != name) {
            user->name = name;
            co_await prefs_.setAuthUser(*user);
            if (!alive)
                co_return;
        }
        // The session's copy of the user too (the drawer's header and the side bar read it).
        if (auth_)
            auth_->takeEditedUser();
        reloadOwnProfile();
    } else {
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    }
    isNameSaving_ = false;
    notifyListeners();
}

void SettingsPageProvider::resetNameField()
{
    nameController_->setText(initialName_);
    notifyListeners();
}

QCoro::Task<void> SettingsPageProvider::loadAvatars()
{
    // A successful load always leaves at least the built-in entries, so a backend answer with no
    // avatars is not requested again, while a failed load leaves the list empty.
    if (!avatars_.isEmpty() || isAvatarsBusy_)
        co_return;
    const AliveWatcher alive = alive_.watch();
    isAvatarsBusy_ = true;
    notifyListeners();
    auto answer = co_await service_->userAvatars();
    if (!alive)
        co_return;
    if (!answer) {
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    } else {
        avatars_ = *answer;
        // Built-in avatars carry their number as the picture too: id 3 gets the image "3" instead
        // of an address.
        for (int id = 1; id <= kBuiltInAvatars; ++id)
            avatars_.append(Avatar{id, QString::number(id)});
    }
    isAvatarsBusy_ = false;
    notifyListeners();
}

QCoro::Task<void> SettingsPageProvider::changeAvatar(qint64 id, QString image)
{
    if (isAvatarsBusy_)
        co_return;
    const AliveWatcher alive = alive_.watch();
    isAvatarsBusy_ = true;
    notifyListeners();
    const bool done = co_await service_->changeProfileAvatar(id);
    if (!alive)
        co_return;
    if (done) {
        // The old address must be read before the profile is overwritten, as the picture cache is
        // cleared by it. Without a loaded profile it stays empty and only the new address is
        // dropped.
        QString oldUrl;
        if (profile_) {
            oldUrl = profile_->imageUrl.value_or(QString());
            profile_->avatarId = id;
            profile_->imageUrl = image;
        }
        co_await applyAvatarEverywhere(image, oldUrl);
        if (!alive)
            co_return;
    } else {
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    }
    isAvatarsBusy_ = false;
    notifyListeners();
}

QCoro::Task<void> SettingsPageProvider::uploadAvatar()
{
    const AliveWatcher alive = alive_.watch();
    const std::optional<QString> picked = co_await FilePicker::instance().pickImage();
    if (!alive)
        co_return;
    // No value means nothing was picked and ends quietly; an empty path is a pick without a usable
    // file and shows an error. The refusals below fall through to the end, where the busy flag is
    // cleared.
    if (picked) {
        isAvatarsBusy_ = true;
        notifyListeners();
        const QString path = *picked;
        if (path.isEmpty()) {
            GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Файл не найден")));
        } else if (QFileInfo(path).size() > kMaxAvatarBytes) {
            GlobalNavigator::instance().showSnackBar(SnackBars::error(QStringLiteral("Аватар слишком много весит")));
        } else {
            // "photo.JPG" gives the suffix "jpg", is looked up as ".jpg" and is sent with the
            // subtype "jpeg".
            const QString suffix = QFileInfo(path).suffix().toLower();
            const QString extension = QLatin1Char('.') + suffix;
            if (!avatarExtensions().contains(extension)) {
                // Started without waiting, so the busy flag is cleared while the dialog may still
                // be open.
                spawn(GlobalNavigator::instance().openDialog(Dialogs::textDialog()));
            } else {
                // The multipart part's type: "image/" + the extension ("jpg" travels as "jpeg").
                const QString subtype = suffix == QLatin1String("jpg") ? QStringLiteral("jpeg") : suffix;
                const std::optional<Avatar> uploaded = co_await service_->uploadAvatar(path, subtype);
                if (!alive)
                    co_return;
                if (!uploaded) {
                    GlobalNavigator::instance().showSnackBar(SnackBars::error());
                } else {
                    co_await placeUploaded(*uploaded);
                    if (!alive)
                        co_return;
                }
            }
        }
    }
    isAvatarsBusy_ = false;
    notifyListeners();
}

// Puts an uploaded picture into the list. An id not yet listed is added at the front; a listed id
// keeps its place and gets the new picture.
QCoro::Task<void> SettingsPageProvider::placeUploaded(Avatar uploaded)
{
    const AliveWatcher alive = alive_.watch();
    // True only with a loaded profile that has an avatar id, which is why the branches on it use
    // profile_ without another check.
    const bool current = profile_ && profile_->avatarId && *profile_->avatarId == uploaded.id;
    qsizetype listed = -1;
    // The index found here is used only before the next wait, so the list cannot change under it.
    for (qsizetype i = 0; i < avatars_.size(); ++i)
        if (avatars_[i].id == uploaded.id) {
            listed = i;
            break;
        }
    if (listed < 0) {
        avatars_.prepend(uploaded);
        if (current) {
            const QString oldUrl = profile_->imageUrl.value_or(QString());
            profile_->imageUrl = uploaded.image;
            co_await applyAvatarEverywhere(uploaded.image, oldUrl);
            if (!alive)
                co_return;
        }
        GlobalNavigator::instance().showSnackBar(SnackBars::success(QStringLiteral("Аватар добавлен")));
        co_return;
    }
    // A replaced picture: the same address would keep showing the cached old one.
    const QString previous = avatars_[listed].image;
    const QString url = uploaded.image == previous ? urlWithHash(uploaded.image, QDateTime::currentMSecsSinceEpoch())
                                                   : uploaded.image;
    avatars_[listed].image = url;
    if (current) {
        profile_->imageUrl = url;
        co_await applyAvatarEverywhere(url, previous);
        if (!alive)
            co_return;
    } else {
        // Another picture is the avatar: only the replaced one's tile shows the new picture.
        evictReplacedPicture(url, previous);
    }
    GlobalNavigator::instance().showSnackBar(SnackBars::success(QStringLiteral("Аватар изменен")));
}

void SettingsPageProvider::evictReplacedPicture(const QString& newUrl, const QString& oldUrl)
{
    // An empty old address has nothing to drop, and an equal one is covered by the call below.
    if (!oldUrl.isEmpty() && oldUrl != newUrl)
        ImageLoader::instance().evict(QUrl(oldUrl));
    // The new address may be cached as well: after "a.png" was replaced by "a.png?hash=1000", a
    // further upload returning "a.png" switches back to an address that was shown before.
    ImageLoader::instance().evict(QUrl(newUrl));
}

// The cache is cleared first, so that whatever redraws after the later steps loads the picture
// anew. The strings are taken by value because the coroutine still needs its own copies after it
// suspends.
QCoro::Task<void> SettingsPageProvider::applyAvatarEverywhere(QString newUrl, QString oldUrl)
{
    const AliveWatcher alive = alive_.watch();
    evictReplacedPicture(newUrl, oldUrl);
    // Edits a copy of the stored user and writes it back; an address that is already stored skips
    // the write, but the session and the own profile are still refreshed.
    if (auto user = prefs_.user(); user && user->image != newUrl) {
        user->image = newUrl;
        co_await prefs_.setAuthUser(*user);
        if (!alive)
            co_return;
    }
    if (auth_)
        auth_->takeEditedUser();
    reloadOwnProfile();
}
