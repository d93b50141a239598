#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_page_holders.h"

void registerPlayerScreen()
{
    [[maybe_unused]] TitlePageHosts& hosts = TitlePageHosts::instance();

    // ---- player section and full-page body ----
    hosts.mobilePlayerBody = [](const TitlePageContext& page) -> QWidget* {
        return new MobilePlayerBody(PlayerPageHolders::fromPage(page));
    };
    // ---- end player section and full-page body ----
}
