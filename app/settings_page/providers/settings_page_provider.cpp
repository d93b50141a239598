#include "settings_page/providers/settings_page_provider.h"

#include <QPointer>

#include "components/snack_bars.h"
#include "home_page/providers/auth_provider.h"
#include "navigation/global_navigator.h"
#include "utils/shared_prefs.h"

namespace settings_page_provider_detail {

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
    case PreferredQuality::medium: break;
    }
    return QStringLiteral("medium");
}

PreferredQuality preferredQualityFromName(const QString& name)
{
    if (name == QLatin1String("best"))
        return PreferredQuality::best;
    if (name == QLatin1String("worst"))
        return PreferredQuality::worst;
    return PreferredQuality::medium;
}

void SettingsPageProvider::setAccountCallsFactory(AccountCallsFactory factory)
{
    settings_page_provider_detail::accountCallsFactory() = std::move(factory);
}

SettingsPageProvider::SettingsPageProvider(SharedPrefs& prefs, AuthProvider* auth, bool isSignedIn,
                                           std::unique_ptr<SettingsAccountCalls> calls, QObject* parent)
    : ChangeNotifier(parent)
    , prefs_(prefs)
    , auth_(auth)
    , calls_(std::move(calls))
    , isSignedIn_(isSignedIn)
    , nameController_(new TextEditingController(this))
{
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
    if (const auto user = prefs_.user())
        initialName_ = user->name;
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
    if (calls_)
        answer = co_await calls_->getProfile(user->userId);
    if (!alive)
        co_return;
    if (!answer) {
        GlobalNavigator::instance().showSnackBar(SnackBars::error());
    } else {
        profile_ = answer;
        nameController_->setText(answer->name);
        if (answer->hentai) {
            hentai_ = *answer->hentai;
            spawn(prefs_.setHentai(hentai_));
        }
    }
    isProfileLoading_ = false;
    notifyListeners();
}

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
    preferredQuality_ = quality;
    co_await prefs_.setPreferredQuality(preferredQualityName(quality));
    if (!alive)
        co_return;
    notifyListeners();
}
