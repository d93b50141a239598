// The friends backend client against the fake backend: every operation's verb, method, query
// order, body and content type; reads give the list or none; changes are true only on 200; and the
// list reader's answer to each entry shape (statuses, crowns, missing keys, truncated text).
#include <QJsonArray>
#include <QtTest>
#include <functional>

#include "friends/services/friends_service.h"
#include "friends_fixture.h"
#include "support/task_runner.h"

using testsupport::FakeAnswer;
using testsupport::friendJson;

namespace tst_friends_service_detail {

// Runs one operation; gives whether it reported success (a list, or true).
using Operation = std::function<bool(FriendsService&)>;

// Gives three friends, with ids 12, 40 and 7. They are in neither rising nor falling order, so the
// expected "friendId=12,40,7" also proves that the client keeps the list's order and doesn't sort.
QList<FriendPtr> twoFriends()
{
    auto a = Friend::fromJson(friendJson(12));
    auto b = Friend::fromJson(friendJson(40));
    auto c = Friend::fromJson(friendJson(7));
    return {a, b, c};
}

// An entry whose crown holds the integer 1, as the backend's text has it.
QByteArray integerCrown()
{
    // Written as raw text so that the spelling of the numbers is fixed: 1 without a fraction and
    // 2.5e0 with an exponent, to be read as 1.0 and 2.5. There is no "friendStatus" key, which is
    // why the row using this text expects the status none.
    return QByteArray("[{\"userId\":1,\"name\":\"A\",\"genderId\":1,\"avatarId\":0,\"imageUrl\":\"0\","
                      "\"lastOnline\":\"2026-12-01T10:00:00\",\"rank\":{\"rankId\":1,\"nameEng\":\"N\",\"nameRus\":\"N\","
                      "\"requiredMMR\":0,\"commentLength\":5},\"isBestFriend\":false,\"crown\":[1,2.5e0]}]");
}

// Two layers have to hold a value: the outer optional is what the task runner gives, the inner one
// is the service's list or none. An empty list counts as success, since only its presence is
// tested.
template <typename T>
bool succeeded(const std::optional<std::optional<T>>& r)
{
    return r && r->has_value();
}

} // namespace tst_friends_service_detail

using namespace tst_friends_service_detail;

// Lets QTest keep an Operation in a data column and fetch it back. The macro has to stand at
// global scope, outside the namespace, and so takes the full name.
Q_DECLARE_METATYPE(tst_friends_service_detail::Operation)

