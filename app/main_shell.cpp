/*
 * Builds the main shell and connects the settings screen to the profile service. createMainShell
 * works in a fixed order: session, screen registrations, settings factory, route table, and last
 * the navigation widget that uses them. The settings screen later calls the factory to get an
 * object that passes its account requests on to a profile service of its own.
 */
#include "main_shell.h"

#include <QWidget>

#include "admin_page/admin_registration.h"
#include "anime_description_page/franchise/franchise_registration.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/comments/comments_registration.h"
#include "anime_description_page/widgets/player/player_screen_registration.h"
#include "anime_list_page/catalogue_screen_registration.h"
#include "authorization_page/authorization_screens.h"
#include "downloads/downloads_registration.h"
#include "downloads/offline_library_registration.h"
#include "favorites/screens/favorite_list_page.h"
#include "friends/friends_registration.h"
#include "home_page/screens/help_page.h"
#include "home_page/screens/home_page.h"
#include "home_page/widgets/main_drawer.h"
#include "last_watch/screens/last_watch_page.h"
#include "navigation/navigation.h"
#include "navigation/routes.h"
#include "provider_container.h"
#include "user_profile_page/profile_registration.h"
#include "settings_page/providers/settings_page_provider.h"
#include "settings_page/screens/settings_page.h"
#include "user_profile_page/profile_service.h"
#include "utils/shared_prefs.h"

namespace main_shell_detail {

// The settings screen's account requests, answered by the profile service.
class ProfileSettingsCalls : public SettingsAccountCalls {
public:
    // Converts the service's profile into the settings screen's type. No profile stays nullopt,
    // and a missing name becomes an empty string. The coroutine uses service_ after it resumes, so
    // this object must outlive a pending request.
    QCoro::Task<std::optional<Profile>> getProfile(qint64 userId) override
    {
        const auto profile = co_await service_.getProfile(userId);
        if (!profile)
            co_return std::nullopt;
        co_return Profile{profile->name.value_or(QString()), profile->hentai,    profile->imageUrl, profile->avatarId,
                          profile->rank,                     profile->email,     profile->appleName};
    }
    QCoro::Task<bool> changeHentai(bool value) override { co_return co_await service_.changeHentai(value); }

private:
    ProfileService service_;
};

} // namespace main_shell_detail

std::unique_ptr<SettingsAccountCalls> makeSettingsAccountCalls()
{
    return std::make_unique<main_shell_detail::ProfileSettingsCalls>();
}

QWidget* createMainShell(ProviderContainer& container, QWidget* parent)
{
    // The session first: the shells and the route table read who is signed in from it.
    container.authProvider();
    // The shell starts at route "/", so the screens are registered before the route table and the
    // shell are built.
    registerAuthorizationScreens();
    registerCatalogueScreens();
    registerFavoriteScreens();
    registerTitleScreens();
    registerPlayerScreen();
    registerCommentsScreens();
    registerFranchiseGraph();
    registerDownloads();
    registerOfflineLibraryScreens();
    registerHomeScreens();
    registerHomeDrawers();
    registerLastWatchScreens();
    registerHelpScreens();
    registerFriendsScreens();
    registerProfileScreens();
    registerSettingsScreens();
    // Passes the function itself, not an object: each call makes a fresh instance that the caller
    // owns.
    SettingsPageProvider::setAccountCallsFactory(makeSettingsAccountCalls);
    registerAdminScreens();
    // The route table lives as long as the shell that routes through it.
    auto* routes = new Routes(SharedPrefs::instance());
    Navigation* shell = Navigation::createRoot(*routes, parent);
    // destroyed is emitted from the base class destructor, after Navigation's own destructor body
    // has run, so that body can still use the table. A plain delete is needed because the shell
    // holds only a reference.
    QObject::connect(shell, &QObject::destroyed, [routes] { delete routes; });
    return shell;
}
