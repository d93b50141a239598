/*
 * Turns a placed layout into the polylines that join its cards. Tree edges become a straight drop
 * or a trunk from the parent's side with a rounded turn; extra links run straight between
 * neighbours in a row or detour through horizontal channels and, where rows lie between, a
 * vertical lane. Link routing works in passes over one list of plans: heights and lanes are
 * chosen, link ends are grouped, offsets pull parallel lines apart, ends are fanned along the card
 * edges, and then the points are built. Each pass reads what earlier ones wrote, so their order
 * matters. Finally the routes are resampled and links are cut into dashes.
 */
#include "anime_description_page/franchise/layout/franchise_routes.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace franchise_routes_detail {

using namespace FranchiseRouting;

// Points into the layout's node list, so the layout must stay unchanged while routes are built.
struct SideEntry {
    FranchisePlaneEdge edge;
    const FranchisePlaneNode* child;
};

// Routes the children on one side of a parent; `d` is -1 for the left and +1 for the right and
// mirrors the geometry. Children of one relation type share a trunk, a horizontal line at a height
// of its own.
void routeSide(const QList<SideEntry>& entries, const FranchisePlaneNode& parent, double d, QList<FranchiseRoute>& out)
{
    if (entries.isEmpty())
        return;
    const double px = parent.x;
    const double py = parent.y;
    auto distance = [px](const SideEntry& e) { return std::fabs(e.child->x - px); };
    // Parallel lists: the entries whose type is `kinds[i]` are in `groups[i]`.
    QList<QList<SideEntry>> groups;
    QList<FranchiseRelationType> kinds;
    for (const SideEntry& e : entries) {
        const qsizetype at = kinds.indexOf(e.edge.type);
        if (at < 0) {
            kinds.append(e.edge.type);
            groups.append(QList<SideEntry>{e});
        } else {
            groups[at].append(e);
        }
    }
    // Nearest child first. The sort of the groups below depends on this, as it takes the last
    // entry for the farthest one.
    for (auto& g : groups)
        std::stable_sort(g.begin(), g.end(), [&](const SideEntry& a, const SideEntry& b) { return distance(a) < distance(b); });
    // The group that reaches least far gets the lowest trunk, so longer trunks pass above the
    // points where its lines turn down.
    std::stable_sort(groups.begin(), groups.end(), [&](const QList<SideEntry>& a, const QList<SideEntry>& b) {
        return distance(a.last()) < distance(b.last());
    });
    const qsizetype count = groups.size();
    // Many groups squeeze together to stay within the span. With a single group there is no step,
    // and the division by zero is avoided.
    const double step = count >= 2 ? std::min(kMaxTrunkStep, kTrunkSpan / double(count - 1)) : 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double e = count >= 2 ? py + kLowestTrunk - double(i) * step : py + kSingleTrunk;
        const QList<SideEntry>& group = groups.at(i);
        for (qsizetype j = 0; j < group.size(); ++j) {
            const FranchisePlaneNode& c = *group.at(j).child;
            FranchiseRoute r;
            r.points.reserve(9);
            r.points.append(QPointF(px + kSideExit * d, e));
            // A quarter circle in seven points, from the trunk at height `e` to the vertical line
            // above the child. For the right side the angle goes from -90 to 0 degrees, for the
            // left from -90 to -180. With the trunk's start and the final drop that makes the nine
            // reserved points.
            for (int k = 0; k <= 6; ++k) {
                const double a = d * (std::numbers::pi / 2) * k / 6 - std::numbers::pi / 2;
                r.points.append(QPointF(c.x - kCornerRadius * d + kCornerRadius * std::cos(a),
                                        e + kCornerRadius + kCornerRadius * std::sin(a)));
            }
            r.points.append(QPointF(c.x, c.y - FranchisePlaneLayout::kHalfHeight - kCardClearance));
            r.type = group.at(j).edge.type;
            r.edge = group.at(j).edge;
            r.labelAnchor = QPointF(c.x, py + kLabelBand);
            // Routes of one group overlap along the trunk. The last, farthest one has skip 0 and
            // is painted whole; the nearer ones get 1.
            r.skip = j + 1 == group.size() ? 0 : 1;
            out.append(std::move(r));
        }
    }
}

