// The franchise answer ("GetFranchise") from reading to routes: any text gives a tree or nothing,
// never a crash. A tree gives a graph within its limits (at most 400 titles, depth below 25, every
// parent made before its child, at most one link per pair and none to itself), and the graph's
// layout and routes stay finite.
#include <QByteArray>
#include <QJsonDocument>
#include <cmath>
#include <cstdint>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/layout/franchise_routes.h"
#include "anime_description_page/franchise/models/franchise_graph.h"
#include "anime_description_page/franchise/models/franchise_tree.h"
#include "fuzz_check.h"
#include "fuzz_qt.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzqt::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    QString why;
    const auto tree = FranchiseTree::fromJson(doc.object(), &why);
    if (!tree) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    FUZZ_CHECK(tree->nodeCount() >= 1);
    const qint64 requested = tree->nodeCount() > 1 && tree->node(1).anime ? tree->node(1).anime->animeId : 0;
    const FranchiseGraph graph = buildFranchiseGraph(*tree, requested);
    FUZZ_CHECK(graph.nodeCount() <= FranchiseGraph::kMaxNodes);
    FUZZ_CHECK(graph.nodes.size() == graph.order.size());
    FUZZ_CHECK(graph.isEmpty() || graph.nodes.contains(graph.focusId));
    QSet<qint64> made;
    for (const qint64 id : graph.order) {
        const FranchiseNode& n = graph.nodes[id];
        FUZZ_CHECK(id != 0 && n.id == id);
        FUZZ_CHECK(n.depth >= 0 && n.depth < FranchiseGraph::kMaxDepth);
        FUZZ_CHECK(!n.parentId || made.contains(*n.parentId));
        made.insert(id);
    }
    QSet<std::pair<qint64, qint64>> pairs;
    for (const FranchisePlaneEdge& l : graph.links) {
        FUZZ_CHECK(l.fromId != l.toId);
        FUZZ_CHECK(graph.nodes.contains(l.fromId) && graph.nodes.contains(l.toId));
        const std::pair<qint64, qint64> key{qMin(l.fromId, l.toId), qMax(l.fromId, l.toId)};
        FUZZ_CHECK(!pairs.contains(key));
        pairs.insert(key);
    }
    const QSet<qint64> visible = franchiseVisibleIds(graph, {FranchiseRelationType::other});
    const FranchisePlaneLayout layout = buildFranchisePlaneLayout(graph, graph.links, visible);
    FUZZ_CHECK(layout.nodes.size() == visible.size());
    for (const FranchiseRoute& r : buildFranchiseRoutes(layout)) {
        for (const QPointF& p : r.points)
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    return 0;
}
