// Layout and routing benchmark of the franchise graph (target: 50 ms for 500 titles).
//   bench_franchise_layout [iterations]
// Phases, each timed apart (median and minimum over the iterations):
//   read   a 500-title "GetFranchise" answer: JSON text → tree (the graph keeps 400 of them);
//   graph  the tree → graph;
//   layout plane layout of a 500-title graph made in code (links on);
//   routes tree and link routes of that layout (resampling and dashes included).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/layout/franchise_routes.h"
#include "anime_description_page/franchise/models/franchise_graph.h"
#include "anime_description_page/franchise/models/franchise_tree.h"
#include "bench_franchise_graphs.h"

namespace bench_franchise_layout_detail {

// Times the path from a JSON answer to drawable routes in four separate steps, each run through
// timeIt. The read and graph steps work on the text from answer500, while layout and routes work
// on the graph from graph500, so the two halves measure different data. Each step leaves its last
// result in a variable of main, which the next step of its half takes as input, so the steps must
// keep their order.
QJsonObject title(int id)
{
    return QJsonObject{{"animeId", id},
                       {"name", QStringLiteral("Title %1").arg(id)},
                       {"russianName", QStringLiteral("Тайтл %1").arg(id)},
                       {"image", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                       {"date", QStringLiteral("%1-04-01T00:00:00").arg(1990 + id % 30)},
                       {"kind", 1},
                       {"rating", 7.5},
                       {"episodes", 12}};
}

// 500 titles: 25 sequel lines of 20 below the root, every fifth title listing a title of the
// next line again (a link).
QByteArray answer500()
{
    QJsonArray lines;
    int id = 2;
    for (int line = 0; line < 25; ++line) {
        QJsonObject tail;
        std::vector<int> ids;
        for (int i = 0; i < 20 && id <= 500; ++i)
            ids.push_back(id++);
        // Goes from the last title to the first, because QJsonObject holds values: a title's
        // sequel must be complete before it is put in. After the loop, tail is the line's first
        // title with the rest nested inside.
        for (int i = int(ids.size()) - 1; i >= 0; --i) {
            QJsonArray related;
            if (!tail.isEmpty())
                related.append(QJsonObject{{"type", 2}, {"anime", tail}});
            // Adding 20 gives the same position in the next line: title 5 lists 25. The last one
            // to pass is 480, listing 500.
            if (ids[std::size_t(i)] % 5 == 0 && ids[std::size_t(i)] + 20 <= 500)
                related.append(QJsonObject{{"type", 4}, {"anime", QJsonObject{{"anime", title(ids[std::size_t(i)] + 20)}}}});
            tail = QJsonObject{{"anime", title(ids[std::size_t(i)])}, {"related", related}};
        }
        lines.append(QJsonObject{{"type", 1 + line % 9}, {"anime", tail}});
    }
    const QJsonObject root{{"anime", title(1)}, {"related", lines}};
    return QJsonDocument(QJsonObject{{"name", "bench"}, {"root", root}}).toJson(QJsonDocument::Compact);
}

struct Stats {
    double median;
    double min;
};

// Needs n of at least 1, since the results are read without an empty check.
Stats timeIt(int n, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // For an even n this is the upper of the two middle values: with 30 runs, index 15, the 16th
    // smallest.
    return {ms[ms.size() / 2], ms.front()};
}

} // namespace bench_franchise_layout_detail
using namespace bench_franchise_layout_detail;
using bench_franchise_graphs::graph500;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1 run.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const QByteArray text = answer500();
    // Uses every step's result and is printed at the end. It adds up over the runs, so compare it
    // only between calls with the same iteration count.
    long checksum = 0;

    std::optional<FranchiseTree> tree;
    const Stats read = timeIt(n, [&] {
        tree = FranchiseTree::fromJson(QJsonDocument::fromJson(text).object());
        checksum += tree ? tree->nodeCount() : 0;
    });
    FranchiseGraph fromAnswer;
    const Stats graph = timeIt(n, [&] {
        fromAnswer = buildFranchiseGraph(*tree, 1);
        checksum += fromAnswer.nodeCount();
    });
    const FranchiseGraph big = graph500();
    const QSet<qint64> visible = franchiseVisibleIds(big, {});
    FranchisePlaneLayout layout;
    const Stats place = timeIt(n, [&] {
        layout = buildFranchisePlaneLayout(big, big.links, visible);
        checksum += layout.nodes.size();
    });
    const Stats route = timeIt(n, [&] {
        const QList<FranchiseRoute> routes = buildFranchiseRoutes(layout);
        checksum += routes.size();
    });
    std::printf("answer: %d titles read, %d in the graph, %d links; code graph: %d titles, %d placed, %d links\n",
                tree ? tree->nodeCount() : 0, fromAnswer.nodeCount(), int(fromAnswer.links.size()), big.nodeCount(),
                int(layout.nodes.size()), int(layout.links.size()));
    std::printf("%-8s median %7.2f ms   min %7.2f ms\n", "read", read.median, read.min);
    std::printf("%-8s median %7.2f ms   min %7.2f ms\n", "graph", graph.median, graph.min);
    std::printf("%-8s median %7.2f ms   min %7.2f ms\n", "layout", place.median, place.min);
    std::printf("%-8s median %7.2f ms   min %7.2f ms\n", "routes", route.median, route.min);
    // A sum of four medians, not the median of whole passes; the target is only printed and does
    // not change the exit code.
    std::printf("total    median %7.2f ms (target 50 ms)   checksum %ld\n",
                read.median + graph.median + place.median + route.median, checksum);
    return 0;
}
