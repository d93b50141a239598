// The rank ladder of the profile client against the loopback backend: a list in the backend's
// order, nothing for other statuses, failed requests, non-JSON bodies and malformed entries.
#include <QJsonArray>
#include <QTest>

#include "nav_fixture.h"
#include "support/fake_backend.h"
#include "support/test_ca.h"
#include "user_profile_page/profile_service.h"
#include "utils/api_host_resolver.h"

using testsupport::FakeAnswer;

// Each case hands a loopback backend one canned answer for "Ranks", runs the real ProfileService
// against it and checks the optional list that comes back. init() builds the backend before
// pointing the API at it and resetting the host resolver, then opens a session, and cleanup()
// takes session and backend down in reverse order. An empty optional stands for failure, while a
// list without entries is a valid ladder; the cases keep the two apart.
class TestProfileRanks : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakeBackend> backend_;
    std::unique_ptr<navtest::Session> session_;

    // The coroutine takes the address of out as a parameter because parameters are copied into its
    // frame, whereas captures live only as long as the lambda object. out is read right after
    // runTask, so the task must have finished by then.
    std::optional<QList<UserRank>> ranks()
    {
        std::optional<QList<UserRank>> out;
        navtest::runTask([](std::optional<QList<UserRank>>* o) -> QCoro::Task<void> {
            ProfileService service;
            *o = co_await service.getRanks();
        }(&out));
        return out;
    }

    static QJsonObject rank(int id, const QString& name, int mmr)
    {
        return QJsonObject{{"rankId", id},     {"nameEng", name}, {"nameRus", name + "_ru"}, {"requiredMMR", mmr},
                           {"firstColor", "#FF0000"}, {"secondColor", QJsonValue::Null}, {"commentLength", 300}};
    }

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    void init()
    {
        backend_ = std::make_unique<testsupport::FakeBackend>();
        testsupport::pointApiAt(*backend_);
        ApiHostResolver::instance().resetForTests();
        session_ = std::make_unique<navtest::Session>();
    }

    void cleanup()
    {
        session_.reset();
        backend_.reset();
    }

    void ladder()
    {
        // Both ids (2, 1) and requirements (100, 0) go out descending, so a client that sorted
        // ascending by either would put "Novice" first and fail the checks at index 0.
        backend_->setAnswer(QStringLiteral("Ranks"),
                            FakeAnswer::json(QJsonArray{rank(2, "Fan", 100), rank(1, "Novice", 0)}));
        const auto list = ranks();
        QVERIFY(list);
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).nameRus, QStringLiteral("Fan_ru"));
        QCOMPARE(list->at(0).requiredMMR, 100);
        QCOMPARE(list->at(0).firstColor, QColor(0xFF, 0, 0));
        QVERIFY(!list->at(0).secondColor);
        QCOMPARE(list->at(1).rankId, 1);
        const auto request = backend_->requests(QStringLiteral("Ranks")).last();
        QCOMPARE(request.verb, QByteArray("GET"));
        QVERIFY(request.rawQuery.isEmpty());
    }

    void nothingOnFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body alone would be a valid empty ladder, as emptyLadder() shows, so only the status
        // 500 can make this row fail.
        QTest::newRow("server error") << 500 << QByteArray("[]");
        QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>");
        QTest::newRow("not a list") << 200 << QByteArray(R"({"rankId":1})");
        // A proper JSON list with status 200, but its one entry lacks fields such as nameRus and
        // requiredMMR; the result is no list at all, not a shorter one.
        QTest::newRow("malformed entry") << 200 << QByteArray(R"([{"rankId":1,"nameEng":"x"}])");
    }
    void nothingOnFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        backend_->setAnswer(QStringLiteral("Ranks"), FakeAnswer::text(body, status));
        QVERIFY(!ranks());
    }

    void emptyLadder()
    {
        backend_->setAnswer(QStringLiteral("Ranks"), FakeAnswer::json(QByteArray("[]")));
        const auto list = ranks();
        QVERIFY(list);
        QVERIFY(list->isEmpty());
    }
};

QTEST_MAIN(TestProfileRanks)
#include "tst_profile_ranks.moc"
