// The friends screens offscreen, over the real holders and the fake backend, driven by real input:
// the frame by window size (bottom bar at 900, side bar wider), the skeleton of the first load,
// each tab's menus, a busy row that refuses its menu, the guest's dimmed menu, the received-request
// count after an answer, another user's list, and the user search (banners, Enter on an empty
// field, the clear and search buttons, the menus per result status).
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>
#include <limits>

#include "components/buttons/kit_icon_button.h"
#include "components/fitted_text.h"
#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/popup_item.h"
#include "friends/friends_registration.h"
#include "friends/providers/friends_list_provider.h"
#include "friends/providers/friends_provider.h"
#include "friends/screens/friends_finder_page.h"
#include "friends/screens/friends_list_page.h"
#include "friends/screens/other_user_friend_list.h"
#include "friends/widgets/friend_list.h"
#include "friends/widgets/friend_list_bars.h"
#include "friends/widgets/friend_list_tile.h"
#include "friends/widgets/user_search_field.h"
#include "friends_fixture.h"
#include "support/popup_menu_checks.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/my_theme.h"

using testsupport::FakeAnswer;
using testsupport::friendJson;
using testsupport::jsonText;

namespace tst_friends_screens_detail {

// The texts of the snack bar on screen ("" when none).
QString snackText(SnackBarMessenger* messenger)
{
    if (!messenger || !messenger->current() || !messenger->current()->widget())
        return {};
    QStringList texts;
    for (QLabel* l : messenger->current()->widget()->findChildren<QLabel*>())
        texts << l->text();
    for (FittedText* t : messenger->current()->widget()->findChildren<FittedText*>())
        texts << t->text();
    return texts.join('|');
}

// Clicks the row's menu button; gives the menu's entries as their popup rows show them (empty when
// no menu opened; "<plain>" for an entry without its icon-and-label row).
QStringList openMenu(FriendListTile* tile)
{
    if (!tile)
        return {QStringLiteral("<no row>")};
    QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
    QMenu* menu = tile->openMenu();
    if (!menu)
        return {};
    testsupport::waitUntil([menu] { return menu->isVisible(); }, 1000);
    return testsupport::popupRows(menu, FriendTiles::kMenuItemHeight);
}

// Chooses `label` in the open menu of the row by clicking its row.
bool choose(FriendListTile* tile, const QString& label)
{
    return testsupport::clickPopupEntry(tile ? tile->openMenu() : nullptr, label);
}

FriendListTile* rowOf(PinnedFriendList* list, qint64 id)
{
    return list ? qobject_cast<FriendListTile*>(list->rowOf(id)) : nullptr;
}

FriendListTile* rowOf(FriendList* list, qint64 id)
{
    if (!list)
        return nullptr;
    for (int i : list->view()->builtIndexes())
        if (auto* t = list->tileAt(i); t && t->friendRecord() && t->friendRecord()->userId == id)
            return t;
    return nullptr;
}

// The own lists: sent 5, friends 1 (pinned) and 2, received 3.
void answerOwnLists(testsupport::FakeBackend& b)
{
    b.setAnswer("SentPendings", FakeAnswer::json(jsonText({friendJson(5, "Сёма", "I invited")})));
    b.setHandler("Friend", [](const testsupport::RecordedRequest& r) {
        if (r.verb == "DELETE")
            return FakeAnswer::withStatus(200);
        return FakeAnswer::json(jsonText({friendJson(1, "Аня", "Friend", 1, true), friendJson(2, "Боря", "Friend", 5)}));
    });
    b.setAnswer("GetPendings", FakeAnswer::json(jsonText({friendJson(3, "Вика", "He invited")})));
}

// The signed-in user 7's own friends screen, 1280 × 700, over the answers of answerOwnLists (a test
// changes them before `open`).
struct OwnListsScreen {
    OwnListsScreen() { answerOwnLists(*f.backend); }
    ~OwnListsScreen() { delete page; }

