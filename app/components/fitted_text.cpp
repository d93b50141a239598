/*
 * Finds the font size and line breaks for a text by trial, then paints the outcome. fit() is the
 * core: it wraps the text at one size after another through wrap() and returns the first
 * acceptable layout. relayout() keeps its answer for the current width in layout_, which
 * paintEvent() draws, while heightForWidth() runs fit() afresh for the width asked about and
 * leaves layout_ alone. Setters that can alter the height call relayout() and then
 * updateGeometry(); those for alignment and shadow only repaint.
 */
#include "components/fitted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace fitted_text_detail {

// The lines are untrimmed slices of the text, spaces at the breaks included, so fit() can join the
// surplus ones again without gluing words together.
QStringList wrap(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before textLength() is read, as it decides where the line ends; a
        // width of zero or less counts as 1.
        line.setLineWidth(std::max(1.0, width));
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // At least one line comes back, so an empty text still has the height of one line.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

} // namespace fitted_text_detail

FittedText::FittedText(const QString& text, const ThemeTextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    relayout();
}

FittedTextLayout FittedText::fit(const QString& text, const ThemeTextStyle& style, double width, int maxLines,
                                 double minSize, double maxHeight)
{
    FittedTextLayout out;
    double size = style.size;
    for (;;) {
        const QFont font = style.withSize(size).font();
        QStringList lines = fitted_text_detail::wrap(text, font, width);
        // Only the lines that may be shown count towards the height; a limit of 0 or less switches
        // the test off.
        const bool tallEnough = maxHeight <= 0 || QFontMetricsF(font).lineSpacing() * std::min<qsizetype>(lines.size(), maxLines) <= maxHeight;
        // The second half ends the loop: from size 14 with a minimum of 12 the tries are 14, 13
        // and 12, and 12 is taken whatever the fit because 11 would be too small. A style that
        // starts below the minimum is used at its own size.
        if ((lines.size() <= maxLines && tallEnough) || size - 1 < minSize) {
            out.fontSize = size;
            // With maxLines 2 and four wrapped lines, the first is kept and the other three are
            // joined and elided into the second. This needs maxLines to be at least 1, which
            // setMaxLines() ensures.
            if (lines.size() > maxLines) {
                // Still too long at the smallest size: keep what fits and cut the rest.
                QStringList kept = lines.mid(0, maxLines - 1);
                QString rest;
                for (int i = maxLines - 1; i < lines.size(); ++i)
                    rest += lines[i];
                const QFontMetricsF metrics(font);
                QString last = metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
                // elidedText() returns a text that fits unchanged, so the ellipsis is appended by
                // hand and the result measured again.
                if (!last.endsWith(QChar(0x2026)))
                    last = metrics.elidedText(rest.trimmed() + QChar(0x2026), Qt::ElideRight, width);
                kept.append(last);
                out.lines = kept;
                out.elided = true;
            } else {
                for (QString& l : lines)
                    l = l.trimmed();
                out.lines = lines;
            }
            return out;
        }
        size -= 1;
    }
}

void FittedText::setText(const QString& text)
{
    text_ = text;
    relayout();
    updateGeometry();
}

void FittedText::setStyle(const ThemeTextStyle& style)
{
    style_ = style;
    relayout();
    updateGeometry();
}

void FittedText::setMaxTextHeight(double height)
{
    maxTextHeight_ = height;
    relayout();
    updateGeometry();
}

void FittedText::setMaxLines(int lines)
{
    maxLines_ = std::max(1, lines);
    relayout();
    updateGeometry();
}

void FittedText::setHorizontalAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void FittedText::setShadow(const QColor& color, double blur)
{
    shadow_ = color;
    shadowBlur_ = blur;
    update();
}

// Does not call updateGeometry(), so resizeEvent() can use it without asking the parent layout for
// another pass.
void FittedText::relayout()
{
    layout_ = fit(text_, style_, width() > 0 ? width() : 300, maxLines_, kMinSize, maxTextHeight_);
    update();
}

QSize FittedText::sizeHint() const
{
    const QFontMetricsF metrics(style_.font());
    // The width of the whole text on one line at full size, with a spare pixel; beyond 400 the
    // text is expected to wrap.
    const int w = int(std::ceil(metrics.horizontalAdvance(text_))) + 1;
    return QSize(std::min(w, 400), heightForWidth(std::min(w, 400)));
}

QSize FittedText::minimumSizeHint() const
{
    return QSize(24, int(std::ceil(QFontMetricsF(style_.withSize(kMinSize).font()).height())));
}

int FittedText::heightForWidth(int width) const
{
    const FittedTextLayout l = fit(text_, style_, width, maxLines_, kMinSize, maxTextHeight_);
    const QFontMetricsF metrics(style_.withSize(l.fontSize).font());
    return int(std::ceil(metrics.lineSpacing() * l.lines.size()));
}

void FittedText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void FittedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFont font = style_.withSize(layout_.fontSize).font();
    p.setFont(font);
    p.setPen(style_.color);
    const QFontMetricsF metrics(font);
    // Centres the block of lines vertically; it turns negative when the lines are taller than the
    // widget, which then overflow equally at both ends.
    const double top = (height() - metrics.lineSpacing() * layout_.lines.size()) / 2;
    const auto xOf = [&](const QString& line) {
        const double w = metrics.horizontalAdvance(line);
        if (alignment_ & Qt::AlignHCenter)
            return (width() - w) / 2;
        if (alignment_ & Qt::AlignRight)
            return width() - w;
        return 0.0;
    };
    if (shadow_.isValid() && shadowBlur_ > 0) {
        // The blur as a few faint copies spread around a point just below the text.
        QColor faint = shadow_;
        faint.setAlphaF(shadow_.alphaF() / 4);
        p.setPen(faint);
        // A blur of 4 gives r = 2 and copies at (-2, 1), (2, 1), (0, -1) and (0, 3), each at a
        // quarter of the shadow's alpha.
        const double r = shadowBlur_ / 2;
        for (const QPointF d : {QPointF(-r, 1), QPointF(r, 1), QPointF(0, 1 - r), QPointF(0, 1 + r)}) {
            double y = top;
            for (const QString& line : layout_.lines) {
                p.drawText(QPointF(xOf(line), y + metrics.ascent()) + d, line);
                y += metrics.lineSpacing();
            }
        }
        p.setPen(style_.color);
    }
    double y = top;
    for (const QString& line : layout_.lines) {
        p.drawText(QPointF(xOf(line), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}
