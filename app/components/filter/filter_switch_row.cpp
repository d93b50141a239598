/*
 * Provides a switch and a labelled row around it. The switch does not change its own value on a
 * click: toggle() reports the wanted value to the callback, and the owner confirms it through
 * setValue(), which moves the thumb. thumb_ runs from 0 (off) to 1 (on), and painting derives the
 * thumb's position and the colours from it.
 */
#include "components/filter/filter_switch_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/animation/kit_animation.h"
#include "components/kit_text.h"
#include "utils/my_theme.h"

KitSwitch::KitSwitch(QWidget* parent) : QWidget(parent), thumb_(new KitAnimationController(150, this))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(thumb_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void KitSwitch::setValue(bool value)
{
    // Setting the same value again must not restart a slide in progress.
    if (value_ == value)
        return;
    value_ = value;
    // A switch that is not on screen yet (or any more) takes its value at once: no slide at creation.
    if (isVisible())
        thumb_->animateTo(value ? 1.0 : 0.0, 150, &KitCurves::easeInOut);
    else
        thumb_->setValue(value ? 1.0 : 0.0);
}

void KitSwitch::setColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void KitSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    onChanged_ = std::move(onChanged);
    // An empty callback disables the switch, as nobody could answer a toggle.
    setEnabled(bool(onChanged_));
}

void KitSwitch::toggle()
{
    if (!onChanged_)
        return;
    // The copy keeps the callable alive if the callback itself calls setOnChanged().
    auto cb = onChanged_;
    cb(!value_);
}

void KitSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the switch cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void KitSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitSwitch::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    const QColor active = color_.value_or(theme.accentColor);
    const double t = thumb_->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(4, 7, width() - 8, 14);
    const QColor off = KitColors::withOpacity(theme.foregroundColor, 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::lerp(off, KitColors::withOpacity(active, 0.6), t));
    p.drawRoundedRect(track, 7, 7);
    // The 20-pixel thumb travels from the track's left end to its right end: at width 60, x goes
    // from 4 to 36 and is 20 halfway.
    const double x = 4 + t * (width() - 8 - 20);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(QRectF(x, 5, 20, 20).translated(0, 1));
    p.setBrush(KitColors::lerp(theme.foregroundColor, active, t));
    p.drawEllipse(QRectF(x, 4, 20, 20));
}

SwitchRow::SwitchRow(bool value, const QString& label, std::function<void(bool)> onChanged, std::optional<QColor> color,
                     const QMargins& padding, QWidget* parent)
    : QWidget(parent)
{
    const MyTheme& theme = MyTheme::current();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    ThemeTextStyle style = theme.bodyTextStyle;
    style.size = 18;
    layout->addWidget(new KitText(label, style), 1, Qt::AlignVCenter);
    switch_ = new KitSwitch;
    // Set before the row is shown, so the thumb starts in place without a slide; setValue() does
    // not call the callback.
    switch_->setValue(value);
    switch_->setColor(color);
    switch_->setOnChanged(std::move(onChanged));
    layout->addWidget(switch_, 0, Qt::AlignVCenter);
}

void SwitchRow::setValue(bool value)
{
    switch_->setValue(value);
}
