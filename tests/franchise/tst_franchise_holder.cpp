// The franchise state of a title page on the fake backend: one request with the title and user
// ids, the outcomes (many titles, one, failed, unreadable), no notification or build after
// disposal while loading, the legend choices and the plane they rebuild, the summary line, and
// the shared card states; then the button on a host with the state above it, and the full-screen
// page's legend chips and recenter button under clicks.
#include <QApplication>
#include <QJsonArray>
#include <QLineF>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/screens/franchise_fullscreen_page.h"
#include "anime_description_page/franchise/widgets/franchise_graph_button.h"
#include "anime_description_page/providers/anime_provider.h"
#include "franchise_fixture.h"
#include "anime_description_page/franchise/widgets/franchise_graph_view.h"
#include "anime_description_page/franchise/widgets/franchise_legend.h"
#include "components/buttons/kit_icon_button.h"
#include "navigation/nav_route.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "title_page/title_page_fixture.h"

using namespace franchise_fixture;
using T = FranchiseRelationType;

namespace tst_franchise_holder_detail {

QJsonObject shortNode(qint64 id, const QString& date, const QList<std::pair<QJsonValue, QJsonObject>>& related = {})
{
    return node(testsupport::titleJson(id, {}, {}, date), related);
}

// 1 (2006) ─sequel→ 2 (2010) ─sequel→ 3 (2019); 1 ─sideStory→ 4 (2008); 4 lists 3 again (a link).
QByteArray manyTitles()
{
    const QJsonObject json = answer(shortNode(
        1, "2006-04-01T00:00:00",
        {{2, shortNode(2, "2010-01-01T00:00:00", {{2, shortNode(3, "2019-01-01T00:00:00")}})},
         {5, shortNode(4, "2008-01-01T00:00:00", {{9, shortNode(3, "2019-01-01T00:00:00")}})}}));
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// A left click on the legend's chip of `type` (nothing: the links chip); false when it is not shown.
bool clickChip(FranchiseLegend* legend, std::optional<FranchiseRelationType> type)
{
    for (const FranchiseLegend::Chip& c : legend->chips())
        if (c.type == type) {
            QTest::mouseClick(legend, Qt::LeftButton, {}, c.rect.center().toPoint());
            return true;
        }
    return false;
}

std::optional<FranchiseLegend::Chip> chipOf(const FranchiseLegend* legend, std::optional<FranchiseRelationType> type)
{
    for (const FranchiseLegend::Chip& c : legend->chips())
        if (c.type == type)
            return c;
    return std::nullopt;
}

} // namespace tst_franchise_holder_detail
using namespace tst_franchise_holder_detail;

class TestFranchiseHolder : public QObject {
    Q_OBJECT

    std::unique_ptr<title_page_test::Fixture> f_;

private slots:
    void init() { f_ = std::make_unique<title_page_test::Fixture>(); }
    void cleanup() { f_.reset(); }

    void loadsOnceWithTheTitleAndUser()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        FranchiseProvider holder(2);
        QSignalSpy changed(&holder, &ChangeNotifier::changed);
        QCoro::Task<void> first = holder.load();
        QVERIFY(holder.loading());
        QVERIFY(testsupport::run(holder.load())); // a second load while one runs: nothing
        QVERIFY(testsupport::run(std::move(first)));
        QVERIFY(holder.loaded() && !holder.loading() && holder.hasData());
        QCOMPARE(holder.nodeCount(), 4);
        QCOMPARE(holder.graph()->focusId, 2);
        QCOMPARE(changed.count(), 2);
        QVERIFY(testsupport::run(holder.load()));
        const auto requests = f_->backend->requests(QStringLiteral("GetFranchise"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query(QStringLiteral("id")), QStringLiteral("2"));
        QCOMPARE(requests.first().query(QStringLiteral("userId")), QStringLiteral("77"));
        // Links are off at first; the plane holds every title.
        QCOMPARE(holder.plane()->nodes.size(), 4);
        QVERIFY(holder.plane()->links.isEmpty());
        QCOMPARE(franchiseSummary(holder.graph(), holder.plane().get()), QStringLiteral("4 тайтла · 2006–2019"));
    }

