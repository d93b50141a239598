#include "downloads/offline_library_registration.h"

#include "downloads/models/offline_player_args.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "navigation/screen_registry.h"

void registerOfflineLibraryScreens()
{
    qRegisterMetaType<OfflinePlayerArgs>("OfflinePlayerArgs");
    ScreenRegistry::setBuilder(RouteScreen::WatchOfflinePlayerPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new WatchOfflinePlayerPage(spec.arguments.value<OfflinePlayerArgs>());
    });
}
