#pragma once
// Places the controls over a player view. The controls stand in a centred box as wide as the
// window and 1.7 times the height of a 16:9 frame of the window's width, never larger than the
// player. Inside it: the bottom bar along the bottom (96 from the sides and 16 from the bottom in
// full screen on a wide window, else 16 and 8), the volume and speed cluster at the top left and the
// settings cluster at the top right (16 from the top and 96 from the side, else 8 and 16), the
// skip button at the bottom right (64 from the right and 86 from the bottom in full screen or on a
// wide window, else 16 and 48), the continue chip at the bottom centre (86 above the bottom on a
// wide window, else 48), and centred pieces (the buffering dots).
//
// A change between those offsets (entering or leaving full screen, the window crossing the wide
// size) moves the group over kMoveMs on the frame clock: the bottom bar, the volume cluster, the
// skip button and the continue chip ease in and out, the settings cluster moves at an even pace.
// While the view cannot be seen the offsets jump to their ends. A resize of the view itself moves
// the box at once; only the offsets inside it glide.
//
// The controls stay children of the view: the layer is no widget of its own, so a pointer that
// hits no control reaches the tap zones beneath. It lays out again when the view is resized, when a
// control asks for it, and when `relayout` is called; a position tick moves nothing. Only `place`
// and `relayout` restack the controls over the view's other children (the view calls them in its
// own stacking order); the other layouts and the motions only move them.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>

#include "anime_description_page/widgets/player/player_page_holders.h"
#include "components/animation/kit_animation.h"

class PlayerControlsLayer : public QObject {
public:
    static constexpr double kBoxHeightFactor = 1.7;
    static constexpr int kSideFullscreenWide = 96;
    static constexpr int kSide = 16;
    static constexpr int kEdgeFullscreenWide = 16;
    static constexpr int kEdge = 8;
    static constexpr int kSkipRightWide = 64;
    static constexpr int kSkipRight = 16;
    static constexpr int kLowBottomWide = 86;
    static constexpr int kLowBottom = 48;
    static constexpr qint64 kMoveMs = 300;

    enum class Slot { bottomBar, topLeft, topRight, skip, continueChip, centre, fill };

    PlayerControlsLayer(PlayerPageHolders holders, QWidget* view);

    // The controls box inside a player of `player` size in a window `windowWidth` wide.
    static QRect controlsBox(const QSize& player, int windowWidth);

    // Builds the widget `slot` holds once it is wanted and removes it (hidden at once, deleted
    // later) once it no longer is: for the pieces that exist only in some states.
    static void keepWhile(QPointer<QWidget>& slot, bool wanted, const std::function<QWidget*()>& make);

    // Places `control` (a child of the view) in `slot`; it keeps the place until it is deleted.
    void place(Slot slot, QWidget* control);
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        Slot slot;
        QPointer<QWidget> control;
    };
    // One group of offsets that moves together: 0 at the narrow offsets, 1 at the roomy ones.
    enum Room { controlsRoom, settingsRoom, skipRoom, chipRoom, roomCount };
    struct Motion {
        KitAnimationController* controller = nullptr;
        double target = 0;
        KitCurve curve;
    };

    // Starts (or, hidden, jumps) each group towards what the state wants now.
    void follow();
    void settle();
    // Gives each control its place; `raise` also stacks them over the view's other children.
    void placeAll(bool raise);
    double room(Room room) const;

    PlayerPageHolders holders_;
    QWidget* view_;
    QList<Placed> placed_;
    std::array<Motion, roomCount> motions_;
    bool followed_ = false;
};