    void outcomesWithoutData_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("nodes");
        QTest::newRow("failed") << 500 << QByteArray("{}") << 0;
        QTest::newRow("unreadable") << 200 << QByteArray(R"({"name":5,"root":{"anime":{"animeId":1}}})") << 0;
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << 0;
        QTest::newRow("one title") << 200 << QByteArray(R"({"name":"x","root":{"anime":{"animeId":2}}})") << 1;
    }
    void outcomesWithoutData()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, nodes);
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(body, status));
        FranchiseProvider holder(2);
        QVERIFY(testsupport::run(holder.load()));
        QVERIFY(holder.loaded());
        QCOMPARE(holder.nodeCount(), nodes);
        QVERIFY(testsupport::run(holder.load()));
        QCOMPARE(f_->backend->requests(QStringLiteral("GetFranchise")).size(), 1); // no retry
        // The button shows nothing for any of these.
        QWidget host;
        FranchiseProviderRiverpod::attach(&host, &holder);
        auto* button = new FranchiseGraphButton(nullptr, &host);
        host.show();
        QVERIFY(testsupport::waitUntil([&] { return button->isVisible(); }));
        QCoreApplication::processEvents();
        QVERIFY(!button->isShown());
        QCOMPARE(button->height(), 0);
    }

    void disposedWhileLoadingStaysQuiet()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()).after(200));
        FranchiseProvider holder(2);
        QCoro::Task<void> task = holder.load();
        QSignalSpy changed(&holder, &ChangeNotifier::changed);
        holder.dispose();
        QVERIFY(testsupport::run(std::move(task)));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!holder.loaded() && !holder.graph() && !holder.plane());
        // Deleted while loading: the answer finds nothing to touch.
        auto* gone = new FranchiseProvider(2);
        QCoro::Task<void> late = gone->load();
        delete gone;
        QVERIFY(testsupport::run(std::move(late)));
    }

    void legendChoicesRebuildThePlane()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        FranchiseProvider holder(1);
        QVERIFY(testsupport::run(holder.load()));
        const auto first = holder.plane();
        holder.toggleType(T::sideStory);
        QVERIFY(holder.plane() != first);
        QCOMPARE(holder.plane()->nodes.size(), 3);
        QCOMPARE(franchiseSummary(holder.graph(), holder.plane().get()), QStringLiteral("3 из 4 тайтла · 2006–2019"));
        // Links on while their kind (other) is shown; the side story stays hidden.
        holder.toggleLinks();
        QVERIFY(holder.showLinks());
        QVERIFY(holder.plane()->links.isEmpty()); // 4 is not placed
        holder.toggleType(T::sideStory);
        QCOMPARE(holder.plane()->links, (QList<FranchisePlaneEdge>{{4, 3, T::other}}));
        holder.toggleType(T::other);
        QVERIFY(holder.plane()->links.isEmpty());
        QCOMPARE(holder.hiddenTypes(), (QSet<T>{T::other}));
        // Every kind next to the focus hidden: the focus alone.
        holder.toggleType(T::sequel);
        holder.toggleType(T::sideStory);
        QCOMPARE(franchiseSummary(holder.graph(), holder.plane().get()), QStringLiteral("1 из 4 тайтла · 2006–2019"));
    }

    void summaryNounsAndYears_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("noun");
        QTest::newRow("21") << 21 << QStringLiteral("21 тайтл");
        QTest::newRow("22") << 22 << QStringLiteral("22 тайтла");
        QTest::newRow("12") << 12 << QStringLiteral("12 тайтлов");
        QTest::newRow("11") << 11 << QStringLiteral("11 тайтлов");
        QTest::newRow("1") << 1 << QStringLiteral("1 тайтл");
        QTest::newRow("105") << 105 << QStringLiteral("105 тайтлов");
    }
    void summaryNounsAndYears()
    {
        QFETCH(int, total);
        QFETCH(QString, noun);
        QList<NodeSpec> specs{{1, 0, T::sequel, 2011}};
        for (int i = 2; i <= total; ++i)
            specs.append({i, 1, T::sequel, 2011});
        const FranchiseGraph g = graphOf(specs, 1);
        QCOMPARE(franchiseSummary(&g, nullptr), noun + QStringLiteral(" · 2011"));
        // No dates at all: no years.
        FranchiseGraph undated = g;
        for (auto& n : undated.nodes)
            n.anime = anime(n.id);
        QCOMPARE(franchiseSummary(&undated, nullptr), noun);
    }

    void cardStatesAreSharedAndDisposedOnlyWhenUnheld()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        auto* holder = new FranchiseProvider(1);
        QVERIFY(testsupport::run(holder->load()));
        const FranchiseNode& n2 = holder->graph()->nodes[2];
        const AnimeProviderPtr kept = holder->providerFor(n2);
        QCOMPARE(holder->providerFor(n2), kept);
        QCOMPARE(kept->anime->animeId, 2);
        int keptHeard = 0;
        QObject::connect(kept.get(), &ChangeNotifier::changed, [&] { ++keptHeard; });
        // The other card's state, held by the holder alone: its listener goes with its disposal.
        std::weak_ptr<AnimeProvider> unheld = holder->providerFor(holder->graph()->nodes[3]);
        int unheldHeard = 0;
        QObject::connect(unheld.lock().get(), &ChangeNotifier::changed, [&] { ++unheldHeard; });
        unheld.lock()->notifyListeners();
        QCOMPARE(unheldHeard, 1);
        delete holder; // a title page opened from the graph still holds its state
        QVERIFY(unheld.expired());
        // The held state is alive and still tells its listeners (a disposed one would not).
        QCOMPARE(kept->anime->animeId, 2);
        QVERIFY(kept.use_count() == 1);
        kept->notifyListeners();
        QCOMPARE(keptHeard, 1);
    }

    void buttonShowsForManyTitlesAndSizes()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        FranchiseProvider holder(2);
        QWidget host;
        FranchiseProviderRiverpod::attach(&host, &holder);
        auto* button = new FranchiseGraphButton(nullptr, &host);
        (new QVBoxLayout(&host))->addWidget(button);
        QVERIFY(!holder.loading() && !holder.loaded()); // nothing before the first frame
        host.resize(1280, 200);
        host.show();
        QVERIFY(testsupport::waitUntil([&] { return button->isShown(); }));
        QCOMPARE(f_->backend->requests(QStringLiteral("GetFranchise")).size(), 1);
        QVERIFY(testsupport::waitUntil([&] { return button->height() > 0; }));
        // Without a holder above it: nothing, and no request.
        QWidget lone;
        auto* orphan = new FranchiseGraphButton(nullptr, &lone);
        lone.show();
        QVERIFY(testsupport::waitUntil([&] { return orphan->isVisible(); }));
        QCoreApplication::processEvents();
        QVERIFY(!orphan->isShown());
        QCOMPARE(f_->backend->requests(QStringLiteral("GetFranchise")).size(), 1);
    }

    // The full-screen page's own controls: the legend's chips (each kind, "доп. связи" for the
    // links, dimmed while they are off and listing the links' kinds once on) and the recenter
    // button; each acts on a left click only, pressed and released over it.
    void thePagesLegendAndRecenterButtonAnswerClicks()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        FranchiseProvider holder(1);
        QVERIFY(testsupport::run(holder.load()));
        QWidget window;
        FranchiseProviderRiverpod::attach(&window, &holder);
        auto* page = new FranchiseFullscreenPage({}, false, &window);
        (new QVBoxLayout(&window))->addWidget(page);
        window.resize(1280, 800);
        window.show();
        FranchiseLegend* legend = page->legend();
        FranchiseGraphView* view = page->graphView();
        QVERIFY(testsupport::waitUntil([&] { return legend->height() > 0 && view->cardCenterOnScreen(1).has_value(); }));

        auto links = chipOf(legend, std::nullopt);
        QVERIFY(links);
        QCOMPARE(links->label, QStringLiteral("доп. связи"));
        QVERIFY(links->hidden);
        QCOMPARE(links->opacity(), FranchiseLegend::kHiddenOpacity);
        const QList<FranchiseRelationType> nodeKinds = FranchiseLegend::presentKinds(*holder.graph(), false);
        const QList<FranchiseRelationType> allKinds = FranchiseLegend::presentKinds(*holder.graph(), true);
        QVERIFY(allKinds.size() > nodeKinds.size());
        auto shownKinds = [&] {
            QList<FranchiseRelationType> out;
            for (const auto& c : legend->chips())
                if (c.type)
                    out << *c.type;
            return out;
        };
        QCOMPARE(shownKinds(), nodeKinds);
        // A press on one chip released over another toggles neither.
        const QRectF sideStory = chipOf(legend, FranchiseRelationType::sideStory)->rect;
        QTest::mousePress(legend, Qt::LeftButton, {}, links->rect.center().toPoint());
        QTest::mouseRelease(legend, Qt::LeftButton, {}, sideStory.center().toPoint());
        QVERIFY(!holder.showLinks());
        QVERIFY(holder.hiddenTypes().isEmpty());
        QVERIFY(clickChip(legend, std::nullopt));
        QVERIFY(holder.showLinks());
        QVERIFY(!chipOf(legend, std::nullopt)->hidden);
        QCOMPARE(shownKinds(), allKinds);
        QVERIFY(clickChip(legend, std::nullopt));
        QVERIFY(!holder.showLinks());

        // A wheel notch off the centre moves the view; only a left click on the button brings it home.
        const QPointF home = view->center();
        const QPointF corner(view->width() * 0.9, view->height() * 0.9);
        QWheelEvent wheel(corner, view->mapToGlobal(corner), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        QVERIFY(QLineF(view->center(), home).length() > 5);
        const QPointF moved = view->center();
        QWidget* button = page->recenterButton();
        QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
        QTest::mouseClick(button, Qt::MiddleButton, {}, button->rect().center());
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center() + QPoint(button->width(), 0));
        QVERIFY(!view->isFlying());
        QCOMPARE(view->center(), moved);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(view->isFlying());
        QVERIFY(testsupport::waitUntil([&] { return QLineF(view->center(), home).length() < 0.5; }));
    }

    void openingATitleFromTheGraph()
    {
        f_->backend->setAnswer(QStringLiteral("GetFranchise"), testsupport::FakeAnswer::json(manyTitles()));
        testsupport::NavWindow nav;
        FranchiseProvider holder(1);
        RecordingVideoPlayer player;
        player.playing = true;
        auto* host = new QWidget;
        FranchiseProviderRiverpod::attach(host, &holder);
        auto* button = new FranchiseGraphButton(&player, host);
        (new QVBoxLayout(host))->addWidget(button);
        nav.nav->push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/anime/1"), {}}, [host](QWidget*) { return host; }));
        QVERIFY(testsupport::waitUntil([&] { return button->isShown() && button->height() > 0; }));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/franchise"); }));
        auto* page = nav.nav->topRoute()->widget()->findChild<FranchiseFullscreenPage*>();
        QVERIFY(page);
        QVERIFY(testsupport::waitUntil([&] { return page->graphView()->cardCenterOnScreen(2).has_value(); }));
        // Hide a kind by its legend chip, close, reopen: the choice is kept.
        QVERIFY(testsupport::waitUntil([&] { return page->legend()->height() > 0; }));
        QVERIFY(clickChip(page->legend(), FranchiseRelationType::sideStory));
        QVERIFY(holder.hiddenTypes().contains(FranchiseRelationType::sideStory));
        QTest::mouseClick(page->closeButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/anime/1"); }));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, button->height() / 2));
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/franchise"); }));
        page = nav.nav->topRoute()->widget()->findChild<FranchiseFullscreenPage*>();
        QVERIFY(page && holder.hiddenTypes().contains(FranchiseRelationType::sideStory));
        bool struck = false;
        for (const auto& chip : page->legend()->chips())
            struck = struck || (chip.type == FranchiseRelationType::sideStory && chip.hidden);
        QVERIFY(struck);
        // A tap on another title's card: the page closes, the player pauses, the title opens.
        FranchiseGraphView* view = page->graphView();
        QVERIFY(testsupport::waitUntil([&] { return view->cardCenterOnScreen(2).has_value(); }));
        QTest::mouseClick(view, Qt::LeftButton, {}, view->cardCenterOnScreen(2)->toPoint());
        QVERIFY(testsupport::waitUntil([&] { return nav.nav->currentRouteName() == QStringLiteral("/anime/2"); }));
        QVERIFY(player.calls.contains(QStringLiteral("pause(closePip)")));
        const QVariant arg = nav.nav->topRoute()->settings().arguments;
        QCOMPARE(arg.value<AnimeProviderPtr>(), holder.providerFor(holder.graph()->nodes[2]));
        const QList<NavRoute*> stack = nav.nav->routes();
        QCOMPARE(stack.size(), 3); // "/", the first title, the opened title
    }
};

QTEST_MAIN(TestFranchiseHolder)
#include "tst_franchise_holder.moc"
