/*
 * Draws wrapped, optionally cut text whose spans share one base font but may differ in colour and
 * weight. The setters store a value and ask for a new layout or a repaint, and no laid-out lines
 * are kept between calls. linesFor does the breaking and cutting for both measuring and painting,
 * so the height reported by heightForWidth matches the lines paintEvent draws at the same width.
 * It returns plain strings without positions, so paintEvent finds each line again in the joined
 * text to learn which span a character belongs to.
 */
#include "components/kit_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace kit_text_detail {

struct Laid {
    QStringList lines;
    QList<int> starts;
    bool elided = false;
};

} // namespace kit_text_detail

// The text becomes a single span with no colour or weight of its own, so painting falls back to
// the style for both.
KitText::KitText(const QString& text, const ThemeTextStyle& style, Qt::Alignment alignment, int maxLines, QWidget* parent)
    : QWidget(parent), spans_{TextSpan{text, {}, {}}}, style_(style), alignment_(alignment), maxLines_(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// For changes that can alter the size: updateGeometry makes the parent layout ask for the hints
// again, and update alone would repaint inside the old rectangle.
void KitText::changed()
{
    updateGeometry();
    update();
}

void KitText::setText(const QString& text)
{
    spans_ = {TextSpan{text, {}, {}}};
    changed();
}

void KitText::setSpans(const QList<TextSpan>& spans)
{
    spans_ = spans;
    changed();
}

void KitText::setStyle(const ThemeTextStyle& style)
{
    style_ = style;
    changed();
}

void KitText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    // Alignment moves lines sideways without changing their breaks or number, so a repaint is
    // enough.
    update();
}

void KitText::setMaxLines(int maxLines)
{
    maxLines_ = maxLines;
    changed();
}

void KitText::setLineHeight(double factor)
{
    lineHeight_ = factor;
    changed();
}

void KitText::setLetterSpacing(double spacing)
{
    letterSpacing_ = spacing;
    changed();
}

void KitText::setFixedTextWidth(int width)
{
    fixedWidth_ = width;
    changed();
}

QString KitText::text() const
{
    QString out;
    for (const auto& s : spans_)
        out += s.text;
    return out;
}

QFont KitText::baseFont() const
{
    QFont f = style_.font();
    if (letterSpacing_ != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing_);
    return f;
}

// Distance from one line's top to the next, used for both the height and the painting. With a
// factor of 1.5 and a style size of 14 it is 21; with a factor of 0 the font's own line spacing
// applies.
double KitText::lineAdvance() const
{
    const QFontMetricsF m(baseFont());
    return lineHeight_ > 0 ? lineHeight_ * style_.size : m.lineSpacing();
}

