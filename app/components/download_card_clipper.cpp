/*
 * Traces the outline from the lower left corner along the bottom, up the slanted right end and
 * back along the top.
 */
#include "components/download_card_clipper.h"

QPainterPath DownloadCardClipper::getClip(const QSizeF& size) const
{
    QPainterPath path;
    const double i = inset_;
    const double x = size.width() - i;
    const double y = size.height() - i;
    if (x <= i || y <= i)
        return path;
    // Limited to half the shorter side so the corners cannot overlap: radius 12 with inset 1.5
    // gives 10.5, but 6 in a tile 100 × 15.
    const double r = std::clamp(radius_ - i, 0.0, std::min(x - i, y - i) / 2);
    // Quarter circles as conics of weight √½ become circular arcs.
    path.moveTo(i, y - r);
    path.arcTo(QRectF(i, y - 2 * r, 2 * r, 2 * r), 180, 90);
    path.lineTo(x - 20, y);
    path.quadTo(x - 15, y - 1, x - 12, y - 8);
    path.lineTo(x - 5, 7.5);
    path.quadTo(x - 4, 1.5, x - 9, 1.5);
    path.lineTo(r + i, i);
    path.arcTo(QRectF(i, i, 2 * r, 2 * r), 90, 90);
    path.closeSubpath();
    return path;
}
