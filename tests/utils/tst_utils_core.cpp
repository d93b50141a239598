// Shared helpers: query encoder, ISO-8601 reader and writer, JSON reads, ordered writer, clock,
// spawn, single flight and time-outs.
#include <QtTest>

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"
#include "utils/url_encoder.h"

namespace {

// Runs each shared helper against known results: tables of cases for the query encoder and the
// date reader, direct checks for JSON, and coroutines for the clock, single flight, time-outs and
// spawn. The timed tests install a ScopedManualClock before they start any task, so a wait ends
// when the test calls advance and no real time is spent. The two coroutines below feed them: one
// waits and returns a value, the other waits and throws, and the tests then check what reached the
// caller or the error handler.
QCoro::Task<int> valueAfter(qint64 ms, int value)
{
    co_await sleepFor(ms);
    co_return value;
}

QCoro::Task<void> failAfter(qint64 ms)
{
    co_await sleepFor(ms);
    throw std::runtime_error("boom");
}

} // namespace

class TestUtilsCore : public QObject {
    Q_OBJECT
private slots:
    void encoder_data();
    void encoder();
    void encoderKeepsOrderAndEmptyValues();
    void decodeComponent_data();
    void decodeComponent();
    void parseQueryRoundTrip();
    void compactForLogDropsQuery();
    void iso_data();
    void iso();
    void isoWriter();
    void jsonReads();
    void orderedWriter();
    void manualClockFiresInOrder();
    void singleFlightSharesOneRun();
    void singleFlightPassesErrorsAndRestarts();
    void withTimeoutGivesUpAtDeadline();
    void spawnReportsEscapingErrors();
};

void TestUtilsCore::encoder_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "abcXYZ09-._~" << "abcXYZ09-._~";
    // A literal plus has to be escaped, because decodeComponent reads a bare + as a space and the
    // way back would give "C  ".
    QTest::newRow("plus") << "C++" << "C%2B%2B";
    QTest::newRow("amp hash") << "a & #1" << "a%20%26%20%231";
    QTest::newRow("equals percent") << "x=5%" << "x%3D5%25";
    QTest::newRow("slash question") << "a/b?c" << "a%2Fb%3Fc";
    // Escapes are made per UTF-8 byte, not per letter: Ё is D0 81 and ж is D0 B6, so two letters
    // give four escapes.
    QTest::newRow("cyrillic") << "Ёж" << "%D0%81%D0%B6";
    QTest::newRow("empty") << "" << "";
}

void TestUtilsCore::encoder()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(UrlEncoder::encode(in), out);
    // Each row also runs backwards, so it needs an input that decoding restores exactly. One-way
    // cases such as a+b belong in decodeComponent_data().
    QCOMPARE(UrlEncoder::decodeComponent(out), in);
}

void TestUtilsCore::encoderKeepsOrderAndEmptyValues()
{
    // The keys are out of alphabetical order and one value is empty, so sorting the items or
    // dropping "a=" would break the expected string.
    const QueryItems items{{"z", "1"}, {"a", ""}, {"query", "C++ & #1"}};
    QCOMPARE(UrlEncoder::encodeQuery(items), QStringLiteral("z=1&a=&query=C%2B%2B%20%26%20%231"));
    const QUrl url = UrlEncoder::withQuery("https://h.example/api/Search", items);
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             QStringLiteral("https://h.example/api/Search?z=1&a=&query=C%2B%2B%20%26%20%231"));
    // The query is passed on still escaped; otherwise the & inside the last value would be read as
    // a separator and give a fourth item.
    QCOMPARE(UrlEncoder::parseQuery(url.query(QUrl::FullyEncoded)), items);
}

void TestUtilsCore::decodeComponent_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plus is space") << "a+b" << "a b";
    QTest::newRow("encoded plus") << "a%2Bb" << "a+b";
    // A % without two hex digits after it stays as plain text, so one bad escape does not lose the
    // rest of the value.
    QTest::newRow("bad escape kept") << "100%" << "100%";
}

void TestUtilsCore::decodeComponent()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(UrlEncoder::decodeComponent(in), out);
}

