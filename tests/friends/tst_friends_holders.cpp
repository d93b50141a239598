// The friends state holders over the fake backend: the own lists (first load with the loading
// state, silent reloads, accept/decline/cancel/remove/pin, failures without a message, emptied for
// another account), the user search (trimmed query, pages of 25 asked for by turning the wheel over its list, late pages dropped, failures with
// the error snack bar), another user's friends and the tab holder.
#include <QJsonArray>
#include <QWheelEvent>
#include <QtTest>

#include "components/pager/tab_controller.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"
#include "friends/widgets/friend_list.h"
#include "friends/providers/friend_list_tab_provider.h"
#include "friends/providers/friends_list_provider.h"
#include "friends/providers/friends_provider.h"
#include "friends/providers/other_user_friends_list_provider.h"
#include "friends_fixture.h"
#include "home_page/providers/auth_provider.h"
#include "support/task_runner.h"

using testsupport::FakeAnswer;
using testsupport::friendJson;
using testsupport::jsonText;

namespace tst_friends_holders_detail {

QList<qint64> ids(const QList<FriendPtr>& list)
{
    QList<qint64> out;
    for (const FriendPtr& f : list)
        out << f->userId;
    return out;
}

FriendPtr find(const QList<FriendPtr>& list, qint64 id)
{
    for (const FriendPtr& f : list)
        if (f->userId == id)
            return f;
    return nullptr;
}

// The search's results on screen as the finder page shows them: a list over the holder's paging
// scroll controller, following the holder. Turning the mouse wheel over it is what pages the search.
class ResultsOnScreen {
public:
    explicit ResultsOnScreen(FriendsProvider& search) : search_(search)
    {
        window.resize(600, 700);
        list = new FriendList({}, [](const FriendPtr&) { return QList<FriendMenuItem>(); }, search.scrollController(), &window);
        list->setGeometry(0, 0, 600, 700);
        QObject::connect(&search, &ChangeNotifier::changed, list, [this] { follow(); });
        follow();
        window.show();
    }
    ~ResultsOnScreen() { delete list; } // the list lets go of the holder's controller first

    // Turns the wheel down over the list until it rests at its end.
    void scrollToTheEnd()
    {
        ScrollPosition* pos = list->view()->position();
        const auto atEnd = [pos] { return pos->hasContentDimensions() && pos->pixels() >= pos->maxScrollExtent() && pos->activity() == ScrollActivity::Idle; };
        for (int turn = 0; turn < 200 && !atEnd(); ++turn) {
            QWidget* view = list->view();
            const QPointF at = view->rect().center();
            QWheelEvent notch(at, view->mapToGlobal(at), QPoint(), QPoint(0, -1200), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &notch);
            testsupport::waitUntil(atEnd, 40);
        }
        testsupport::waitUntil(atEnd, 2000);
    }

    QWidget window;
    FriendList* list = nullptr;

private:
    void follow()
    {
        if (search_.friends)
            list->setFriends(*search_.friends);
    }
    FriendsProvider& search_;
};

} // namespace tst_friends_holders_detail

using namespace tst_friends_holders_detail;

class TestFriendsHolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    // The first load shows the loading state and reads the three lists for the signed-in user; a
    // later one reloads without it; a failed read leaves its list empty.
    void firstLoadThenSilentReloads()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("Friend", FakeAnswer::json(testsupport::friendsJson(3, 100)).after(150));
        f.backend->setAnswer("SentPendings", FakeAnswer::json(testsupport::friendsJson(2, 200, "I invited")));
        f.backend->setAnswer("GetPendings", FakeAnswer::withStatus(500));
        FriendsListProvider* holder = providers().userFriendsRiverpod();
        auto load = testsupport::start(QCoro::Task<bool>([](FriendsListProvider* h) -> QCoro::Task<bool> {
            co_await h->loadList();
            co_return true;
        }(holder)));
        QVERIFY(holder->isLoading);
        QVERIFY(testsupport::waitUntil([&] { return load->has_value(); }));
        QVERIFY(!holder->isLoading);
        QCOMPARE(ids(holder->friends), (QList<qint64>{100, 101, 102}));
        QCOMPARE(ids(holder->requests), (QList<qint64>{200, 201}));
        QVERIFY(holder->pendings.isEmpty());
        for (const QString m : {"Friend", "SentPendings", "GetPendings"})
            QCOMPARE(f.backend->requests(m).first().query("id"), QStringLiteral("7"));

        int loadingSeen = 0;
        connect(holder, &ChangeNotifier::changed, this, [&] { loadingSeen += holder->isLoading; });
        f.backend->setAnswer("GetPendings", FakeAnswer::json(testsupport::friendsJson(1, 300, "He invited")));
        QCoro::waitFor(holder->loadList());
        QCOMPARE(loadingSeen, 0);
        QCOMPARE(ids(holder->pendings), QList<qint64>{300});
        QCOMPARE(f.backend->count("Friend"), 2);
    }

    // Accept moves the same record to the friends, newest activity first; decline and cancel send
    // "DeclinePending" with the other user and drop the entry; remove and pin follow; the pin
    // changes no order.
    void changesOnTheOwnLists()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("Friend", FakeAnswer::json(jsonText({friendJson(1, {}, "Friend", 10), friendJson(2, {}, "Friend", 30)})));
        f.backend->setAnswer("GetPendings", FakeAnswer::json(jsonText({friendJson(3, {}, "He invited", 20), friendJson(4, {}, "He invited", 5)})));
        f.backend->setAnswer("SentPendings", FakeAnswer::json(jsonText({friendJson(5, {}, "I invited")})));
        for (const char* m : {"AcceptPending", "DeclinePending", "AddBestFriend", "RemoveBestFriend"})
            f.backend->setAnswer(m, FakeAnswer::withStatus(200));
        f.backend->setHandler("Friend", [](const testsupport::RecordedRequest& r) {
            if (r.verb == "DELETE")
                return FakeAnswer::withStatus(200);
            return FakeAnswer::json(jsonText({friendJson(1, {}, "Friend", 10), friendJson(2, {}, "Friend", 30)}));
        });
        FriendsListProvider holder;
        QCoro::waitFor(holder.loadList());

        const FriendPtr invite = find(holder.pendings, 3);
        auto accepted = testsupport::start(holder.acceptFriendship(invite));
        QVERIFY(invite->isLoading);
        QVERIFY(testsupport::waitUntil([&] { return accepted->has_value(); }));
        QVERIFY(**accepted);
        QVERIFY(!invite->isLoading);
        QCOMPARE(ids(holder.pendings), QList<qint64>{4});
        QCOMPARE(ids(holder.friends), (QList<qint64>{1, 3, 2}));
        QVERIFY(holder.friends.at(1) == invite); // the same record
        QCOMPARE(invite->friendStatus, FriendStatus::invite);

        QVERIFY(*testsupport::run(holder.rejectFriendship(find(holder.pendings, 4))));
        QVERIFY(holder.pendings.isEmpty());
        QCoro::waitFor(holder.removeSent(find(holder.requests, 5)));
        QVERIFY(holder.requests.isEmpty());
        const auto declines = f.backend->requests("DeclinePending");
        QCOMPARE(declines.size(), 2);
        QCOMPARE(declines[0].query("friendId"), QStringLiteral("4"));
        QCOMPARE(declines[1].query("friendId"), QStringLiteral("5"));

        QCoro::waitFor(holder.pin(find(holder.friends, 2)));
        QVERIFY(find(holder.friends, 2)->isBestFriend);
        QCOMPARE(ids(holder.friends), (QList<qint64>{1, 3, 2}));
        QCoro::waitFor(holder.unpin(find(holder.friends, 2)));
        QVERIFY(!find(holder.friends, 2)->isBestFriend);
        QCoro::waitFor(holder.removeFriend(find(holder.friends, 1)));
        QCOMPARE(ids(holder.friends), (QList<qint64>{3, 2}));
        QCOMPARE(f.backend->requests("Friend").last().verb, QByteArray("DELETE"));
        QCOMPARE(f.backend->requests("Friend").last().query("friendId"), QStringLiteral("1"));
    }

    // A refused change on the own lists changes nothing but the busy flag and shows nothing; the
    // same refusal in the search shows the error snack bar and keeps the record as it was.
    void failuresSnackOnlyInSearch()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("GetPendings", FakeAnswer::json(jsonText({friendJson(3, {}, "He invited")})));
        f.backend->setAnswer("Friend", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("SentPendings", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("AcceptPending", FakeAnswer::withStatus(403));
        f.backend->setAnswer("UserByName", FakeAnswer::json(jsonText({friendJson(3, {}, "He invited")})));

        int errors = 0;
        FriendsListProvider lists;
        QCoro::waitFor(lists.loadList());
        QVERIFY(!*testsupport::run(lists.acceptFriendship(lists.pendings.first())));
        QCOMPARE(ids(lists.pendings), QList<qint64>{3});
        QVERIFY(lists.friends.isEmpty());
        QVERIFY(!lists.pendings.first()->isLoading);

        FriendsProvider search;
        search.showError = [&] { ++errors; };
        QCoro::waitFor(search.findFriends());
        const FriendPtr result = search.friends->first();
        QCoro::waitFor(search.acceptFriendship(result));
        QCOMPARE(errors, 1);
        QCOMPARE(result->friendStatus, FriendStatus::invite);
        QVERIFY(!result->isLoading);
    }

    // The search's changes alter the record in place: status and pin; the menu follows them.
    void searchChangesTheRecord()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("UserByName", FakeAnswer::json(jsonText({friendJson(3, {}, "none")})));
        for (const char* m : {"AddPendingFriend", "AcceptPending", "DeclinePending", "AddBestFriend", "RemoveBestFriend"})
            f.backend->setAnswer(m, FakeAnswer::withStatus(200));
        FriendsProvider search;
        int errors = 0;
        search.showError = [&] { ++errors; };
        QCoro::waitFor(search.findFriends());
        const FriendPtr r = search.friends->first();
        QCoro::waitFor(search.sendFriendRequest(r));
        QCOMPARE(r->friendStatus, FriendStatus::request);
        QCoro::waitFor(search.rejectFriendRequest(r));
        QCOMPARE(r->friendStatus, FriendStatus::none);
        QCoro::waitFor(search.acceptFriendship(r));
        QCOMPARE(r->friendStatus, FriendStatus::friend_);
        QCoro::waitFor(search.pin(r));
        QVERIFY(r->isBestFriend);
        QCoro::waitFor(search.unpin(r));
        QVERIFY(!r->isBestFriend);
        QCOMPARE(f.backend->requests("RemoveBestFriend").first().verb, QByteArray("DELETE"));
        QCOMPARE(search.friends->size(), 1);
        QCOMPARE(errors, 0);
    }

    // The query is trimmed before it is sent and written back; pages of 25 follow while the last
    // one was full; a short page ends paging; 24 results never ask for a second page.
    void searchPagesBy25()
    {
        friendstest::Fixture f(7);
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(25, 1, "none")));
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(10, 26, "none")));
        FriendsProvider search;
        search.controller.setText(QStringLiteral("  Аня \t"));
        ResultsOnScreen results(search);
        QCoro::waitFor(search.findFriends());
        QCOMPARE(search.controller.text(), QStringLiteral("Аня"));
        QCOMPARE(search.length(), 25);
        results.scrollToTheEnd();
        QVERIFY(f.backend->waitForCount("UserByName", 2));
        QVERIFY(testsupport::waitUntil([&] { return search.length() == 35; }));
        const auto pages = f.backend->requests("UserByName");
        QCOMPARE(pages[0].query("name"), QStringLiteral("Аня"));
        QCOMPARE(pages[0].query("count"), QStringLiteral("25"));
        QCOMPARE(pages[0].query("skip"), QStringLiteral("0"));
        QCOMPARE(pages[1].query("skip"), QStringLiteral("25"));
        QCOMPARE(pages[1].query("name"), QStringLiteral("Аня"));
        results.scrollToTheEnd(); // the page of 10 ended paging
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCOMPARE(f.backend->count("UserByName"), 2);

        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(24, 1, "none")));
        QCoro::waitFor(search.findFriends());
        QCOMPARE(search.length(), 24);
        results.scrollToTheEnd();
        QVERIFY(testsupport::waitForExchangesToEnd());
        QCOMPARE(f.backend->count("UserByName"), 3);

        // A failed search shows "nothing found" (an empty list), not the old results.
        f.backend->enqueue("UserByName", FakeAnswer::withStatus(500));
        QCoro::waitFor(search.findFriends());
        QVERIFY(search.friends && search.friends->isEmpty());
    }

    // A page that lands after the search was cleared, or after a new search started, is dropped;
    // so is a first page overtaken by a newer search.
    void latePagesAreDropped()
    {
        friendstest::Fixture f(7);
        FriendsProvider search;
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(25, 1, "none")));
        QCoro::waitFor(search.findFriends());
        // The next page, as the paging rule starts it, answered late.
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(25, 26, "none")).after(300));
        search.skip += search.take;
        auto late = testsupport::start(QCoro::Task<bool>([](FriendsProvider* s) -> QCoro::Task<bool> {
            co_await s->loadMore();
            co_return true;
        }(&search)));
        QVERIFY(f.backend->waitForCount("UserByName", 2));
        search.clearList();
        QVERIFY(!search.friends);
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(3, 500, "none")));
        search.controller.setText(QStringLiteral("b"));
        QCoro::waitFor(search.findFriends());
        QVERIFY(testsupport::waitUntil([&] { return late->has_value(); }));
        QCOMPARE(ids(*search.friends), (QList<qint64>{500, 501, 502}));

        // A late page after clearList alone leaves the search cleared.
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(25, 1, "none")));
        QCoro::waitFor(search.findFriends());
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(25, 26, "none")).after(200));
        search.skip += search.take;
        auto late2 = testsupport::start(QCoro::Task<bool>([](FriendsProvider* s) -> QCoro::Task<bool> {
            co_await s->loadMore();
            co_return true;
        }(&search)));
        QVERIFY(f.backend->waitForCount("UserByName", 5));
        search.clearList();
        QVERIFY(testsupport::waitUntil([&] { return late2->has_value(); }));
        QVERIFY(!search.friends);

        // The first page of an older search that answers last does not replace the newer one.
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(2, 700, "none")).after(300));
        f.backend->enqueue("UserByName", FakeAnswer::json(testsupport::friendsJson(1, 800, "none")));
        auto older = testsupport::start(QCoro::Task<bool>([](FriendsProvider* s) -> QCoro::Task<bool> {
            co_await s->findFriends();
            co_return true;
        }(&search)));
        QVERIFY(f.backend->waitForCount("UserByName", 6));
        QCoro::waitFor(search.findFriends());
        QVERIFY(testsupport::waitUntil([&] { return older->has_value(); }));
        QCOMPARE(ids(*search.friends), QList<qint64>{800});
        QVERIFY(!search.isLoading);
    }

    // Another account never sees the previous one's lists: the session's user change empties them,
    // and a load that was running for the old account is not applied.
    void userChangeEmptiesTheLists()
    {
        friendstest::Fixture f(7);
        f.backend->setAnswer("Friend", FakeAnswer::json(testsupport::friendsJson(3, 100)));
        f.backend->setAnswer("SentPendings", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("GetPendings", FakeAnswer::json(QByteArray("[]")));
        AuthProvider* auth = providers().authProvider();
        FriendsListProvider* lists = providers().userFriendsRiverpod();
        QCoro::waitFor(lists->loadList());
        QCOMPARE(lists->friends.size(), 3);

        // A reload for user 7 still on the way when user 8 signs in.
        f.backend->setAnswer("Friend", FakeAnswer::json(testsupport::friendsJson(2, 100)).after(300));
        auto stale = testsupport::start(QCoro::Task<bool>([](FriendsListProvider* h) -> QCoro::Task<bool> {
            co_await h->reload();
            co_return true;
        }(lists)));
        User other;
        other.userId = 8;
        other.name = QStringLiteral("Other");
        other.token = QStringLiteral("t8");
        other.refreshToken = QStringLiteral("r8");
        other.tokenCreated = QDateTime::currentDateTimeUtc();
        QCoro::waitFor(auth->setUser(other));
        QVERIFY(lists->friends.isEmpty());
        QVERIFY(!lists->isLoaded);
        QVERIFY(testsupport::waitUntil([&] { return stale->has_value(); }));
        QVERIFY(lists->friends.isEmpty());

        // The next opening loads for user 8 with the loading state again.
        f.backend->setAnswer("Friend", FakeAnswer::json(testsupport::friendsJson(1, 900)));
        QCoro::waitFor(lists->loadList());
        QCOMPARE(ids(lists->friends), QList<qint64>{900});
        QCOMPARE(f.backend->requests("Friend").last().query("id"), QStringLiteral("8"));
    }

    // Another user's friends: read for that user; a failed read keeps the list held.
    void otherUserList()
    {
        friendstest::Fixture f(7);
        f.backend->enqueue("Friend", FakeAnswer::json(testsupport::friendsJson(2, 10)));
        f.backend->enqueue("Friend", FakeAnswer::withStatus(500));
        OtherUserFriendsListProvider holder(42);
        QCoro::waitFor(holder.loadList());
        QCOMPARE(ids(holder.friends), (QList<qint64>{10, 11}));
        QCoro::waitFor(holder.loadList());
        QCOMPARE(ids(holder.friends), (QList<qint64>{10, 11}));
        QVERIFY(!holder.isLoading);
        QCOMPARE(f.backend->requests("Friend").first().query("id"), QStringLiteral("42"));
    }

    // The tab holder follows the controller: the active tab on each index change, the offset on
    // every animation tick.
    void tabHolderFollowsTheController()
    {
        TabController tab(3, 1);
        FriendListTabProvider holder(&tab);
        QCOMPARE(holder.activeTab(), 1);
        QCOMPARE(holder.offset(), 0.0);
        int notified = 0;
        connect(&holder, &ChangeNotifier::changed, this, [&] { ++notified; });
        tab.animateTo(2, 0);
        QVERIFY(testsupport::waitUntil([&] { return holder.activeTab() == 2; }));
        QCOMPARE(notified, 1);
        QVERIFY(testsupport::waitUntil([&] { return qAbs(holder.activeTab() + holder.offset() - tab.animationValue()) < 1e-9; }));
    }
};

QTEST_MAIN(TestFriendsHolders)
#include "tst_friends_holders.moc"
