#include "main_shell.h"

#include <QWidget>

#include "admin_page/admin_registration.h"
#include "anime_description_page/franchise/franchise_registration.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/player/player_screen_registration.h"
#include "anime_list_page/catalogue_screen_registration.h"
#include "authorization_page/authorization_screens.h"
#include "favorites/screens/favorite_list_page.h"
#include "home_page/screens/help_page.h"
#include "home_page/screens/home_page.h"
#include "home_page/widgets/main_drawer.h"
#include "last_watch/screens/last_watch_page.h"
#include "navigation/navigation.h"
#include "navigation/routes.h"
#include "provider_container.h"
#include "settings_page/screens/settings_page.h"
#include "utils/shared_prefs.h"

QWidget* createMainShell(ProviderContainer& container, QWidget* parent)
{
    // The session first: the shells and the route table read who is signed in from it.
    container.authProvider();
    registerAuthorizationScreens();
    registerCatalogueScreens();
    registerFavoriteScreens();
    registerTitleScreens();
    registerPlayerScreen();
    registerFranchiseGraph();
    registerHomeScreens();
    registerHomeDrawers();
    registerLastWatchScreens();
    registerHelpScreens();
    registerSettingsScreens();
    registerAdminScreens();
    // The route table lives as long as the shell that routes through it.
    auto* routes = new Routes(SharedPrefs::instance());
    Navigation* shell = Navigation::createRoot(*routes, parent);
    QObject::connect(shell, &QObject::destroyed, [routes] { delete routes; });
    return shell;
}
