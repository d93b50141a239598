/*
 * Picks the strip's selected card from its scroll offset, and draws one joined outline around that
 * card's tab and the panel beneath it. The selection needs no painter state; paint asks path for
 * the shape, strokes it and then fills it. The shape's levels are measured from the bottom edge,
 * so a taller widget lengthens the tab and leaves the panel's height alone.
 */
#include "last_watch/widgets/latest_watch_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

std::optional<int> LastWatchedStrip::selectionFor(double offset, int position, int count)
{
    double x = offset;
    if (position + 2 == count)
        x += (count == 2 ? kPenultimateShiftPair : kPenultimateShift) * kItemExtent;
    if (position + 1 == count)
        x += kLastShift * kItemExtent;
    // One extent is 159.5 + 16 = 175.5 pixels. With index 3 of 5 selected, the 0.3 shift lets
    // index 4 take over at 3.2 extents of scrolling instead of 3.5. An index outside the list, as
    // with an empty strip, keeps the selection.
    const int i = int(std::lround(x / kItemExtent));
    if (i == position || i < 0 || i > count - 1)
        return std::nullopt;
    return i;
}

QPainterPath LatestWatchPainter::path(QSizeF size) const
{
    const double W = size.width();
    const double H = size.height();
    const double e = H - kPanelTop;
    const double d = H - kFootLevel;
    const double x0 = kInset - offset;
    const double T = cardHeight * 2.75 / 4 + 8;
    const double x1 = x0 + T;
    QPainterPath path;
    // Tab and panel overlap: both fill where they meet.
    path.setFillRule(Qt::WindingFill);
    // The panel.
    path.addRoundedRect(QRectF(kInset, e, W - 2 * kInset, H - e), kRadius, kRadius);
    // The tab's left foot.
    if (x0 >= kInset) {
        // The foot spreads 8 pixels to the left while there is room. Near the panel's edge it
        // starts lower instead: x0 = 12 gives fx = 12 and a curve from e + 8.
        const double fx = std::max(kInset, x0 - 8);
        path.moveTo(fx, d);
        path.lineTo(fx, e + std::max(0.0, 20 - x0));
        path.quadTo(x0, e, x0, std::max(5.0, e - 8));
    } else {
        path.moveTo(kInset, d);
        path.quadTo(kInset, d - 8, x0, std::max(0.0, d - 8));
    }
    // Up and across the top.
    path.lineTo(x0, std::min(kInset, e));
    path.quadTo(x0, 0, x0 + kInset, 0);
    path.lineTo(x1 - kInset, 0);
    path.quadTo(x1, 0, x1, std::min(kInset, e));
    // The right foot.
    if (x0 > W - T - kInset) {
        path.lineTo(x1, e);
        path.lineTo(std::min(W - 4, x1), d - 8);
        path.quadTo(W - kInset, std::max(0.0, d - 8), W - kInset, d);
    } else {
        path.lineTo(x1, std::max(e - 8, std::min(5.0, e)));
        path.quadTo(x1, e, std::min(W - kInset, x1 + 8), e + std::max(0.0, 20 - (W - x1)));
    }
    path.closeSubpath();
    return path;
}

void LatestWatchPainter::paint(QPainter& p, QSizeF size) const
{
    const QPainterPath outlinePath = path(size);
    const double H = size.height();
    QLinearGradient gradient(0, H - kFadeStart, 0, H - kFadeStart + 1);
    QColor faded = outline;
    faded.setAlphaF(float(outline.alphaF() * std::clamp(fade, 0.0, 1.0)));
    gradient.setColorAt(0, faded);
    gradient.setColorAt(1, outline);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QBrush(gradient), thick ? kThickStroke : kThinStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outlinePath);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawPath(outlinePath);
    p.restore();
}
