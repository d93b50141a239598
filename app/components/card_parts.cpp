/*
 * Measures and paints the small decorations of title cards directly with a QPainter, keeping no
 * state between calls. In the label parts, size() and paint() use the same font and insets, and
 * paint() calls size() to get its rectangle, so a change to one needs the matching change in the
 * other. The poster effect works apart from them: one step turns an image grey, the other darkens
 * the edge of a rectangle. Painter state changed here is restored before each paint returns.
 */
#include "components/card_parts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "utils/formatting.h"
#include "utils/my_theme.h"
#include "utils/user_anime_state.h"

namespace card_parts_detail {

QFont rubik(qreal size, int weight)
{
    QFont font(QStringLiteral("Rubik"));
    // Qt takes whole pixel sizes above zero, so the size is rounded and kept at 1 or more.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Takes the place of an absent kind id in the text and colour lookups, so both fall back in the
// same way.
constexpr qint64 kNoKindId = 10;

} // namespace card_parts_detail


QString CornerNumber::text(std::optional<int> number)
{
    return number ? QString::number(*number + 1) : QStringLiteral("  ");
}

QSizeF CornerNumber::size(std::optional<int> number, bool smallWindow)
{
    const QFontMetricsF fm(card_parts_detail::rubik(smallWindow ? 14 : 16, 500));
    const QSizeF inset = smallWindow ? QSizeF(6, 2) : QSizeF(8, 4);
    // The inset counts on both sides: a small window adds 12 to the text width and 4 to its
    // height, a large one 16 and 8. Rounding up keeps the text from being cut by a fraction of a
    // pixel.
    return {std::ceil(fm.horizontalAdvance(text(number)) + 2 * inset.width()), std::ceil(fm.height() + 2 * inset.height())};
}

void CornerNumber::paint(QPainter& p, QPointF topLeft, std::optional<int> number, bool smallWindow)
{
    const QRectF r(topLeft, size(number, smallWindow));
    QPainterPath path;
    // Rounded top-left and bottom-right corners only.
    path.moveTo(r.left() + kRadius, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - kRadius);
    path.quadTo(r.right(), r.bottom(), r.right() - kRadius, r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + kRadius);
    path.quadTo(r.left(), r.top(), r.left() + kRadius, r.top());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, number ? QColor::fromRgba(kColor) : QColor(0, 0, 0, 30));
    p.setFont(card_parts_detail::rubik(smallWindow ? 14 : 16, 500));
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text(number));
    p.restore();
}

QString KindBox::text(std::optional<qint64> kindId)
{
    return kindName(int(kindId.value_or(card_parts_detail::kNoKindId))).value_or(QString());
}

QColor KindBox::color(std::optional<qint64> kindId)
{
    return kindColor(int(kindId.value_or(card_parts_detail::kNoKindId))).value_or(QColor(Qt::transparent));
}

QSizeF KindBox::size(std::optional<qint64> kindId)
{
    const QFontMetricsF fm(card_parts_detail::rubik(kTextSize, 400));
    // The 16 is the 8 that paint() leaves at the left and right of the text, and 3.5 is its 2
    // above plus 1.5 below. The outline adds 1.4 on each side, 2.8 in all.
    return {std::ceil(fm.horizontalAdvance(text(kindId)) + 16 + 2 * kBorder), std::ceil(fm.height() + 3.5 + 2 * kBorder)};
}

void KindBox::paint(QPainter& p, QPointF topLeft, std::optional<qint64> kindId, std::optional<QColor> colorOverride)
{
    const QRectF r(topLeft, size(kindId));
    const QColor c = colorOverride.value_or(color(kindId));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colorOverride ? c : color(kindId), kBorder));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the rectangle shrinks by half the border, 0.7, to keep the
    // whole stroke inside the measured size.
    p.drawRoundedRect(r.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2), kRadius, kRadius);
    p.setFont(card_parts_detail::rubik(kTextSize, 400));
    p.setPen(c);
    p.drawText(r.adjusted(8, 2, -8, -1.5), Qt::AlignCenter, text(kindId));
    p.restore();
}

QSizeF EpisodeCounter::size(const QString& text)
{
    const QFontMetricsF fm(card_parts_detail::rubik(kTextSize, 500));
    // The taller of icon and text sets the height; paint() centres both in it.
    return {std::ceil(kIconSize + kGap + fm.horizontalAdvance(text)), std::ceil(std::max(kIconSize, fm.height()))};
}

