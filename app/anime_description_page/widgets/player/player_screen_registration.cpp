#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "anime_description_page/widgets/player/video_player_widget.h"

void registerPlayerScreen()
{
    [[maybe_unused]] TitlePageHosts& hosts = TitlePageHosts::instance();

    // The video view: the floating player's picture-in-picture form.
    hosts.pipPlayerView = [](const TitlePageContext& page) -> QWidget* {
        return new VideoPlayerWidget(PlayerPageHolders::fromPage(page), true);
    };
}
