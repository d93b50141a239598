// The profile service against the fake backend: every operation's verb, path, query order, body and
// content type; the avatar upload's multipart fields and its outcomes; and the readers of every
// answer over good and malformed replies (nothing crashes, an unreadable answer is no value).
#include <QtTest>

#include "profile_fixture.h"
#include "user_profile_page/profile_service.h"

using profiletest::run;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace profile_service_test {

// Selects the check requests() makes on the body. None wants it empty, JsonEmptyObject wants
// exactly {} with a JSON content type, and Form compares the decoded fields and rejects a JSON
// content type.
enum class BodyKind { None, JsonEmptyObject, Form };

// One service call and the single request it must produce. The name labels the test row, the
// method is what the fake backend counts requests by, and the query holds key=value texts in the
// order they must be sent.
struct Row {
    const char* name;
    const char* method;
    QByteArray verb;
    QStringList query;
    BodyKind body;
    QStringList form; // BodyKind::Form: fields in order
    // Starts the operation on the service it is given. The task may still use that service after
    // the call returns, so the service has to live until run() has finished the task.
    std::function<QCoro::Task<void>(ProfileService&)> call;
};

// The operations return tasks of different result types, and this wrapper turns each into a
// Task<void> so that one table can hold them all. The task is taken by value so that the coroutine
// keeps it; a reference would dangle after the first suspension, because the argument is a
// temporary. The result is thrown away, so the table can only check what was sent.
template <typename T>
QCoro::Task<void> drop(QCoro::Task<T> t)
{
    co_await std::move(t);
}

// The same list serves requests_data() and requests(), which pass an index between them, so its
// order must not change while the test runs. It is built on the first call and then kept.
const QList<Row>& rows()
{
    // The 42 in the expected queries is the argument of the call, while each 7 is the user signed
    // in by init(), which the caller does not pass. Names are compared with their exact case, so
    // ChangeHentai wants userid where others want userId. The texts with spaces, + and & check the
    // escaping: an unescaped & in the new name would end the field early and leave a second one
    // behind.
    static const QList<Row> table = {
        {"getProfile", "User", "GET", {"id=42"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.getProfile(42)); }},
        {"getGenrePentagram", "GetPentagram", "GET", {"userId=42"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.getGenrePentagram(42)); }},
        {"userScoreStats", "ScoreStats", "GET", {"userId=42"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.userScoreStats(42)); }},
        {"getRanks", "Ranks", "GET", {}, BodyKind::None, {}, [](ProfileService& s) { return drop(s.getRanks()); }},
        {"userAvatars", "UserAvatars", "GET", {"userId=7"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.userAvatars()); }},
        {"getLastUserComments default count", "GetPostedComments", "GET", {"userId=42", "count=5", "currentUserId=7"},
         BodyKind::None, {}, [](ProfileService& s) { return drop(s.getLastUserComments(42)); }},
        {"getUserActivity", "GetActivityHistory", "GET", {"userId=42", "monthBack=4"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.getUserActivity(42, 4)); }},
        {"setAskedToRate", "SetAskedToRate", "POST", {}, BodyKind::JsonEmptyObject, {},
         [](ProfileService& s) { return drop(s.setAskedToRate()); }},
        {"blockUser", "BlockUser", "POST", {"otherUserId=42"}, BodyKind::JsonEmptyObject, {},
         [](ProfileService& s) { return drop(s.blockUser(42)); }},
        {"reportUser", "ReportUser", "DELETE", {"otherUserId=42"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.reportUser(42)); }},
        {"unBlockUser", "UnBLockUser", "DELETE", {"otherUserId=42"}, BodyKind::None, {},
         [](ProfileService& s) { return drop(s.unBlockUser(42)); }},
        {"changeProfileName", "ChangeUserInformation", "PUT", {"userId=7"}, BodyKind::Form, {"name=Ми ка+&"},
         [](ProfileService& s) { return drop(s.changeProfileName(QStringLiteral("Ми ка+&"))); }},
        {"changeProfileAvatar", "ChangeUserInformation", "PUT", {"userId=7"}, BodyKind::Form, {"avatarId=9"},
         [](ProfileService& s) { return drop(s.changeProfileAvatar(9)); }},
        {"changePassword", "ChangePassword", "PUT", {}, BodyKind::Form,
         {"userId=7", "oldPassword=old pw", "newPassword=n+w"},
         [](ProfileService& s) { return drop(s.changePassword(QStringLiteral("old pw"), QStringLiteral("n+w"))); }},
        {"changeHentai true", "ChangeHentai", "PUT", {"userid=7", "hentai=true"}, BodyKind::Form, {},
         [](ProfileService& s) { return drop(s.changeHentai(true)); }},
        {"changeHentai false", "ChangeHentai", "PUT", {"userid=7", "hentai=false"}, BodyKind::Form, {},
         [](ProfileService& s) { return drop(s.changeHentai(false)); }},
    };
    return table;
}

