#pragma once
// The full-screen control at the right end of the player's bottom bar, and the one operation every
// full-screen trigger of the player calls (the view's double tap and control zones, the phone
// body, the preloader, the duration read-out, the section's desktop action).
//
// A tap while the controls are hidden only shows them. A tap while an earlier one is still
// entering or leaving is ignored. Its icon (corners pointing out, or in while full screen) changes
// through a PlayerStateIcon: the new one slides and turns in over 220 ms on the frame clock.
#include <QCoroTask>

#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_page_holders.h"

class PlayerStateIcon;

class FullscreenButton : public PlayerTapControl {
    Q_OBJECT
public:
    static constexpr int kIconWide = 30;
    static constexpr int kIconSmall = 24;

    explicit FullscreenButton(PlayerPageHolders holders, QWidget* parent = nullptr);

    // Enters the full-screen page (hides the side bar, marks the player full screen, pushes the
    // page's route "/fullScreenPlayer/<titleId>") when the player is not full screen; leaves it
    // when it is. Completes once the route is pushed, or once leaving has finished.
    static QCoro::Task<void> toggleFullscreen(qint64 titleId, PlayerPageHolders holders);

    bool isBusy() const { return busy_; }
    PlayerStateIcon* icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void onTap() override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> handleTap();
    void syncFullscreen();
    void syncIcon();

    PlayerPageHolders pageHolders_;
    bool busy_ = false;
    bool lastFullscreen_ = false;
    PlayerStateIcon* icon_;
};
