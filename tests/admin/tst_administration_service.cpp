// The console's backend client against the fake backend: every request it sends (verb, query in
// order, body, content type), what each answer shape becomes, the backend's 403 for a
// non-administrator token, and the review-mode holder reading "IsOnCheck" through it.
#include <QtTest>

#include "admin_fixture.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "admin_page/services/administration_service.h"

using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

// Drives the client against a fake backend that records each request and plays back prepared
// answers. The tests call one operation, wait for it with testsupport::run, then look at the
// recorded request or at the value that came back. List and flag results have two layers: the
// outer one says the call finished, the inner one whether its answer was accepted, and the tables
// write a missing inner value as -1. The fixture is rebuilt for each row, so request counts start
// from zero. The metatype declaration lets reviewFlag_data use an answer as a table column.
Q_DECLARE_METATYPE(testsupport::FakeAnswer)

namespace administration_service_test {

// Gives "key=value" strings in the order they were sent, repeated keys included, so comparing
// lists also checks the order.
QStringList queryOf(const RecordedRequest& r)
{
    QStringList out;
    for (const auto& [k, v] : r.queryItems)
        out << k + QLatin1Char('=') + v;
    return out;
}

// Runs the named operation once and gives the recorded request of `method`.
bool runOperation(AdministrationService& service, const QString& operation)
{
    // The result only says that the call finished, not that the backend agreed: putCommentTrash
    // answering false would still give true here.
    if (operation == QLatin1String("isOnCheck"))
        return testsupport::run(service.isOnCheck()).has_value();
    if (operation == QLatin1String("getCommentsFlat 200"))
        return testsupport::run(service.getCommentsFlat(200)).has_value();
    if (operation == QLatin1String("putCommentTrash"))
        return testsupport::run(service.putCommentTrash(41)).has_value();
    if (operation == QLatin1String("ban"))
        return testsupport::run(service.banUser(17)).has_value();
    if (operation == QLatin1String("ban 30 days"))
        return testsupport::run(service.banUser(17, 30)).has_value();
    if (operation == QLatin1String("unban"))
        return testsupport::run(service.unbanUser(17)).has_value();
    if (operation == QLatin1String("getUsers 100"))
        return testsupport::run(service.getUsers(100)).has_value();
    // An unknown name fails the caller's QVERIFY, so a mistyped row cannot pass unnoticed.
    return false;
}

} // namespace administration_service_test

using namespace administration_service_test;