void TestUtilsCore::parseQueryRoundTrip()
{
    // The leading ? is not part of the first name, and a name without = still counts as an item,
    // with an empty value.
    const auto items = UrlEncoder::parseQuery(u"?reply=5&flag&x=%D0%81");
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[1], QueryItem("flag", ""));
    QCOMPARE(UrlEncoder::value(items, u"x").value_or(""), QStringLiteral("Ё"));
    // A missing name gives an empty optional, which keeps it apart from a present name with an
    // empty value, such as flag.
    QVERIFY(!UrlEncoder::value(items, u"missing"));
}

void TestUtilsCore::compactForLogDropsQuery()
{
    // The URL carries every part that must stay out of a log line: scheme, user and password,
    // query and fragment. Host, port and path remain.
    const QUrl url("https://user:pw@api.example:8443/api/Login?password=secret#frag");
    QCOMPARE(UrlEncoder::compactForLog(url), QStringLiteral("api.example:8443/api/Login"));
}

void TestUtilsCore::iso_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDateTime>("expected");
    const QDate d(2024, 3, 5);
    // Text without a zone means local time, and a date alone means local midnight. The expected
    // values are built as local time too, so these rows do not assume a certain time zone.
    QTest::newRow("date only") << "2024-03-05" << true << QDateTime(d, QTime(0, 0), Qt::LocalTime);
    QTest::newRow("no zone local") << "2024-03-05T10:20:30" << true << QDateTime(d, QTime(10, 20, 30), Qt::LocalTime);
    QTest::newRow("space sep") << "2024-03-05 10:20" << true << QDateTime(d, QTime(10, 20), Qt::LocalTime);
    QTest::newRow("Z") << "2024-03-05T10:20:30Z" << true << QDateTime(d, QTime(10, 20, 30), Qt::UTC);
    // A dot must be followed by one to nine digits; this row and the one with ten digits mark both
    // ends of that range.
    QTest::newRow("0 fraction digits invalid") << "2024-03-05T10:20:30.Z" << false << QDateTime();
    QTest::newRow("1 digit") << "2024-03-05T10:20:30.5Z" << true << QDateTime(d, QTime(10, 20, 30, 500), Qt::UTC);
    QTest::newRow("6 digits") << "2024-03-05T10:20:30.123456Z" << true << QDateTime(d, QTime(10, 20, 30, 123), Qt::UTC);
    QTest::newRow("9 digits") << "2024-03-05T10:20:30.123456789Z" << true << QDateTime(d, QTime(10, 20, 30, 123), Qt::UTC);
    QTest::newRow("10 digits") << "2024-03-05T10:20:30.1234567891Z" << false << QDateTime();
    // The offset is taken away to reach UTC: 10:20:30+03:00 becomes 07:20:30, while -0130 moves
    // the time forward to 11:50:30.
    QTest::newRow("offset") << "2024-03-05T10:20:30+03:00" << true << QDateTime(d, QTime(7, 20, 30), Qt::UTC);
    QTest::newRow("offset compact") << "2024-03-05T10:20:30-0130" << true << QDateTime(d, QTime(11, 50, 30), Qt::UTC);
    QTest::newRow("offset hours") << "2024-03-05T10:20:30+03" << true << QDateTime(d, QTime(7, 20, 30), Qt::UTC);
    QTest::newRow("bad month") << "2024-13-05" << false << QDateTime();
    // 2023 is not a leap year, so day 29 passes a plain 1 to 31 check and must be refused by the
    // calendar.
    QTest::newRow("bad day") << "2023-02-29" << false << QDateTime();
    QTest::newRow("garbage") << "yesterday" << false << QDateTime();
    QTest::newRow("trailing") << "2024-03-05T10:20:30Zx" << false << QDateTime();
    QTest::newRow("empty") << "" << false << QDateTime();
}

void TestUtilsCore::iso()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QDateTime, expected);
    const auto parsed = Iso8601::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        // Equal instants are not enough: on a machine whose local zone is UTC, a local result
        // would pass the line above.
        QCOMPARE(parsed->timeSpec() == Qt::UTC, expected.timeSpec() == Qt::UTC);
    }
}

