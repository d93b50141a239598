// The franchise answer reader and the graph made from it: title cleaning, relation codes, repeats
// and pair links, the node and depth limits, the focus, visible titles under hidden kinds, and
// deep or repeating answers (the deepest the JSON parser accepts, long chains made in code).
#include <QJsonDocument>
#include <QtTest>

#include "franchise_fixture.h"

using namespace franchise_fixture;
using T = FranchiseRelationType;

namespace tst_franchise_graph_detail {

// Checks how franchise answers become graphs. An answer built with the fixture's helpers goes
// through FranchiseTree::fromJson and then buildFranchiseGraph, which takes the requested title id
// and settles the focus; the chains made in code skip the JSON and grow a tree with addRelation.
// graphOfAnswer joins the two steps for answers that must be readable and aborts the run with
// qFatal otherwise, because QVERIFY cannot be used in a function that returns a value. Tests that
// expect a refusal call fromJson themselves and look at the reason.
FranchiseGraph graphOfAnswer(const QJsonObject& json, qint64 requested)
{
    const auto tree = FranchiseTree::fromJson(json);
    if (!tree)
        qFatal("answer not read");
    return buildFranchiseGraph(*tree, requested);
}

QList<qint64> childIds(const FranchiseGraph& g, qint64 id)
{
    QList<qint64> out;
    for (const FranchiseNode* n : g.childrenOf(id))
        out.append(n->id);
    return out;
}

} // namespace tst_franchise_graph_detail
using namespace tst_franchise_graph_detail;

Q_DECLARE_METATYPE(FranchiseRelationType)

class TestFranchiseGraph : public QObject {
    Q_OBJECT

private slots:
    void relationCodes_data()
    {
        QTest::addColumn<QJsonValue>("wire");
        QTest::addColumn<FranchiseRelationType>("kind");
        QTest::newRow("number 3") << QJsonValue(3) << T::sameSetting;
        QTest::newRow("text 3") << QJsonValue("3") << T::sameSetting;
        // A JSON number is cut to its whole part, but text must be a whole number by itself: 3.7
        // gives kind 3, while "3.7" falls back to other.
        QTest::newRow("real 3.7 truncates") << QJsonValue(3.7) << T::sameSetting;
        QTest::newRow("text 3.7") << QJsonValue("3.7") << T::other;
        QTest::newRow("1 prequel") << QJsonValue(1) << T::prequel;
        QTest::newRow("8 parent story") << QJsonValue(8) << T::parentStory;
        QTest::newRow("9 by its id") << QJsonValue(9) << T::other;
        QTest::newRow("0") << QJsonValue(0) << T::other;
        QTest::newRow("10") << QJsonValue(10) << T::other;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << T::other;
        QTest::newRow("words") << QJsonValue("sequel") << T::other;
        QTest::newRow("huge") << QJsonValue(1e300) << T::other;
    }
    void relationCodes()
    {
        QFETCH(QJsonValue, wire);
        QFETCH(FranchiseRelationType, kind);
        QCOMPARE(FranchiseRelation::fromId(wire), kind);
        // The same code inside an answer.
        const FranchiseGraph g = graphOfAnswer(answer(node(title(1), {{wire, node(title(2))}})), 1);
        QCOMPARE(g.nodes.value(2).relation, std::optional<FranchiseRelationType>(kind));
    }

    void labelsAndIds()
    {
        QCOMPARE(FranchiseRelation::id(T::prequel), 1);
        QCOMPARE(FranchiseRelation::id(T::other), 9);
        QCOMPARE(FranchiseRelation::shownLabel(T::sequel), QStringLiteral("продолжение"));
        QCOMPARE(FranchiseRelation::label(T::fullStory), QStringLiteral("Развёрнутая история"));
    }

