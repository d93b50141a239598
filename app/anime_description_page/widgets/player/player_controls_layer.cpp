/*
 * Keeps each placed control at its slot in a centred box over the view and glides the offsets
 * between a narrow and a roomy set. `follow` turns the window's width class and the full-screen
 * flag into a target for each group and starts its controller; a controller's value change then
 * runs `placeAll`, which mixes the offsets again and sets the geometries. View resizes, layout
 * requests and newly shown controls enter through `eventFilter`, which takes the same path.
 */
#include "anime_description_page/widgets/player/player_controls_layer.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"

namespace player_controls_layer_detail {

// Rounds to whole pixels: 16 to 96 at t = 0.5 gives 56.
int lerp(int narrow, int roomy, double t)
{
    return int(std::lround(narrow + (roomy - narrow) * t));
}

} // namespace player_controls_layer_detail

PlayerControlsLayer::PlayerControlsLayer(PlayerPageHolders holders, QWidget* view)
    : QObject(view), holders_(std::move(holders)), view_(view)
{
    for (int i = 0; i < roomCount; ++i) {
        Motion& m = motions_[size_t(i)];
        m.controller = new KitAnimationController(kMoveMs, this);
        m.curve = i == settingsRoom ? KitCurve(&KitCurves::linear) : KitCurve(&KitCurves::easeInOut);
        // A step of one group places all the controls again, but without raising, so a motion
        // leaves the stacking alone.
        connect(m.controller, &KitAnimationController::valueChanged, this, [this] { placeAll(false); });
    }
    view_->installEventFilter(this);
}

// In a window 800 wide the height limit is 450 * 1.7 = 765, so an 800x1000 player gets an 800x765
// box at (0, 117). An 800x450 player is below the limit and is the box itself.
QRect PlayerControlsLayer::controlsBox(const QSize& player, int windowWidth)
{
    const int w = std::min(player.width(), windowWidth);
    const int h = std::min(player.height(), int(std::lround(windowWidth * 9.0 / 16.0 * kBoxHeightFactor)));
    return {(player.width() - w) / 2, (player.height() - h) / 2, w, h};
}

void PlayerControlsLayer::keepWhile(QPointer<QWidget>& slot, bool wanted, const std::function<QWidget*()>& make)
{
    if (wanted && !slot) {
        slot = make();
        // A piece that hid itself while it was built decides its own visibility.
        if (slot && !slot->testAttribute(Qt::WA_WState_ExplicitShowHide))
            slot->show();
    } else if (!wanted && slot) {
        // Deferred: the change may come from a callback of the widget itself.
        slot->hide();
        slot->deleteLater();
        // Cleared now, not when the deletion runs, so a call that wants the piece again builds a
        // new one.
        slot = nullptr;
    }
}

void PlayerControlsLayer::place(Slot slot, QWidget* control)
{
    if (!control)
        return;
    control->installEventFilter(this);
    // List order is stacking order: `placeAll` raises the controls in turn, so one placed later
    // ends up on top.
    placed_.append({slot, control});
    relayout();
}

bool PlayerControlsLayer::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == view_ && type == QEvent::Hide)
        settle();
    // A control without a layout of its own asks its parent, the view, when its size hint changes.
    // These only move the controls: the stacking stays as the view last set it.
    if (watched == view_ ? (type == QEvent::Resize || type == QEvent::LayoutRequest)
                         : (type == QEvent::LayoutRequest || type == QEvent::Show)) {
        follow();
        placeAll(false);
    }
    return false;
}

double PlayerControlsLayer::room(Room room) const
{
    return motions_[size_t(room)].controller->value();
}

