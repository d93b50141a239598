#pragma once
// Small builders for the franchise tests: title objects and answer nodes as the backend writes
// them, trees and graphs made in code, and plane layouts with cards at chosen positions.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/models/franchise_graph.h"
#include "anime_description_page/franchise/models/franchise_tree.h"

namespace franchise_fixture {

// A title object of the answer; `date` empty for none.
inline QJsonObject title(qint64 id, const QString& date = {})
{
    QJsonObject o{{"animeId", id}, {"name", QStringLiteral("Title %1").arg(id)}, {"russianName", QStringLiteral("Тайтл %1").arg(id)},
                  {"image", QStringLiteral("https://img.example/%1.jpg").arg(id)}, {"kind", 1}};
    if (!date.isEmpty())
        o.insert("date", date);
    return o;
}

// An answer node: a title and its relations (kind id, node).
inline QJsonObject node(const QJsonObject& anime, const QList<std::pair<QJsonValue, QJsonObject>>& related = {})
{
    QJsonArray list;
    for (const auto& [type, child] : related)
        list.append(QJsonObject{{"type", type}, {"anime", child}});
    return QJsonObject{{"anime", anime}, {"related", list}};
}

inline QJsonObject answer(const QJsonObject& root, const QJsonValue& name = QStringLiteral("Франшиза"))
{
    return QJsonObject{{"name", name}, {"root", root}};
}

inline AnimePtr anime(qint64 id, std::optional<QDate> date = std::nullopt)
{
    auto a = std::make_shared<Anime>();
    a->animeId = id;
    a->name = QStringLiteral("Title %1").arg(id);
    if (date)
        a->date = QDateTime(*date, QTime(0, 0));
    return a;
}

// A graph made in code: nodes by (id, parent, relation, date year or 0), root first.
struct NodeSpec {
    qint64 id;
    qint64 parent; // 0: root
    FranchiseRelationType relation = FranchiseRelationType::sequel;
    int year = 0;
};

inline FranchiseGraph graphOf(const QList<NodeSpec>& specs, qint64 focus)
{
    FranchiseGraph g;
    for (const NodeSpec& s : specs) {
        FranchiseNode n;
        n.id = s.id;
        n.anime = anime(s.id, s.year ? std::optional<QDate>(QDate(s.year, 1, 1)) : std::nullopt);
        if (s.parent) {
            n.parentId = s.parent;
            n.relation = s.relation;
            n.depth = g.nodes[s.parent].depth + 1;
            g.nodes[s.parent].children.append(s.id);
        } else {
            g.rootId = s.id;
        }
        g.nodes.insert(s.id, n);
        g.order.append(s.id);
    }
    g.focusId = focus;
    return g;
}

inline QSet<qint64> allIds(const FranchiseGraph& g)
{
    return QSet<qint64>(g.order.begin(), g.order.end());
}

// A layout with cards at the given positions; no tree edges unless given.
inline FranchisePlaneLayout planeOf(const QList<std::tuple<qint64, double, double>>& cards,
                                    QList<FranchisePlaneEdge> edges = {}, QList<FranchisePlaneEdge> links = {})
{
    QList<FranchisePlaneNode> nodes;
    for (const auto& [id, x, y] : cards) {
        FranchiseNode n;
        n.id = id;
        n.anime = anime(id);
        nodes.append(FranchisePlaneNode{n, x, y, false});
    }
    const qint64 focus = cards.isEmpty() ? 0 : std::get<0>(cards.first());
    return FranchisePlaneLayout(focus, std::move(edges), std::move(nodes), std::move(links));
}

} // namespace franchise_fixture
