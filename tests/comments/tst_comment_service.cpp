// The comments REST client against the fake backend: verb, method, query order and body of all
// nine operations signed in and out, the three orders, "parentId" "0" against a parent, a text with
// "+", "&", "=", "#", Cyrillic and a line break reaching the server intact on every path; and the
// page reader: marks, crown, replies reversed, dates with and without a zone, a bad comment failing
// the whole page.
#include <QtTest>

#include "anime_description_page/services/comment_service.h"
#include "comments_fixture.h"

using namespace comments_test;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace comment_service_test {
const QString kOddText = QStringLiteral("1+1 & a=b #x Привет\nстрока");

enum Op { getDate, getRating, getAnswers, post, reply, editTop, editReply, editAuthor, del, report, like, dislike,
          change, unmark };

QCoro::Task<int> runOp(CommentService& s, int op)
{
    switch (Op(op)) {
    case getDate: co_return (co_await s.getComments(kAnimeId, OrderCommentsBy::date, 150, 300)) ? 1 : 0;
    case getRating: co_return (co_await s.getComments(kAnimeId, OrderCommentsBy::rating, 150, 0)) ? 1 : 0;
    case getAnswers: co_return (co_await s.getComments(kAnimeId, OrderCommentsBy::answers, 450, 0)) ? 1 : 0;
    case post: co_return co_await s.postComment(kAnimeId, kOddText, true);
    case reply: co_return (co_await s.addReply(12, kAnimeId, kOddText, false)).statusCode == 200;
    case editTop: co_return co_await s.editComment(12, kAnimeId, kOddText, false, std::nullopt);
    case editReply: co_return co_await s.editComment(13, kAnimeId, kOddText, true, 12);
    case editAuthor: co_return co_await s.editComment(13, kAnimeId, kOddText, true, 12, 501);
    case del: co_return co_await s.deleteComment(12);
    case report: co_return co_await s.sendReport(13);
    case like: co_return co_await s.rate(12, true);
    case dislike: co_return co_await s.rate(12, false);
    case change: co_return co_await s.changeMark(12, true);
    case unmark: co_return co_await s.deleteMark(12);
    }
    co_return -1;
}
} // namespace comment_service_test

using namespace comment_service_test;

class TestCommentService : public QObject {
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("query");
        // Form fields as "k=v", or the raw body when it starts with "raw:".
        QTest::addColumn<QStringList>("body");