QList<FranchiseRoute> treeRoutes(const FranchisePlaneLayout& layout)
{
    // Remembers the order in which parents first appear, since the hash has none of its own. This
    // keeps the order of the routes repeatable.
    QList<qint64> parents;
    QHash<qint64, QList<FranchisePlaneEdge>> byParent;
    for (const FranchisePlaneEdge& e : layout.edges) {
        auto it = byParent.find(e.fromId);
        if (it == byParent.end()) {
            parents.append(e.fromId);
            byParent.insert(e.fromId, {e});
        } else {
            it->append(e);
        }
    }
    QList<FranchiseRoute> out;
    for (const qint64 pid : parents) {
        const FranchisePlaneNode* p = layout.byId(pid);
        if (!p)
            continue;
        QList<SideEntry> left;
        QList<SideEntry> right;
        for (const FranchisePlaneEdge& e : byParent.value(pid)) {
            const FranchisePlaneNode* c = layout.byId(e.toId);
            if (!c)
                continue;
            const double dx = c->x - p->x;
            // A child almost below its parent gets one vertical line at the child's own x, so a
            // small sideways difference does not slant it.
            if (std::fabs(dx) <= kStraightDx) {
                FranchiseRoute r;
                const double clear = FranchisePlaneLayout::kHalfHeight + kCardClearance;
                r.points = {QPointF(c->x, p->y + clear), QPointF(c->x, c->y - clear)};
                r.type = e.type;
                r.edge = e;
                r.labelAnchor = QPointF(c->x, p->y + kLabelBand);
                out.append(std::move(r));
            } else if (dx < 0) {
                left.append(SideEntry{e, c});
            } else {
                right.append(SideEntry{e, c});
            }
        }
        routeSide(left, *p, -1, out);
        routeSide(right, *p, +1, out);
    }
    return out;
}

// One detouring link while it is being worked out. The channels are the heights at which it leaves
// the vertical piece at each end, the lane is the x of the long vertical run between them, and
// `fromX` and `toX` are where it meets the card edges. With `singleChannel` both heights are one
// line and must move together.
struct LinkPlan {
    FranchisePlaneEdge edge;
    const FranchisePlaneNode* from = nullptr;
    const FranchisePlaneNode* to = nullptr;
    double fromChannel = 0;
    double toChannel = 0;
    std::optional<double> lane;
    bool fromTop = false;
    bool toTop = false;
    double sign = 1;
    double fromX = 0;
    double toX = 0;
    bool singleChannel = false;
};

// Link ends that are treated as one: its plans get the same channel offset and the same x on the
// card edge. The plans are held by index.
struct LinkEnd {
    const FranchisePlaneNode* node = nullptr;
    bool fromEnd = true;
    QList<int> plans; // indices into the plan list, creation order
};

// The cycle of small offsets that pulls parallel links apart, one counter per key.
class Spread {
public:
    // Successive calls with one key give 0, -5, 5, -10, 10, -15 and then start again, so a seventh
    // line falls back on the first. A new key starts at 0 because the hash creates its counter as
    // zero.
    double next(const QString& key)
    {
        static constexpr double kCycle[] = {0, -5, 5, -10, 10, -15};
        int& count = counts_[key];
        const double o = kCycle[count % 6];
        ++count;
        return o;
    }
    // Rounding lets heights that differ by a tiny fraction share a counter: 351.6 and 352.2 both
    // end in 352.
    static QString key(const char* prefix, double value)
    {
        return QLatin1String(prefix) + QString::number(std::lround(value));
    }

private:
    QHash<QString, int> counts_;
};