// Breaks the joined span text in the base font, then folds everything past the limit into the last
// kept line. A maxLines_ of 0 or less means no limit.
QStringList KitText::linesFor(double width, bool* elided) const
{
    const QString all = text();
    QStringList out;
    QList<int> starts;
    // The layout breaks lines at U+2028, not at "\n": lay out a copy with the one for the other
    // (same length, so positions match the text).
    QString laidOut = all;
    laidOut.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    QTextLayout layout(laidOut, baseFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width of zero or less is raised to 1, so the layout still has a positive width to
        // break against.
        line.setLineWidth(std::max(1.0, width));
        starts.append(line.textStart());
        // Cut from the original text rather than the laid-out copy, so paintEvent can find the
        // line in text() again.
        out.append(all.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    bool cut = false;
    if (maxLines_ > 0 && out.size() > maxLines_) {
        cut = true;
        // The last kept line is rebuilt from its start to the end of the whole text, with breaks
        // turned into spaces. For "a\nb\nc" and two lines, the starts are 0, 2 and 4, so the rest
        // is "b\nc", which becomes "b c".
        const int lastStart = starts.at(maxLines_ - 1);
        out = out.mid(0, maxLines_ - 1);
        QString rest = all.mid(lastStart);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        rest.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
        const QFontMetricsF m(baseFont());
        QString last = m.elidedText(rest, Qt::ElideRight, width);
        // The joined rest may fit the width and come back without an ellipsis although lines were
        // dropped. Adding one and eliding again marks the cut and still respects the width.
        if (!last.endsWith(QChar(0x2026)))
            last = m.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
        out.append(last);
    }
    // A line's length includes the break character that ended it, which must be neither drawn nor
    // measured.
    for (QString& l : out)
        if (l.endsWith(QLatin1Char('\n')) || l.endsWith(QChar(QChar::LineSeparator)))
            l.chop(1);
    if (elided)
        *elided = cut;
    return out;
}

QSize KitText::sizeHint() const
{
    const QFontMetricsF m(baseFont());
    double widest = 0;
    for (const QString& l : text().split(QLatin1Char('\n')))
        widest = std::max(widest, m.horizontalAdvance(l));
    // Rounded up with one spare pixel, so that the widest line does not wrap through rounding at
    // its own preferred width.
    int w = fixedWidth_ > 0 ? fixedWidth_ : int(std::ceil(widest)) + 1;
    return QSize(w, heightForWidth(w));
}

QSize KitText::minimumSizeHint() const
{
    if (fixedWidth_ > 0)
        return QSize(fixedWidth_, heightForWidth(fixedWidth_));
    // Without a fixed width the text may shrink to any width, but keeps the height of one line.
    return QSize(0, int(std::ceil(lineAdvance())));
}

int KitText::heightForWidth(int width) const
{
    const int w = fixedWidth_ > 0 ? fixedWidth_ : width;
    // Empty text takes no height at all, rather than that of one blank line.
    if (text().isEmpty())
        return 0;
    return int(std::ceil(lineAdvance() * linesFor(w).size()));
}

// Lays the text out for the box, splits each line into runs of equal font and colour, and draws
// the runs one after another on a shared baseline.
void KitText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The fixed box never exceeds the widget. In a widget 300 wide, a box of 200 starts at 50 when
    // centred and at 100 when aligned right; the lines are then aligned inside it.
    const double boxWidth = fixedWidth_ > 0 ? std::min(fixedWidth_, width()) : width();
    const double boxLeft = alignment_ & Qt::AlignHCenter ? (width() - boxWidth) / 2 : (alignment_ & Qt::AlignRight ? width() - boxWidth : 0);
    bool elided = false;
    const QStringList lines = linesFor(boxWidth, &elided);
    const QFont base = baseFont();
    const QFontMetricsF baseMetrics(base);
    const double advance = lineAdvance();
    // Span boundaries over the whole text.
    QList<std::pair<int, const TextSpan*>> bounds;
    int pos = 0;
    for (const auto& s : spans_) {
        bounds.append({pos, &s});
        pos += int(s.text.size());
    }
    // Starts ascend, so the last one not past the index wins. Spans "ab" and "cd" start at 0 and
    // 2, which puts index 2 in the second. An empty span gives way to the next one, which has the
    // same start.
    auto spanAt = [&](int index) -> const TextSpan* {
        const TextSpan* found = bounds.isEmpty() ? nullptr : bounds.first().second;
        for (const auto& [start, span] : bounds)
            if (start <= index)
                found = span;
        return found;
    };
    const QString all = text();
    int cursor = 0;
    double y = 0;
    for (int li = 0; li < lines.size(); ++li) {
        const QString& line = lines[li];
        const bool isElidedLine = elided && li == lines.size() - 1;
        // Runs of the line by span.
        struct Run {
            QString text;
            QFont font;
            QColor color;
        };
        QList<Run> runs;
        // The elided line holds an ellipsis and replaced breaks, so a search could miss it; it
        // begins at the cursor instead. Other lines are searched from the cursor on, so a repeated
        // line matches its own occurrence and not an earlier one.
        int lineStart = isElidedLine ? cursor : int(all.indexOf(line, cursor));
        if (lineStart < 0)
            lineStart = cursor;
        for (int i = 0; i < line.size(); ++i) {
            const TextSpan* span = spanAt(lineStart + i);
            QFont f = base;
            if (span && span->weight)
                f.setWeight(QFont::Weight(*span->weight));
            const QColor c = span && span->color ? *span->color : style_.color;
            // A new run starts only when font or colour changes, so neighbouring characters that
            // look the same are measured and drawn together.
            if (runs.isEmpty() || runs.last().font != f || runs.last().color != c)
                runs.append({QString(), f, c});
            runs.last().text += line[i];
        }
        // The width is summed over the runs with their own fonts, since a heavier weight can be
        // wider than the base font.
        double lineWidth = 0;
        for (const Run& r : runs)
            lineWidth += QFontMetricsF(r.font).horizontalAdvance(r.text);
        double x = boxLeft;
        if (alignment_ & Qt::AlignHCenter)
            x = boxLeft + (boxWidth - lineWidth) / 2;
        else if (alignment_ & Qt::AlignRight)
            x = boxLeft + boxWidth - lineWidth;
        // Centres the font's height within the advance. With an advance of 21, a height of 17 and
        // an ascent of 13, the baseline lies 2 + 13 = 15 below the line's top. All runs use the
        // base metrics, so mixed weights share it.
        const double baseline = y + (advance - baseMetrics.height()) / 2 + baseMetrics.ascent();
        for (const Run& r : runs) {
            p.setFont(r.font);
            p.setPen(r.color);
            p.drawText(QPointF(x, baseline), r.text);
            x += QFontMetricsF(r.font).horizontalAdvance(r.text);
        }
        cursor = lineStart + int(line.size());
        // Steps over the break that linesFor chopped off. In "a\n\nb" the cursor goes from 1 to 2,
        // the blank line matches at 2, and "b" is found at 3.
        if (cursor < all.size() && all[cursor] == QLatin1Char('\n'))
            ++cursor;
        y += advance;
    }
}
