/*
 * Builds popup rows: the text row's constructor makes the horizontal layout, and the icon row adds
 * its glyph to it.
 */
#include "components/popup_item.h"

#include <QHBoxLayout>
#include <QLabel>

#include "components/icons/app_icon.h"
#include "utils/my_theme.h"

PopupTextItem::PopupTextItem(const QString& label, std::optional<QColor> color, QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(0);
    label_ = new QLabel(label, this);
    // Plain text keeps markup characters in a label from being read as rich text.
    label_->setTextFormat(Qt::PlainText);
    const ThemeTextStyle& style = MyTheme::current().bodyTextStyle;
    label_->setFont(style.font());
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color.value_or(style.color));
    label_->setPalette(pal);
    row->addWidget(label_, 1);
}

QString PopupTextItem::text() const
{
    return label_->text();
}

PopupItem::PopupItem(const AppIconData& icon, const QString& label, std::optional<QColor> color, QWidget* parent)
    : PopupTextItem(label, color, parent), icon_(icon)
{
    auto* glyph = new AppIcon(icon, kIconSize, color.value_or(MyTheme::current().foregroundColor), {}, this);
    glyph->setFixedWidth(kIconBox);
    // The base constructor installed a QHBoxLayout, so the cast holds; index 0 puts the glyph
    // before the label.
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, glyph);
}
