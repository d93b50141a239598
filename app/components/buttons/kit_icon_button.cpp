/*
 * Paints an icon in a fixed square and turns presses into a tap or a long press. A press sets
 * pressed_ and, when a long-press callback is set, starts the hold timer; whichever of timeout and
 * release comes first clears pressed_, so one press does not give both. Space and Return run the
 * tap callback directly.
 */
#include "components/buttons/kit_icon_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "components/animation/kit_animation.h"
#include "utils/app_theme.h"

KitIconButton::KitIconButton(const AppIconData& icon, double iconSize, double boxSize, std::function<void()> onPressed,
                             QWidget* parent)
    : QWidget(parent), icon_(icon), iconSize_(iconSize), boxSize_(boxSize)
{
    setAttribute(Qt::WA_Hover);
    const int side = int(std::ceil(boxSize));
    setFixedSize(side, side);
    setOnPressed(std::move(onPressed));
}

void KitIconButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Focus comes from the Tab key and not from a click, so clicking does not leave the focus
    // highlight behind.
    setFocusPolicy(onPressed_ ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void KitIconButton::setColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void KitIconButton::setIcon(const AppIconData& icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    update();
}

QSize KitIconButton::sizeHint() const
{
    const int side = int(std::ceil(boxSize_));
    return QSize(side, side);
}

void KitIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    if (onPressed_ && (hovered_ || pressed_ || hasFocus())) {
        p.setPen(Qt::NoPen);
        // The three states share one circle: a press gives 0.16, hover or focus alone gives 0.08.
        p.setBrush(KitColors::withOpacity(theme.foregroundColor, pressed_ ? 0.16 : 0.08));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QColor c = color_.value_or(AppTheme::current().components().iconColor);
    if (!onPressed_)
        c = KitColors::withOpacity(c, 0.38);
    // Centres the icon: size 24 in a 48 wide button starts at 12.
    const QRectF box((width() - iconSize_) / 2, (height() - iconSize_) / 2, iconSize_, iconSize_);
    AppIcons::paint(p, box, icon_, c);
}

void KitIconButton::setOnLongPress(std::function<void()> onLongPress)
{
    onLongPress_ = std::move(onLongPress);
}

void KitIconButton::mousePressEvent(QMouseEvent* event)
{
    // The long press depends on onPressed_ too: without it the press goes to the parent and the
    // timer is not started.
    if (!onPressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
    if (onLongPress_) {
        // The timer is made at the first press that needs it and then reused; as a child of the
        // button it is deleted with it.
        if (!hold_) {
            hold_ = new QTimer(this);
            hold_->setSingleShot(true);
            hold_->setTimerType(Qt::PreciseTimer);
            connect(hold_, &QTimer::timeout, this, [this] {
                if (!pressed_ || !onLongPress_)
                    return;
                // Held long enough: the long press, and no tap at the release.
                pressed_ = false;
                update();
                // Runs a copy, since the callback may replace onLongPress_ or delete the button;
                // state is updated before the call.
                auto cb = onLongPress_;
                cb();
            });
        }
        hold_->start(kLongPressMs);
    }
}

void KitIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped first, so a release before the timeout counts as a tap.
    if (hold_)
        hold_->stop();
    const bool was = pressed_;
    pressed_ = false;
    update();
    // Releasing outside the square cancels the tap, and so does losing the callback while the
    // button is held.
    if (was && rect().contains(event->position().toPoint()) && onPressed_) {
        auto cb = onPressed_;
        cb();
    }
}

void KitIconButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void KitIconButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void KitIconButton::keyPressEvent(QKeyEvent* event)
{
    if (onPressed_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        // The copy stays valid if the callback sets a new one, and returning at once avoids
        // touching a deleted button.
        auto cb = onPressed_;
        cb();
        return;
    }
    QWidget::keyPressEvent(event);
}