    FriendsListPage* open()
    {
        w.window.resize(1280, 700);
        page = new FriendsListPage(nullptr, &w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        return page;
    }
    // Waits until the lists are loaded and the friends tab has built the row of friend `id`.
    bool loadedWithRow(qint64 id)
    {
        FriendsListProvider* lists = providers().userFriendsRiverpod();
        return testsupport::waitUntil([&] { return !lists->isLoading && lists->isLoaded && rowOf(page->friendsList(), id); });
    }

    friendstest::Fixture f{7};
    testsupport::NavWindow w;
    FriendsListPage* page = nullptr;
};

} // namespace tst_friends_screens_detail

using namespace tst_friends_screens_detail;

class TestFriendsScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::trustTestCa();
        registerFriendsScreens(); // the rows' menus show the comments' popup rows
    }

    void crownNeedsFiveFiniteNumbers_data()
    {
        QTest::addColumn<QList<double>>("crown");
        QTest::addColumn<bool>("drawn");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("five") << QList<double>{0.9, 1.0, 0.5, 0.45, 0.2} << true;
        QTest::newRow("none") << QList<double>{} << false;
        QTest::newRow("four") << QList<double>{0.9, 1.0, 0.5, 0.45} << false;
        QTest::newRow("six") << QList<double>{0.9, 1.0, 0.5, 0.45, 0.2, 1} << false;
        QTest::newRow("NaN") << QList<double>{0.9, nan, 0.5, 0.45, 0.2} << false;
        QTest::newRow("infinite") << QList<double>{0.9, 1.0, 0.5, inf, 0.2} << false;
    }

    // A crown is drawn for exactly five finite numbers, else nothing.
    void crownNeedsFiveFiniteNumbers()
    {
        QFETCH(QList<double>, crown);
        QFETCH(bool, drawn);
        QCOMPARE(FriendTiles::isDrawableCrown(crown), drawn);
    }

    void frameBySize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bottomBar");
        QTest::addColumn<QString>("title");
        QTest::newRow("400") << 400 << true << "Друзья";
        QTest::newRow("900 (medium, but narrow here)") << 900 << true << "Друзья";
        QTest::newRow("968") << 968 << false << "Список друзей";
        QTest::newRow("1280") << 1280 << false << "Список друзей";
        QTest::newRow("1600") << 1600 << false << "Список друзей";
    }

    // A window 900 wide has the bottom bar and the tab's title with its count; from 968 on the
    // side bar with "Список друзей".
    void frameBySize()
    {
        QFETCH(int, width);
        QFETCH(bool, bottomBar);
        QFETCH(QString, title);
        friendstest::Fixture f(7);
        answerOwnLists(*f.backend);
        testsupport::NavWindow w;
        w.window.resize(width, 700);
        auto* page = new FriendsListPage(nullptr, &w.window);
        page->setGeometry(0, 0, width, 700);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return !providers().userFriendsRiverpod()->isLoading && page->friendsList()
                                                     && !page->friendsList()->showsEmpty(); }));
        QCOMPARE(page->bottomBar()->isVisible(), bottomBar);
        QCOMPARE(page->sideBar()->isVisible(), !bottomBar);
        QVERIFY(testsupport::waitUntil([&] { return page->appBar()->titleText() == title; }));
        if (bottomBar) {
            QCOMPARE(page->appBar()->counterText(), QStringLiteral("2"));
            QCOMPARE(page->bottomBar()->button(2)->counter(), std::optional<QString>(QStringLiteral("1")));
            QVERIFY(page->bottomBar()->geometry().bottom() <= w.window.height());
            // A tap on the received tab's icon moves there: the title follows with its count, and
            // the indicator stands over the third icon.
            QTest::mouseClick(page->bottomBar()->button(2), Qt::LeftButton);
            QVERIFY(testsupport::waitUntil([&] { return page->tab()->index() == 2 && page->appBar()->titleText() == "Запросы"; }));
            QCOMPARE(page->appBar()->counterText(), QStringLiteral("1"));
            const QWidget* icon = page->bottomBar()->button(2);
            const double iconCentre = icon->mapTo(page->bottomBar(), QPoint(icon->width() / 2, 0)).x();
            QVERIFY(testsupport::waitUntil([&] {
                return qAbs(page->bottomBar()->indicatorX() + FriendListBottomBar::kIndicatorMargin
                            + FriendListBottomBar::kIndicatorWidth / 2.0 - iconCentre) < 12;
            }));
        } else {
            QCOMPARE(page->sideBar()->counters(), (QStringList{"2", "1", "1"}));
            QCOMPARE(page->sideBar()->litTile(), 0);
        }
        delete page;
    }

    // The side bar's tile of the active tab has the accent border and divider; a click on another
    // tab's tile moves them there over 250 ms, and the search tile has no counter compartment.
    void sideBarTileOfTheActiveTabIsLit()
    {
        OwnListsScreen screen;
        FriendsListPage* page = screen.open();
        QVERIFY(screen.loadedWithRow(2));
        FriendListSideBar* bar = page->sideBar();
        ProfileIconButton* friends = bar->tile(0);
        ProfileIconButton* received = bar->tile(1);
        QVERIFY(friends->isSelected() && !received->isSelected());
        QCOMPARE(friends->selection(), 1.0);
        QVERIFY(!bar->tile(3)->value());
        // The lit frame: accent ink on the tile's left border, half opaque over the background.
        const auto borderInk = [](ProfileIconButton* tile) {
            const QImage look = tile->grab().toImage();
            const QRectF r = tile->tileRect();
            return look.pixelColor(QPoint(int(r.left()) + 1, int(r.center().y())));
        };
        const auto near = [](const QColor& a, const QColor& b, int tolerance) {
            return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance && qAbs(a.blue() - b.blue()) <= tolerance;
        };
        const QColor litInk = borderInk(friends);
        QVERIFY(!near(litInk, borderInk(received), 12));

        const QRectF tile = received->tileRect();
        QTest::mouseClick(received, Qt::LeftButton, {}, tile.center().toPoint());
        QVERIFY(testsupport::waitUntil([&] { return page->tab()->index() == 2; }));
        QVERIFY(received->isSelected() && !friends->isSelected());
        QVERIFY(testsupport::waitUntil([&] { return received->selection() > 0.0 && received->selection() < 1.0; }, 1000));
        QVERIFY(testsupport::waitUntil([&] { return received->selection() == 1.0 && friends->selection() == 0.0; }, 2000));
        QVERIFY(near(borderInk(received), litInk, 12));
        QVERIFY(!near(borderInk(friends), litInk, 12));
    }

    // The first opening shows the skeleton in the tabs and empty counters; a later opening reloads
    // without it.
    void firstOpeningShowsTheSkeleton()
    {
        OwnListsScreen screen;
        auto& f = screen.f;
        auto& w = screen.w;
        f.backend->setAnswer("GetPendings", FakeAnswer::json(jsonText({friendJson(3, "Вика", "He invited")})).after(300));
        FriendsListPage* page = screen.open();
        QVERIFY(testsupport::waitUntil([&] { return providers().userFriendsRiverpod()->isLoading; }));
        QVERIFY(testsupport::waitUntil([&] { return page->showsPlaceholder(1); }));
        QCOMPARE(page->sideBar()->counters(), (QStringList{"", "", ""}));
        QVERIFY(testsupport::waitUntil([&] { return !page->showsPlaceholder(1); }, 5000));
        QCOMPARE(page->sideBar()->counters(), (QStringList{"2", "1", "1"}));
        delete screen.page;
        screen.page = nullptr;

        auto* again = new FriendsListPage(nullptr, &w.window);
        again->setGeometry(0, 0, 1280, 700);
        again->show();
        QVERIFY(f.backend->waitForCount("GetPendings", 2));
        QVERIFY(!again->showsPlaceholder(1));
        QCOMPARE(again->sideBar()->counters(), (QStringList{"2", "1", "1"}));
        delete again;
    }

    // Each tab's menu, chosen with the mouse: sent → "Отменить"; friends → "Открепить" on the pinned
    // one and "Закрепить" on the other, then "Удалить"; received → "Принять", "Отклонить". An
    // accept that the backend confirms lowers the profile's received count once; a refused one not.
    void menusPerTab()
    {
        OwnListsScreen screen;
        auto& f = screen.f;
        for (const char* m : {"DeclinePending", "AddBestFriend", "RemoveBestFriend"})
            f.backend->setAnswer(m, FakeAnswer::withStatus(200));
        f.backend->enqueue("AcceptPending", FakeAnswer::withStatus(500));
        f.backend->setAnswer("AcceptPending", FakeAnswer::withStatus(200));
        int answered = 0;
        FriendsListPage::setOnPendingAnswered([&] { ++answered; });
        FriendsListPage* page = screen.open();
        FriendsListProvider* lists = providers().userFriendsRiverpod();
        QVERIFY(screen.loadedWithRow(2));

        QCOMPARE(openMenu(rowOf(page->friendsList(), 1)), (QStringList{"Открепить", "Удалить"}));
        QVERIFY(choose(rowOf(page->friendsList(), 1), "Открепить"));
        QVERIFY(testsupport::waitUntil([&] { return f.backend->count("RemoveBestFriend") == 1 && !lists->friends.first()->isLoading; }));
        QCOMPARE(openMenu(rowOf(page->friendsList(), 2)), (QStringList{"Закрепить", "Удалить"}));
        QVERIFY(choose(rowOf(page->friendsList(), 2), "Удалить"));
        QVERIFY(testsupport::waitUntil([&] { return lists->friends.size() == 1; }));
        QCOMPARE(f.backend->requests("Friend").last().query("friendId"), QStringLiteral("2"));

        // The received tab, reached through the side bar's tile.
        QTest::mouseClick(page->sideBar()->tile(1), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(testsupport::waitUntil([&] { return page->tab()->index() == 2 && rowOf(page->receivedList(), 3); }));
        QCOMPARE(openMenu(rowOf(page->receivedList(), 3)), (QStringList{"Принять", "Отклонить"}));
        QVERIFY(choose(rowOf(page->receivedList(), 3), "Принять"));
        QVERIFY(f.backend->waitForCount("AcceptPending", 1));
        QVERIFY(testsupport::waitUntil([&] { return !lists->pendings.first()->isLoading; }));
        QCOMPARE(answered, 0); // refused: nothing lowered
        QCOMPARE(openMenu(rowOf(page->receivedList(), 3)), (QStringList{"Принять", "Отклонить"}));
        QVERIFY(choose(rowOf(page->receivedList(), 3), "Принять"));
        QVERIFY(testsupport::waitUntil([&] { return lists->pendings.isEmpty(); }));
        QVERIFY(testsupport::waitUntil([&] { return answered == 1; }));
        QVERIFY(page->receivedList()->showsEmpty());
        QVERIFY(!page->bottomBar()->button(2)->counter()); // the bottom bar's count goes with the list

        QTest::mouseClick(page->sideBar()->tile(2), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(testsupport::waitUntil([&] { return page->tab()->index() == 0 && rowOf(page->sentList(), 5); }));
        QCOMPARE(openMenu(rowOf(page->sentList(), 5)), QStringList{"Отменить"});
        QVERIFY(choose(rowOf(page->sentList(), 5), "Отменить"));
        QVERIFY(testsupport::waitUntil([&] { return lists->requests.isEmpty(); }));
        QCOMPARE(f.backend->requests("DeclinePending").last().query("friendId"), QStringLiteral("5"));
        FriendsListPage::setOnPendingAnswered({});
    }

    // While a change runs on a row, its menu does not open.
    void busyRowRefusesItsMenu()
    {
        OwnListsScreen screen;
        auto& f = screen.f;
        f.backend->setAnswer("AddBestFriend", FakeAnswer::withStatus(200).after(400));
        FriendsListPage* page = screen.open();
        FriendsListProvider* lists = providers().userFriendsRiverpod();
        QVERIFY(screen.loadedWithRow(2));
        QVERIFY(!openMenu(rowOf(page->friendsList(), 2)).isEmpty());
        QVERIFY(choose(rowOf(page->friendsList(), 2), "Закрепить"));
        QVERIFY(f.backend->waitForCount("AddBestFriend", 1));
        QVERIFY(rowOf(page->friendsList(), 2)->friendRecord()->isLoading);
        QCOMPARE(openMenu(rowOf(page->friendsList(), 2)), QStringList());
        // Once done, the pinned friend moves into the pinned group and the menu opens again.
        QVERIFY(testsupport::waitUntil([&] { return !lists->friends.last()->isLoading; }));
        QVERIFY(testsupport::waitUntil([&] { return page->friendsList()->pinned().size() == 2; }));
        QCOMPARE(openMenu(rowOf(page->friendsList(), 2)), (QStringList{"Открепить", "Удалить"}));
    }

    // Pinning moves no record: the pinned group is drawn in list order (the friend pinned last
    // below one pinned earlier that comes first in the list), and the others keep theirs.
    void pinnedGroupKeepsListOrder()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("SentPendings", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("GetPendings", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("Friend", FakeAnswer::json(jsonText({friendJson(1, "Аня", "Friend", 1), friendJson(2, "Боря", "Friend", 2, true),
                                                                  friendJson(3, "Вика", "Friend", 3), friendJson(4, "Гоша", "Friend", 4)})));
        f.backend->setAnswer("AddBestFriend", FakeAnswer::withStatus(200));
        testsupport::NavWindow w;
        w.window.resize(1280, 900);
        auto* page = new FriendsListPage(nullptr, &w.window);
        page->setGeometry(0, 0, 1280, 900);
        page->show();
        FriendsListProvider* lists = providers().userFriendsRiverpod();
        QVERIFY(testsupport::waitUntil([&] { return !lists->isLoading && lists->isLoaded && rowOf(page->friendsList(), 4); }));
        const auto shownOrder = [&] {
            QList<std::pair<int, qint64>> rows;
            for (qint64 id : {1, 2, 3, 4})
                if (FriendListTile* t = rowOf(page->friendsList(), id))
                    rows.append({t->mapTo(page, QPoint(0, 0)).y(), id});
            std::sort(rows.begin(), rows.end());
            QList<qint64> ids;
            for (const auto& [y, id] : rows)
                ids << id;
            return ids;
        };
        QCOMPARE(shownOrder(), (QList<qint64>{2, 1, 3, 4}));
        QCOMPARE(openMenu(rowOf(page->friendsList(), 3)), (QStringList{"Закрепить", "Удалить"}));
        QVERIFY(choose(rowOf(page->friendsList(), 3), "Закрепить"));
        QVERIFY(testsupport::waitUntil([&] { return page->friendsList()->pinned().size() == 2 && !lists->friends.at(2)->isLoading; }));
        QCoreApplication::processEvents();
        QCOMPARE(shownOrder(), (QList<qint64>{2, 3, 1, 4}));
        QCOMPARE(lists->friends.at(0)->userId, 1);
        delete page;
    }

    // A guest sees the dimmed dots; a tap shows "Доступно после регистрации" and no menu.
    void guestMenuAsksToRegister()
    {
        friendstest::Fixture f(0);
        f.backend->setAnswer("UserByName", FakeAnswer::json(jsonText({friendJson(3, "Вика", "none")})));
        testsupport::NavWindow w;
        w.window.resize(1280, 700);
        auto* page = new FriendsFinderPage(&w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        QTest::mouseClick(page->searchField()->edit(), Qt::LeftButton);
        QTest::keyClick(page->searchField()->edit(), Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return rowOf(page->results(), 3); }));
        QCOMPARE(openMenu(rowOf(page->results(), 3)), QStringList());
        QVERIFY(testsupport::waitUntil([&] { return snackText(w.messenger).contains("Доступно после регистрации"); }));
        QCOMPARE(f.backend->requests("UserByName").first().query("userId"), QStringLiteral("0"));
        delete page;
    }

    // The search: a fresh screen shows the banner; Enter on an empty field sends name ""; typing
    // shows the clear button and enables the search button; nobody found shows "Ничего не найдено";
    // the clear button brings the banner back and empties the field.
    void searchFieldAndBanners()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserByName", FakeAnswer::json(QByteArray("[]")));
        testsupport::NavWindow w;
        w.window.resize(1280, 700);
        auto* page = new FriendsFinderPage(&w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        UserSearchField* field = page->searchField();
        QCOMPARE(page->currentBody(), page->searchBanner()->parentWidget());
        QVERIFY(testsupport::waitUntil([&] { return field->searchButton()->isVisible(); }));
        QVERIFY(!field->searchEnabled());
        QVERIFY(!field->clearButton()->isVisible());
        QVERIFY(!field->showsLeadingIcon());

        QTest::mouseClick(field->edit(), Qt::LeftButton);
        QTest::keyClick(field->edit(), Qt::Key_Return);
        QVERIFY(f.backend->waitForCount("UserByName", 1));
        QCOMPARE(f.backend->requests("UserByName").first().query("name"), QStringLiteral(""));
        QVERIFY(testsupport::waitUntil([&] { return page->currentBody() == page->nothingFound(); }));

        QTest::keyClicks(field->edit(), QStringLiteral("  an"));
        QVERIFY(field->clearButton()->isVisible());
        QVERIFY(field->searchEnabled());
        QTest::mouseClick(field->searchButton(), Qt::LeftButton);
        QVERIFY(f.backend->waitForCount("UserByName", 2));
        QCOMPARE(f.backend->requests("UserByName").last().query("name"), QStringLiteral("an"));
        QVERIFY(testsupport::waitUntil([&] { return field->edit()->text() == QStringLiteral("an"); }));

        QTest::mouseClick(field->clearButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return page->currentBody() == page->searchBanner()->parentWidget(); }));
        QCOMPARE(field->edit()->text(), QString());
        QVERIFY(!field->clearButton()->isVisible());
        QVERIFY(!field->searchEnabled());
        delete page;
    }

    // On a small window the field has a leading search icon and no search button.
    // Scrolling the search results to their end asks for the next 25 (skip 25, the same name) and
    // shows them under the first page.
    void scrollingTheResultsLoadsTheNextPage()
    {
        friendstest::Fixture f(7);
        f.backend->setHandler("UserByName", [](const testsupport::RecordedRequest& r) {
            const int skip = r.query("skip").toInt();
            return FakeAnswer::json(testsupport::friendsJson(skip < 50 ? 25 : 3, 100 + skip, "none"));
        });
        testsupport::NavWindow w;
        w.window.resize(1280, 700);
        auto* page = new FriendsFinderPage(&w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        QTest::mouseClick(page->searchField()->edit(), Qt::LeftButton);
        QTest::keyClicks(page->searchField()->edit(), QStringLiteral("an"));
        QTest::keyClick(page->searchField()->edit(), Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return rowOf(page->results(), 100) && f.backend->count("UserByName") >= 1; }));
        const int before = f.backend->count("UserByName");
        QWidget* list = page->results()->view();
        for (int turn = 0; turn < 300 && f.backend->count("UserByName") == before; ++turn) {
            const QPointF at = list->rect().center();
            QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
            testsupport::waitUntil([&] { return f.backend->count("UserByName") > before; }, 30);
        }
        QVERIFY(f.backend->count("UserByName") > before);
        const auto next = f.backend->requests("UserByName").at(before);
        QCOMPARE(next.query("skip"), QStringLiteral("25"));
        QCOMPARE(next.query("name"), QStringLiteral("an"));
        QVERIFY(testsupport::waitUntil([&] { return page->results()->view()->itemCount() >= 50; }));
        delete page;
    }

    void smallWindowField()
    {
        friendstest::Fixture f(7);
        testsupport::NavWindow w;
        w.window.resize(400, 800);
        auto* page = new FriendsFinderPage(&w.window);
        page->setGeometry(0, 0, 400, 800);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return page->searchField()->isVisible(); }));
        QVERIFY(page->searchField()->showsLeadingIcon());
        QVERIFY(!page->searchField()->searchButton()->isVisible());
        delete page;
    }

    // A result's menu follows its status, and a successful action changes the next menu:
    // "Добавить" → "Отменить"; "He invited" → "Принять"/"Отклонить" → after "Принять" the friend
    // items. A refused action shows the error snack bar and leaves the row's menu as it was.
    void searchMenusFollowTheStatus()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserByName", FakeAnswer::json(jsonText({friendJson(3, "Вика", "none"), friendJson(4, "Гена", "He invited"),
                                                                       friendJson(6, "Дина", "Friend", 0, true)})));
        f.backend->setAnswer("AddPendingFriend", FakeAnswer::withStatus(200));
        f.backend->setAnswer("AcceptPending", FakeAnswer::withStatus(200));
        f.backend->setAnswer("DeclinePending", FakeAnswer::withStatus(500));
        testsupport::NavWindow w;
        w.window.resize(1280, 700);
        auto* page = new FriendsFinderPage(&w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        QTest::keyClicks(page->searchField()->edit(), QStringLiteral("x"));
        QTest::keyClick(page->searchField()->edit(), Qt::Key_Return);
        QVERIFY(testsupport::waitUntil([&] { return rowOf(page->results(), 6); }));

        QCOMPARE(openMenu(rowOf(page->results(), 3)), QStringList{"Добавить"});
        QVERIFY(choose(rowOf(page->results(), 3), "Добавить"));
        QVERIFY(testsupport::waitUntil([&] { return rowOf(page->results(), 3)->friendRecord()->friendStatus == FriendStatus::request; }));
        QCOMPARE(openMenu(rowOf(page->results(), 3)), QStringList{"Отменить"});
        QVERIFY(choose(rowOf(page->results(), 3), "Отменить"));
        QVERIFY(testsupport::waitUntil([&] { return snackText(w.messenger).contains("Что-то пошло не так"); }));
        QCOMPARE(openMenu(rowOf(page->results(), 3)), QStringList{"Отменить"});
        rowOf(page->results(), 3)->openMenu()->close();

        QCOMPARE(openMenu(rowOf(page->results(), 4)), (QStringList{"Принять", "Отклонить"}));
        QVERIFY(choose(rowOf(page->results(), 4), "Принять"));
        QVERIFY(testsupport::waitUntil([&] { return rowOf(page->results(), 4)->friendRecord()->friendStatus == FriendStatus::friend_; }));
        QCOMPARE(openMenu(rowOf(page->results(), 4)), (QStringList{"Закрепить", "Удалить"}));
        rowOf(page->results(), 4)->openMenu()->close();
        QCOMPARE(openMenu(rowOf(page->results(), 6)), (QStringList{"Открепить", "Удалить"}));
        delete page;
    }

    // Another user's list: the count, no menus, and the signed-in user's own row does not open a
    // profile while the others do.
    void otherUsersList()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("Friend", FakeAnswer::json(jsonText({friendJson(7, "Я"), friendJson(8, "Он", "none", 3, true)})));
        testsupport::NavWindow w;
        w.window.resize(1280, 700);
        auto* page = new OtherUserFriendList(42, &w.window);
        page->setGeometry(0, 0, 1280, 700);
        page->show();
        QVERIFY(testsupport::waitUntil([&] { return page->list()->rowOf(8) && page->list()->rowOf(7); }));
        QCOMPARE(page->counterText(), QStringLiteral("2"));
        QCOMPARE(f.backend->requests("Friend").first().query("id"), QStringLiteral("42"));
        QVERIFY(page->list()->hasPinnedHeader());
        QVERIFY(!page->list()->rowOf(8)->findChild<QToolButton*>());
        QTest::mouseClick(page->list()->rowOf(7), Qt::LeftButton, {}, QPoint(200, 60));
        QCoreApplication::processEvents();
        QCOMPARE(w.nav->currentRouteName(), std::optional<QString>(QStringLiteral("/")));
        QTest::mouseClick(page->list()->rowOf(8), Qt::LeftButton, {}, QPoint(200, 60));
        QVERIFY(testsupport::waitUntil([&] { return w.nav->currentRouteName() == std::optional<QString>(QStringLiteral("/profile/8")); }));
        delete page;
    }
};

QTEST_MAIN(TestFriendsScreens)
#include "tst_friends_screens.moc"