        const QString t = kOddText;
        const QStringList none;
        QTest::newRow("get date signed in") << true << int(getDate) << QByteArray("GET") << "AnimeCommentsForList"
            << QStringList{"id=5", "userId=77", "translation=ru", "skip=300", "take=150", "orderBy="} << none;
        QTest::newRow("get date signed out") << false << int(getDate) << QByteArray("GET") << "AnimeCommentsForList"
            << QStringList{"id=5", "translation=ru", "skip=300", "take=150", "orderBy="} << none;
        QTest::newRow("get rating") << true << int(getRating) << QByteArray("GET") << "AnimeCommentsForList"
            << QStringList{"id=5", "userId=77", "translation=ru", "skip=0", "take=150", "orderBy=liked"} << none;
        QTest::newRow("get answers") << true << int(getAnswers) << QByteArray("GET") << "AnimeCommentsForList"
            << QStringList{"id=5", "userId=77", "translation=ru", "skip=0", "take=450", "orderBy=discussed"} << none;
        QTest::newRow("post signed in") << true << int(post) << QByteArray("POST") << "Comments"
            << QStringList{"animeId=5", "userId=77", "text=" + t, "translation=ru", "containsSpoilers=true"} << none;
        QTest::newRow("post signed out") << false << int(post) << QByteArray("POST") << "Comments"
            << QStringList{"animeId=5", "userId=0", "text=" + t, "translation=ru", "containsSpoilers=true"} << none;
        QTest::newRow("reply") << true << int(reply) << QByteArray("POST") << "Comments" << none
            << QStringList{"animeId=5", "userId=77", "text=" + t, "translation=ru", "containsSpoilers=false", "parentId=12"};
        QTest::newRow("reply signed out") << false << int(reply) << QByteArray("POST") << "Comments" << none
            << QStringList{"animeId=5", "userId=0", "text=" + t, "translation=ru", "containsSpoilers=false", "parentId=12"};
        const QString escaped = QString::fromUtf8(QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        QTest::newRow("edit top-level") << true << int(editTop) << QByteArray("PUT") << "Comments" << QStringList{"id=12"}
            << QStringList{"raw:{\"id\":\"12\",\"animeId\":\"5\",\"userId\":\"77\",\"text\":" + escaped
                           + ",\"translation\":\"ru\",\"containsSpoilers\":\"false\",\"parentId\":\"0\"}"};
        QTest::newRow("edit reply") << true << int(editReply) << QByteArray("PUT") << "Comments" << QStringList{"id=13"}
            << QStringList{"raw:{\"id\":\"13\",\"animeId\":\"5\",\"userId\":\"77\",\"text\":" + escaped
                           + ",\"translation\":\"ru\",\"containsSpoilers\":\"true\",\"parentId\":\"12\"}"};
        QTest::newRow("edit as author id") << true << int(editAuthor) << QByteArray("PUT") << "Comments" << QStringList{"id=13"}
            << QStringList{"raw:{\"id\":\"13\",\"animeId\":\"5\",\"userId\":\"501\",\"text\":" + escaped
                           + ",\"translation\":\"ru\",\"containsSpoilers\":\"true\",\"parentId\":\"12\"}"};
        QTest::newRow("edit signed out") << false << int(editTop) << QByteArray("PUT") << "Comments" << QStringList{"id=12"}
            << QStringList{"raw:{\"id\":\"12\",\"animeId\":\"5\",\"userId\":\"null\",\"text\":" + escaped
                           + ",\"translation\":\"ru\",\"containsSpoilers\":\"false\",\"parentId\":\"0\"}"};
        QTest::newRow("delete") << true << int(del) << QByteArray("DELETE") << "Comments" << QStringList{"id=12"} << none;
        QTest::newRow("report") << true << int(report) << QByteArray("POST") << "AddReport" << none
            << QStringList{"commentId=13", "userId=77", "report=report"};
        QTest::newRow("like") << true << int(like) << QByteArray("POST") << "AddLike"
            << QStringList{"commentId=12", "userId=77", "like=true"} << QStringList{"raw:{}"};
        QTest::newRow("dislike signed out") << false << int(dislike) << QByteArray("POST") << "AddLike"
            << QStringList{"commentId=12", "userId=0", "like=false"} << QStringList{"raw:{}"};
        QTest::newRow("change mark") << true << int(change) << QByteArray("PUT") << "CommentLike"
            << QStringList{"commentId=12", "userId=77", "like=true"} << QStringList{"raw:{}"};
        QTest::newRow("remove mark") << true << int(unmark) << QByteArray("DELETE") << "DeleteLike"
            << QStringList{"commentId=12", "userId=77"} << none;
    }

