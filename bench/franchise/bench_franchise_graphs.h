#pragma once
// The 500-title franchise graph the franchise benchmarks share, made in code. Header-only.
#include <QDate>
#include <QDateTime>
#include <memory>

#include "anime_description_page/franchise/models/franchise_graph.h"
#include "anime_description_page/models/anime.h"

namespace bench_franchise_graphs {

// A graph of 500 titles made in code: a branching tree with 100 links.
inline FranchiseGraph graph500()
{
    FranchiseGraph g;
    for (int id = 1; id <= 500; ++id) {
        FranchiseNode n;
        n.id = id;
        n.anime = std::make_shared<Anime>();
        n.anime->animeId = id;
        n.anime->name = QStringLiteral("Title %1").arg(id);
        n.anime->russianName = QStringLiteral("Тайтл %1").arg(id);
        n.anime->date = QDateTime(QDate(1990 + id % 30, 1, 1), QTime(0, 0));
        if (id > 1) {
            const qint64 parent = id <= 6 ? 1 : (id - 2) / 5 + 1;
            n.parentId = parent;
            n.relation = FranchiseRelation::kAll[std::size_t(id % 9)];
            n.depth = g.nodes[parent].depth + 1;
            g.nodes[parent].children.append(id);
        }
        g.nodes.insert(id, n);
        g.order.append(id);
    }
    for (int i = 0; i < 100; ++i)
        g.links.append(FranchisePlaneEdge{qint64(7 + i * 3), qint64(300 - i), FranchiseRelationType::other});
    g.rootId = 1;
    g.focusId = 1;
    return g;
}

} // namespace bench_franchise_graphs
