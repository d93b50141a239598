/*
 * Gathers line pieces into runs and strokes them in one of three ways: as separate lines, as one
 * path, or strip by strip. The strip route sorts the pieces into vertical bands, strokes each band
 * into a small reused picture and copies that to the frame. Runs are filled through add() and
 * emptied with clear(), which keeps the vectors' capacity for the next line.
 */
#include "anime_description_page/franchise/widgets/franchise_route_stroker.h"

#include <QPainter>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace franchise_route_stroker_detail {
// Room beyond the pen's half width for antialiasing and round joins.
constexpr double kReachBeyondPen = 2;
} // namespace franchise_route_stroker_detail

void FranchiseStrokeRuns::clear()
{
    points.clear();
    joined.clear();
}

// Keeps `points` and `joined` the same length. Adding A to B and then B to C as a continuation
// stores A, B, C with false, true, true; a separate piece adds both its ends.
void FranchiseStrokeRuns::add(QPointF from, QPointF to, bool continues)
{
    if (points.empty()) {
        // The bounds start at the first point, as clear() leaves the old ones in place and zeros
        // would stretch them to the origin.
        left = right = from.x();
        top = bottom = from.y();
    }
    if (!continues || points.empty()) {
        points.push_back(from);
        joined.push_back(false);
    }
    points.push_back(to);
    joined.push_back(true);
    for (const QPointF& pt : {from, to}) {
        left = std::min(left, pt.x());
        right = std::max(right, pt.x());
        top = std::min(top, pt.y());
        bottom = std::max(bottom, pt.y());
    }
}

bool FranchiseStrokeRuns::piecesOnly() const
{
    // Two joined points in a row mean a run of at least two pieces: false, true, false, true
    // passes, while false, true, true doesn't.
    return std::adjacent_find(joined.begin(), joined.end(), [](bool a, bool b) { return a && b; }) == joined.end();
}

// Leaves `pen` set on the painter. The result is 0 also when the lines were drawn whole, so it
// doesn't tell whether anything was painted.
int FranchiseRouteStroker::stroke(QPainter& p, const FranchiseStrokeRuns& runs, const QPen& pen, QSize view)
{
    const std::vector<QPointF>& pts = runs.points;
    if (pts.size() < 2)
        return 0;
    p.setPen(pen);
    const bool thin = pen.widthF() <= 1 || pen.isCosmetic();
    if (thin && runs.piecesOnly()) {
        // Single pieces under Qt's line stroker: the same lines as a path of them, without the path.
        lines_.clear();
        for (std::size_t k = 1; k < pts.size(); ++k) {
            if (runs.joined[k])
                lines_.emplace_back(pts[k - 1], pts[k]);
        }
        p.drawLines(lines_.data(), int(lines_.size()));
        return 0;
    }
    const QTransform& device = p.deviceTransform();
    // Strips are copied pixel for pixel, which matches a direct stroke only under a shift by whole
    // pixels; a scale, a rotation or a fractional shift would resample them.
    const bool whole = device.type() > QTransform::TxTranslate || device.dx() != std::floor(device.dx())
                       || device.dy() != std::floor(device.dy());
    if (thin || whole || runs.right - runs.left <= kMinStripped) {
        path_.clear();
        for (std::size_t k = 0; k < pts.size(); ++k) {
            if (runs.joined[k])
                path_.lineTo(pts[k]);
            else
                path_.moveTo(pts[k]);
        }
        p.drawPath(path_);
        return 0;
    }

    // The strips (whole pixels of the view) the pixels of the runs may fall in.
    // How far from its centre line a piece's pixels can lie.
    const double half = pen.joinStyle() == Qt::MiterJoin ? pen.miterLimit() * pen.widthF() : pen.widthF() / 2;
    const double reach = half + franchise_route_stroker_detail::kReachBeyondPen;
    // Aligns the first strip to a multiple of the strip width. With a reach of 3.5 and runs from
    // 100 to 200, it starts at 96, the last pixel is at 203.5 and 4 strips result. Lines from far
    // left start at -32 at the earliest, so off-screen length adds no strips.
    const double firstX = std::max(std::floor((runs.left - reach) / kStripWidth), -1.0) * kStripWidth;
    const double lastX = std::min(runs.right + reach, double(view.width()));
    const int strips = int(std::ceil((lastX - firstX) / kStripWidth));
    if (strips <= 0)
        return 0;
    if (stripPieces_.size() < std::size_t(strips))
        stripPieces_.resize(std::size_t(strips));
    for (int s = 0; s < strips; ++s)
        stripPieces_[std::size_t(s)].clear();
    // Puts each piece, named by the index of its end point, into every strip its pen may touch. In
    // that example a piece from 120 to 140 covers 116.5 to 143.5 and goes into strips 0 and 1.
    // Indices stay ascending within a strip.
    for (std::size_t k = 1; k < pts.size(); ++k) {
        if (!runs.joined[k])
            continue;
        const double lo = std::min(pts[k - 1].x(), pts[k].x()) - reach;
        const double hi = std::max(pts[k - 1].x(), pts[k].x()) + reach;
        const int s0 = std::max(0, int(std::floor((lo - firstX) / kStripWidth)));
        const int s1 = std::min(strips - 1, int(std::floor((hi - firstX) / kStripWidth)));
        for (int s = s0; s <= s1; ++s)
            stripPieces_[std::size_t(s)].push_back(int(k));
    }
    // The picture only grows in height, so views of changing size don't reallocate it each time.
    if (strip_.height() < view.height())
        strip_ = QImage(kStripWidth, std::max(1, view.height()), QImage::Format_ARGB32_Premultiplied);

    int laid = 0;
    QPainter sp; // on the strip picture, begun with the first strip laid
    for (int s = 0; s < strips; ++s) {
        const std::vector<int>& pieces = stripPieces_[std::size_t(s)];
        if (pieces.empty())
            continue;
        const int x = int(firstX) + s * kStripWidth;
        path_.clear();
        double top = pts[std::size_t(pieces.front())].y();
        double bottom = top;
        int last = -1; // the last piece added
        for (int k : pieces) {
            // Consecutive indices share a point and belong to one run, so the path continues and
            // the join is drawn; after a gap it starts afresh. Indices begin at 1, so the first
            // piece always moves.
            if (k != last + 1)
                path_.moveTo(pts[std::size_t(k - 1)]);
            path_.lineTo(pts[std::size_t(k)]);
            top = std::min({top, pts[std::size_t(k - 1)].y(), pts[std::size_t(k)].y()});
            bottom = std::max({bottom, pts[std::size_t(k - 1)].y(), pts[std::size_t(k)].y()});
            last = k;
        }
        const int y0 = std::max(0, int(std::floor(top - reach)));
        const int y1 = std::min(view.height(), int(std::ceil(bottom + reach)));
        if (y1 <= y0 || x + kStripWidth <= 0 || x >= view.width())
            continue;
        if (!sp.isActive()) {
            sp.begin(&strip_);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(pen);
        }
        const QRect area(0, y0, kStripWidth, y1 - y0);
        sp.resetTransform();
        // Source mode overwrites the previous strip's pixels, where painting transparent over them
        // would change nothing. The transform is reset first, or the fill would land at the last
        // strip's offset.
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.fillRect(area, Qt::transparent);
        sp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Only x is shifted: rows of the picture are rows of the view, so the same `area` serves
        // for clearing and copying.
        sp.translate(-x, 0);
        sp.drawPath(path_);
        p.drawImage(QPoint(x, y0), strip_, area);
        ++laid;
    }
    return laid;
}
