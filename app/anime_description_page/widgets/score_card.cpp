/*
 * Draws small gradient chips with an icon and a text, each described by a ScoreCardLook. The
 * factories rating(), popularity(), year() and ratingPlaceholder() fill a look and may leave sizes
 * at 0. resolve() then replaces those zeros for the current window, and sizeFor() and paint() work
 * on the resolved look. The widget stores the unresolved look and resolves it again for every size
 * hint and paint, so the chip follows the window's width.
 */
#include "anime_description_page/widgets/score_card.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "anime_description_page/widgets/title_theme_roles.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace score_card_detail {

constexpr QRgb kChipDark = 0xFF0C0C0F;

QFont chipFont(const ScoreCardLook& look)
{
    QFont font(QStringLiteral("Rubik"));
    font.setPixelSize(int(std::lround(look.textSize)));
    font.setWeight(QFont::Weight(look.textWeight));
    return font;
}

} // namespace score_card_detail

// A size of 0 or less counts as unset, and a positive one is kept. Text size must be settled
// before icon size, which derives from it: an empty look in a small window becomes text 16, icon
// 17, insets 4 and 6, gap 2, and in a wide one text 20, icon 21, insets 6 and 8, gap 4.
ScoreCardLook ScoreCard::resolve(ScoreCardLook look, bool smallWindow)
{
    const bool compact = smallWindow || look.compact;
    look.compact = compact;
    if (look.textSize <= 0)
        look.textSize = compact ? kCompactTextSize : kTextSize;
    if (look.iconSize <= 0)
        look.iconSize = look.textSize + 1;
    if (look.leftInset <= 0)
        look.leftInset = compact ? 4 : 6;
    if (look.rightInset <= 0)
        look.rightInset = compact ? 6 : 8;
    if (look.gap <= 0)
        look.gap = compact ? 2 : 4;
    return look;
}

// Needs a look that went through resolve(), since unset sizes would count as 0 here. Height
// depends on the window alone, so a compact chip in a wide window is still 28 high.
QSizeF ScoreCard::sizeFor(const ScoreCardLook& look, bool smallWindow)
{
    const QFontMetricsF fm(score_card_detail::chipFont(look));
    const qreal width = look.leftInset + look.iconSize + look.gap + fm.horizontalAdvance(look.text) + look.rightInset;
    return {std::ceil(width), smallWindow ? kSmallHeight : kHeight};
}

void ScoreCard::paint(QPainter& p, QPointF origin, const ScoreCardLook& look, bool smallWindow)
{
    const MyTheme& theme = MyTheme::current();
    const QSizeF size = sizeFor(look, smallWindow);
    const QRectF rect(origin, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, theme.smallBorderRadius, theme.smallBorderRadius);
    // Elevation 4: a soft shadow under the chip.
    p.fillPath(shape.translated(0, 1.5), QColor(0, 0, 0, 60));
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    // Stops are spread evenly from 0 to 1, so three colours land at 0, 0.5 and 1. A single colour
    // goes to 0, which avoids dividing by zero.
    for (int i = 0; i < look.colors.size(); ++i)
        gradient.setColorAt(look.colors.size() == 1 ? 0 : double(i) / (look.colors.size() - 1), look.colors[i]);
    p.fillPath(shape, gradient);
    const QRectF iconRect(rect.left() + look.leftInset, rect.center().y() - look.iconSize / 2, look.iconSize, look.iconSize);
    AppIcons::paint(p, iconRect, look.icon, look.contentColor);
    p.setFont(score_card_detail::chipFont(look));
    p.setPen(look.contentColor);
    // The text gets what remains between the icon's gap and the right inset, plus one pixel of
    // slack over the measured width.
    const QRectF textRect(iconRect.right() + look.gap, rect.top(), rect.right() - look.rightInset - iconRect.right() - look.gap + 1,
                          rect.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, look.text);
    p.restore();
}

QString ScoreCard::ratingText(double rating)
{
    return QString::number(rating, 'f', 2);
}

ScoreCardLook ScoreCard::rating(double rating, bool compact)
{
    ScoreCardLook look;
    look.icon = AppIcons::star();
    look.text = ratingText(rating);
    look.contentColor = Qt::black;
    look.colors = {QColor(0xFFB300), QColor(0xFFA000)};
    look.compact = compact;
    return look;
}

ScoreCardLook ScoreCard::popularity(qint64 memberCount)
{
    ScoreCardLook look;
    look.icon = AppIcons::person();
    look.text = QString::number(memberCount);
    look.contentColor = Qt::black;
    look.colors = {QColor(0xE0E0E0), QColor(0xB0BEC5)};
    // Never compact: the sizes of the wide chip whatever the window.
    look.textSize = kTextSize;
    // Icon size stays unset and resolves to 21. With the other sizes fixed, a small window changes
    // only the chip's height, to 24.
    look.leftInset = 6;
    look.rightInset = 8;
    look.gap = 4;
    return look;
}

ScoreCardLook ScoreCard::year(int year)
{
    ScoreCardLook look;
    look.icon = AppIcons::calendar();
    look.text = QString::number(year);
    look.contentColor = Qt::white;
    look.colors = {QColor::fromRgba(score_card_detail::kChipDark)};
    look.textSize = 16;
    look.iconSize = 16;
    look.textWeight = 500;
    look.leftInset = 8;
    look.rightInset = 8;
    look.gap = 4;
    return look;
}

ScoreCardLook ScoreCard::ratingPlaceholder()
{
    const MyTheme& theme = MyTheme::current();
    ScoreCardLook look;
    look.icon = AppIcons::star();
    look.text = QStringLiteral("10");
    look.contentColor = TitleThemeRoles::scorePlaceholderColor(theme);
    // Two equal stops give a flat fill. The colours are copied from the theme when the look is
    // built.
    look.colors = {theme.backgroundColor, theme.backgroundColor};
    look.compact = true;
    return look;
}

ScoreCard::ScoreCard(ScoreCardLook look, QWidget* parent)
    : QWidget(parent)
    , look_(std::move(look))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ScoreCard::setLook(ScoreCardLook look)
{
    look_ = std::move(look);
    updateGeometry();
    update();
}

bool ScoreCard::smallWindow() const
{
    const QWidget* w = window();
    return SizeExtensions::isSm(w ? w->width() : width());
}

QSize ScoreCard::sizeHint() const
{
    const bool small = smallWindow();
    // The shadow is drawn 1.5 below the chip, so the widget is 2 taller than the chip to keep it
    // from being cut off.
    return sizeFor(resolve(look_, small), small).toSize() + QSize(0, 2);
}

void ScoreCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool small = smallWindow();
    paint(p, QPointF(0, 0), resolve(look_, small), small);
}

bool ScoreCard::event(QEvent* event)
{
    // Both events can put the chip into a different window, and the size hint depends on that
    // window's width.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateGeometry();
    return QWidget::event(event);
}
