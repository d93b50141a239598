/*
 * Builds the labelled rows and section titles of the settings column. Layouts place the child
 * widgets, while the small-width icon frame is painted by the row itself, behind the icon. Fonts
 * and colours are set from the current theme on construction and again on each palette change, so
 * a theme switch reaches existing rows through changeEvent.
 */
#include "settings_page/widgets/settings_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "components/filter/filter_switch_row.h"
#include "components/icons/app_icon.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

SettingsRow::SettingsRow(const AppIconData& icon, const QString& title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), icon_(new AppIcon(icon, kIconSize)), title_(new QLabel(title)), trailing_(trailing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* box = new QWidget;
    box->setFixedSize(kIconBox, kIconBox);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(icon_, 0, Qt::AlignCenter);
    row->addWidget(box);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    // The trailing control is optional; with null the title takes the rest of the row.
    if (trailing_)
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    setMinimumHeight(kIconBox);
    applyTheme();
}

QString SettingsRow::title() const
{
    return title_->text();
}

QRect SettingsRow::iconBox() const
{
    // Must match where the layout centres the box, as the frame is painted from it: a row 60 high
    // gives y = 6.
    return QRect(0, (height() - kIconBox) / 2, kIconBox, kIconBox);
}

void SettingsRow::applyTheme()
{
    const MyTheme& theme = MyTheme::current();
    ThemeTextStyle style = theme.bodyTextStyle;
    style.size = 17;
    title_->setFont(style.font());
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, style.color);
    title_->setPalette(pal);
}

void SettingsRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    QWidget::changeEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    if (!SizeExtensions::isSm(window()->width()))
        return;
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel inwards puts the 1-pixel pen on pixel centres, which keeps the straight edges
    // sharp.
    box.addRoundedRect(QRectF(iconBox()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, theme.cardColor);
    p.setPen(QPen(theme.outlineColor, 1));
    p.drawPath(box);
}

// The switch is created in the delegating call so that the base row and switch_ receive the same
// object.
SettingsSwitchRow::SettingsSwitchRow(const AppIconData& icon, const QString& title, bool value,
                                     std::function<void(bool)> onChanged, QWidget* parent)
    : SettingsSwitchRow(icon, title, new KitSwitch, parent)
{
    // Set before the handler is attached, so the initial value cannot be reported as a change.
    switch_->setValue(value);
    switch_->setOnChanged(std::move(onChanged));
}

SettingsSwitchRow::SettingsSwitchRow(const AppIconData& icon, const QString& title, KitSwitch* control, QWidget* parent)
    : SettingsRow(icon, title, control, parent), switch_(control)
{
}

void SettingsSwitchRow::setValue(bool value)
{
    switch_->setValue(value);
}

SettingsSectionHeader::SettingsSectionHeader(const QString& title, QWidget* parent) : QLabel(title, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setContentsMargins(0, kGap, 0, kGap);
    applyTheme();
}

void SettingsSectionHeader::applyTheme()
{
    ThemeTextStyle style = MyTheme::current().bodyTextStyle;
    style.size = kFontSize;
    style.weight = 600;
    setFont(style.font());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, style.color);
    setPalette(pal);
}

void SettingsSectionHeader::changeEvent(QEvent* event)
{
    // applyTheme sets this label's own palette and can raise the event again; the second pass sets
    // an equal palette, which Qt ignores, so it ends there.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    QLabel::changeEvent(event);
}
