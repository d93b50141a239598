/*
 * Draws a control's icon and cross-fades to a new one when its state key changes. setIcon() keeps
 * the old glyph in previous_ and restarts progress_ from 0; each step repaints, and paintEvent()
 * draws both glyphs with their own easing until the value reaches 1 and the old one is dropped.
 * Hiding the widget jumps to that end state.
 */
#include "anime_description_page/widgets/player/player_state_icon.h"

#include <QEasingCurve>
#include <QPainter>
#include <cmath>

#include "components/animation/kit_animation.h"

PlayerStateIcon::PlayerStateIcon(Glyph glyph, QString stateKey, double size, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)), key_(std::move(stateKey)), size_(size), color_(std::move(color)),
      progress_(new KitAnimationController(kSwitchMs, this, 1.0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(progress_, &KitAnimationController::valueChanged, this, [this](double v) {
        if (v >= 1.0)
            previous_ = nullptr;
        update();
    });
}

double PlayerStateIcon::switchProgress() const
{
    return progress_->value();
}

double PlayerStateIcon::slideOffset() const
{
    // For a 24-pixel icon this is 3.6 at the start; at half progress the curve gives 0.875,
    // leaving 0.45.
    return (1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(switchProgress())) * kSlideShare * size_;
}

void PlayerStateIcon::setIcon(Glyph glyph, QString stateKey)
{
    if (stateKey == key_) {
        glyph_ = std::move(glyph);
        update();
        return;
    }
    // During a running switch, the glyph still coming in becomes the outgoing one.
    previous_ = glyph_;
    glyph_ = std::move(glyph);
    key_ = std::move(stateKey);
    progress_->setValue(0.0);
    KitMotion::animateWhileVisible(progress_, this, 1.0, kSwitchMs);
    update();
}

void PlayerStateIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Unseen, a switch under way ends at once.
    if (progress_->isAnimating())
        progress_->setValue(1.0);
}

void PlayerStateIcon::setIconSize(double size)
{
    size_ = size;
    updateGeometry();
    update();
}

void PlayerStateIcon::setColor(QColor color)
{
    color_ = std::move(color);
    update();
}

QSize PlayerStateIcon::sizeHint() const
{
    const int s = int(std::ceil(size_));
    return {s, s};
}

void PlayerStateIcon::paintGlyph(QPainter& p, const Glyph& glyph, double t) const
{
    if (!glyph || t <= 0.0)
        return;
    const QPointF centre = QRectF(rect()).center();
    p.save();
    p.setOpacity(t);
    p.translate(centre.x() + (1.0 - t) * kSlideShare * size_, centre.y());
    // Turning after the translation rotates the glyph about its own centre; t = 0.5 gives 10.8
    // degrees.
    p.rotate((1.0 - t) * kTurns * 360.0);
    glyph(p, QRectF(-size_ / 2, -size_ / 2, size_, size_), color_);
    p.restore();
}

void PlayerStateIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double progress = switchProgress();
    if (progress >= 1.0 || !previous_) {
        paintGlyph(p, glyph_, 1.0);
        return;
    }
    // At half progress the old glyph is at 0.125 and the new one at 0.875.
    paintGlyph(p, previous_, QEasingCurve(QEasingCurve::InCubic).valueForProgress(1.0 - progress));
    paintGlyph(p, glyph_, QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress));
}
