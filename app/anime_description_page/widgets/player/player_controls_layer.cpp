#include "anime_description_page/widgets/player/player_controls_layer.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"

PlayerControlsLayer::PlayerControlsLayer(PlayerPageHolders holders, QWidget* view)
    : QObject(view), holders_(std::move(holders)), view_(view)
{
    view_->installEventFilter(this);
}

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
        slot = nullptr;
    }
}

void PlayerControlsLayer::place(Slot slot, QWidget* control)
{
    if (!control)
        return;
    control->installEventFilter(this);
    placed_.append({slot, control});
    relayout();
}

bool PlayerControlsLayer::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (watched == view_ ? type == QEvent::Resize
                         : (type == QEvent::LayoutRequest || type == QEvent::Show))
        relayout();
    return false;
}

void PlayerControlsLayer::relayout()
{
    const bool wide = PlayerControlSizes::isWide(view_);
    const bool fullscreen = holders_.player && holders_.player->isFullscreen();
    const bool fsWide = fullscreen && wide;
    const QRect box = controlsBox(view_->size(), view_->window()->width());
    const int side = fsWide ? kSideFullscreenWide : kSide;
    const int edge = fsWide ? kEdgeFullscreenWide : kEdge;
    placed_.removeIf([](const Placed& p) { return !p.control; });
    for (const Placed& p : placed_) {
        QWidget* c = p.control;
        const QSize hint = c->sizeHint().expandedTo(QSize(0, 0));
        QRect r;
        switch (p.slot) {
        case Slot::bottomBar:
            r = QRect(box.left() + side, box.bottom() + 1 - edge - hint.height(), std::max(0, box.width() - 2 * side),
                      hint.height());
            break;
        case Slot::topLeft:
            r = QRect(box.left() + side, box.top() + edge, hint.width(), hint.height());
            break;
        case Slot::topRight:
            r = QRect(box.right() + 1 - side - hint.width(), box.top() + edge, hint.width(), hint.height());
            break;
        case Slot::skip: {
            const bool roomy = fullscreen || wide;
            const int right = roomy ? kSkipRightWide : kSkipRight;
            const int bottom = roomy ? kLowBottomWide : kLowBottom;
            r = QRect(box.right() + 1 - right - hint.width(), box.bottom() + 1 - bottom - hint.height(), hint.width(),
                      hint.height());
            break;
        }
        case Slot::continueChip: {
            const int bottom = wide ? kLowBottomWide : kLowBottom;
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
        c->raise();
    }
}
