#pragma once
// The four page-lifetime holders of a page that shows the player (the title page, the offline
// player page), plus its cast state when there is one. Player widgets receive them explicitly;
// the full-screen page and the mini player are given the same set again.
#include <QPointer>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class AnimeProvider;
class CastProvider;
struct TitlePageContext;

struct PlayerPageHolders {
    QPointer<AnimeProvider> anime;
    QPointer<DubsProvider> dubs;
    QPointer<VideoPlayerProvider> player;
    QPointer<PlayerInterfaceProvider> ui;
    QPointer<CastProvider> cast; // may be null

    // The three holders the controls over the video read.
    PlayerHolders controls() const { return PlayerHolders{player, ui, dubs}; }
    // The title page's holders; `player` is null while the page runs a stand-in player.
    static PlayerPageHolders fromPage(const TitlePageContext& page);
};
