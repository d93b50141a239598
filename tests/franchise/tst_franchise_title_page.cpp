// velmora-test: timeout=300
// The "Граф франшизы" row on a real title page over the fake backend, with the franchise graph
// registered the way the main shell does it: only a signed-in administrator gets the row and the
// franchise request, and the row shows only for a franchise of more than one title (not for one
// title, a failed or an unreadable answer).
#include <QtTest>

#include "anime_description_page/franchise/franchise_registration.h"
#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/providers/franchise_provider_riverpod.h"
#include "anime_description_page/franchise/widgets/franchise_graph_button.h"
#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/description_sections.h"
#include "anime_description_page/widgets/title_tabs.h"
#include "components/pager/tab_controller.h"
#include "franchise_fixture.h"
#include "support/test_env.h"
#include "title_page/title_page_fixture.h"

using namespace franchise_fixture;

namespace tst_franchise_title_page_detail {

// Ids and relations are all that vary: the name and the third argument stay empty and every title
// gets the same 2010 date. Each pair in `related` holds the relation kind and the nested node, so
// a tree is written as nested calls.
QJsonObject shortNode(qint64 id, const QList<std::pair<QJsonValue, QJsonObject>>& related = {})
{
    return node(testsupport::titleJson(id, {}, {}, QStringLiteral("2010-01-01T00:00:00")), related);
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace tst_franchise_title_page_detail
using namespace tst_franchise_title_page_detail;

class TestFranchiseTitlePage : public QObject {
    Q_OBJECT
private slots:
    // `hasRow` says whether the button widget exists at all, `shown` whether an existing button
    // reports itself shown. The two differ for an administrator whose answer gives no franchise to
    // draw: the widget is there but stays hidden.
    void theRowShowsForAdministratorsWithAFranchise_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<bool>("shown");
        // Root 5 with 6 and 7 below it makes three titles. The root id equals the `animeId` the
        // page is opened with.
        const QByteArray many = compact(answer(shortNode(5, {{2, shortNode(6)}, {5, shortNode(7)}})));
        const QByteArray one = compact(answer(shortNode(5)));
        // The guest and the plain user get the same good answer as the administrator, so a missing
        // row can only come from their rights, not from the data.
        QTest::newRow("guest") << qint64(0) << false << many << 200 << false << false;
        QTest::newRow("user, not admin") << qint64(77) << false << many << 200 << false << false;
        QTest::newRow("admin, many titles") << qint64(77) << true << many << 200 << true << true;
        QTest::newRow("admin, one title") << qint64(77) << true << one << 200 << true << false;
        // The body is the valid three-title franchise, so the status 500 alone has to keep the row
        // hidden.
        QTest::newRow("admin, failed") << qint64(77) << true << many << 500 << true << false;
        // This parses as JSON, but `root` is a number where a node object belongs.
        QTest::newRow("admin, unreadable") << qint64(77) << true << QByteArray("{\"root\": 5}") << 200 << true << false;
    }
    void theRowShowsForAdministratorsWithAFranchise()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, admin);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(bool, hasRow);
        QFETCH(bool, shown);
        title_page_test::Fixture fx;
        // The user, the registration and the answers are all set before the page is constructed,
        // so its first requests already meet them.
        fx.signIn(userId, admin);
        registerFranchiseGraph();
        fx.answer(QStringLiteral("GetDescription"), title_page_test::description(5));
        fx.answer(QStringLiteral("Similar"), "[]");
        fx.answer(QStringLiteral("GetFranchise"), answer, status);

        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        AnimeDescriptionPage page(in);
        page.resize(400, 800);
        page.show();
        QVERIFY(testsupport::waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; }));
        page.tabs()->animateTo(TitleTabs::kDescriptionTab);
        // The animation value passes through fractions on its way, so equality with the tab's
        // index means the tab has settled.
        QVERIFY(testsupport::waitUntil([&] { return page.tabs()->animationValue() == double(TitleTabs::kDescriptionTab); }));

        // The description section is built: its text is there.
        QVERIFY(testsupport::waitUntil([&] { return page.findChild<DescriptionText*>() != nullptr; }));
        if (hasRow)
            QVERIFY(testsupport::waitUntil([&] { return page.findChild<FranchiseGraphButton*>() != nullptr; }));
        FranchiseGraphButton* button = page.findChild<FranchiseGraphButton*>();
        if (!hasRow) {
            QVERIFY(!button);
            // Requests still waiting in the event queue get a chance to go out before the check
            // that none was made.
            QCoreApplication::processEvents();
            QVERIFY(fx.backend->requests(QStringLiteral("GetFranchise")).isEmpty());
            return;
        }
        QVERIFY(button);
        FranchiseProvider* holder = FranchiseProviderRiverpod::maybeOf(button);
        QVERIFY(holder);
        // The failed and unreadable rows must get past this wait too, so `loaded()` marks the end
        // of the load, not its success.
        QVERIFY(testsupport::waitUntil([&] { return holder->loaded(); }));
        QCOMPARE(fx.backend->requests(QStringLiteral("GetFranchise")).size(), 1);
        QCOMPARE(button->isShown(), shown);
        // A shown button may need a few event loop turns to get its height. For a hidden one,
        // either zero height or invisibility is enough.
        if (shown)
            QVERIFY(testsupport::waitUntil([&] { return button->isVisible() && button->height() > 0; }));
        else
            QCOMPARE(button->height() > 0 && button->isVisible(), false);
    }
};

QTEST_MAIN(TestFranchiseTitlePage)
#include "tst_franchise_title_page.moc"
