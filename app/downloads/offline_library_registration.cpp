/*
 * Connects the offline library's pages to the navigation. One call registers the player's argument
 * type, gives the tiles their way to open an episode externally, and installs three builders,
 * which create a page from the screen's spec when they are called.
 */
#include "downloads/offline_library_registration.h"

#include "downloads/components/watch_offline_tile.h"
#include "downloads/logic/open_downloaded_episode.h"
#include "downloads/models/offline_player_args.h"
#include "downloads/screens/watch_offline_folder_page.h"
#include "downloads/screens/watch_offline_page.h"
#include "downloads/screens/watch_offline_player_page.h"
#include "navigation/screen_registry.h"

#include <exception>

void registerOfflineLibraryScreens()
{
    qRegisterMetaType<OfflinePlayerArgs>("OfflinePlayerArgs");
    // Tiles open episodes outside only as checked local files inside a download root.
    WatchOfflineTile::setExternalOpener([](DownloadedEpisode episode) -> QCoro::Task<bool> {
        try {
            co_await openDownloadedEpisodeExternally(std::make_shared<DownloadedEpisode>(std::move(episode)));
        } catch (const std::exception&) {
            // The tile learns of a failure only as false; the exception's text goes no further.
            co_return false;
        }
        co_return true;
    });
    ScreenRegistry::setBuilder(RouteScreen::WatchOfflinePage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new WatchOfflinePage(spec.title);
    });
    ScreenRegistry::setBuilder(RouteScreen::WatchOfflineFolderPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new WatchOfflineFolderPage(spec.animeName, spec.dubName);
    });
    ScreenRegistry::setBuilder(RouteScreen::WatchOfflinePlayerPage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        // If the route's arguments hold another type, value() yields a default-constructed
        // OfflinePlayerArgs, so the page is still built.
        return new WatchOfflinePlayerPage(spec.arguments.value<OfflinePlayerArgs>());
    });
}
