#pragma once
// The rectangle that plays an episode or trailer wherever the player is shown: the title page's
// player section, the full-page player body, the full-screen page, the mini player and, as its
// picture-in-picture form, the in-app floating player.
//
// Interim form: shows the engine's picture only. The full view (state views, tap zones, badges,
// controls) replaces it.
#include <QWidget>

#include "anime_description_page/widgets/player/player_page_holders.h"

class VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerWidget(PlayerPageHolders holders, bool isPip = false, QWidget* parent = nullptr);

    const PlayerPageHolders& holders() const { return holders_; }
    bool isPip() const { return isPip_; }

private:
    PlayerPageHolders holders_;
    bool isPip_;
};
