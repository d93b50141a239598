/*
 * Turns the visible part of a franchise graph into card centres, then derives bounds and a view
 * clamp from the result. The builder climbs from the focus to its topmost visible ancestor, lets a
 * placer walk down from there, and copies the placed titles out in graph order together with the
 * edges and links between them. The placer serves a single run: it caches chain lengths and widths
 * by title id, so the graph and the visible set must not change while it works. The bounds and the
 * clamp read the finished layout alone.
 */
#include "anime_description_page/franchise/layout/franchise_plane_layout.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace franchise_plane_layout_detail {

// One layout run: the visible children, chain lengths, subtree widths and positions by id.
class Placer {
public:
    Placer(const FranchiseGraph& graph, const QSet<qint64>& shown)
        : graph_(graph)
        , shown_(shown)
    {
    }

    // The root's subtree starts at x = 0 on row 0, so its own card centre is usually not at the
    // origin: a lone root stands at x = 55.
    QHash<qint64, QPointF> run(qint64 root)
    {
        place(root, 0, 0);
        return positions_;
    }

private:
    QList<const FranchiseNode*> visibleChildren(qint64 id) const
    {
        QList<const FranchiseNode*> out;
        for (const FranchiseNode* c : graph_.childrenOf(id)) {
            if (shown_.contains(c->id))
                out.append(c);
        }
        return out;
    }

    // Counts the titles in the longest run of visible sequels that starts at `id`, itself
    // included: A with sequel B with sequel C gives 3. Children of other relations do not lengthen
    // it.
    int chainLength(qint64 id)
    {
        if (const auto it = chains_.constFind(id); it != chains_.constEnd())
            return *it;
        // A cycle that comes back to this title reads the provisional 1 instead of recursing for
        // ever; the real length replaces it below.
        chains_.insert(id, 1); // marked before descending
        int best = 0;
        for (const FranchiseNode* c : visibleChildren(id)) {
            if (c->relation == FranchiseRelationType::sequel)
                best = std::max(best, chainLength(c->id));
        }
        chains_.insert(id, 1 + best);
        return 1 + best;
    }

    // Picks the sequel with the longest chain. The strict comparison keeps the earlier child on a
    // tie, and the result is null when no child is a sequel.
    const FranchiseNode* mainChild(const QList<const FranchiseNode*>& children)
    {
        const FranchiseNode* main = nullptr;
        int mainChain = 0;
        for (const FranchiseNode* c : children) {
            if (c->relation != FranchiseRelationType::sequel)
                continue;
            const int chain = chainLength(c->id);
            if (!main || chain > mainChain) {
                main = c;
                mainChain = chain;
            }
        }
        return main;
    }

    // Dated titles come before undated ones. Ids settle equal or missing dates, so the order does
    // not depend on how the children were listed.
    static bool byDate(const FranchiseNode* a, const FranchiseNode* b)
    {
        const std::optional<QDateTime> da = a->anime ? a->anime->date : std::nullopt;
        const std::optional<QDateTime> db = b->anime ? b->anime->date : std::nullopt;
        if ((!da && !db) || (da && db && *da == *db))
            return a->id < b->id;
        if (!da)
            return false;
        if (!db)
            return true;
        return *da < *db;
    }

    // Sorts by date, then moves the main child to the middle so that the side branches spread to
    // both of its sides. Of five children four remain after the removal, and the main one goes in
    // at index 2; of two it comes first.
    QList<const FranchiseNode*> orderedChildren(qint64 id, const FranchiseNode** mainOut)
    {
        QList<const FranchiseNode*> children = visibleChildren(id);
        std::stable_sort(children.begin(), children.end(), &Placer::byDate);
        // Chosen from the graph's own child order, not the sorted list, so equal chains are
        // settled by that order.
        const FranchiseNode* main = mainChild(visibleChildren(id));
        if (main && children.size() > 1) {
            children.removeOne(main);
            children.insert(children.size() / 2, main);
        }
        if (mainOut)
            *mainOut = main;
        return children;
    }