void TestUtilsCore::isoWriter()
{
    const QDateTime utc(QDate(2024, 3, 5), QTime(1, 2, 3, 45), Qt::UTC);
    QCOMPARE(Iso8601::toIsoString(utc), QStringLiteral("2024-03-05T01:02:03.045Z"));
    const QDateTime local(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::LocalTime);
    // Local time is written without a zone suffix, which the reader takes as local again.
    // Milliseconds keep three digits even when they are zero.
    QCOMPARE(Iso8601::toIsoString(local), QStringLiteral("2024-03-05T01:02:03.000"));
    QCOMPARE(Iso8601::parse(Iso8601::toIsoString(utc))->toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
}

void TestUtilsCore::jsonReads()
{
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a reader going
    // through double would return ...992.
    const auto o = Json::parseObject(R"({"big":9007199254740993,"d":3.0,"f":3.5,"s":"x","n":"42","b":true,"t":"2024-01-01T00:00:00Z"})");
    QVERIFY(o);
    QCOMPARE(Json::toInt(*o, u"big"), Q_INT64_C(9007199254740993));
    // 3.0 is accepted because it has no fraction. 3.5 is refused rather than rounded, and text
    // becomes a number only through the lenient reader.
    QCOMPARE(Json::optInt(*o, u"d").value_or(-1), 3);
    QVERIFY(!Json::optInt(*o, u"f"));
    QVERIFY(!Json::optInt(*o, u"s"));
    QCOMPARE(Json::optIntLenient(*o, u"n").value_or(-1), 42);
    // A value of the wrong type gives the default, just as an absent one might; true is not turned
    // into text.
    QCOMPARE(Json::toString(*o, u"b", "def"), QStringLiteral("def"));
    QVERIFY(Json::toBool(*o, u"b"));
    QVERIFY(Json::optDateTime(*o, u"t"));
    QString error;
    QVERIFY(!Json::parseObject("{bad", &error));
    QVERIFY(!error.isEmpty());
    // An array is valid JSON, but parseObject accepts only an object at the top level.
    QVERIFY(!Json::parseObject("[1]"));
    QCOMPARE(Json::parseValue("\"str\"")->toString(), QStringLiteral("str"));
    QCOMPARE(Json::encode(QJsonValue(QStringLiteral("a\"b\\c"))), QByteArray(R"("a\"b\\c")"));
}

void TestUtilsCore::orderedWriter()
{
    OrderedJsonWriter inner;
    // z goes in before a on purpose: QJsonObject would sort the keys, while this writer has to
    // keep the order of the calls.
    inner.add("z", 1).add("a", "x");
    OrderedJsonWriter w;
    w.add("b", true).add("a", inner).add("c", QJsonValue());
    QCOMPARE(w.toJson(), QByteArray(R"({"b":true,"a":{"z":1,"a":"x"},"c":null})"));
    // Indentation reaches the outer level only; the nested writer stays compact on one line.
    QCOMPARE(w.toJson(2), QByteArray("{\n  \"b\": true,\n  \"a\": {\"z\":1,\"a\":\"x\"},\n  \"c\": null\n}"));
}

void TestUtilsCore::manualClockFiresInOrder()
{
    ScopedManualClock clock;
    QStringList fired;
    Clock::instance().schedule(300, nullptr, [&] { fired << "300"; });
    auto cancelled = Clock::instance().schedule(100, nullptr, [&] { fired << "cancelled"; });
    Clock::instance().schedule(100, nullptr, [&] {
        fired << "100";
        // Added while the timer at 100 is firing, so it is due at 150, within the same
        // advance(200). Had the clock jumped straight to 200, it would be due at 250 and missed.
        Clock::instance().schedule(50, nullptr, [&] { fired << "150"; });
    });
    cancelled->cancel();
    {
        QObject context;
        // The context is destroyed at the end of this block, before time moves, so the callback
        // must be dropped although its time comes.
        Clock::instance().schedule(10, &context, [&] { fired << "dead context"; });
    }
    const qint64 t0 = clock->monotonicMs();
    clock->advance(200);
    QCOMPARE(fired, QStringList({"100", "150"}));
    QCOMPARE(clock->monotonicMs() - t0, 200);
    clock->advance(100);
    QCOMPARE(fired, QStringList({"100", "150", "300"}));
    QCOMPARE(clock->pendingTimers(), 0);
}

void TestUtilsCore::singleFlightSharesOneRun()
{
    ScopedManualClock clock;
    SingleFlight<int> flight;
    int runs = 0;
    auto factory = [&]() -> QCoro::Task<int> {
        ++runs;
        co_return co_await valueAfter(100, 7);
    };
    QList<int> results;
    // All ten callers start before the clock moves, so they meet while the first run is still
    // waiting.
    for (int i = 0; i < 10; ++i)
        spawn([](SingleFlight<int>& f, SingleFlight<int>::Factory fac, QList<int>& out) -> QCoro::Task<void> {
            // The lambda captures nothing and takes all it needs as parameters, which live in the
            // coroutine frame. Captures would die with the temporary lambda while the coroutine is
            // still suspended.
            out << co_await f.run(std::move(fac));
        }(flight, factory, results));
    QVERIFY(flight.inFlight());
    clock->advance(100);
    QCOMPARE(runs, 1);
    QCOMPARE(results, QList<int>(10, 7));
    QVERIFY(!flight.inFlight());
}

void TestUtilsCore::singleFlightPassesErrorsAndRestarts()
{
    ScopedManualClock clock;
    SingleFlight<void> flight;
    int errors = 0;
    auto caller = [](SingleFlight<void>& f, int& errs) -> QCoro::Task<void> {
        try {
            co_await f.run([] { return failAfter(10); });
        } catch (const std::runtime_error&) {
            ++errs;
        }
    };
    spawn(caller(flight, errors));
    spawn(caller(flight, errors));
    clock->advance(10);
    QCOMPARE(errors, 2);
    QVERIFY(!flight.inFlight());
    // The failed run must not be remembered: a third caller starts a new one, which needs its own
    // 10 ms.
    spawn(caller(flight, errors));
    QVERIFY(flight.inFlight());
    clock->advance(10);
    QCOMPARE(errors, 3);
}

void TestUtilsCore::withTimeoutGivesUpAtDeadline()
{
    ScopedManualClock clock;
    // The outer optional tells whether withTimeout has returned, the inner one whether a value
    // came in time. Empty outside means still waiting; filled outside but empty inside means timed
    // out.
    std::optional<std::optional<int>> late, early;
    spawn([](std::optional<std::optional<int>>& out) -> QCoro::Task<void> {
        out = co_await withTimeout(valueAfter(20'000, 1), 10'000);
    }(late));
    spawn([](std::optional<std::optional<int>>& out) -> QCoro::Task<void> {
        out = co_await withTimeout(valueAfter(5, 2), 10'000);
    }(early));
    // One millisecond before the limit: the 5 ms task has delivered its value and the 20 000 ms
    // task is still being waited for.
    clock->advance(9'999);
    QVERIFY(early && *early == 2);
    QVERIFY(!late);
    clock->advance(1);
    QVERIFY(late && !late->has_value());
    clock->advance(20'000); // the abandoned task finishes quietly
}

void TestUtilsCore::spawnReportsEscapingErrors()
{
    ScopedManualClock clock;
    QStringList reported;
    setSpawnErrorHandler([&](const QString& what, std::exception_ptr) { reported << what; });
    spawn(failAfter(1));
    // A task that ends normally must not reach the handler; its value is dropped, so one report is
    // expected from two tasks.
    spawn(valueAfter(1, 3));
    clock->advance(1);
    QCOMPARE(reported, QStringList({"boom"}));
    // The handler refers to the local list, so it has to be taken out before that list goes out of
    // scope.
    setSpawnErrorHandler({});
}

QTEST_GUILESS_MAIN(TestUtilsCore)
#include "tst_utils_core.moc"
