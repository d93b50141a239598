/*
 * Flattens an answer tree, where a title may occur many times, into one node per id, then finds
 * which nodes stay visible under a filter. The first occurrence met fixes a title's parent,
 * relation and depth; later ones can only add an extra link. Visibility is a separate walk from
 * the focus over the finished parent and child ids, and it ignores the links.
 */
#include "anime_description_page/franchise/models/franchise_graph.h"

#include <utility>
#include <vector>

QList<const FranchiseNode*> FranchiseGraph::childrenOf(qint64 id) const
{
    QList<const FranchiseNode*> out;
    const auto it = nodes.constFind(id);
    if (it == nodes.constEnd())
        return out;
    out.reserve(it->children.size());
    for (const qint64 c : it->children) {
        const auto ct = nodes.constFind(c);
        if (ct != nodes.constEnd())
            out.append(&*ct);
    }
    return out;
}

// The pointer leads into the nodes hash, so it holds only while the graph lives and its nodes are
// not changed.
const FranchiseNode* FranchiseGraph::node(qint64 id) const
{
    const auto it = nodes.constFind(id);
    return it == nodes.constEnd() ? nullptr : &*it;
}

FranchiseGraph buildFranchiseGraph(const FranchiseTree& tree, qint64 requestedId)
{
    FranchiseGraph g;
    QSet<std::pair<qint64, qint64>> linkedPairs;

    struct Visit {
        int treeNode;
        std::optional<qint64> parentId;
        std::optional<FranchiseRelationType> relation;
        int depth;
    };
    std::vector<Visit> stack;
    // Children are pushed in reverse so they pop in answer order: the same pre-order as a
    // recursive walk, each subtree finished before its next sibling starts.
    auto pushRelations = [&](const FranchiseTreeNode& tn, qint64 id, int depth) {
        for (qsizetype i = tn.related.size() - 1; i >= 0; --i) {
            const FranchiseTreeEdge& e = tn.related.at(i);
            stack.push_back(Visit{e.node, id, e.type, depth});
        }
    };
    stack.push_back(Visit{0, std::nullopt, std::nullopt, 0});
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const FranchiseTreeNode& tn = tree.node(v.treeNode);
        const qint64 id = tn.anime ? tn.anime->animeId : 0;
        // A title without a usable id is dropped together with everything below it, because its
        // relations are never pushed.
        if (id == 0)
            continue;
        auto existing = g.nodes.find(id);
        if (existing == g.nodes.end()) {
            // At a limit the title and its subtree are skipped but the walk goes on, so titles
            // already held can still gain links.
            if (g.order.size() >= FranchiseGraph::kMaxNodes || v.depth >= FranchiseGraph::kMaxDepth)
                continue;
            FranchiseNode n;
            n.id = id;
            n.anime = tn.anime;
            n.parentId = v.parentId;
            n.relation = v.relation;
            n.depth = v.depth;
            g.nodes.insert(id, std::move(n));
            g.order.append(id);
            if (v.parentId) {
                // Looked up only after the insert, which may move the hash's entries and
                // invalidate earlier iterators.
                auto parent = g.nodes.find(*v.parentId);
                if (parent != g.nodes.end())
                    parent->children.append(id);
            }
            pushRelations(tn, id, v.depth + 1);
            continue;
        }
        if (v.parentId && v.relation && *v.parentId != id) {
            const FranchiseNode* parent = g.node(*v.parentId);
            const bool parentOfThis = existing->parentId == v.parentId;
            // Catches the way back along a tree edge: if 1 has the sequel 2 and 2 lists 1 as its
            // prequel, the parent of 2 is already 1 and no link is made.
            const bool childOfThis = parent && parent->parentId == id;
            if (!parentOfThis && !childOfThis) {
                // Ordering the ids makes the pair direction-free: 5 to 9 and 9 to 5 share the key
                // (5, 9), and the link keeps the direction met first.
                const std::pair<qint64, qint64> key{qMin(*v.parentId, id), qMax(*v.parentId, id)};
                if (!linkedPairs.contains(key)) {
                    linkedPairs.insert(key);
                    g.links.append(FranchisePlaneEdge{*v.parentId, id, *v.relation});
                }
            }
        }
        // A repeated title is still expanded, since this occurrence may list relations the first
        // did not; depth counts on from the node's stored depth. The walk still ends, as each tree
        // entry is pushed only by its parent entry.
        pushRelations(tn, id, existing->depth + 1);
    }
    g.rootId = tree.root().anime ? tree.root().anime->animeId : 0;
    g.focusId = g.nodes.contains(requestedId) ? requestedId : g.rootId;
    return g;
}

QSet<qint64> franchiseVisibleIds(const FranchiseGraph& graph, const QSet<FranchiseRelationType>& hidden)
{
    QSet<qint64> seen;
    const FranchiseNode* focus = graph.node(graph.focusId);
    if (graph.isEmpty() || !focus)
        return seen;
    seen.insert(graph.focusId);
    std::vector<qint64> stack{graph.focusId};
    while (!stack.empty()) {
        const qint64 id = stack.back();
        stack.pop_back();
        const FranchiseNode* n = graph.node(id);
        if (!n)
            continue;
        // An edge's kind is stored on its child, so going up tests this node's own relation and
        // going down tests the child's. With sequels hidden and the focus a sequel, its parent
        // stays out while its summary child is reached.
        if (n->parentId && !seen.contains(*n->parentId) && graph.node(*n->parentId) &&
            !(n->relation && hidden.contains(*n->relation))) {
            seen.insert(*n->parentId);
            stack.push_back(*n->parentId);
        }
        for (const qint64 c : n->children) {
            const FranchiseNode* child = graph.node(c);
            if (!child || seen.contains(c))
                continue;
            if (child->relation && hidden.contains(*child->relation))
                continue;
            // Marked when pushed, not when popped, so no id enters the stack twice.
            seen.insert(c);
            stack.push_back(c);
        }
    }
    return seen;
}
