/*
 * Gathers a title page's providers into one set of guarded pointers for the player widgets, taking
 * the engine state in place of the page's player, or null without one.
 */
#include "anime_description_page/widgets/player/player_page_holders.h"

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/title_page_hosts.h"

PlayerPageHolders PlayerPageHolders::fromPage(const TitlePageContext& page)
{
    PlayerPageHolders h;
    h.anime = page.anime;
    h.dubs = page.dubs;
    h.player = page.player ? page.player->engineState() : nullptr;
    h.ui = page.playerInterface;
    h.cast = page.cast;
    return h;
}
