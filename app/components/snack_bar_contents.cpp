/*
 * Builds the widgets shown inside snack bars. The content classes are thin: their constructors
 * choose a text, a colour and a gap and leave the arranging to shared helpers, which start from a
 * bare horizontal row and add an icon or a status dot and then the text. Theme colours and styles
 * are read during construction, so a bar already built keeps the look it started with. The child
 * widgets belong to the content widget and are deleted with it.
 */
#include "components/snack_bar_contents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "components/fitted_text.h"
#include "components/icons/app_icon.h"
#include "utils/my_theme.h"

namespace snack_bar_contents {

QLabel* bodyLabel(const QString& text, QWidget* parent)
{
    return styledLabel(text, MyTheme::current().bodyTextStyle, parent);
}

QLabel* styledLabel(const QString& text, const ThemeTextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(style.font());
    label->setWordWrap(true);
    // A label draws its text in the palette's WindowText colour. Changing a copy of the palette
    // leaves its other roles as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, style.color);
    label->setPalette(pal);
    return label;
}

QHBoxLayout* row(QWidget* owner)
{
    // Constructing the layout with the owner installs it there, so the owner must not have a
    // layout yet; Qt refuses a second one.
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// A centred row: icon, `gap` pixels, the text.
void iconRow(QWidget* owner, const AppIconData& icon, const QColor& color, int gap, const QString& text, bool centred)
{
    QHBoxLayout* layout = row(owner);
    // Equal stretches on both sides hold icon and text together in the middle. Without them the
    // label takes the stretch instead, and the icon stays at the left edge.
    if (centred)
        layout->addStretch(1);
    layout->addWidget(new AppIcon(icon, 24, color, {}, owner));
    layout->addSpacing(gap);
    QLabel* label = bodyLabel(text, owner);
    // bodyLabel turns wrapping on; it is undone here so that a narrow bar does not break the text
    // into lines.
    label->setWordWrap(false);
    if (centred)
        label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, centred ? 0 : 1);
    if (centred)
        layout->addStretch(1);
}

void fittedRow(QWidget* owner, StatusDot* indicator, const QString& text)
{
    QHBoxLayout* layout = row(owner);
    layout->addWidget(indicator);
    // The dot's widget already has 10 empty pixels on its right, so the visible gap is 10 + 8 =
    // 18.
    layout->addSpacing(8);
    layout->addWidget(new FittedText(text, MyTheme::current().bodyTextStyle, owner), 1);
}

} // namespace snack_bar_contents

StatusDot::StatusDot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
{
    setFixedSize(30, 20);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen would draw an outline partly outside the 20-pixel circle, where the widget's edge cuts
    // it off.
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(0, 0, 20, 20));
}

SuccessSnackBar::SuccessSnackBar(const QString& text, QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* layout = snack_bar_contents::row(this);
    layout->addWidget(new SuccessIndicator(this));
    // No spacing is added, so the gap is the dot's own 10 pixels. This text wraps to as many lines
    // as it needs, unlike the fitted rows.
    layout->addWidget(snack_bar_contents::bodyLabel(text, this), 1);
}

WarningSnackBar::WarningSnackBar(const QString& text, QWidget* parent) : QWidget(parent)
{
    snack_bar_contents::fittedRow(this, new WarningIndicator(this), text);
}

ErrorSnackBar::ErrorSnackBar(const QString& text, QWidget* parent) : QWidget(parent)
{
    snack_bar_contents::fittedRow(this, new FailureIndicator(this), text);
}

CopiedToClipboardSnackBar::CopiedToClipboardSnackBar(QWidget* parent) : QWidget(parent)
{
    snack_bar_contents::iconRow(this, AppIcons::copied(), QColor(0x4C, 0xAF, 0x50), 5, QStringLiteral("Скопированно"),
                                true);
}

OnlyForAuthorizedSnackBar::OnlyForAuthorizedSnackBar(QWidget* parent) : QWidget(parent)
{
    snack_bar_contents::iconRow(this, AppIcons::profile(), QColor(0x4C, 0xAF, 0x50), 5,
                                QStringLiteral("Доступно после регистрации"), true);
}

FavoriteAddedSnackBar::FavoriteAddedSnackBar(QWidget* parent) : QWidget(parent)
{
    // Not centred, so the row starts at the left. The heart takes the theme's accent colour, where
    // the centred rows above use a fixed green.
    snack_bar_contents::iconRow(this, AppIcons::heart(), MyTheme::current().accentColor, 4,
                                QStringLiteral("Добавлено в избранные"), false);
}

FavoriteDubAddedSnackBar::FavoriteDubAddedSnackBar(QWidget* parent) : QWidget(parent)
{
    snack_bar_contents::iconRow(this, AppIcons::heart(), MyTheme::current().accentColor, 4,
                                QStringLiteral("Озвучка добавлена в избранные"), false);
}

ExitSnackBar::ExitSnackBar(QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* layout = snack_bar_contents::row(this);
    // Uses the plain dot because this yellow differs from the warning indicator's.
    layout->addWidget(new StatusDot(QColor(0xFF, 0xEB, 0x3B), this));
    layout->addWidget(snack_bar_contents::bodyLabel(QStringLiteral("Еще раз чтобы выйти"), this), 1);
}