    void titleCleaning()
    {
        // Badly typed numbers must not reject the title: "42" is read as 42, 12.9 as 12, while
        // "x", true and the absent userRating give 0.
        QJsonObject t{{"animeId", "42"},        {"episodes", 12.9},      {"currentEpisodes", "x"},
                      {"memberCount", true},    {"name", QJsonValue()},  {"image", "  none  "},
                      {"imageWorldArt", "https://a/missing_original.jpg"}, {"fullImageLink", 5},
                      {"malImage", " https://mal/x.jpg "}, {"rating", "7.5"}, {"date", 20240101},
                      {"category", "extra key"}};
        QString why;
        const AnimePtr a = franchiseAnimeFromJson(t, &why);
        QVERIFY2(a, qPrintable(why));
        QCOMPARE(a->animeId, 42);
        QCOMPARE(a->episodes, 12);
        QCOMPARE(a->currentEpisodes, 0);
        QCOMPARE(a->memberCount, 0);
        QCOMPARE(a->userRating, 0);
        QCOMPARE(a->name, QString());
        QCOMPARE(a->russianName, QString());
        // Three ways to have no image: the word none after trimming, an address ending in
        // missing_original.jpg, and a value that is not text. A usable address is kept with its
        // outer spaces removed.
        QVERIFY(!a->image);
        QVERIFY(!a->imageWorldArt);
        QVERIFY(!a->fullImageLink);
        QCOMPARE(a->malImage, std::optional<QString>(QStringLiteral("https://mal/x.jpg")));
        QCOMPARE(a->rating, 7.5);
        QVERIFY(!a->date);
        QCOMPARE(a->kind.kindId, std::optional<qint64>(10));
        QCOMPARE(a->category, std::optional<QString>(QStringLiteral("extra key")));

        QJsonObject dated = title(1, QStringLiteral("2006-04-03T00:00:00"));
        QCOMPARE(franchiseAnimeFromJson(dated)->date->date(), QDate(2006, 4, 3));
        dated.insert("date", "not a date");
        QVERIFY(!franchiseAnimeFromJson(dated)->date);
        // The start of the Unix epoch counts as no date, although it parses.
        dated.insert("date", "1970-01-01T00:00:00.000");
        QVERIFY(!franchiseAnimeFromJson(dated)->date);
    }