    // Width of the whole subtree: the children's widths plus the gaps, but at least one card.
    // Three leaves need 3 * 110 + 2 * 56 = 442.
    double width(qint64 id)
    {
        if (const auto it = widths_.constFind(id); it != widths_.constEnd())
            return *it;
        widths_.insert(id, FranchisePlaneLayout::kCardWidth); // marked before descending
        const QList<const FranchiseNode*> children = orderedChildren(id, nullptr);
        double sum = 0;
        for (const FranchiseNode* c : children)
            sum += width(c->id);
        if (!children.isEmpty())
            sum += FranchisePlaneLayout::kSiblingGap * double(children.size() - 1);
        const double w = std::max(sum, FranchisePlaneLayout::kCardWidth);
        widths_.insert(id, w);
        return w;
    }

    // `left` is the left edge of the span reserved for this subtree, not the card's position.
    // Children are placed first because the parent may take its x from one of them.
    void place(qint64 id, double left, int depth)
    {
        // A title reached a second time keeps its first place. `positions_` holds the finished
        // titles and `placing_` also those still being descended, which is what stops a cycle
        // here.
        if (positions_.contains(id) || placing_.contains(id))
            return;
        placing_.insert(id);
        const double own = width(id);
        const FranchiseNode* main = nullptr;
        const QList<const FranchiseNode*> children = orderedChildren(id, &main);
        double x = left + own / 2;
        if (!children.isEmpty()) {
            double total = FranchisePlaneLayout::kSiblingGap * double(children.size() - 1);
            for (const FranchiseNode* c : children)
                total += width(c->id);
            // In a plain tree the children fill the span exactly and this is just `left`. The two
            // can differ when a cycle let a provisional width into a sum.
            double cursor = left + (own - total) / 2;
            for (const FranchiseNode* c : children) {
                place(c->id, cursor, depth + 1);
                cursor += width(c->id) + FranchisePlaneLayout::kSiblingGap;
            }
            // With a main leaf and one other leaf the span is 276 wide and its middle 138, but the
            // main card sits at 55, so the parent goes to 55 as well. The middle stays if the main
            // child got no position.
            if (main) {
                if (const auto it = positions_.constFind(main->id); it != positions_.constEnd())
                    x = it->x();
            }
        }
        positions_.insert(id, QPointF(x, depth * FranchisePlaneLayout::kRowStep));
    }

    // Held by reference: the graph and the set must outlive the placer.
    const FranchiseGraph& graph_;
    const QSet<qint64>& shown_;
    QHash<qint64, int> chains_;
    QHash<qint64, double> widths_;
    QHash<qint64, QPointF> positions_;
    QSet<qint64> placing_;
};

} // namespace franchise_plane_layout_detail

FranchisePlaneLayout::FranchisePlaneLayout(qint64 focus, QList<FranchisePlaneEdge> e, QList<FranchisePlaneNode> n,
                                           QList<FranchisePlaneEdge> l)
    : focusId(focus)
    , edges(std::move(e))
    , nodes(std::move(n))
    , links(std::move(l))
{
    // The index stores list positions, so `nodes` must not be reordered or shortened after
    // construction.
    index_.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        index_.insert(nodes.at(i).node.id, i);
}

// The pointer leads into `nodes` and holds as long as the layout lives and that list is unchanged.
const FranchisePlaneNode* FranchisePlaneLayout::byId(qint64 id) const
{
    const auto it = index_.constFind(id);
    return it == index_.constEnd() ? nullptr : &nodes.at(*it);
}