// Decodes a form body back into key=value texts in the order they were sent. Comparing the result
// with Row::form therefore checks the order and the decoded values, not the way they were escaped.
QStringList formOf(const RecordedRequest& r)
{
    QStringList out;
    for (const auto& item : UrlEncoder::parseQuery(QString::fromUtf8(r.body)))
        out << item.first + QLatin1Char('=') + item.second;
    return out;
}

// The parts of a multipart body: (headers text, content) in order.
QList<QPair<QByteArray, QByteArray>> multipartParts(const RecordedRequest& r)
{
    // The boundary is whatever follows the 9 characters of "boundary=" up to the end of the
    // header. With boundary=abc the delimiter searched for in the body is --abc.
    const QByteArray type = r.header("content-type");
    const int at = type.indexOf("boundary=");
    // Without a boundary the list is empty, and the caller's check on the number of parts then
    // fails.
    if (at < 0)
        return {};
    const QByteArray delimiter = "--" + type.mid(at + 9);
    QList<QPair<QByteArray, QByteArray>> parts;
    const QList<QByteArray> chunks = r.body.split('\n');
    Q_UNUSED(chunks);
    qsizetype pos = r.body.indexOf(delimiter);
    // Each round starts with pos on a delimiter, steps over it and collects the part up to the
    // next one.
    while (pos >= 0) {
        pos += delimiter.size();
        // The last delimiter is followed by two more dashes and has no part after it.
        if (r.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        // The line break before a delimiter belongs to the delimiter, not to the content.
        // Searching for both together keeps it out of the part, while line breaks inside binary
        // content stay untouched.
        const qsizetype next = r.body.indexOf("\r\n" + delimiter, pos);
        // A part with no delimiter after it is cut off and is not reported.
        if (next < 0)
            break;
        const QByteArray part = r.body.mid(pos, next - pos);
        // Headers end at the first blank line. Later blank lines belong to the content, so only
        // the first one splits the part, and its four bytes are dropped from both halves.
        const qsizetype split = part.indexOf("\r\n\r\n");
        parts.append({part.left(split), part.mid(split + 4)});
        // Skips the line break found with the delimiter, so that pos is again on its first dash,
        // as the top of the loop expects.
        pos = next + 2;
    }
    return parts;
}

} // namespace profile_service_test

using namespace profile_service_test;

