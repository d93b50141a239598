#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/desktop_mini_player.h"

void registerPlayerScreen()
{
    [[maybe_unused]] TitlePageHosts& hosts = TitlePageHosts::instance();

    // The mini player window's content.
    hosts.desktopMiniPlayer = [](const TitlePageContext& page) -> QWidget* {
        return new DesktopMiniPlayer(PlayerPageHolders::fromPage(page));
    };
}