    void requests()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, op);
        QFETCH(QByteArray, verb);
        QFETCH(QString, method);
        QFETCH(QStringList, query);
        QFETCH(QStringList, body);
        Fixture f(signedIn);
        f.backend->setAnswer(method, FakeAnswer::json(QByteArray("[]")));
        CommentService service;
        QCOMPARE(run(runOp(service, op)), 1);
        QCOMPARE(f.backend->count(method), 1);
        const RecordedRequest r = f.backend->requests(method).last();
        QCOMPARE(r.verb, verb);
        QCOMPARE(queryOf(r), query);
        if (!body.isEmpty() && body.first().startsWith("raw:"))
            QCOMPARE(QString::fromUtf8(r.body), body.first().mid(4));
        else if (verb != "GET" && verb != "DELETE")
            QCOMPARE(formOf(r), body);
        if (r.hasHeader("content-type") && !body.isEmpty() && !body.first().startsWith("raw:"))
            QVERIFY(r.header("content-type").startsWith("application/x-www-form-urlencoded"));
    }

    void failuresAreResultsNotThrows()
    {
        Fixture f;
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::withStatus(500));
        f.backend->setAnswer("Comments", FakeAnswer::withStatus(400, "bad"));
        f.backend->setAnswer("AddLike", FakeAnswer::withStatus(404));
        CommentService service;
        QVERIFY(!run(service.getComments(kAnimeId, OrderCommentsBy::date, 150, 0)));
        QVERIFY(!run(service.postComment(kAnimeId, "x", false)));
        const HttpResponse reply = run(service.addReply(1, kAnimeId, "x", false));
        QCOMPARE(reply.statusCode, 400);
        QCOMPARE(reply.body, QByteArray("bad"));
        QVERIFY(!run(service.rate(1, true)));
    }

    void removingAMarkSignedOutSendsNothing()
    {
        Fixture f(false);
        CommentService service;
        QVERIFY(!run(service.deleteMark(12)));
        QCOMPARE(f.backend->count("DeleteLike"), 0);
    }

    void pageReader_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");

        auto page = [](const std::function<void(QJsonObject&)>& change) {
            QJsonObject c = commentJson(1, 9, QJsonArray{replyJson(2, 1)});
            change(c);
            return json(QJsonArray{commentJson(3), c});
        };
        QTest::newRow("good") << page([](QJsonObject&) {}) << true;
        QTest::newRow("userLike absent") << page([](QJsonObject& c) { c.remove("userLike"); }) << true;
        QTest::newRow("crown absent") << page([](QJsonObject& c) { c.remove("crown"); }) << true;
        QTest::newRow("crown ints and reals") << page([](QJsonObject& c) { c["crown"] = QJsonArray{1, 2.5, -3}; }) << true;
        QTest::newRow("crown with text") << page([](QJsonObject& c) { c["crown"] = QJsonArray{1, "2"}; }) << false;
        QTest::newRow("missing text") << page([](QJsonObject& c) { c.remove("text"); }) << false;
        QTest::newRow("animeId text") << page([](QJsonObject& c) { c["animeId"] = "5"; }) << false;
        QTest::newRow("isTrash missing") << page([](QJsonObject& c) { c.remove("isTrash"); }) << false;
        QTest::newRow("likes real") << page([](QJsonObject& c) { c["likes"] = 1.5; }) << false;
        QTest::newRow("30-digit id") << page([](QJsonObject& c) { c["id"] = 1e30; }) << false;
        QTest::newRow("bad date") << page([](QJsonObject& c) { c["date"] = "yesterday"; }) << false;
        QTest::newRow("rank not an object") << page([](QJsonObject& c) { c["userRank"] = 3; }) << false;
        QTest::newRow("reply without parentId") << page([](QJsonObject& c) {
            QJsonObject r = replyJson(2, 1);
            r.remove("parentId");
            c["replies"] = QJsonArray{r};
        }) << false;
        QTest::newRow("replies null") << page([](QJsonObject& c) { c["replies"] = QJsonValue(); }) << false;
        QTest::newRow("not a list") << QByteArray("{\"id\":1}") << false;
        QTest::newRow("element not an object") << QByteArray("[1]") << false;
        QTest::newRow("empty") << QByteArray("[]") << true;
    }

    // One bad comment fails the whole page: the service gives nothing, exactly as for a failed
    // request.
    void pageReader()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        Fixture f;
        f.backend->setAnswer("AnimeCommentsForList", FakeAnswer::json(body));
        CommentService service;
        const auto page = run(service.getComments(kAnimeId, OrderCommentsBy::date, 150, 0));
        QCOMPARE(page.has_value(), reads);
    }

    void readerFields()
    {
        QJsonObject c = commentJson(1, 9, QJsonArray{replyJson(2, 1), replyJson(3, 1), replyJson(4, 1)});
        c["userLike"] = "like";
        c["crown"] = QJsonArray{1, 2.5};
        c["date"] = "2026-03-01T10:00:00Z";
        QJsonObject d = commentJson(5);
        d["userLike"] = "dislike";
        d["date"] = "2026-03-01T10:00:00";
        QJsonObject e = commentJson(6);
        e["userLike"] = 1;
        e["date"] = "2026-03-01T12:00:00+02:00";
        const auto page = Comment::listFromJson(QJsonArray{c, d, e, commentJson(7)});
        QVERIFY(page);
        QCOMPARE(page->size(), 4);
        const Comment& a = page->at(0);
        QCOMPARE(a.userLike, std::optional<bool>(true));
        QCOMPARE(a.crown, (QList<double>{1, 2.5}));
        QCOMPARE(a.replies.size(), 3);
        QCOMPARE(a.replies[0].id, 4);
        QCOMPARE(a.replies[2].id, 2);
        QCOMPARE(a.replies[0].parentId, 1);
        QCOMPARE(a.date.timeSpec(), Qt::UTC);
        QCOMPARE(a.date, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(page->at(1).userLike, std::optional<bool>(false));
        QCOMPARE(page->at(1).date.timeSpec(), Qt::LocalTime);
        QCOMPARE(page->at(1).date, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime));
        QCOMPARE(page->at(2).userLike, std::optional<bool>(false));
        QCOMPARE(page->at(2).date, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        QCOMPARE(page->at(3).userLike, std::nullopt);
        QVERIFY(page->at(3).crown.isEmpty());
        QCOMPARE(page->at(3).itemKey, 7);
        QVERIFY(!a.isBusy && !a.repliesExpanded && !a.answerPending && !a.answerOpen && !a.editOpen);
    }
};

QTEST_MAIN(TestCommentService)
#include "tst_comment_service.moc"
