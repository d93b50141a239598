/*
 * Lays out an icon, a centred label and a trailing gap in one row and hands that row to the button
 * as its child. Colours and label font come from the current theme in applyColors(), which runs at
 * construction, on palette changes and after the base class has applied its text style.
 */
#include "components/buttons/soft_icon_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "components/icons/app_icon.h"

SoftIconButton::SoftIconButton(const AppIconData& icon, const QString& label, std::function<void()> onPressed,
                               QWidget* parent)
    : SoftButton(nullptr, std::move(onPressed), parent)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    icon_ = new AppIcon(icon, 28, std::nullopt, {}, row);
    label_ = new QLabel(label, row);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    layout->addWidget(label_, 1);
    layout->addSpacing(22);
    setChild(row);
    setPadding(QMargins(12, 10, 12, 10));
    setRadius(16.0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
}

QString SoftIconButton::label() const
{
    return label_->text();
}

void SoftIconButton::setLabel(const QString& label)
{
    label_->setText(label);
    updateGeometry();
}

void SoftIconButton::applyColors()
{
    const MyTheme& theme = MyTheme::current();
    icon_->setColor(theme.themeID == 1 ? theme.backgroundColor : theme.foregroundColor);
    ThemeTextStyle style = theme.bodyTextStyle;
    style.size = 20;
    style.weight = 500;
    label_->setFont(style.font());
    QPalette pal = label_->palette();
    QColor text = style.color;
    // Without a callback the label fades to 60% of its own alpha, so 1.0 becomes 0.6 and 0.5
    // becomes 0.3.
    if (!hasOnPressed())
        text.setAlphaF(text.alphaF() * 0.6);
    // The same colour goes into all three groups, so a disabled label shows exactly the fade
    // computed above.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, text);
    label_->setPalette(pal);
}

void SoftIconButton::changeEvent(QEvent* event)
{
    SoftButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && label_ && !property("kitApplyingStyle").toBool())
        applyColors();
}

void SoftIconButton::applyTextStyle()
{
    // The base style goes on first, so the label's own size 20 and weight 500 are what remain.
    SoftButton::applyTextStyle();
    if (label_)
        applyColors();
}
