/*
 * Builds an icon toggle on top of KitButton and dresses it from the current theme. The constructor
 * and setSelected() store the state and the callback, then run apply(), which derives colours,
 * elevation and the active handler from them. A palette change runs apply() again, so a new theme
 * reaches the button without a call from its owner.
 */
#include "components/buttons/rounded_rect_icon_button.h"

#include <QEvent>
#include <QHBoxLayout>

#include "components/icons/app_icon.h"

RoundedRectIconButton::RoundedRectIconButton(const AppIconData& icon, bool selected, std::function<void()> onPressed,
                                             QWidget* parent)
    : KitButton(nullptr, {}, parent), selected_(selected), callback_(std::move(onPressed))
{
    auto* box = new QWidget;
    iconBox_ = box;
    box->setFixedSize(33, 33);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    icon_ = new AppIcon(icon, 24, std::nullopt, {}, box);
    layout->addWidget(icon_, 0, Qt::AlignCenter);
    setChild(box);
    setPadding(QMargins(6, 5, 6, 5));
    setMargin(QMargins(2, 0, 2, 0));
    setRadius(6.0);
    setKeepLookWhenInert(true);
    apply();
}

void RoundedRectIconButton::setSelected(bool selected, std::function<void()> onPressed)
{
    selected_ = selected;
    callback_ = std::move(onPressed);
    apply();
}

void RoundedRectIconButton::setIconPadding(const QMargins& padding)
{
    iconBox_->layout()->setContentsMargins(padding);
}

void RoundedRectIconButton::apply()
{
    const MyTheme& theme = MyTheme::current();
    if (selected_) {
        setColor(theme.accentColor);
        icon_->setColor(theme.backgroundColor);
        setElevation(1, 5);
        // Only the button's own handler is emptied; callback_ keeps the function it was given, and
        // the other branch installs it from there.
        setOnPressed({});
    } else {
        setColor(theme.buttonColor);
        icon_->setColor(QColor(Qt::white));
        setElevation(2, 5);
        setOnPressed(callback_);
    }
}

void RoundedRectIconButton::changeEvent(QEvent* event)
{
    KitButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && icon_)
        apply();
}
