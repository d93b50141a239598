#include "anime_description_page/widgets/player/player_screen_registration.h"

#include "anime_description_page/title_page_hosts.h"

void registerPlayerScreen()
{
    [[maybe_unused]] TitlePageHosts& hosts = TitlePageHosts::instance();
}