FranchisePlaneLayout buildFranchisePlaneLayout(const FranchiseGraph& graph, const QList<FranchisePlaneEdge>& links,
                                               const QSet<qint64>& visibleIds)
{
    // With the focus hidden there is nothing to hang the tree on, so the result keeps the focus id
    // but has no nodes.
    if (graph.isEmpty() || !visibleIds.contains(graph.focusId))
        return FranchisePlaneLayout(graph.focusId, {}, {}, {});

    qint64 root = graph.focusId;
    // The climb ends at the first hidden parent, even if titles above it are visible. The set ends
    // it when parents form a loop.
    QSet<qint64> climbed{root};
    for (;;) {
        const FranchiseNode* n = graph.node(root);
        if (!n || !n->parentId || !visibleIds.contains(*n->parentId) || climbed.contains(*n->parentId))
            break;
        root = *n->parentId;
        climbed.insert(root);
    }

    franchise_plane_layout_detail::Placer placer(graph, visibleIds);
    const QHash<qint64, QPointF> positions = placer.run(root);

    QList<FranchisePlaneNode> nodes;
    QList<FranchisePlaneEdge> edges;
    nodes.reserve(positions.size());
    // Walking the graph's order gives a repeatable node list, which the hash of positions would
    // not. Visible titles that cannot be reached from the root have no position and drop out here.
    for (const qint64 id : graph.order) {
        const auto pos = positions.constFind(id);
        if (pos == positions.constEnd())
            continue;
        const FranchiseNode& n = graph.nodes[id];
        nodes.append(FranchisePlaneNode{n, pos->x(), pos->y(), id == graph.focusId});
        if (n.parentId && positions.contains(*n.parentId))
            edges.append(FranchisePlaneEdge{*n.parentId, id, n.relation.value_or(FranchiseRelationType::other)});
    }
    QList<FranchisePlaneEdge> shownLinks;
    for (const FranchisePlaneEdge& l : links) {
        if (positions.contains(l.fromId) && positions.contains(l.toId))
            shownLinks.append(l);
    }
    return FranchisePlaneLayout(graph.focusId, std::move(edges), std::move(nodes), std::move(shownLinks));
}

QRectF franchisePlaneBounds(const FranchisePlaneLayout& layout)
{
    // Must come first: without nodes the infinities below would end up in the rectangle.
    if (layout.isEmpty())
        return QRectF(0, 0, 0, 0);
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    for (const FranchisePlaneNode& n : layout.nodes) {
        left = std::min(left, n.x - FranchisePlaneLayout::kHalfWidth);
        right = std::max(right, n.x + FranchisePlaneLayout::kHalfWidth);
        top = std::min(top, n.y - FranchisePlaneLayout::kHalfHeight);
        bottom = std::max(bottom, n.y + FranchisePlaneLayout::kHalfHeight);
    }
    // A lone card centred on (55, 0) covers 0 to 110 by -88 to 88 and is widened by 11 and 17.6 on
    // each side.
    const double dx = (right - left) * 0.1;
    const double dy = (bottom - top) * 0.1;
    return QRectF(QPointF(left - dx, top - dy), QPointF(right + dx, bottom + dy));
}

QPointF clampFranchiseView(const FranchisePlaneLayout& layout, const QRectF& bounds, QPointF centre, QSizeF halfView)
{
    if (layout.isEmpty())
        return centre;
    // `std::clamp` needs its lower limit not to exceed the upper one, which the inner `std::max`
    // ensures.
    const QPointF c(std::clamp(centre.x(), bounds.left(), std::max(bounds.left(), bounds.right())),
                    std::clamp(centre.y(), bounds.top(), std::max(bounds.top(), bounds.bottom())));
    // How far the view centre may lie beyond a card's edge. With a half view of 400 it is 367, so
    // the centre can be 422 from the card's centre and 33 units of the card still overlap the
    // view.
    const double g = std::max(0.0, halfView.width() - FranchisePlaneLayout::kReachMarginX);
    const double h = std::max(0.0, halfView.height() - FranchisePlaneLayout::kReachMarginY);
    QPointF best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const FranchisePlaneNode& n : layout.nodes) {
        const double rx = g + FranchisePlaneLayout::kHalfWidth;
        const double ry = h + FranchisePlaneLayout::kHalfHeight;
        const QPointF candidate(std::clamp(c.x(), n.x - rx, n.x + rx), std::clamp(c.y(), n.y - ry, n.y + ry));
        const double d = std::hypot(candidate.x() - c.x(), candidate.y() - c.y());
        // The centre is already within reach of a card, so it is returned without a further move.
        if (d == 0)
            return c;
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}