void EpisodeCounter::paint(QPainter& p, QPointF topLeft, const QString& text, const QColor& color, const AppIconData& icon)
{
    const QSizeF s = size(text);
    p.save();
    AppIcons::paint(p, QRectF(topLeft.x(), topLeft.y() + (s.height() - kIconSize) / 2, kIconSize, kIconSize), icon, color);
    p.setFont(card_parts_detail::rubik(kTextSize, 500));
    p.setPen(color);
    // Two extra pixels of width leave room for rounding in the text measurement. Nothing is
    // painted in them otherwise, so they are not part of size().
    p.drawText(QRectF(topLeft.x() + kIconSize + kGap, topLeft.y(), s.width() - kIconSize - kGap + 2, s.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

QSizeF EpisodeCounterCard::size(const QString& text, bool smallWindow)
{
    // Only the width follows the text. The height is fixed by the window form, and paint() centres
    // the counter in it.
    return {EpisodeCounter::size(text).width() + 2 * kInset, smallWindow ? 24.0 : 28.0};
}

void EpisodeCounterCard::paint(QPainter& p, QPointF topLeft, const QString& text, bool smallWindow, std::optional<QColor> chip,
                               std::optional<QColor> content)
{
    const QRectF r(topLeft, size(text, smallWindow));
    const qreal radius = MyTheme::current().smallBorderRadius;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The shadow goes down before the chip, which then covers all but its lower rim. It reaches
    // 1.5 below the size reported by size().
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(r.translated(0, 1.5), radius, radius);
    p.setBrush(chip.value_or(QColor::fromRgba(kChipColor)));
    p.drawRoundedRect(r, radius, radius);
    const QSizeF inner = EpisodeCounter::size(text);
    EpisodeCounter::paint(p, QPointF(r.left() + kInset, r.center().y() - inner.height() / 2), text,
                          content.value_or(QColor::fromRgba(kTextColor)));
    p.restore();
}

QSizeF CardUserMark::size(const QString& text)
{
    const QFontMetricsF fm(card_parts_detail::rubik(kTextSize, 500));
    // The gap of 3 before the text exists only when there is text; an empty mark is just the icon.
    const qreal textWidth = text.isEmpty() ? 0 : 3 + fm.horizontalAdvance(text);
    // Across: 3 before the icon, the icon, the text part and 9 after it. With a text 20 wide that
    // is 3 + 14 + 23 + 9 = 49, and the content width w - 12 used in paint() is 37, exactly icon,
    // gap and text. Down: 6 above and 2 below, which paint() takes off again as h - 8.
    return {std::ceil(3 + kIconSize + textWidth + 9), std::ceil(6 + std::max(kIconSize, fm.height()) + 2)};
}

void CardUserMark::paint(QPainter& p, QPointF bottomLeft, const QString& text)
{
    const QSizeF s = size(text);
    const qreal w = s.width();
    const qreal h = s.height();
    QPainterPath path;
    // The body spans 0 to w - 4 across and 4 to h down. The curves at (0, 0) and (w, h) flare out
    // beyond it, while its top-right and bottom-left corners are rounded by 8.
    path.moveTo(0, 0);
    path.quadTo(0, 4, 4, 4);
    path.lineTo(w - 12, 4);
    path.quadTo(w - 4, 4, w - 4, 12);
    path.lineTo(w - 4, h - 4);
    path.quadTo(w - 4, h, w, h);
    path.lineTo(8, h);
    path.quadTo(0, h, 0, h - 8);
    path.closeSubpath();
    const QList<QColor> gradient = stateGradients(UserAnimeState::completed);
    QColor start = stateColor(UserAnimeState::completed);
    start.setAlphaF(0.9);
    // With an empty gradient list the end takes the start colour, so the fill still fades, from
    // alpha 0.9 to 0.7.
    QColor end = gradient.isEmpty() ? start : gradient.last();
    end.setAlphaF(0.7);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The path is built from its own top-left corner, so the origin moves up by h to put the tab's
    // bottom edge on bottomLeft.
    p.translate(bottomLeft.x(), bottomLeft.y() - h);
    QLinearGradient fill(0, 0, w, 0);
    fill.setColorAt(0, start);
    fill.setColorAt(1, end);
    p.fillPath(path, fill);
    const QRectF content(3, 6, w - 12, h - 8);
    AppIcons::paint(p, QRectF(content.left(), content.center().y() - kIconSize / 2, kIconSize, kIconSize),
                    AppIcons::checkCircleOutline(), Qt::white);
    if (!text.isEmpty()) {
        p.setFont(card_parts_detail::rubik(kTextSize, 500));
        p.setPen(Qt::white);
        p.drawText(QRectF(content.left() + kIconSize + 3, content.top(), content.width() - kIconSize - 3 + 2, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.restore();
}

QImage DisabledPosterEffect::greyed(const QImage& image)
{
    // ARGB32 holds colours not multiplied by alpha, so the channels can be weighed directly. The
    // caller's image stays unchanged even if it has this format already, because scanLine()
    // detaches shared pixel data.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            // The 0.5 rounds to nearest: pure red gives 54.2 and becomes 54, pure green gives
            // 182.4 and becomes 182.
            const int g = qBound(0, int(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c) + 0.5), 255);
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
    return out;
}

void DisabledPosterEffect::paintInnerShadow(QPainter& p, const QRectF& rect, qreal radius, bool lightTheme)
{
    // An inner shadow: the band between the card's edge and a soft inner edge, darkest outside.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    p.setClipPath(clip);
    const qreal alpha = lightTheme ? 0.45 : 0.8;
    constexpr int kSteps = 7;
    for (int i = 0; i < kSteps; ++i) {
        // With a blur of 14 and 7 steps the insets are 1, 3, 5 and so on up to 13. The outermost
        // pixel lies in all seven bands, one 12 deep only in the last, so the overlap makes the
        // shadow fade inwards.
        const qreal inset = 1 + i * (kShadowBlur / kSteps);
        QPainterPath ring;
        // Odd-even filling leaves out the inner rounded rectangle, as it lies inside both shapes;
        // what spills past the card is cut by the clip.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(rect.adjusted(-42, -42, 42, 42));
        ring.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
        // Each band carries a seventh of the strength: alpha 16 on the light theme, 29 otherwise.
        p.fillPath(ring, QColor(0, 0, 0, int(255 * alpha / kSteps)));
    }
    p.restore();
}
