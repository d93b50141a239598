/*
 * Draws a person icon with a name beside it, either bare or on a dark chip. The widgets hold
 * little more than the name and leave the drawing to static paint functions, so code with its own
 * painter can draw the same row without creating a widget. The chip's paint fills its background
 * and then calls SuggesterName::paint() inside its insets.
 */
#include "friends/widgets/suggester_name.h"

#include <QFontMetricsF>
#include <QPainter>

#include "components/icons/app_icons.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace suggester_name_detail {

// Measuring and painting both take the font from here; if they differed, a name given its natural
// width could still be cut.
QFont nameFont()
{
    QFont font(QStringLiteral("Rubik"));
    font.setPixelSize(int(SuggesterName::kTextSize));
    font.setWeight(QFont::Medium);
    return font;
}

bool smallWindowOf(const QWidget* w)
{
    const QWidget* win = w->window();
    return SizeExtensions::isSm(win ? win->width() : w->width());
}

} // namespace suggester_name_detail

SuggesterName::SuggesterName(QString name, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , color_(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SuggesterName::paint(QPainter& p, const QRectF& rect, const QString& name, const QColor& color, bool smallWindow)
{
    const qreal icon = iconSize(smallWindow);
    // The painter may belong to a caller, so its font and pen are put back afterwards.
    // Antialiasing is left to the caller here, while the chip's paint sets it itself.
    p.save();
    AppIcons::paint(p, QRectF(rect.left(), rect.center().y() - icon / 2, icon, icon), AppIcons::person(),
                    stateColor(UserAnimeState::suggested));
    const QFont font = suggester_name_detail::nameFont();
    p.setFont(font);
    p.setPen(color);
    // A rectangle 100 wide on a small window leaves 100 − 17 − 4 = 79 for the name. The lower
    // bound of 0 keeps the width from going negative in a very narrow rectangle.
    const QRectF text(rect.left() + icon + kGap, rect.top(), std::max<qreal>(0, rect.width() - icon - kGap), rect.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(name, Qt::ElideRight, text.width()));
    p.restore();
}

QSize SuggesterName::sizeHint() const
{
    const bool small = suggester_name_detail::smallWindowOf(this);
    const QFontMetricsF fm(suggester_name_detail::nameFont());
    // toSize() rounds to the nearest whole number, so the extra 1 protects the last letter: 19 + 4
    // + 50.4 would become 73 and cut the name, while 74.4 becomes 74.
    return QSizeF(iconSize(small) + kGap + fm.horizontalAdvance(name_) + 1, std::max(iconSize(small), fm.height()))
        .toSize();
}

void SuggesterName::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fallback colour is looked up at each paint, so a new theme shows at the next repaint.
    paint(p, QRectF(rect()), name_, color_.value_or(MyTheme::current().secondaryTextStyle.color),
          suggester_name_detail::smallWindowOf(this));
}

SuggesterNameCard::SuggesterNameCard(QString name, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSizeF SuggesterNameCard::sizeFor(const QString& name, bool smallWindow)
{
    const QFontMetricsF fm(suggester_name_detail::nameFont());
    // A name 50.4 wide on a small window gives 6 + 17 + 4 + 50.4 + 8 + 1 = 86.4, rounded up to 87.
    return {std::ceil(kLeftInset + SuggesterName::iconSize(smallWindow) + SuggesterName::kGap + fm.horizontalAdvance(name) +
                      kRightInset + 1),
            smallWindow ? 24.0 : 28.0};
}

void SuggesterNameCard::paint(QPainter& p, const QRectF& rect, const QString& name, bool smallWindow)
{
    const MyTheme& theme = MyTheme::current();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The shadow is the same shape 1.5 lower; it has to come first so that the chip covers all but
    // its lower rim.
    p.drawRoundedRect(rect.translated(0, 1.5), theme.smallBorderRadius, theme.smallBorderRadius);
    p.setBrush(QColor::fromRgba(kChipColor));
    p.drawRoundedRect(rect, theme.smallBorderRadius, theme.smallBorderRadius);
    SuggesterName::paint(p, rect.adjusted(kLeftInset, 0, -kRightInset, 0), name, QColor::fromRgba(kTextColor), smallWindow);
    p.restore();
}

QSize SuggesterNameCard::sizeHint() const
{
    return sizeFor(name_, suggester_name_detail::smallWindowOf(this)).toSize();
}

void SuggesterNameCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), name_, suggester_name_detail::smallWindowOf(this));
}
