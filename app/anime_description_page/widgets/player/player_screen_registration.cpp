/*
 * Fills the player slots of the shared TitlePageHosts registry with factory functions. Each
 * factory captures nothing: it takes the page context when called, turns it into a fresh
 * PlayerPageHolders and returns a new widget. No parent is passed, so the caller has to take
 * ownership. Registration must run before a page asks for one of these widgets, and running it
 * again just assigns the same factories.
 */
#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/desktop_mini_player.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "anime_description_page/widgets/player/player_section.h"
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
        // The flag is what sets this view apart: PlayerSection builds the same widget with false.
        return new VideoPlayerWidget(PlayerPageHolders::fromPage(page), true);
    };

    // The mini player window's content.
    hosts.desktopMiniPlayer = [](const TitlePageContext& page) -> QWidget* {
        return new DesktopMiniPlayer(PlayerPageHolders::fromPage(page));
    };

    // The player section (inline and full-window) and the full-page body.
    hosts.playerSection = [](const TitlePageContext& page) -> QWidget* {
        // False selects the inline form with header and lists; fullWindowPlayer below passes true
        // for the bare video area.
        return new PlayerSection(PlayerPageHolders::fromPage(page), false);
    };
    hosts.fullWindowPlayer = [](const TitlePageContext& page) -> QWidget* {
        return new PlayerSection(PlayerPageHolders::fromPage(page), true);
    };
    hosts.mobilePlayerBody = [](const TitlePageContext& page) -> QWidget* {
        return new MobilePlayerBody(PlayerPageHolders::fromPage(page));
    };
}