class TestFriendsService : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so the test certificate authority is set up before any of them
    // contacts the fake backend.
    void initTestCase() { testsupport::trustTestCa(); }

    // Each row pairs a call with the request it must produce. The userId=7 in the queries is the
    // fixture's default user, while the other ids are the arguments given in the row.
    void requestTable_data()
    {
        QTest::addColumn<Operation>("op");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("query"); // "key=value" in order
        QTest::addColumn<QByteArray>("body");
        // Left empty in the rows of the reads, which makes requestTable() skip the header check
        // for them.
        QTest::addColumn<QByteArray>("contentType");
        // Chooses the fake answer: a list of two friends for a read, a bare status 200 for a
        // change.
        QTest::addColumn<bool>("read");

        const QByteArray json("application/json");
        // A generic lambda can be captured by value in each row's operation and accepts the
        // differing task types, those that give a list and those that give a bool.
        auto run = [](auto task) { return testsupport::run(std::move(task)); };
        QTest::newRow("getFriends") << Operation([run](FriendsService& s) { return succeeded(run(s.getFriends(42))); })
                                    << QByteArray("GET") << "Friend" << QStringList{"id=42"} << QByteArray() << QByteArray() << true;
        QTest::newRow("getRequests") << Operation([run](FriendsService& s) { return succeeded(run(s.getRequests(42))); })
                                     << QByteArray("GET") << "SentPendings" << QStringList{"id=42"} << QByteArray() << QByteArray() << true;
        QTest::newRow("getPendings") << Operation([run](FriendsService& s) { return succeeded(run(s.getPendings(42))); })
                                     << QByteArray("GET") << "GetPendings" << QStringList{"id=42"} << QByteArray() << QByteArray() << true;
        // The blanks at both ends, the plus sign and the Cyrillic letters must all arrive
        // unchanged. A plus that isn't escaped can be decoded as a blank, and trimming would lose
        // the outer ones. The name is the last argument but the first query item.
        QTest::newRow("findFriends") << Operation([run](FriendsService& s) { return succeeded(run(s.findFriends(25, 50, QStringLiteral(" Аня+1 ")))); })
                                     << QByteArray("GET") << "UserByName"
                                     << QStringList{"name= Аня+1 ", "userId=7", "count=25", "skip=50"} << QByteArray() << QByteArray() << true;
        QTest::newRow("friendsToSuggested") << Operation([run](FriendsService& s) { return succeeded(run(s.friendsToSuggested(1234))); })
                                            << QByteArray("GET") << "GetFriendsToSuggest" << QStringList{"userId=7", "animeId=1234"}
                                            << QByteArray() << QByteArray() << true;
        // The changes give a plain bool, so one dereference of the runner's result is enough here.
        // A POST that has nothing to say in its body still sends the JSON text null.
        QTest::newRow("sendRequest") << Operation([run](FriendsService& s) { return *run(s.sendRequest(9)); })
                                     << QByteArray("POST") << "AddPendingFriend" << QStringList{"userId=7", "friendId=9"}
                                     << QByteArray("null") << json << false;
        QTest::newRow("acceptPending") << Operation([run](FriendsService& s) { return *run(s.acceptPending(9)); })
                                       << QByteArray("POST") << "AcceptPending" << QStringList{"userId=7", "friendId=9"}
                                       << QByteArray("null") << json << false;
        QTest::newRow("declinePending") << Operation([run](FriendsService& s) { return *run(s.declinePending(9)); })
                                        << QByteArray("POST") << "DeclinePending" << QStringList{"userId=7", "friendId=9"}
                                        << QByteArray("null") << json << false;
        QTest::newRow("pin") << Operation([run](FriendsService& s) { return *run(s.pin(9)); })
                             << QByteArray("POST") << "AddBestFriend" << QStringList{"userId=7", "friendId=9"}
                             << QByteArray("null") << json << false;
        // Shares the method name "Friend" with getFriends, so the verb is what tells them apart.
        // The body is empty, yet the JSON content type is still expected.
        QTest::newRow("removeFriend") << Operation([run](FriendsService& s) { return *run(s.removeFriend(9)); })
                                      << QByteArray("DELETE") << "Friend" << QStringList{"userId=7", "friendId=9"}
                                      << QByteArray() << json << false;
        QTest::newRow("unpin") << Operation([run](FriendsService& s) { return *run(s.unpin(9)); })
                               << QByteArray("DELETE") << "RemoveBestFriend" << QStringList{"userId=7", "friendId=9"}
                               << QByteArray() << json << false;
        // All the friends go into one request, their ids joined by commas in a single query item.
        // The body is an empty object, not null as in the other POSTs.
        QTest::newRow("addSuggestion") << Operation([run](FriendsService& s) { return *run(s.addSuggestion(twoFriends(), QStringLiteral("55"))); })
                                       << QByteArray("POST") << "AddSuggestion" << QStringList{"userId=7", "friendId=12,40,7", "animeId=55"}
                                       << QByteArray("{}") << json << false;
        // An empty list doesn't stop the request: it is sent with an empty friendId and still
        // reports success on 200.
        QTest::newRow("addSuggestion none") << Operation([run](FriendsService& s) { return *run(s.addSuggestion({}, QStringLiteral("55"))); })
                                            << QByteArray("POST") << "AddSuggestion" << QStringList{"userId=7", "friendId=", "animeId=55"}
                                            << QByteArray("{}") << json << false;
    }

    // Each operation's wire form, its result on 200 and on a refusal.
    void requestTable()
    {
        QFETCH(Operation, op);
        QFETCH(QByteArray, verb);
        QFETCH(QString, method);
        QFETCH(QStringList, query);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, read);

        friendstest::Fixture f;
        f.backend->setAnswer(method, read ? FakeAnswer::json(testsupport::friendsJson(2)) : FakeAnswer::withStatus(200));
        FriendsService service;
        QVERIFY(op(service));
        // Exactly one request may have reached the method. The count is taken before the failing
        // calls below, which send the same operation again.
        const auto requests = f.backend->requests(method);
        QCOMPARE(requests.size(), 1);
        const auto& r = requests.first();
        QCOMPARE(r.verb, verb);
        QStringList sent;
        for (const auto& [k, v] : r.queryItems)
            sent << k + QLatin1Char('=') + v;
        // Comparing the whole list catches a wrong order and an extra item as well as a wrong
        // value.
        QCOMPARE(sent, query);
        QCOMPARE(r.body, body);
        if (!contentType.isEmpty())
            QCOMPARE(r.header("content-type"), contentType);

        // Any other status is a failure (none / false); so is a transport failure.
        f.backend->setAnswer(method, FakeAnswer::withStatus(500, "[]"));
        QVERIFY(!op(service));
        f.backend->setAnswer(method, FakeAnswer::resetAfterRequest());
        QVERIFY(!op(service));
    }

    // With nobody signed in every operation still names a user: "0".
    void guestSendsUserIdZero()
    {
        // The 0 stands for nobody signed in. The answers are an empty list and a bare 200, and
        // both calls must succeed with them, so a guest's requests are really sent and not held
        // back by the client.
        friendstest::Fixture f(0);
        f.backend->setAnswer("UserByName", FakeAnswer::json(QByteArray("[]")));
        f.backend->setAnswer("AddPendingFriend", FakeAnswer::withStatus(200));
        FriendsService service;
        QVERIFY(testsupport::run(service.findFriends(25, 0, QString()))->has_value());
        QVERIFY(*testsupport::run(service.sendRequest(3)));
        QCOMPARE(f.backend->requests("UserByName").first().query("userId"), QStringLiteral("0"));
        QCOMPARE(f.backend->requests("UserByName").first().query("name"), QStringLiteral(""));
        QCOMPARE(f.backend->requests("AddPendingFriend").first().query("userId"), QStringLiteral("0"));
    }

    void readsEntries_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("status"); // FriendStatus of the first entry
        QTest::addColumn<QList<double>>("crown");

        // The three helpers build a list with one entry. without() and with() start from the
        // complete friendJson(1) and alter a single key, so a row that fails points at that key.
        auto one = [](const QJsonObject& o) { return testsupport::jsonText(QJsonArray{o}); };
        auto without = [](const QString& key) {
            QJsonObject o = friendJson(1);
            o.remove(key);
            return testsupport::jsonText(QJsonArray{o});
        };
        auto with = [](const QString& key, const QJsonValue& v) {
            QJsonObject o = friendJson(1);
            o.insert(key, v);
            return testsupport::jsonText(QJsonArray{o});
        };
        // The column holds an int, so the enum values are cast here and readsEntries() casts the
        // entry's status in the same way.
        const int fr = int(FriendStatus::friend_), rq = int(FriendStatus::request), in = int(FriendStatus::invite),
                  no = int(FriendStatus::none);
        QTest::newRow("Friend") << one(friendJson(1, {}, "Friend")) << true << fr << QList<double>{};
        QTest::newRow("I invited") << one(friendJson(1, {}, "I invited")) << true << rq << QList<double>{};
        QTest::newRow("He invited") << one(friendJson(1, {}, "He invited")) << true << in << QList<double>{};
        // The status text is matched with its case. An unknown text isn't an error: the entry is
        // read and gets the status none.
        QTest::newRow("friend (other case)") << one(friendJson(1, {}, "friend")) << true << no << QList<double>{};
        QTest::newRow("status absent") << one(friendJson(1, {}, QString())) << true << no << QList<double>{};
        QTest::newRow("status null") << with("friendStatus", QJsonValue::Null) << true << no << QList<double>{};
        // A null crown means no crown and gives an empty list, unlike a crown of the wrong type,
        // which makes the read fail. The status stays friend_ because friendJson(1) has "Friend"
        // by default.
        QTest::newRow("crown null") << with("crown", QJsonValue::Null) << true << fr << QList<double>{};
        QTest::newRow("crown reals") << with("crown", QJsonArray{1.0, 2.5}) << true << fr << QList<double>{1.0, 2.5};
        // Written as an integer: still the real 1.0, and the list stays readable.
        QTest::newRow("crown integer") << integerCrown() << true << no << QList<double>{1.0, 2.5};
        // In the rows that can't be read, the status 0 and the empty crown are only fillers:
        // readsEntries() returns before it compares them.
        QTest::newRow("crown text") << with("crown", QJsonArray{QStringLiteral("1.0")}) << false << 0 << QList<double>{};
        QTest::newRow("crown not a list") << with("crown", 1.5) << false << 0 << QList<double>{};
        QTest::newRow("no lastOnline") << without("lastOnline") << false << 0 << QList<double>{};
        QTest::newRow("bad lastOnline") << with("lastOnline", QStringLiteral("yesterday")) << false << 0 << QList<double>{};
        QTest::newRow("no rank") << without("rank") << false << 0 << QList<double>{};
        QTest::newRow("rank not object") << with("rank", 3) << false << 0 << QList<double>{};
        QTest::newRow("userId text") << with("userId", QStringLiteral("1")) << false << 0 << QList<double>{};
        // A number alone isn't enough for an id: 1.5 has to be refused, not cut to 1.
        QTest::newRow("userId fraction") << with("userId", 1.5) << false << 0 << QList<double>{};
        QTest::newRow("isBestFriend number") << with("isBestFriend", 1) << false << 0 << QList<double>{};
        QTest::newRow("no genderId") << without("genderId") << false << 0 << QList<double>{};
        // The last three rows break the answer at different levels: the outermost value is an
        // object, the entry is a number, and the text ends in the middle of a key.
        QTest::newRow("not a list") << QByteArray("{\"userId\":1}") << false << 0 << QList<double>{};
        QTest::newRow("entry not object") << QByteArray("[1]") << false << 0 << QList<double>{};
        QTest::newRow("truncated") << QByteArray("[{\"userId\":1,\"na") << false << 0 << QList<double>{};
    }

    // Each shape either reads (with its status and crown) or makes the whole read none.
    void readsEntries()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, readable);
        QFETCH(int, status);
        QFETCH(QList<double>, crown);
        friendstest::Fixture f;
        f.backend->setAnswer("Friend", FakeAnswer::json(answer));
        FriendsService service;
        // The dereference removes the runner's layer only. What remains is the service's optional
        // list, which is empty when the answer couldn't be read.
        const auto list = *testsupport::run(service.getFriends(1));
        QCOMPARE(list.has_value(), readable);
        if (!readable)
            return;
        QCOMPARE(list->size(), 1);
        const FriendPtr& e = list->first();
        QCOMPARE(int(e->friendStatus), status);
        QCOMPARE(e->crown, crown);
        QCOMPARE(e->userId, 1);
        // The flag isn't taken from any key that these rows set; an entry that was just read must
        // start with it off.
        QVERIFY(!e->isLoading);
    }

    // Large ids survive, "lastOnline" without a zone is local time, with one is that moment.
    void readsIdsAndTimes()
    {
        QJsonObject big = friendJson(1);
        // 2^40 = 1099511627776 doesn't fit in 32 bits, so an id narrowed to int on the way would
        // show. It is well below 2^53, up to which a double holds every integer exactly.
        big.insert(QStringLiteral("userId"), QJsonValue(qint64(1) << 40));
        big.insert(QStringLiteral("lastOnline"), QStringLiteral("2026-03-04T05:06:07"));
        QJsonObject zoned = friendJson(2);
        zoned.insert(QStringLiteral("lastOnline"), QStringLiteral("2026-03-04T05:06:07Z"));
        zoned.insert(QStringLiteral("isBestFriend"), true);
        // Calls the list reader directly, with no backend or service, as only the conversion of
        // the values matters here.
        const auto list = Friend::fromJsonList(QJsonArray{big, zoned});
        QVERIFY(list);
        QCOMPARE(list->at(0)->userId, qint64(1) << 40);
        QCOMPARE(list->at(0)->lastOnline, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime));
        // Compared in UTC, so the result doesn't depend on the time zone of the machine. The entry
        // before it, without the Z, is compared with local time instead.
        QCOMPARE(list->at(1)->lastOnline.toUTC(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
        QVERIFY(list->at(1)->isBestFriend);
        QCOMPARE(list->at(0)->rank.nameRus, QStringLiteral("Новичок"));
    }
};

// Supplies main() and runs the private slots as tests, each one with a _data partner once per row.
QTEST_MAIN(TestFriendsService)
#include "tst_friends_service.moc"
