/*
 * Draws a two-state button whose plate and icon colours both follow one animation value, 0 for
 * unselected and 1 for selected. setSelected sends the controller towards the matching end, and
 * each value change repaints. A tap needs a left press and a release that both lie in the 58 × 58
 * square; the padding strip to its right does not react.
 */
#include "components/sliced_icon_button.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

SlicedIconButton::SlicedIconButton(const AppIconData& icon, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), icon_(icon), selected_(selected),
      controller_(new KitAnimationController(250, this, selected ? 1.0 : 0.0))
{
    setFixedSize(70, 58);
    connect(controller_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    setOnTap(std::move(onTap));
}

void SlicedIconButton::setSelected(bool selected)
{
    selected_ = selected;
    // The duration shrinks with the distance left, so reversing midway keeps the speed: at 0.25,
    // selecting takes 187 ms and deselecting 62.
    if (selected && controller_->value() < 1.0)
        controller_->animateTo(1.0, qint64(250 * (1.0 - controller_->value())));
    else if (!selected && controller_->value() > 0.0)
        controller_->animateTo(0.0, qint64(250 * controller_->value()));
}

void SlicedIconButton::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QColor SlicedIconButton::plateColor() const
{
    const MyTheme& theme = MyTheme::current();
    return KitColors::lerp(theme.buttonColor, theme.accentColor, KitCurves::easeIn(controller_->value()));
}

QColor SlicedIconButton::iconColor() const
{
    const MyTheme& theme = MyTheme::current();
    return KitColors::lerp(theme.foregroundColor, theme.backgroundColor, KitCurves::easeIn(controller_->value()));
}

QPainterPath SlicedIconButton::path(const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    QPainterPath p;
    // Runs from the lower left along the bottom, up the slant and back along the top. At 70 × 58
    // the slant goes from (58, 50) to (65, 6).
    p.moveTo(0, h - 12);
    p.quadTo(0, h, 12, h);
    p.lineTo(w - 20, h);
    p.quadTo(w - 15, h - 1, w - 12, h - 8);
    p.lineTo(w - 5, 6);
    p.quadTo(w - 4, 0, w - 9, 0);
    p.lineTo(12, 0);
    p.quadTo(0, 0, 0, 12);
    p.closeSubpath();
    return p;
}

void SlicedIconButton::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = path(size());
    // Copies shifted down by 1.8, 1.2 and 0.6 pixels overlap into a soft shadow; the plate drawn
    // next covers all but their lower rim.
    for (int i = 3; i >= 1; --i)
        p.fillPath(outline.translated(0, i * 0.6), KitColors::withOpacity(theme.shadowColor, 0.12));
    p.fillPath(outline, plateColor());
    if (pressed_ && onTap_) {
        QPainterPath ripple;
        ripple.addRoundedRect(QRectF(0, 0, 58, 58), theme.borderRadius, theme.borderRadius);
        p.fillPath(ripple, KitColors::withOpacity(theme.foregroundColor, 0.12));
    }
    // (58 - 24) / 2 = 17 centres the icon in the tap square, not in the full width.
    AppIcons::paint(p, QRectF(17, 17, 24, 24), icon_, iconColor());
}

void SlicedIconButton::mousePressEvent(QMouseEvent* event)
{
    if (!onTap_ || event->button() != Qt::LeftButton || !QRectF(0, 0, 58, 58).contains(event->position())) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void SlicedIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = pressed_;
    pressed_ = false;
    update();
    if (was && onTap_ && QRectF(0, 0, 58, 58).contains(event->position())) {
        // The copy keeps the function alive if it replaces itself through setOnTap while running.
        auto cb = onTap_;
        cb();
    }
}

void SlicedIconButton::changeEvent(QEvent* event)
{
    // Colours are read from the theme while painting, so a repaint is enough.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