class TestAdministrationService : public QObject {
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<admintest::Fixture>(); }
    void cleanup() { f.reset(); }

    // What each operation sends.
    void requests_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("jsonContentType");
        QTest::newRow("IsOnCheck") << "isOnCheck" << "IsOnCheck" << QByteArray("GET") << QStringList() << QByteArray() << true;
        // The argument is the number of records to skip, while the page size of 100 comes from the
        // client.
        QTest::newRow("getCommentsFlat") << "getCommentsFlat 200" << "getCommentsFlat" << QByteArray("GET")
                                         << QStringList{"count=100", "skip=200"} << QByteArray() << true;
        QTest::newRow("ToggleTrash") << "putCommentTrash" << "ToggleTrash" << QByteArray("PUT") << QStringList{"commentId=41"}
                                     << QByteArray() << true;
        // The row calls banUser(17) without a length, so days=7 must come from the client's
        // default. Both bans post an empty JSON object, as the data is all in the query.
        QTest::newRow("Ban, 7 days by default") << "ban" << "Ban" << QByteArray("POST") << QStringList{"userId=17", "days=7"}
                                                << QByteArray("{}") << true;
        QTest::newRow("Ban, 30 days") << "ban 30 days" << "Ban" << QByteArray("POST") << QStringList{"userId=17", "days=30"}
                                      << QByteArray("{}") << true;
        // Lifting a ban uses the same backend method as setting one; the verb tells them apart,
        // and no days are sent.
        QTest::newRow("Ban lifted") << "unban" << "Ban" << QByteArray("DELETE") << QStringList{"userId=17"} << QByteArray() << true;
        QTest::newRow("GetUsers") << "getUsers 100" << "GetUsers" << QByteArray("GET")
                                  << QStringList{"count=100", "skip=100", "order=newest"} << QByteArray() << true;
    }
    void requests()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(QByteArray, verb);
        QFETCH(QStringList, query);
        QFETCH(QByteArray, body);
        QFETCH(bool, jsonContentType);
        // Both list calls get a valid empty list whichever operation the row runs, so these rows
        // look only at the request.
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(QByteArray("[]")));
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(QByteArray("[]")));
        AdministrationService service;
        QVERIFY(runOperation(service, operation));
        // Exactly one request: a repeated or doubled send would fail here.
        QCOMPARE(f->backend->count(method), 1);
        const RecordedRequest r = f->backend->requests(method).last();
        QCOMPARE(r.verb, verb);
        QCOMPARE(queryOf(r), query);
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("content-type").startsWith("application/json"), jsonContentType);
        QCOMPARE(r.header("authorization"), QByteArray("Bearer token-1"));
    }

    // Answers of the list calls: the records, or nothing for every shape that does not match.
    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("comments");
        QTest::addColumn<QByteArray>("users");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected"); // -1: nothing
        // Differs from a good record only in the case of one letter, which shows that keys are
        // matched exactly.
        QJsonObject lowerL = admintest::comment(3);
        lowerL.remove("disLikes");
        lowerL.insert("dislikes", 1);
        QJsonObject textId = admintest::comment(3);
        textId.insert("id", "3");
        QJsonObject badRank = admintest::comment(3);
        // The rank is an object as expected, but the id inside it is text, so the fault lies one
        // level down.
        badRank.insert("userRank", QJsonObject{{"rankId", "x"}});
        QJsonObject badDate = admintest::comment(3);
        badDate.insert("date", "yesterday");
        QJsonObject noBanned = admintest::adminUser(3);
        noBanned.remove("banned");
        QJsonObject textAvatarId = admintest::adminUser(3);
        textAvatarId.insert("avatarId", "3");
        const auto doc = [](const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); };
        // The good records also serve the truncated and the 500 rows, so there only the cut or the
        // status can cause the refusal.
        const QByteArray okComments = doc({admintest::comment(2), admintest::comment(1, 0)});
        const QByteArray okUsers = doc({admintest::adminUser(9), admintest::adminUser(8, true)});
        QTest::newRow("two records") << okComments << okUsers << 200 << 2;
        QTest::newRow("empty list") << QByteArray("[]") << QByteArray("[]") << 200 << 0;
        QTest::newRow("not a list") << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}") << 200 << -1;
        QTest::newRow("null") << QByteArray("null") << QByteArray("null") << 200 << -1;
        QTest::newRow("truncated") << okComments.left(40) << okUsers.left(40) << 200 << -1;
        QTest::newRow("element not an object") << QByteArray("[1]") << QByteArray("[\"x\"]") << 200 << -1;
        // From here each row pairs two separate faults, one for each call; one bad record is
        // enough to lose the list.
        QTest::newRow("wrong key spelling / missing key") << doc({lowerL}) << doc({noBanned}) << 200 << -1;
        QTest::newRow("id as text / avatarId as text") << doc({textId}) << doc({textAvatarId}) << 200 << -1;
        QTest::newRow("rank not a rank / date not a date") << doc({badRank}) << doc({badDate}) << 200 << -1;
        // The body is valid, so the status alone must turn the answer into nothing.
        QTest::newRow("500 with records") << okComments << okUsers << 500 << -1;
    }
    void listAnswers()
    {
        QFETCH(QByteArray, comments);
        QFETCH(QByteArray, users);
        QFETCH(int, status);
        QFETCH(int, expected);
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(comments, status));
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(users, status));
        AdministrationService service;
        const auto gotComments = testsupport::run(service.getCommentsFlat(0));
        const auto gotUsers = testsupport::run(service.getUsers(0));
        // Checks the outer layer only; a refused answer still counts as a finished call.
        QVERIFY(gotComments && gotUsers);
        // Keeps an empty list (0) apart from a refused answer (-1), which a plain size would mix
        // up.
        QCOMPARE(gotComments->has_value() ? int((*gotComments)->size()) : -1, expected);
        QCOMPARE(gotUsers->has_value() ? int((*gotUsers)->size()) : -1, expected);
        // Only the good row expects 2. Its first comment must be id 2, so the backend's order is
        // kept, and the second user is the banned one.
        if (expected == 2) {
            const FlatComment& c = (**gotComments).first();
            QCOMPARE(c.id, 2);
            QCOMPARE(c.disLikes, 1);
            QCOMPARE(c.parentId, 0);
            QVERIFY(!c.isBusy);
            QCOMPARE((**gotUsers).at(1).banned, true);
        }
    }

    // "IsOnCheck": the JSON boolean, nothing for anything else (the review flag reads it as false).
    void reviewFlag_data()
    {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<int>("expected"); // -1 nothing
        QTest::newRow("true") << FakeAnswer::json(QByteArray("true")) << 1;
        QTest::newRow("false") << FakeAnswer::json(QByteArray("false")) << 0;
        QTest::newRow("null") << FakeAnswer::json(QByteArray("null")) << -1;
        // Quoted text is not the JSON boolean, even when it spells the same word.
        QTest::newRow("text true") << FakeAnswer::json(QByteArray("\"true\"")) << -1;
        QTest::newRow("500 true") << FakeAnswer::json(QByteArray("true"), 500) << -1;
        QTest::newRow("connection reset") << FakeAnswer::resetAfterRequest() << -1;
    }
    void reviewFlag()
    {
        QFETCH(FakeAnswer, answer);
        QFETCH(int, expected);
        // This answer stands for the whole row; it serves the direct call here and the holder's
        // second check below.
        f->backend->setAnswer(QStringLiteral("IsOnCheck"), answer);
        AdministrationService service;
        const auto got = testsupport::run(service.isOnCheck());
        QVERIFY(got);
        QCOMPARE(got->has_value() ? int(**got) : -1, expected);

        // The holder: a true answer first, so that the row's answer has something to overwrite.
        AppOnReviewStatusProvider review;
        int notified = 0;
        connect(&review, &ChangeNotifier::changed, this, [&] { ++notified; });
        // A queued answer is used once, ahead of the standing one: the first check reads true, the
        // second gets the row's answer.
        f->backend->enqueue(QStringLiteral("IsOnCheck"), FakeAnswer::json(QByteArray("true")));
        QVERIFY(testsupport::run(review.checkStatus()));
        QVERIFY(review.isOnReview());
        QVERIFY(testsupport::run(review.checkStatus()));
        // For the -1 rows this expects false: a failed check clears an earlier true instead of
        // keeping it.
        QCOMPARE(review.isOnReview(), expected == 1);
        QCOMPARE(notified, 2); // every check notifies, also when the value stays
    }

    // The backend authorises every console call from the token: a user whose stored record was
    // edited to say administrator still gets 403, which reads as no list and no success.
    void nonAdministratorTokenIsRefused()
    {
        // The stored record says administrator, but the token belongs to user 7, and the backend
        // goes by the token.
        f->signIn(7, true);
        // Valid lists are prepared, so the missing results below come from the refusal and not
        // from an unreadable answer.
        f->admin->setAnswer(QStringLiteral("getCommentsFlat"), FakeAnswer::json(QByteArray("[]")));
        f->admin->setAnswer(QStringLiteral("GetUsers"), FakeAnswer::json(QByteArray("[]")));
        AdministrationService service;
        QCOMPARE(testsupport::run(service.getCommentsFlat(0))->has_value(), false);
        QCOMPARE(testsupport::run(service.getUsers(0))->has_value(), false);
        QCOMPARE(*testsupport::run(service.putCommentTrash(41)), false);
        QCOMPARE(*testsupport::run(service.banUser(17)), false);
        QCOMPARE(*testsupport::run(service.unbanUser(17)), false);
        // Shows that the requests really went out. Without this, a client that refused by itself
        // would give the same results above.
        for (const QString& method : {QStringLiteral("getCommentsFlat"), QStringLiteral("GetUsers"), QStringLiteral("ToggleTrash"),
                                      QStringLiteral("Ban")})
            QVERIFY2(f->backend->count(method) > 0, qPrintable(method));
        // Looks at console calls only and skips other recorded requests.
        for (const RecordedRequest& r : f->backend->requests())
            if (testsupport::FakeAdminBackend::consoleMethods().contains(r.apiMethod()))
                QCOMPARE(r.header("authorization"), QByteArray("Bearer token-7"));
    }

private:
    std::unique_ptr<admintest::Fixture> f;
};

QTEST_GUILESS_MAIN(TestAdministrationService)
#include "tst_administration_service.moc"
