#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "anime_description_page/widgets/player/video_player_widget.h"

void registerPlayerScreen()
{
    TitlePageHosts& hosts = TitlePageHosts::instance();

    // The dub and trailer rows (the dubs tab lists them too).
    hosts.dubListTile = [](const TitlePageContext& page, KodikStudioPtr studio) -> QWidget* {
        return new DubListTile(PlayerPageHolders::fromPage(page), std::move(studio));
    };
    hosts.trailerListTile = [](const TitlePageContext& page, const AnimeTrailer& trailer) -> QWidget* {
        return new TrailerListTile(PlayerPageHolders::fromPage(page), trailer);
    };

    // The video view: the floating player's picture-in-picture form.
    hosts.pipPlayerView = [](const TitlePageContext& page) -> QWidget* {
        return new VideoPlayerWidget(PlayerPageHolders::fromPage(page), true);
    };
}
