/*
 * Paints the player's control glyphs as vector shapes, with coordinates written on a fixed grid.
 * Every paint function first creates a Grid, which saves the painter and maps the grid onto the
 * target box, then draws strokes with glyphPen() or fills with a plain brush. The Grid's
 * destructor restores the painter, so the caller's pen, brush and transform survive, early returns
 * included.
 */
#include "anime_description_page/widgets/player/player_glyphs.h"

#include <QPainter>
#include <algorithm>
#include <QPainterPath>
#include <QPen>

namespace player_glyphs_detail {

// Glyphs are drawn on a 24-unit grid scaled into the box.
struct Grid {
    QPainter& p;
    Grid(QPainter& painter, const QRectF& box) : p(painter)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(box.topLeft());
        // The axes scale separately, so a box that is not square stretches the glyph. Pen widths
        // scale too: in a 48-pixel square a 2-unit line is 4 pixels wide.
        p.scale(box.width() / 24.0, box.height() / 24.0);
    }
    ~Grid() { p.restore(); }
};

QPen glyphPen(const QColor& color, double width = 2.0)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace player_glyphs_detail

using namespace player_glyphs_detail;

void PlayerGlyphs::paintPlayPause(QPainter& p, const QRectF& box, const QColor& color, double progress)
{
    Grid g(p, box);
    const double t = std::clamp(progress, 0.0, 1.0);
    // Moves each corner in a straight line from its play position to its pause position.
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    // Left half: the triangle's upper-left part becomes the left bar.
    QPainterPath path;
    path.moveTo(mix(6, 6), mix(4, 5));
    path.lineTo(mix(13, 10), mix(7.75, 5));
    path.lineTo(mix(13, 10), mix(16.25, 19));
    path.lineTo(mix(6, 6), mix(20, 19));
    path.closeSubpath();
    // At 0 the two right-hand corners meet at (20, 12) and form the triangle's tip; at 1 they part
    // into a bar from x 14 to 18.
    path.moveTo(mix(13, 14), mix(7.75, 5));
    path.lineTo(mix(20, 18), mix(12, 5));
    path.lineTo(mix(20, 18), mix(12, 19));
    path.lineTo(mix(13, 14), mix(16.25, 19));
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void PlayerGlyphs::paintSpeed(QPainter& p, const QRectF& box, const QColor& color)
{
    Grid g(p, box);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // runs clockwise from 200 to -20 degrees over the top, leaving 140 degrees open below.
    p.drawArc(QRectF(3, 4, 18, 18), 200 * 16, -220 * 16);
    p.drawLine(QPointF(12, 13), QPointF(16.5, 8.5));
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 13), 1.5, 1.5);
}

void PlayerGlyphs::paintVolume(QPainter& p, const QRectF& box, const QColor& color, int waves)
{
    Grid g(p, box);
    QPainterPath speaker;
    speaker.moveTo(3, 9);
    speaker.lineTo(7, 9);
    speaker.lineTo(12, 4.5);
    speaker.lineTo(12, 19.5);
    speaker.lineTo(7, 15);
    speaker.lineTo(3, 15);
    speaker.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(speaker);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    // A negative count is drawn as muted too.
    if (waves <= 0) {
        p.drawLine(QPointF(15.5, 9), QPointF(21.5, 15));
        p.drawLine(QPointF(21.5, 9), QPointF(15.5, 15));
        return;
    }
    p.drawArc(QRectF(10, 8, 8, 8), 60 * 16, -120 * 16);
    // The second wave is added to the first, and counts above 2 look the same as 2.
    if (waves >= 2)
        p.drawArc(QRectF(8, 4, 14, 16), 60 * 16, -120 * 16);
}

void PlayerGlyphs::paintCorners(QPainter& p, const QRectF& box, const QColor& color, bool inwards)
{
    Grid g(p, box);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    const double a = inwards ? 9 : 4;  // corner point along the near edge
    const double b = inwards ? 4 : 9;  // bracket end
    // Mirrors the near-edge values: inwards a = 9 and b = 4 give c = 15 and d = 20, and outwards
    // the pairs swap.
    const double c = 24 - a;
    const double d = 24 - b;
    p.drawPolyline(QPolygonF({QPointF(a, b), QPointF(a, a), QPointF(b, a)}));
    p.drawPolyline(QPolygonF({QPointF(c, b), QPointF(c, a), QPointF(d, a)}));
    p.drawPolyline(QPolygonF({QPointF(a, d), QPointF(a, c), QPointF(b, c)}));
    p.drawPolyline(QPolygonF({QPointF(c, d), QPointF(c, c), QPointF(d, c)}));
}

void PlayerGlyphs::paintCrop(QPainter& p, const QRectF& box, const QColor& color)
{
    Grid g(p, box);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    // The two L-shaped strokes cross at (7, 7) and (17, 17).
    p.drawPolyline(QPolygonF({QPointF(7, 2), QPointF(7, 17), QPointF(22, 17)}));
    p.drawPolyline(QPolygonF({QPointF(2, 7), QPointF(17, 7), QPointF(17, 22)}));
}

void PlayerGlyphs::paintPictureInPicture(QPainter& p, const QRectF& box, const QColor& color)
{
    Grid g(p, box);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(12, 11.5, 7, 5.5), 1, 1);
}

void PlayerGlyphs::paintLockOpen(QPainter& p, const QRectF& box, const QColor& color)
{
    Grid g(p, box);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(4.5, 10.5, 15, 11), 2, 2);
    p.setPen(glyphPen(color));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7);
    // Sweeps clockwise over the top and ends at (16, 7), short of the body at 10.5; that gap makes
    // the lock look open.
    shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
    p.drawPath(shackle);
}