    void unreadableAnswers_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("no root") << QJsonObject{{"name", "x"}};
        QTest::newRow("root not an object") << QJsonObject{{"root", QJsonArray{1}}};
        QTest::newRow("root without anime") << QJsonObject{{"root", QJsonObject{{"related", QJsonArray{}}}}};
        QTest::newRow("name a number") << answer(node(title(1)), 5);
        QJsonObject badName = title(2);
        badName.insert("russianName", QJsonArray{});
        QTest::newRow("title name a list deep down") << answer(node(title(1), {{2, node(badName)}}));
        QJsonObject badStatus = title(1);
        badStatus.insert("status", 3);
        QTest::newRow("title the list reader rejects") << answer(node(badStatus));
        // The relation's anime is an object and so counts as a node, whose missing title is fatal.
        // In tolerantAnswers the same key holding the number 7 merely drops the entry.
        QTest::newRow("related node without anime")
            << answer(QJsonObject{{"anime", title(1)},
                                  {"related", QJsonArray{QJsonObject{{"type", 2}, {"anime", QJsonObject{{"anime", 3}}}}}}});
    }
    void unreadableAnswers()
    {
        QFETCH(QJsonObject, json);
        QString why;
        QVERIFY(!FranchiseTree::fromJson(json, &why));
        QVERIFY(!why.isEmpty());
    }

    void tolerantAnswers()
    {
        // Null name and related, entries that are not relations, a related value of another type.
        QJsonObject root{{"anime", title(1)},
                         {"related", QJsonArray{5, QJsonObject{{"type", 2}, {"anime", 7}}, QJsonObject{{"type", 2}},
                                                QJsonObject{{"type", 2}, {"anime", QJsonObject{{"anime", title(2)}, {"related", "x"}}}}}}};
        const auto tree = FranchiseTree::fromJson(QJsonObject{{"name", QJsonValue()}, {"root", root}});
        QVERIFY(tree);
        QCOMPARE(tree->name, QString());
        // Of the four entries the 5, the one whose anime is 7 and the one without anime are
        // skipped. The root and title 2 remain, and the text in title 2's related reads as no
        // relations.
        QCOMPARE(tree->nodeCount(), 2);
        QCOMPARE(tree->root().related.size(), 1);
        QCOMPARE(tree->node(tree->root().related.first().node).anime->animeId, 2);
    }

    void repeatsAndLinks()
    {
        // 1 ─sequel→ 2 ─sideStory→ 4 ─sequel→ 5, 1 ─prequel→ 3 ─summary→ 4: 4 stays under 2 and 3
        // links to it. 2 lists its parent again, 3 lists itself, 1 lists its child 2 again:
        // nothing more. 3 lists 5 twice (other, then sameSetting) and that 5 lists 3 back: one
        // link, the first.
        const QJsonObject json = answer(node(
            title(1), {{2, node(title(2), {{5, node(title(4), {{2, node(title(5))}})}, {1, node(title(1))}})},
                       {1, node(title(3), {{7, node(title(4))},
                                           {3, node(title(3))},
                                           {9, node(title(5))},
                                           {3, node(title(5), {{9, node(title(3))}})}})},
                       {2, node(title(2))}}));
        const FranchiseGraph g = graphOfAnswer(json, 1);
        // Nodes are taken depth first, and the first visit fixes the parent: 2's whole branch
        // comes before 3. Going level by level would give 1, 2, 3, 4, 5 and put 5 under 3 at depth
        // 2 instead of under 4 at depth 3.
        QCOMPARE(g.order, (QList<qint64>{1, 2, 4, 5, 3}));
        QCOMPARE(g.nodes.value(4).parentId, std::optional<qint64>(2));
        QCOMPARE(g.nodes.value(4).relation, std::optional<T>(T::sideStory));
        QCOMPARE(g.nodes.value(5).depth, 3);
        QCOMPARE(childIds(g, 1), (QList<qint64>{2, 3}));
        QCOMPARE(g.links, (QList<FranchisePlaneEdge>{{3, 4, T::summary}, {3, 5, T::other}}));
        QVERIFY(childIds(g, 99).isEmpty());
    }

    void limits()
    {
        // 402 children: the 401st distinct title and its subtree are dropped.
        QList<std::pair<QJsonValue, QJsonObject>> many;
        // Offers 805 titles in all: the root, 402 children and one child under each of them. The
        // 10000 offset keeps those ids clear of 2 to 403, so none is merged as a repeat.
        for (int i = 2; i <= 403; ++i)
            many.append({2, node(title(i), {{2, node(title(10000 + i))}})});
        const FranchiseGraph wide = graphOfAnswer(answer(node(title(1), many)), 1);
        QCOMPARE(wide.nodeCount(), FranchiseGraph::kMaxNodes);
        // A chain of 30: depths 0 to 24 are kept.
        FranchiseTree chain(anime(1));
        // Node 0 is the root. addRelation returns the new node's index, and passing it back hangs
        // the next title one level lower.
        int at = 0;
        for (int i = 2; i <= 30; ++i)
            at = chain.addRelation(at, T::sequel, anime(i));
        const FranchiseGraph deep = buildFranchiseGraph(chain, 30);
        // A chain has one node per level, so the node count shows the depth limit. Title i sits at
        // depth i - 1, which makes 25 the last one kept.
        QCOMPARE(deep.nodeCount(), FranchiseGraph::kMaxDepth);
        QCOMPARE(deep.nodes.value(25).depth, 24);
        QCOMPARE(deep.focusId, 1); // 30 was cut, so the root is the focus
    }

    void rootWithoutIdGivesEmptyGraph()
    {
        // The tree can still be read, but a root without an id leaves nothing to hang nodes on:
        // title 2 is dropped although it has an id and was requested.
        QJsonObject noId = title(0);
        noId.remove("animeId");
        const FranchiseGraph g = graphOfAnswer(answer(node(noId, {{2, node(title(2))}})), 2);
        QVERIFY(g.isEmpty());
        QCOMPARE(g.focusId, 0);
        QVERIFY(franchiseVisibleIds(g, {}).isEmpty());
    }

    void visibleIds()
    {
        // 1 ─sequel→ 2 ─sideStory→ 3 ─sequel→ 4; 1 ─prequel→ 5.
        const FranchiseGraph g = graphOf({{1, 0}, {2, 1, T::sequel}, {3, 2, T::sideStory}, {4, 3, T::sequel}, {5, 1, T::prequel}}, 2);
        QCOMPARE(franchiseVisibleIds(g, {}), (QSet<qint64>{1, 2, 3, 4, 5}));
        // Visibility spreads from the focus along relations in both directions and stops at a
        // hidden kind. Without side stories 3 is cut off and takes 4 with it, although 4 is a
        // sequel. Without sequels the step from 2 up to 1 is closed, so 1 and 5 go, and 4 goes
        // too.
        QCOMPARE(franchiseVisibleIds(g, {T::sideStory}), (QSet<qint64>{1, 2, 5}));
        QCOMPARE(franchiseVisibleIds(g, {T::sequel}), (QSet<qint64>{2, 3}));
        QSet<T> every(FranchiseRelation::kAll.begin(), FranchiseRelation::kAll.end());
        // The focus stays visible even with every kind hidden.
        QCOMPARE(franchiseVisibleIds(g, every), (QSet<qint64>{2}));
        FranchiseGraph lost = g;
        lost.focusId = 77;
        QVERIFY(franchiseVisibleIds(lost, {}).isEmpty());
    }

    void deepestAnswerTheParserAccepts()
    {
        // Grow a chain answer until the JSON parser refuses it; read the deepest it accepts.
        auto text = [](int levels) {
            // Each level adds a node object, a related array and a relation object, three levels
            // of nesting closed by }]}. Ids run from 1 down the chain, and the innermost title has
            // id 0.
            QByteArray s;
            for (int i = 1; i <= levels; ++i)
                s += "{\"anime\":{\"animeId\":" + QByteArray::number(i) + "},\"related\":[{\"type\":2,\"anime\":";
            s += "{\"anime\":{\"animeId\":0}}";
            for (int i = 1; i <= levels; ++i)
                s += "}]}";
            return "{\"name\":\"deep\",\"root\":" + s + "}";
        };
        int accepted = 0;
        for (int levels = 100; levels < 5000; levels += 10) {
            QJsonParseError e;
            QJsonDocument::fromJson(text(levels), &e);
            if (e.error != QJsonParseError::NoError)
                break;
            accepted = levels;
        }
        // Still 0 if even 100 levels were refused. Steps of 10 find the parser's limit to within
        // 10 levels.
        QVERIFY(accepted >= 100);
        const QJsonObject json = QJsonDocument::fromJson(text(accepted)).object();
        const auto tree = FranchiseTree::fromJson(json);
        QVERIFY(tree);
        QCOMPARE(tree->nodeCount(), accepted + 1);
        const FranchiseGraph g = buildFranchiseGraph(*tree, 1);
        QCOMPARE(g.nodeCount(), FranchiseGraph::kMaxDepth);
    }

    void longChainsAndRepeatsMadeInCode()
    {
        // 2,000 levels of one chain.
        FranchiseTree chain(anime(1));
        int at = 0;
        for (int i = 2; i <= 2000; ++i)
            at = chain.addRelation(at, T::sequel, anime(i));
        QCOMPARE(buildFranchiseGraph(chain, 1).nodeCount(), FranchiseGraph::kMaxDepth);

        // A lists B lists A … 1,000 times: two titles, no link (they are parent and child).
        FranchiseTree pingPong(anime(1));
        at = 0;
        for (int i = 0; i < 1000; ++i)
            at = pingPong.addRelation(at, i % 2 ? T::prequel : T::sequel, anime(i % 2 ? 1 : 2));
        const FranchiseGraph two = buildFranchiseGraph(pingPong, 1);
        QCOMPARE(two.order, (QList<qint64>{1, 2}));
        QVERIFY(two.links.isEmpty());

        // A, B, C, A, B, C … 1,000 times: three titles and the one link closing the circle.
        FranchiseTree circle(anime(1));
        at = 0;
        // The ids run 2, 3, 1, 2, 3, 1 below the root: i = 0 gives 2, i = 1 gives 3, i = 2 gives
        // 1.
        for (int i = 0; i < 1000; ++i)
            at = circle.addRelation(at, T::sequel, anime((i + 1) % 3 + 1));
        const FranchiseGraph three = buildFranchiseGraph(circle, 1);
        QCOMPARE(three.order, (QList<qint64>{1, 2, 3}));
        // 1 already stands as the root when 3 lists it, so the relation becomes a link and the
        // root must stay without a parent.
        QCOMPARE(three.links, (QList<FranchisePlaneEdge>{{3, 1, T::sequel}}));
        QCOMPARE(three.nodes.value(1).parentId, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestFranchiseGraph)
#include "tst_franchise_graph.moc"