void PlayerControlsLayer::follow()
{
    const bool wide = PlayerControlSizes::isWide(view_);
    const bool fullscreen = holders_.player && holders_.player->isFullscreen();
    std::array<bool, roomCount> roomy{};
    roomy[controlsRoom] = roomy[settingsRoom] = fullscreen && wide;
    roomy[skipRoom] = fullscreen || wide;
    roomy[chipRoom] = wide;
    for (int i = 0; i < roomCount; ++i) {
        Motion& m = motions_[size_t(i)];
        const double target = roomy[size_t(i)] ? 1.0 : 0.0;
        // An unchanged target leaves a running glide alone; otherwise each resize event would
        // start it again.
        if (followed_ && target == m.target)
            continue;
        m.target = target;
        // The first placement starts where the state is: nothing has moved yet.
        if (!followed_)
            m.controller->setValue(target);
        else
            KitMotion::animateWhileVisible(m.controller, view_, target, kMoveMs, m.curve);
    }
    // Set after the loop, so that on the first pass every group jumps, not just the first.
    followed_ = true;
}

// Called when the view is hidden: a glide under way ends at its target, so the view does not
// reappear halfway through it.
void PlayerControlsLayer::settle()
{
    for (Motion& m : motions_) {
        if (m.controller->isAnimating())
            m.controller->setValue(m.target);
    }
}

void PlayerControlsLayer::relayout()
{
    follow();
    placeAll(true);
}

void PlayerControlsLayer::placeAll(bool raise)
{
    using player_controls_layer_detail::lerp;
    const QRect box = controlsBox(view_->size(), view_->window()->width());
    const double controls = room(controlsRoom);
    const double settings = room(settingsRoom);
    const int side = lerp(kSide, kSideFullscreenWide, controls);
    const int edge = lerp(kEdge, kEdgeFullscreenWide, controls);
    // A control deleted elsewhere leaves a null QPointer; dropping it here lets the loop use each
    // entry unchecked.
    placed_.removeIf([](const Placed& p) { return !p.control; });
    for (const Placed& p : placed_) {
        QWidget* c = p.control;
        // A widget without a size hint reports -1 by -1, which would shift the slots anchored
        // right or bottom by a pixel.
        const QSize hint = c->sizeHint().expandedTo(QSize(0, 0));
        QRect r;
        switch (p.slot) {
        case Slot::bottomBar:
            // QRect's bottom() and right() are the last pixel inside, hence the + 1 here and
            // below. For a 900 high box at the origin, edge 16 and a bar 40 high, y = 899 + 1 - 16
            // - 40 = 844.
            r = QRect(box.left() + side, box.bottom() + 1 - edge - hint.height(), std::max(0, box.width() - 2 * side),
                      hint.height());
            break;
        case Slot::topLeft:
            r = QRect(box.left() + side, box.top() + edge, hint.width(), hint.height());
            break;
        case Slot::topRight:
            // Mixed with the settings group's own progress, which can differ from the top left
            // cluster's during a glide.
            r = QRect(box.right() + 1 - lerp(kSide, kSideFullscreenWide, settings) - hint.width(),
                      box.top() + lerp(kEdge, kEdgeFullscreenWide, settings), hint.width(), hint.height());
            break;
        case Slot::skip: {
            const double t = room(skipRoom);
            const int right = lerp(kSkipRight, kSkipRightWide, t);
            const int bottom = lerp(kLowBottom, kLowBottomWide, t);
            r = QRect(box.right() + 1 - right - hint.width(), box.bottom() + 1 - bottom - hint.height(), hint.width(),
                      hint.height());
            break;
        }
        case Slot::continueChip: {
            const int bottom = lerp(kLowBottom, kLowBottomWide, room(chipRoom));
            r = QRect(box.center().x() - hint.width() / 2, box.bottom() + 1 - bottom - hint.height(), hint.width(),
                      hint.height());
            break;
        }
        case Slot::centre:
            r = QRect(box.center().x() - hint.width() / 2, box.center().y() - hint.height() / 2, hint.width(),
                      hint.height());
            break;
        case Slot::fill:
            r = box;
            break;
        }
        if (c->geometry() != r)
            c->setGeometry(r);
        if (raise)
            c->raise();
    }
}
