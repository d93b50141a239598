#pragma once
// A franchise answer turned into a bounded graph: one node per distinct title, a spanning tree made
// depth first (at most 400 titles, depths 0 to 24), and extra links for relations the tree cannot
// hold. Built once, immutable; no I/O.
//
// A title met again elsewhere in the answer adds at most one link per pair of titles (the first
// relation met), none to its own parent or child and none to itself, and never changes a parent:
// a parent always exists before its child, so parents form no cycle. The walk uses an explicit
// stack (no call-stack growth with depth) and ends quietly at the limits.
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>

#include "anime_description_page/franchise/models/franchise_relation_type.h"
#include "anime_description_page/franchise/models/franchise_tree.h"
#include "anime_description_page/models/anime.h"

// One relation drawn on the plane: a tree edge (parent to child) or an extra link.
struct FranchisePlaneEdge {
    qint64 fromId = 0;
    qint64 toId = 0;
    FranchiseRelationType type = FranchiseRelationType::other;

    bool operator==(const FranchisePlaneEdge&) const = default;
};

struct FranchiseNode {
    qint64 id = 0;
    AnimePtr anime;
    std::optional<qint64> parentId;                 // none for the root
    std::optional<FranchiseRelationType> relation;  // kind of the edge from the parent
    int depth = 0;                                   // 0 at the root
    QList<qint64> children;                          // creation order
};

class FranchiseGraph {
public:
    static constexpr int kMaxNodes = 400;
    static constexpr int kMaxDepth = 25; // depths 0 to 24 are kept

    qint64 rootId = 0;
    qint64 focusId = 0;
    QHash<qint64, FranchiseNode> nodes;
    QList<qint64> order;                // node ids in creation order
    QList<FranchisePlaneEdge> links;    // relations that are not tree edges

    // The child nodes of a title in creation order; empty for an id not in the graph.
    QList<const FranchiseNode*> childrenOf(qint64 id) const;
    const FranchiseNode* node(qint64 id) const;
    bool isEmpty() const { return order.isEmpty(); }
    int nodeCount() const { return int(order.size()); }
};

// Builds the graph of a tree; the focus is the requested title when the graph holds it, otherwise
// the answer root.
FranchiseGraph buildFranchiseGraph(const FranchiseTree& tree, qint64 requestedId);

// The titles reachable from the focus over tree edges whose kind is not hidden (extra links never
// make a title visible). Empty when the graph is empty or lacks its focus; with every kind hidden,
// the focus alone.
QSet<qint64> franchiseVisibleIds(const FranchiseGraph& graph, const QSet<FranchiseRelationType>& hidden);