// Qt Test runs init() and cleanup() around every test function and every data row, so answers set
// on the backend and the requests it has counted do not carry over. The exact counts checked below
// depend on that.
class TestProfileService : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture has to exist before the sign-in. User 7 is written into the expected
        // queries, forms and upload part, so another id here means changing those as well.
        fixture = std::make_unique<profiletest::Fixture>();
        fixture->signIn(7);
    }
    // Ends the old fixture before the next init() builds one. Without this, make_unique would
    // construct the new fixture while the old one was still alive, since the assignment destroys
    // the old object last.
    void cleanup() { fixture.reset(); }

    void requests_data()
    {
        // Only the index travels through the data table; the row itself, with its callable, is
        // looked up again in rows().
        QTest::addColumn<int>("row");
        for (int i = 0; i < rows().size(); ++i)
            QTest::newRow(rows().at(i).name) << i;
    }
    void requests()
    {
        QFETCH(int, row);
        const Row& want = rows().at(row);
        ProfileService service;
        run(want.call(service));
        // Exactly one request means nothing was repeated. A mismatch also leaves the function
        // here, so last() below is not reached with an empty list.
        QCOMPARE(fixture->backend->count(QString::fromLatin1(want.method)), 1);
        const RecordedRequest r = fixture->backend->requests(QString::fromLatin1(want.method)).last();
        QCOMPARE(r.verb, want.verb);
        // Both sides are ordered lists, so swapped parameters fail too. For getLastUserComments
        // the caller gives only the id, and count=5 and currentUserId=7 must be filled in by the
        // service.
        QCOMPARE(profiletest::queryOf(r), want.query);
        QCOMPARE(r.header("authorization"), QByteArray("Bearer access-1"));
        switch (want.body) {
        case BodyKind::None:
            QVERIFY(r.body.isEmpty());
            break;
        case BodyKind::JsonEmptyObject:
            QCOMPARE(r.body, QByteArray("{}"));
            QVERIFY(r.header("content-type").startsWith("application/json"));
            break;
        case BodyKind::Form:
            // ChangeHentai has an empty field list here: its values are in the query, and the body
            // must decode to no fields at all.
            QCOMPARE(formOf(r), want.form);
            QVERIFY(!r.header("content-type").contains("json"));
            break;
        }
    }

    // A change counts as done on 200 alone. 204 is also a success status in HTTP, yet it has to
    // give false.
    void changesAreTrueExactlyOn200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("want");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("204") << 204 << false;
        QTest::newRow("500") << 500 << false;
    }
    void changesAreTrueExactlyOn200()
    {
        QFETCH(int, status);
        QFETCH(bool, want);
        // All four answers are set up front because the four operations share one rule and are
        // checked one after another against the same status.
        for (const char* m : {"BlockUser", "ReportUser", "UnBLockUser", "ChangeHentai"})
            fixture->backend->setAnswer(m, FakeAnswer::withStatus(status));
        ProfileService s;
        QCOMPARE(run(s.blockUser(1)), want);
        QCOMPARE(run(s.reportUser(1)), want);
        QCOMPARE(run(s.unBlockUser(1)), want);
        QCOMPARE(run(s.changeHentai(true)), want);
    }

    // The connection is reset before a request is taken, so there is no status to judge. The read
    // must end without a value and the change must end as not done, instead of throwing or
    // hanging.
    void transportFailureIsNoValue()
    {
        fixture->backend->setAnswer("User", FakeAnswer::resetBeforeRequest());
        fixture->backend->setAnswer("BlockUser", FakeAnswer::resetBeforeRequest());
        ProfileService s;
        QVERIFY(!run(s.getProfile(3)));
        QVERIFY(!run(s.blockUser(3)));
    }

    // Profile answers: good ones read, malformed ones give no value (and nothing throws).
    void profileReplies_data()
    {
        // The crown and averageScore columns are compared only for readable rows. Unreadable rows
        // still need a value in each column, so theirs are fillers.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QList<double>>("crown");
        QTest::addColumn<double>("averageScore");
        const QJsonObject full = profiletest::profileJson(42);
        // Copies the full profile and replaces one key, so a row differs from a good answer in
        // that field alone and a failure points at it.
        auto with = [&](const char* key, const QJsonValue& v) {
            QJsonObject o = full;
            o.insert(QLatin1String(key), v);
            return profiletest::body(o);
        };
        // Removes the key altogether, which is a different case from a JSON null: QJsonValue()
        // passed to the helper above keeps the key with the value null.
        auto without = [&](const char* key) {
            QJsonObject o = full;
            o.remove(QLatin1String(key));
            return profiletest::body(o);
        };
        // The crown of the fixture's profile, expected wherever a readable row leaves that field
        // alone.
        const QList<double> five{1.0, 1.0, 0.6, 0.5, 0.3};
        QTest::newRow("full") << profiletest::body(full) << true << five << 7.456;
        // The crown is optional: null and absent both read as an empty list and leave the rest of
        // the profile readable.
        QTest::newRow("crown null") << with("crown", QJsonValue()) << true << QList<double>{} << 7.456;
        QTest::newRow("crown absent") << without("crown") << true << QList<double>{} << 7.456;
        QTest::newRow("crown [1.0, 2.5]") << with("crown", QJsonArray{1.0, 2.5}) << true << QList<double>{1.0, 2.5}
                                          << 7.456;
        // A whole number is as good as a fraction: 1 in the crown reads as 1.0, and an
        // averageScore of 4 reads as 4.0 in the next row.
        QTest::newRow("crown [1] integer") << with("crown", QJsonArray{1}) << true << QList<double>{1.0} << 7.456;
        QTest::newRow("averageScore 4") << with("averageScore", 4) << true << five << 4.0;
        // From here on one bad field makes the whole profile unreadable, whether it is missing or
        // of the wrong type. A crown may be absent, but one that is present must be a list of
        // numbers.
        QTest::newRow("no lastOnline") << without("lastOnline") << false << five << 0.0;
        QTest::newRow("no rank") << without("rank") << false << five << 0.0;
        QTest::newRow("rank not object") << with("rank", 5) << false << five << 0.0;
        QTest::newRow("userId text") << with("userId", "42") << false << five << 0.0;
        QTest::newRow("crown of texts") << with("crown", QJsonArray{"a"}) << false << five << 0.0;
        QTest::newRow("crown not a list") << with("crown", 3) << false << five << 0.0;
        QTest::newRow("isBanned missing") << without("isBanned") << false << five << 0.0;
        QTest::newRow("lastOnline not a date") << with("lastOnline", "yesterday") << false << five << 0.0;
        // Valid JSON of the wrong outer type, followed by a reply cut after 40 bytes, which is not
        // JSON at all. Both must end in the same way.
        QTest::newRow("array") << QByteArray("[]") << false << five << 0.0;
        QTest::newRow("truncated") << profiletest::body(full).left(40) << false << five << 0.0;
    }
    void profileReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, readable);
        QFETCH(QList<double>, crown);
        QFETCH(double, averageScore);
        fixture->backend->setAnswer("User", FakeAnswer::json(reply));
        ProfileService s;
        const auto p = run(s.getProfile(42));
        QCOMPARE(p.has_value(), readable);
        if (!readable) {
            // An unreadable reply also has to leave a breadcrumb. The status 200 in it tells a bad
            // body apart from a failed request.
            QVERIFY(CrashReporter::breadcrumbs().join('\n').contains("getProfile: unreadable reply, status=200"));
            return;
        }
        QCOMPARE(p->crown, crown);
        QCOMPARE(*p->averageScore, averageScore);
        QCOMPARE(p->userId, 42);
        QCOMPARE(p->rank->nameRus, QStringLiteral("Знаток"));
    }

    void lastCommentReplies_data()
    {
        // The comment's own id is 90. With parentId 17 it is a reply and opens comment 17; with 0
        // or null it is not a reply and opens itself, 90. A text is not accepted even when it
        // holds digits, and the last two columns of that row are not compared.
        QTest::addColumn<QJsonValue>("parentId");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("isReply");
        QTest::addColumn<qint64>("opens");
        QTest::newRow("parentId 0") << QJsonValue(0) << true << false << qint64(90);
        QTest::newRow("parentId 17") << QJsonValue(17) << true << true << qint64(17);
        QTest::newRow("parentId null") << QJsonValue() << true << false << qint64(90);
        QTest::newRow("parentId text") << QJsonValue("17") << false << false << qint64(0);
    }
    void lastCommentReplies()
    {
        QFETCH(QJsonValue, parentId);
        QFETCH(bool, readable);
        QFETCH(bool, isReply);
        QFETCH(qint64, opens);
        const QJsonObject comment{{"id", 90},          {"text", "[b]привет[/b]"}, {"animeId", 1234},
                                  {"animeNameRuss", "Тетрадь"}, {"date", "2026-01-01T10:00:00Z"},
                                  {"parentId", parentId}, {"containsSpoilers", true}};
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(profiletest::body(QJsonArray{comment})));
        ProfileService s;
        const auto list = run(s.getLastUserComments(42));
        QCOMPARE(list.has_value(), readable);
        if (!readable)
            return;
        QCOMPARE(list->size(), 1);
        const LastUserComment& c = list->first();
        QCOMPARE(c.isReply, isReply);
        QCOMPARE(c.openedCommentId(), opens);
        // The answer carries the title id as a number, and the reader hands it on as text.
        QCOMPARE(c.animeId, QStringLiteral("1234"));
        QVERIFY(c.containsSpoilers);
    }

    // The title id of a last comment goes into a route: a number or a text of decimal digits only.
    void lastCommentTitleIdIsDecimal_data()
    {
        // Accepted ids come out in plain decimal form, so "0042" becomes "42". The path and query
        // rows start with digits but would change the route they are put into, so a numeric
        // beginning is not enough. A sign, a space, an empty text and a fraction are refused as
        // well.
        QTest::addColumn<QJsonValue>("animeId");
        QTest::addColumn<QString>("read"); // empty: the answer is unreadable
        QTest::newRow("number") << QJsonValue(1234) << QStringLiteral("1234");
        QTest::newRow("digits") << QJsonValue("1234") << QStringLiteral("1234");
        QTest::newRow("leading zero") << QJsonValue("0042") << QStringLiteral("42");
        QTest::newRow("path") << QJsonValue("12/../../profile/1") << QString();
        QTest::newRow("sign") << QJsonValue("-5") << QString();
        QTest::newRow("space") << QJsonValue(" 12") << QString();
        QTest::newRow("query") << QJsonValue("12?x=1") << QString();
        QTest::newRow("empty") << QJsonValue("") << QString();
        QTest::newRow("fraction") << QJsonValue(12.5) << QString();
    }
    void lastCommentTitleIdIsDecimal()
    {
        QFETCH(QJsonValue, animeId);
        QFETCH(QString, read);
        // There is no animeNameRuss and no parentId here, and the rows with a good id must still
        // be readable, so neither field is required.
        const QJsonObject comment{{"id", 90}, {"text", "x"}, {"animeId", animeId}, {"date", "2026-01-01T10:00:00Z"},
                                  {"containsSpoilers", false}};
        fixture->backend->setAnswer("GetPostedComments", FakeAnswer::json(profiletest::body(QJsonArray{comment})));
        ProfileService s;
        const auto list = run(s.getLastUserComments(42));
        // One bad id costs the whole answer: the result is no value, not a list without that
        // comment.
        QCOMPARE(list.has_value(), !read.isEmpty());
        if (list)
            QCOMPARE(list->first().animeId, read);
    }

    void statisticsReaders()
    {
        // Weights may be whole or fractional, so both kinds are in the answer and are read as
        // doubles.
        fixture->backend->setAnswer("GetPentagram", FakeAnswer::json(QByteArray(R"([{"genreId":1,"russianName":"Драма","name":"Drama","weight":3},
                                                                          {"genreId":2,"russianName":"Меха","name":"Mecha","weight":0.5}])")));
        fixture->backend->setAnswer("ScoreStats", FakeAnswer::json(QByteArray(R"([{"score":10,"count":4},{"score":9,"count":0}])")));
        // The second month has no days key and the third has an empty list; both must read as a
        // month without days. A days value of another type is refused in
        // malformedStatisticsAreNoValue().
        fixture->backend->setAnswer("GetActivityHistory", FakeAnswer::json(QByteArray(R"([{"monthNum":2,"days":[{"date":29,"episodeCount":3,"month":2}]},
                                                                               {"monthNum":1},{"monthNum":12,"days":[]}])")));
        // In this list an avatar without an image is accepted and gets an empty text. The answer
        // to an upload is stricter, as uploadOutcomes() shows.
        fixture->backend->setAnswer("UserAvatars", FakeAnswer::json(QByteArray(R"([{"id":3,"image":"3"},{"id":11}])")));
        ProfileService s;
        const auto genres = run(s.getGenrePentagram(1));
        QCOMPARE(genres->size(), 2);
        QCOMPARE(genres->at(0).weight, 3.0);
        QCOMPARE(genres->at(1).russianName, QStringLiteral("Меха"));
        const auto scores = run(s.userScoreStats(1));
        QCOMPARE(scores->at(0).count, 4);
        const auto months = run(s.getUserActivity(1, 0));
        QCOMPARE(months->size(), 3);
        QCOMPARE(months->at(0).days.size(), 1);
        QCOMPARE(months->at(0).days.at(0).date, 29);
        QVERIFY(months->at(1).days.isEmpty());
        QVERIFY(months->at(2).days.isEmpty());
        const auto avatars = run(s.userAvatars());
        QCOMPARE(avatars->at(1).id, 11);
        QCOMPARE(avatars->at(1).image, QString());
    }

    void malformedStatisticsAreNoValue_data()
    {
        // The method decides both which answer is replaced and which reader is called. Each reply
        // breaks one thing: a type, a required key, the outer shape or the JSON itself.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("pentagram weight text") << "GetPentagram" << QByteArray(R"([{"genreId":1,"russianName":"a","name":"b","weight":"3"}])");
        QTest::newRow("pentagram not array") << "GetPentagram" << QByteArray(R"({"genreId":1})");
        QTest::newRow("scores missing count") << "ScoreStats" << QByteArray(R"([{"score":10}])");
        QTest::newRow("activity day without month") << "GetActivityHistory" << QByteArray(R"([{"monthNum":2,"days":[{"date":1,"episodeCount":3}]}])");
        QTest::newRow("activity days not array") << "GetActivityHistory" << QByteArray(R"([{"monthNum":2,"days":5}])");
        QTest::newRow("avatars truncated") << "UserAvatars" << QByteArray(R"([{"id":3,"ima)");
        QTest::newRow("avatar element number") << "UserAvatars" << QByteArray(R"([3])");
    }
    void malformedStatisticsAreNoValue()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, reply);
        fixture->backend->setAnswer(method, FakeAnswer::json(reply));
        ProfileService s;
        // Starts as true so that the test passes only if a reader has really returned no value.
        bool any = true;
        // UserAvatars is handled by the final else. A row for another method needs its own branch,
        // or it would call userAvatars(), for which it has set no answer.
        if (method == "GetPentagram")
            any = run(s.getGenrePentagram(1)).has_value();
        else if (method == "ScoreStats")
            any = run(s.userScoreStats(1)).has_value();
        else if (method == "GetActivityHistory")
            any = run(s.getUserActivity(1, 0)).has_value();
        else
            any = run(s.userAvatars()).has_value();
        QVERIFY(!any);
    }

    void activityMonthOfADate_data()
    {
        // fromDate() has to give the whole month, not the days up to the date: 10 February 2024
        // yields 29 entries, the same day in 2026 yields 28. December checks the month at the end
        // of the year.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("days");
        QTest::newRow("leap February") << QDate(2024, 2, 10) << 29;
        QTest::newRow("plain February") << QDate(2026, 2, 10) << 28;
        QTest::newRow("December") << QDate(2026, 12, 31) << 31;
    }
    void activityMonthOfADate()
    {
        QFETCH(QDate, date);
        QFETCH(int, days);
        const UserActivity a = UserActivity::fromDate(date);
        QCOMPARE(a.monthNum, date.month());
        QCOMPARE(a.days.size(), days);
        // Together with the size this ties the last entry to the last day of the month, so a list
        // counted from 0 would fail.
        QCOMPARE(a.days.last().date, days);
        for (const ActivityDay& d : a.days)
            QCOMPARE(d.episodeCount, 0);
    }

    void uploadSendsTheMultipartForm()
    {
        testsupport::TempDir dir;
        const QString path = dir.path() + "/pic.png";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bytes("\x89PNG\r\n\x1a\n--not-a-boundary\r\n", 28);
        f.write(bytes);
        // QFile buffers its writes, so the file is closed before the service opens it by path.
        f.close();
        fixture->backend->setPathAnswer("/api/AnimeAvatar", FakeAnswer::json(QByteArray(R"({"id":77,"image":"https://img/77.png"})")));
        ProfileService s;
        const auto avatar = run(s.uploadAvatar(path, QStringLiteral("png")));
        QVERIFY(avatar);
        QCOMPARE(avatar->id, 77);
        QCOMPARE(avatar->image, QStringLiteral("https://img/77.png"));

        const RecordedRequest r = fixture->backend->requestsForPath("/api/AnimeAvatar").last();
        QCOMPARE(r.verb, QByteArray("POST"));
        // The user id travels in the UserId part of the form, unlike the other profile changes,
        // which put it in the query.
        QVERIFY(r.queryItems.isEmpty());
        QCOMPARE(r.header("authorization"), QByteArray("Bearer access-1"));
        QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
        const auto parts = multipartParts(r);
        // The order matters to the checks below: first the user id, then the picture.
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[0].first.contains("form-data; name=\"UserId\""));
        QCOMPARE(parts[0].second, QByteArray("7"));
        // The file name sent is the fixed text image; the local name pic.png does not appear. The
        // subtype in the next check comes from the second argument of uploadAvatar().
        QVERIFY(parts[1].first.contains("form-data; name=\"Image\"; filename=\"image\""));
        QVERIFY(parts[1].first.contains("Content-Type: image/png"));
        // The picture must arrive byte for byte. It holds line breaks and a line that begins with
        // two dashes, which must not be taken for the end of the part.
        QCOMPARE(parts[1].second, bytes);
    }

    void uploadOutcomes_data()
    {
        // The 413 row carries a readable avatar, so the status alone must refuse it. The 200 rows
        // do the reverse: the status is good, but the id is a text or the image is missing.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("avatar");
        QTest::newRow("413") << 413 << QByteArray(R"({"id":1,"image":"x"})") << false;
        QTest::newRow("401 not refreshed") << 401 << QByteArray() << false;
        QTest::newRow("200 unreadable") << 200 << QByteArray(R"({"id":"1"})") << false;
        QTest::newRow("200 no image") << 200 << QByteArray(R"({"id":1})") << false;
    }
    void uploadOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, avatar);
        testsupport::TempDir dir;
        QFile f(dir.path() + "/a.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        fixture->backend->setPathAnswer("/api/AnimeAvatar", FakeAnswer::json(reply, status));
        ProfileService s;
        QCOMPARE(run(s.uploadAvatar(f.fileName(), QStringLiteral("jpeg"))).has_value(), avatar);
        // One request and no token refresh, even after 401: an upload gets a single attempt.
        QCOMPARE(fixture->backend->countPath("/api/AnimeAvatar"), 1);
        QCOMPARE(fixture->backend->count("RefreshToken"), 0);
    }

    void uploadRefusesWhatItCannotSend()
    {
        testsupport::TempDir dir;
        QFile f(dir.path() + "/a.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        ProfileService s;
        QVERIFY(!run(s.uploadAvatar(dir.path() + "/missing.jpg", QStringLiteral("jpeg"))));
        // The second argument goes into the part's Content-Type line, where a line break would
        // start another header. Such a value has to be refused before anything is sent.
        QVERIFY(!run(s.uploadAvatar(f.fileName(), QStringLiteral("png\r\nX-Injected: 1"))));
        // A picture over the size limit when its bytes are read (it grew after its size was
        // checked) is not sent; one at the limit is.
        QFile big(dir.path() + "/big.png");
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(ProfileService::kMaxUploadBytes + 1, 'x'));
        big.close();
        QVERIFY(!run(s.uploadAvatar(big.fileName(), QStringLiteral("png"))));
        // Covers all three refusals above: none of them reached the backend.
        QCOMPARE(fixture->backend->countPath("/api/AnimeAvatar"), 0);
        // Cuts one byte off the same file, which brings it exactly to the limit. The limit itself
        // is allowed.
        QVERIFY(big.resize(ProfileService::kMaxUploadBytes));
        fixture->backend->setPathAnswer("/api/AnimeAvatar", FakeAnswer::json(QByteArray(R"({"id":1,"image":"x"})")));
        QVERIFY(run(s.uploadAvatar(big.fileName(), QStringLiteral("png"))).has_value());
        QCOMPARE(fixture->backend->countPath("/api/AnimeAvatar"), 1);
    }

    void uploadIsNotRepeatedAfterAGatewayAnswer()
    {
        // A second backend that would accept the picture. If the upload were repeated there after
        // the 502, the result would have a value and the fallback's count would be 1, so both
        // checks at the end would notice.
        testsupport::FakeBackend fallback;
        testsupport::pointApiAt(*fixture->backend, &fallback);
        fallback.setAnswer("IsOnCheck", FakeAnswer::text("true"));
        testsupport::TempDir dir;
        QFile f(dir.path() + "/a.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        fixture->backend->setPathAnswer("/api/AnimeAvatar", FakeAnswer::withStatus(502));
        fallback.setPathAnswer("/api/AnimeAvatar", FakeAnswer::json(QByteArray(R"({"id":1,"image":"x"})")));
        ProfileService s;
        QVERIFY(!run(s.uploadAvatar(f.fileName(), QStringLiteral("jpeg"))));
        QCOMPARE(fixture->backend->countPath("/api/AnimeAvatar"), 1);
        QCOMPARE(fallback.countPath("/api/AnimeAvatar"), 0);
    }

private:
    // Empty between cleanup() and the next init(), so only the test functions and their data rows
    // may use it.
    std::unique_ptr<profiletest::Fixture> fixture;
};

// The test class is declared in this .cpp, so its generated moc file has to be included after it;
// without that the class's meta-object would be undefined at link time.
QTEST_MAIN(TestProfileService)
#include "tst_profile_service.moc"
