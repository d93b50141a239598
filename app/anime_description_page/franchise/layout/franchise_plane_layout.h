#pragma once
// The visible part of a franchise graph placed as a tidy top-down tree on an unbounded plane, in
// world units: each title a card of 110 by 176 centred on its position, depth levels in rows 280
// apart, siblings by release date with the parent standing over its main sequel so the main line
// runs straight down. Also: the bounds of a layout and the clamp that keeps the view near the
// cards. Pure geometry over QPointF/QRectF; every walk marks a title before descending, so even a
// hand-made cyclic graph ends.
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include "anime_description_page/franchise/models/franchise_graph.h"

struct FranchisePlaneNode {
    FranchiseNode node;
    double x = 0;
    double y = 0;
    bool isCurrent = false;

    QPointF pos() const { return {x, y}; }
};

class FranchisePlaneLayout {
public:
    static constexpr double kCardWidth = 110;
    static constexpr double kCardHeight = 176;
    static constexpr double kHalfWidth = kCardWidth / 2;
    static constexpr double kHalfHeight = kCardHeight / 2;
    static constexpr double kSiblingGap = 56;
    static constexpr double kRowStep = 280;
    // 30 % of a card's width and height: at the clamp's limit that much of a card stays in view.
    static constexpr double kReachMarginX = 33;
    static constexpr double kReachMarginY = 52.8;

    FranchisePlaneLayout() = default;
    FranchisePlaneLayout(qint64 focusId, QList<FranchisePlaneEdge> edges, QList<FranchisePlaneNode> nodes,
                         QList<FranchisePlaneEdge> links = {});

    qint64 focusId = 0;
    QList<FranchisePlaneEdge> edges;  // tree edges, parent to child
    QList<FranchisePlaneNode> nodes;  // in the graph's node order
    QList<FranchisePlaneEdge> links;  // extra links with both ends placed

    bool isEmpty() const { return nodes.isEmpty(); }
    // The focus title's node, or null.
    const FranchisePlaneNode* current() const { return byId(focusId); }
    const FranchisePlaneNode* byId(qint64 id) const;

private:
    QHash<qint64, int> index_;
};

// Places the visible titles; `links` are the extra links the caller chose to show.
FranchisePlaneLayout buildFranchisePlaneLayout(const FranchiseGraph& graph, const QList<FranchisePlaneEdge>& links,
                                               const QSet<qint64>& visibleIds);

// The union of the card rectangles widened by 10 % of its width and height on each side; the empty
// rectangle at the origin for an empty layout.
QRectF franchisePlaneBounds(const FranchisePlaneLayout& layout);

// The admissible view centre for `centre` (world units), with `halfView` half the view's size in
// world units: inside the bounds and close enough to some card that 30 % of it stays in view.
QPointF clampFranchiseView(const FranchisePlaneLayout& layout, const QRectF& bounds, QPointF centre, QSizeF halfView);