// Finds the x for a vertical run past the cards in between. Each card blocks half its width plus a
// clearance on both sides, and the cheapest place in the remaining gaps wins.
double freeLane(const QList<double>& obstacleXs, double fromX, double toX)
{
    const double block = FranchisePlaneLayout::kHalfWidth + kLaneClearance;
    std::vector<std::pair<double, double>> intervals;
    intervals.reserve(std::size_t(obstacleXs.size()));
    for (const double x : obstacleXs)
        intervals.emplace_back(x - block, x + block);
    // The sweep needs the intervals by start. Overlapping ones merge because the cursor moves to
    // the larger end.
    std::sort(intervals.begin(), intervals.end());
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<double, double>> gaps;
    double cursor = -inf;
    for (const auto& [start, end] : intervals) {
        if (start > cursor)
            gaps.emplace_back(cursor, start);
        cursor = std::max(cursor, end);
    }
    // The space right of the last card is open, like the one left of the first, so there is a way
    // round even when the cards leave no gap between them.
    gaps.emplace_back(cursor, inf);
    const double mid = (fromX + toX) / 2;
    double best = mid;
    double bestCost = inf;
    for (const auto& [lo, hi] : gaps) {
        const bool bounded = std::isfinite(lo) && std::isfinite(hi);
        // A narrow gap is passed through its middle; in a wide or open one the lane stays as near
        // to the midpoint of the two ends as the gap allows.
        const double c = bounded && hi - lo <= kNarrowGap ? (lo + hi) / 2 : std::clamp(mid, lo, hi);
        // The first two terms are the sideways travel, which is equal everywhere between the ends.
        // The small third term then favours the middle: from 0 to 100, x = 20 costs 100.3 and x =
        // 50 costs 100.
        const double cost = std::fabs(c - fromX) + std::fabs(c - toX) + 0.01 * std::fabs(c - mid);
        if (cost < bestCost) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

// Cleans a path and rounds its corners in three steps: near-duplicate points go, then points on a
// straight line, and what is left between the ends is a true corner and becomes a curve.
QList<QPointF> rounded(const QList<QPointF>& points)
{
    QList<QPointF> merged;
    merged.reserve(points.size());
    for (const QPointF& p : points) {
        if (merged.isEmpty() || std::hypot(p.x() - merged.last().x(), p.y() - merged.last().y()) > 0.5)
            merged.append(p);
    }
    if (merged.size() < 3)
        return merged;
    QList<QPointF> straight{merged.first()};
    for (qsizetype i = 1; i + 1 < merged.size(); ++i) {
        const QPointF p = merged.at(i);
        const QPointF a = straight.last() - p;
        const QPointF b = merged.at(i + 1) - p;
        // The cross product is close to zero when the point lies in line with its neighbours.
        // Curving such a point would add samples without changing the shape.
        if (std::fabs(a.x() * b.y() - a.y() * b.x()) > 0.01)
            straight.append(p);
    }
    straight.append(merged.last());
    QList<QPointF> out{straight.first()};
    for (qsizetype i = 1; i + 1 < straight.size(); ++i) {
        const QPointF a = straight.at(i - 1);
        const QPointF p = straight.at(i);
        const QPointF b = straight.at(i + 1);
        const double la = std::hypot(a.x() - p.x(), a.y() - p.y());
        const double lb = std::hypot(b.x() - p.x(), b.y() - p.y());
        // Limited to half the shorter neighbouring segment, so the curves at both ends of a
        // segment cannot overlap: a segment 8 long allows a radius of at most 4.
        const double r = std::min(kCornerRadius, std::min(la, lb) / 2);
        const QPointF s = p + (a - p) * (r / la);
        const QPointF e = p + (b - p) * (r / lb);
        // A quadratic curve with the corner as its control point, in seven samples. It starts at
        // `s`, ends at `e`, and at the half-way sample is s/4 + p/2 + e/4.
        for (int k = 0; k <= 6; ++k) {
            const double t = k / 6.0;
            const double u = 1 - t;
            out.append(s * (u * u) + p * (2 * u * t) + e * (t * t));
        }
    }
    out.append(straight.last());
    return out;
}

QList<FranchiseRoute> linkRoutes(const FranchisePlaneLayout& layout)
{
    if (layout.links.isEmpty())
        return {};
    const double halfH = FranchisePlaneLayout::kHalfHeight;
    const double edgeGap = halfH + kCardClearance;
    // Rows by y, in order of first appearance.
    QList<double> rowYs;
    // An exact double works as the key because the layout builder computes a row's y as depth
    // times the row step, giving its cards the identical value. The same-row test below relies on
    // this too.
    QHash<double, QList<const FranchisePlaneNode*>> rows;
    for (const FranchisePlaneNode& n : layout.nodes) {
        auto it = rows.find(n.y);
        if (it == rows.end()) {
            rowYs.append(n.y);
            rows.insert(n.y, {&n});
        } else {
            it->append(&n);
        }
    }
    Spread spread;
    QList<FranchiseRoute> straightRoutes;
    std::vector<LinkPlan> plans;
    for (const FranchisePlaneEdge& link : layout.links) {
        const FranchisePlaneNode* from = layout.byId(link.fromId);
        const FranchisePlaneNode* to = layout.byId(link.toId);
        if (!from || !to)
            continue;
        const bool sameRow = from->y == to->y;
        // With no card centre strictly between them, two cards in a row are joined by one
        // horizontal line. Otherwise the link goes on to be planned as a detour below the row.
        if (sameRow) {
            const double lo = std::min(from->x, to->x);
            const double hi = std::max(from->x, to->x);
            bool clear = true;
            for (const FranchisePlaneNode* n : rows.value(from->y)) {
                if (n->x > lo && n->x < hi) {
                    clear = false;
                    break;
                }
            }
            if (clear) {
                const double dir = to->x > from->x ? 1 : -1;
                // The counter belongs to the row's height, so further straight links in that row
                // are shifted up or down instead of covering the first.
                const double y = from->y - kRowLinkRise + spread.next(Spread::key("r", from->y));
                FranchiseRoute r;
                r.points = {QPointF(from->x + kSideExit * dir, y), QPointF(to->x - kSideExit * dir, y)};
                r.type = link.type;
                r.edge = link;
                r.isLink = true;
                straightRoutes.append(std::move(r));
                continue;
            }
        }
        LinkPlan p;
        p.edge = link;
        p.from = from;
        p.to = to;
        const bool down = sameRow || to->y > from->y;
        // Same-row detours use one channel under the row. Other links leave through the near band
        // of their own row and arrive through the far band of the target's row, on the sides that
        // face each other.
        if (sameRow) {
            p.fromChannel = from->y + halfH + kFarBand;
            p.toChannel = p.fromChannel;
        } else if (down) {
            p.fromChannel = from->y + halfH + kNearBand;
            p.toChannel = to->y - halfH - kFarBand;
        } else {
            p.fromChannel = from->y - halfH - kNearBand;
            p.toChannel = to->y + halfH + kFarBand;
        }
        // Cards in rows strictly between the two ends block the way. Neighbouring rows have none
        // between them, and then the link gets no lane.
        QList<double> obstacles;
        const double yLo = std::min(from->y, to->y);
        const double yHi = std::max(from->y, to->y);
        for (const double ry : rowYs) {
            if (ry > yLo && ry < yHi) {
                for (const FranchisePlaneNode* n : rows.value(ry))
                    obstacles.append(n->x);
            }
        }
        if (!obstacles.isEmpty())
            p.lane = freeLane(obstacles, from->x, to->x);
        p.fromTop = !down;
        p.toTop = down && !sameRow;
        p.sign = down && !sameRow ? 1 : -1;
        p.fromX = from->x;
        p.toX = to->x;
        // Tested by height, not by row, so two channels that happen to fall within half a unit are
        // also kept as one.
        p.singleChannel = std::fabs(p.fromChannel - p.toChannel) < 0.5;
        plans.push_back(p);
    }

    // Ends: link ends sharing a card, a card edge, a heading side and a kind.
    std::vector<LinkEnd> ends;
    QList<int> fromEndOrder;
    QList<int> toEndOrder;
    QHash<QString, int> fromEnds;
    QHash<QString, int> toEnds;
    QList<QString> groupOrder;
    QHash<QString, QList<int>> groups;
    // Files one end of a plan under its card, card edge, side and kind, creating the shared end on
    // first use. The side comes from the lane if there is one, else from the other card; straight
    // ahead counts as right. Card 12 left through its top towards the right gives a key starting
    // "12|true|1|".
    auto file = [&](int planIndex, bool fromEnd) {
        const LinkPlan& p = plans.at(std::size_t(planIndex));
        const FranchisePlaneNode* n = fromEnd ? p.from : p.to;
        const bool top = fromEnd ? p.fromTop : p.toTop;
        const double heading = p.lane ? *p.lane : (fromEnd ? p.to->x : p.from->x);
        const int side = heading >= n->x ? 1 : -1;
        const QString groupKey = QString::number(n->node.id) + QLatin1Char('|') +
                                 (top ? QStringLiteral("true") : QStringLiteral("false"));
        const QString key = groupKey + QLatin1Char('|') + QString::number(side) + QLatin1Char('|') +
                            FranchiseRelation::name(p.edge.type);
        QHash<QString, int>& map = fromEnd ? fromEnds : toEnds;
        auto it = map.find(key);
        if (it == map.end()) {
            const int index = int(ends.size());
            ends.push_back(LinkEnd{n, fromEnd, {}});
            map.insert(key, index);
            (fromEnd ? fromEndOrder : toEndOrder).append(index);
            // The group key leaves out side, kind and direction, so outgoing and incoming ends on
            // one card edge meet in one group and are fanned out together.
            if (!groups.contains(groupKey))
                groupOrder.append(groupKey);
            groups[groupKey].append(index);
            it = map.find(key);
        }
        ends.at(std::size_t(*it)).plans.append(planIndex);
    };
    for (int i = 0; i < int(plans.size()); ++i) {
        file(i, true);
        file(i, false);
    }
    // Where an end's first link is bound for. It is read after the lanes have been shifted, so the
    // fan follows their final positions.
    auto heading = [&](const LinkEnd& end) {
        const LinkPlan& p = plans.at(std::size_t(end.plans.first()));
        if (p.lane)
            return *p.lane;
        return end.fromEnd ? p.to->x : p.from->x;
    };

    // Outgoing ends first: this pass moves the starting channels and the lanes. An offset is drawn
    // once per end, so links that leave together stay on one line.
    for (const int e : fromEndOrder) {
        const LinkEnd& end = ends.at(std::size_t(e));
        const LinkPlan& first = plans.at(std::size_t(end.plans.first()));
        const double o = spread.next(Spread::key("h", first.fromChannel));
        const double sigma = first.sign;
        for (const int pi : end.plans) {
            LinkPlan& p = plans.at(std::size_t(pi));
            p.fromChannel += o * sigma;
            // Keeps a single-channel link level; moving one height alone would slant it.
            if (p.singleChannel)
                p.toChannel = p.fromChannel;
        }
        // Links of this end with the same rounded lane share one offset and stay bundled. Another
        // end using that lane draws the next offset from the counter and runs beside them.
        QHash<long, double> laneOffsets;
        for (const int pi : end.plans) {
            LinkPlan& p = plans.at(std::size_t(pi));
            if (!p.lane)
                continue;
            const long key = std::lround(*p.lane);
            auto it = laneOffsets.find(key);
            if (it == laneOffsets.end())
                it = laneOffsets.insert(key, spread.next(QStringLiteral("v") + QString::number(key)));
            *p.lane += *it;
        }
    }
    for (const int e : toEndOrder) {
        const LinkEnd& end = ends.at(std::size_t(e));
        // Single-channel links were already moved with their outgoing end, and a second offset
        // would pull their two heights apart. An end with nothing else takes no offset from the
        // cycle.
        QList<int> taking;
        for (const int pi : end.plans) {
            if (!plans.at(std::size_t(pi)).singleChannel)
                taking.append(pi);
        }
        if (taking.isEmpty())
            continue;
        const LinkPlan& first = plans.at(std::size_t(taking.first()));
        // The counters continue from the outgoing pass, so an arriving channel at the same rounded
        // height avoids the offsets handed out there until the cycle repeats.
        const double o = spread.next(Spread::key("h", first.toChannel)) * first.sign;
        for (const int pi : taking)
            plans.at(std::size_t(pi)).toChannel += o;
    }
    for (const QString& g : groupOrder) {
        const QList<int>& members = groups.value(g);
        const double x0 = ends.at(std::size_t(members.first())).node->x;
        QList<std::pair<double, int>> left;
        QList<std::pair<double, int>> right;
        for (const int e : members) {
            const double h = heading(ends.at(std::size_t(e)));
            (h < x0 ? left : right).append({h, e});
        }
        // Both lists start with the end that heads farthest away. It gets the outermost place on
        // the card edge, so lines on one side do not cross right at the card.
        std::stable_sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::stable_sort(right.begin(), right.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [list, sign] : {std::pair{&left, -1.0}, std::pair{&right, 1.0}}) {
            const qsizetype n = list->size();
            // The spacing shrinks when many ends share a side, so the fan stays within its span; a
            // single end needs none.
            const double v = n >= 2 ? std::min(kFanSpacing, kFanSpan / double(n - 1)) : 0;
            for (qsizetype j = 0; j < n; ++j) {
                // Places are spread evenly round a base distance from the card's centre: three
                // ends stand one spacing outside it, on it and one spacing inside it.
                const double x = x0 + sign * ((double(n - 1) / 2 - double(j)) * v + kFanBase);
                const LinkEnd& end = ends.at(std::size_t(list->at(j).second));
                for (const int pi : end.plans) {
                    LinkPlan& p = plans.at(std::size_t(pi));
                    (end.fromEnd ? p.fromX : p.toX) = x;
                }
            }
        }
    }

    QList<FranchiseRoute> out = std::move(straightRoutes);
    for (const LinkPlan& p : plans) {
        const double startY = p.fromTop ? p.from->y - edgeGap : p.from->y + edgeGap;
        const double endY = p.toTop ? p.to->y - edgeGap : p.to->y + edgeGap;
        // Out of the card to the first channel, along the lane if there is one, then from the
        // second channel into the other card. Without a lane the two channel points are joined
        // directly.
        QList<QPointF> pts{QPointF(p.fromX, startY), QPointF(p.fromX, p.fromChannel)};
        if (p.lane) {
            pts.append(QPointF(*p.lane, p.fromChannel));
            pts.append(QPointF(*p.lane, p.toChannel));
        }
        pts.append(QPointF(p.toX, p.toChannel));
        pts.append(QPointF(p.toX, endY));
        FranchiseRoute r;
        r.points = rounded(pts);
        r.type = p.edge.type;
        r.edge = p.edge;
        r.isLink = true;
        out.append(std::move(r));
    }
    return out;
}

// Cuts a path into dashes fixed to the plane's coordinates, not to the length along the path, so
// lines that lie on each other have their dashes in the same places. Were the period 10 and the
// dash 6, a segment from 4 to 23 would give 4 to 6, 10 to 16 and 20 to 23.
QList<QLineF> dashesOf(const QList<QPointF>& points)
{
    QList<QLineF> out;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points.at(i);
        const QPointF b = points.at(i + 1);
        // Measured along the axis on which the segment is longer, so the divisor in `at` is not
        // the small one of a nearly upright or level line.
        const bool alongX = std::fabs(b.x() - a.x()) >= std::fabs(b.y() - a.y());
        const double u0 = alongX ? a.x() : a.y();
        const double u1 = alongX ? b.x() : b.y();
        // A segment without length has no dashes, and `at` would divide by zero.
        if (std::fabs(u1 - u0) < 0.000001)
            continue;
        const double lo = std::min(u0, u1);
        const double hi = std::max(u0, u1);
        auto at = [&](double u) { return a + (b - a) * ((u - u0) / (u1 - u0)); };
        for (double k = std::floor(lo / kDashPeriod); kDashPeriod * k < hi; k += 1) {
            const double s = std::max(lo, kDashPeriod * k);
            const double t = std::min(hi, kDashPeriod * k + kDashLength);
            // False when the segment starts in the blank part of a period.
            if (t > s)
                out.append(QLineF(at(s), at(t)));
        }
    }
    return out;
}

} // namespace franchise_routes_detail

// Adds evenly spaced points so that no step is longer than the resample step, while the original
// points stay. With a step of 10, a segment of 25 is cut into three pieces of about 8.3. An empty
// path stays empty.
QList<QPointF> franchiseResample(const QList<QPointF>& points)
{
    QList<QPointF> out;
    if (points.isEmpty())
        return out;
    out.append(points.first());
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points.at(i);
        const QPointF b = points.at(i + 1);
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // At least one piece, so a segment without length still emits its end point and the
        // division below is by 1 or more.
        const int n = std::max(1, int(std::ceil(length / FranchiseRouting::kResampleStep)));
        for (int j = 1; j <= n; ++j)
            out.append(a + (b - a) * (double(j) / n));
    }
    return out;
}

// Tree routes come before link routes in the result. The derived point lists are filled in last,
// once the points and `skip` of a route are final.
QList<FranchiseRoute> buildFranchiseRoutes(const FranchisePlaneLayout& layout)
{
    QList<FranchiseRoute> routes = franchise_routes_detail::treeRoutes(layout);
    routes.append(franchise_routes_detail::linkRoutes(layout));
    for (FranchiseRoute& r : routes) {
        const QList<QPointF> painted = r.painted();
        r.resampledPainted = franchiseResample(painted);
        // With skip 0 the painted part is the whole route, so its samples are reused.
        r.resampledAll = r.skip == 0 ? r.resampledPainted : franchiseResample(r.points);
        // Dashes are cut from the painted points before resampling, which avoids splitting them at
        // the added samples.
        if (r.isLink)
            r.dashes = franchise_routes_detail::dashesOf(painted);
    }
    return routes;
}
