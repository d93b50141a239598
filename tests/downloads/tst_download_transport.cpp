// The resumable transport against a loopback CDN: every resume decision, redirects, the header
// rules, encoded, cut, empty and stalled bodies, a server that never answers, cancellation and the
// scheme guard.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include "download_fixtures.h"
#include "download_test_util.h"
#include "downloads/logic/download_transport.h"
#include "downloads/models/download_settings.h"
#include "support/fake_cdn.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/build_settings.h"

using namespace dltest;
using testsupport::FakeAnswer;
using testsupport::FakeCdn;

// Registers FakeAnswer with Qt's meta-type system so that the data tables can hold it in a column:
// by itself in bodies_data(), and inside a QList in resumeDecisions_data().
Q_DECLARE_METATYPE(testsupport::FakeAnswer)

class TestDownloadTransport : public QObject {
    Q_OBJECT

    QByteArray body_;
    // Written once in initTestCase() and then only read. It outlives every FakeCdn, because each
    // one serves this same folder under /m.
    std::unique_ptr<testsupport::TempDir> media_;
    // Replaced before each test function and each data row, so scripted answers, redirects and the
    // request log start fresh. The request counts and the use of first() and last() in the tests
    // depend on that.
    std::unique_ptr<FakeCdn> cdn_;

    // Runs one fetch to its end and returns the captured outcome, so a test can check value, error
    // and canceled right after the call. Tests that must act while a fetch is still running cannot
    // use it; see cancelWhileStreamingStopsBeforeTheNextChunk().
    Outcome<DownloadFetchResult> fetch(InProcessTransport& t, const QString& target, const QUrl& url,
                                       DownloadFetchOptions options = {}, DownloadCancelTokenPtr token = nullptr)
    {
        // Each call without a token gets a new one, so a cancelled token cannot carry over into
        // the next fetch.
        if (!token)
            token = std::make_shared<DownloadCancelToken>();
        return runCaptured(t.fetch(token, target, url, options));
    }

private slots:
    // Runs once, before the first init(). The test CA has to be trusted before any test connects,
    // and the media file has to be in place before a CDN serves it.
    void initTestCase()
    {
        testsupport::trustTestCa();
        body_.resize(5000);
        // Random content makes a wrongly joined file visible: if a resume wrote its bytes at the
        // wrong offset, the comparison with body_ would almost surely fail. A repeating pattern
        // could hide such a shift.
        for (int i = 0; i < body_.size(); ++i)
            body_[i] = char(QRandomGenerator::global()->bounded(256));
        media_ = std::make_unique<testsupport::TempDir>();
        writeFile(media_->filePath("f.bin"), body_);
    }

    // QTest calls this before every test function and every data row. The settings are one shared
    // instance, and some tests shorten its timeouts or its playlist limit, so without the reset
    // those values would leak into later tests.
    void init()
    {
        DownloadSettings::instance() = DownloadSettings::defaults();
        cdn_ = std::make_unique<FakeCdn>();
        cdn_->serveFolder("/m", media_->path());
    }

    // Each row gives the state before the fetch (bytes in the partial file, stored tag, scripted
    // answers) and the expected outcome (restart reason, resume offset, number of requests, tag to
    // store). Once a row's script is used up, the served folder answers, which is where a second
    // request gets its full body.
    void resumeDecisions_data()
    {
        QTest::addColumn<int>("partial");
        QTest::addColumn<QString>("etag");
        QTest::addColumn<QList<FakeAnswer>>("script");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("storedEtag");

        // Builds an answer with the whole body. The ETag header is left out when no tag is given,
        // which is the difference between the "new tag" and "without a tag" rows.
        auto full = [&](int status, const QByteArray& etag = {}) {
            FakeAnswer a = FakeAnswer::withStatus(status, body_);
            if (!etag.isEmpty())
                a.withHeader("ETag", etag);
            return a;
        };
        // A partial answer that begins at byte 0 although 1000 was asked for. Appending it to the
        // 1000 bytes on disk would give a 6000-byte file with its start doubled.
        FakeAnswer from0 = FakeAnswer::withStatus(206, body_);
        from0.withHeader("Content-Range", "bytes 0-4999/5000");
        // The matching answer: bytes 1000 to 4999 inclusive are 4000 bytes, and with the 1000
        // already on disk they make up the 5000 of body_.
        FakeAnswer resumed = FakeAnswer::withStatus(206, body_.mid(1000));
        resumed.withHeader("Content-Range", "bytes 1000-4999/5000").withHeader("ETag", "\"v1\"");

        // With an empty script the folder answers at once. Its answers carry no ETag, so the
        // expected stored tag is empty here and in the other rows that end with a folder answer.
        QTest::newRow("no partial file") << 0 << "" << QList<FakeAnswer>{} << "noPartialFile" << 0 << 1 << "";
        QTest::newRow("206 at the offset") << 1000 << "\"v1\"" << QList<FakeAnswer>{resumed} << "" << 1000 << 1 << "\"v1\"";
        // The 206 cannot be used, so a second request fetches the file from the start: two
        // requests and a final offset of 0.
        QTest::newRow("206 from 0 restarts") << 1000 << "\"v1\"" << QList<FakeAnswer>{from0} << "offsetMismatch" << 0 << 2 << "";
        // A 200 already carries the whole new file, so it is written from the start without asking
        // again. That is why this row and the next expect one request, while the 206 from 0 and
        // the 416 need two.
        QTest::newRow("200 with a new tag") << 1000 << "\"v1\"" << QList<FakeAnswer>{full(200, "\"v2\"")} << "staleValidator" << 0 << 1 << "\"v2\"";
        QTest::newRow("200 without a tag") << 1000 << "\"v1\"" << QList<FakeAnswer>{full(200)} << "serverIgnoredRange" << 0 << 1 << "";
        QTest::newRow("416") << 1000 << "\"v1\"" << QList<FakeAnswer>{FakeAnswer::withStatus(416)} << "offsetMismatch" << 0 << 2 << "";
        // A partial file without a stored tag is not resumed, since nothing could show that the
        // server still has the same file. The first request is therefore a plain one.
        QTest::newRow("no validator") << 1000 << "" << QList<FakeAnswer>{} << "noValidator" << 0 << 1 << "";
        // Sent as it is in If-Range, this tag would end the header line and add a header X of its
        // own. It counts as no validator, so the result is the same as in the row above.
        QTest::newRow("a tag with a line break is never replayed") << 1000 << "\"v1\"\r\nX: y" << QList<FakeAnswer>{} << "noValidator" << 0 << 1 << "";
    }

    // Sets up the partial file, runs one fetch and checks three sides of it: the files on disk,
    // the returned result, and the requests the server received. Every row must end with the
    // complete file and no .part beside it, whichever way it got there.
    void resumeDecisions()
    {
        QFETCH(int, partial);
        QFETCH(QString, etag);
        QFETCH(QList<FakeAnswer>, script);
        QFETCH(QString, reason);
        QFETCH(int, offset);
        QFETCH(int, requests);
        QFETCH(QString, storedEtag);
        testsupport::TempDir dir;
        const QString target = dir.filePath("out/f.bin");
        if (partial > 0)
            writeFile(target + ".part", body_.left(partial));
        cdn_->scriptAnswers("/m/f.bin", script);
        InProcessTransport t;
        DownloadFetchOptions o;
        // An empty column means the option stays unset, so the row tests a missing tag and not an
        // empty one.
        if (!etag.isEmpty())
            o.etag = etag;
        std::optional<QString> reported;
        // Keeps only the latest report. In rows with two requests the tag that counts is the one
        // belonging to the body that was finally stored.
        o.onValidators = [&](std::optional<QString> e, std::optional<QString>) { reported = e; };
        const auto r = fetch(t, target, cdn_->url("/m/f.bin"), o);
        QVERIFY2(r.value, qPrintable(r.error));
        QCOMPARE(readAll(target), body_);
        QVERIFY(!QFile::exists(target + ".part"));
        // bytesWritten is the size of the finished file, not of the transfer: in the resumed row
        // only 4000 bytes arrive, yet 5000 is expected.
        QCOMPARE(r.value->bytesWritten, body_.size());
        QCOMPARE(r.value->resumeOffset, offset);
        QCOMPARE(r.value->restartReason ? rangeRestartReasonName(*r.value->restartReason) : QString(), reason);
        QCOMPARE(r.value->etag.value_or(QString()), storedEtag);
        QCOMPARE(reported.value_or(QString()), storedEtag);
        const auto sent = cdn_->server().requestsForPath("/m/f.bin");
        QCOMPARE(sent.size(), requests);
        // Works out from the reason whether the first request asked for a range. An empty reason
        // means the resume succeeded, and the three listed reasons can only come from an answer to
        // a range request. The other two, noPartialFile and noValidator, are decided before
        // anything is sent.
        const bool ranged = reason.isEmpty() || reason == "offsetMismatch" || reason == "staleValidator" || reason == "serverIgnoredRange";
        QCOMPARE(sent.first().header("range"), ranged ? QByteArray("bytes=1000-") : QByteArray());
        // The tag goes out exactly as stored, quotes included.
        QCOMPARE(sent.first().header("if-range"), ranged ? etag.toLatin1() : QByteArray());
        // A restart that needed a second request sends it without range headers.
        if (requests == 2)
            QVERIFY(!sent.last().hasHeader("range") && !sent.last().hasHeader("if-range"));
        // Offsets are counted in stored bytes, so the body must arrive unencoded for a range to
        // fit the partial file.
        QCOMPARE(sent.first().header("accept-encoding"), QByteArray("identity"));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("error");
        QTest::newRow("five are followed") << 5 << "";
        QTest::newRow("six fail") << 6 << "Too many redirects";
    }

    // Builds a chain /r0, /r1 and so on, whose last link points to the real file. With five hops
    // /r4 leads to /m/f.bin; with six it is /r5, one hop past the limit.
    void redirects()
    {
        QFETCH(int, hops);
        QFETCH(QString, error);
        // The status alternates between 302 for even and 307 for odd links, so both kinds are
        // followed within one chain.
        for (int i = 0; i < hops; ++i)
            cdn_->redirect(QString("/r%1").arg(i), cdn_->url(i + 1 < hops ? QString("/r%1").arg(i + 1) : "/m/f.bin"), 302 + (i % 2) * 5);
        testsupport::TempDir dir;
        InProcessTransport t;
        const auto r = fetch(t, dir.filePath("f.bin"), cdn_->url("/r0"));
        // Compares the whole text, so the five-hop row also proves that no error was reported.
        QCOMPARE(r.error, error);
        if (error.isEmpty())
            QCOMPARE(readAll(dir.filePath("f.bin")), body_);
        // One keep-alive connection carried every hop.
        QSet<int> connections;
        for (const auto& rec : cdn_->server().requests())
            connections.insert(rec.connectionId);
        QCOMPARE(connections.size(), 1);
    }

    void redirectsThatAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("no location") << "none" << "HTTP 302 without redirect location";
        QTest::newRow("two location values") << "two" << "HTTP 302";
        QTest::newRow("https to http") << "downgrade" << "HTTP 302";
        QTest::newRow("to file:") << "file" << "HTTP 302";
    }

    // Sends a single 302 whose Location depends on the row and expects the fetch to end there. For
    // "none" no branch below applies, so the answer goes out without the header.
    void redirectsThatAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // A second server without TLS that really has the file. If the downgrade were followed,
        // the fetch would succeed and the count below would show it.
        FakeCdn plain(testsupport::FakeBackend::Mode::Http);
        plain.serveFolder("/m", media_->path());
        FakeAnswer a = FakeAnswer::withStatus(302);
        if (kind == "two")
            // Folded into one header as "a, b" (Qt keeps only the last of repeated Location lines).
            a.withHeader("Location", cdn_->url("/m/f.bin").toEncoded() + ", " + cdn_->localhostUrl("/m/f.bin").toEncoded());
        if (kind == "downgrade")
            a.withHeader("Location", plain.url("/m/f.bin").toEncoded());
        // The local file exists and is readable, so following this redirect would produce a target
        // file. Its absence at the end shows that the redirect was refused.
        if (kind == "file")
            a.withHeader("Location", QUrl::fromLocalFile(media_->filePath("f.bin")).toEncoded());
        cdn_->scriptAnswers("/go", {a});
        testsupport::TempDir dir;
        InProcessTransport t;
        const auto r = fetch(t, dir.filePath("f.bin"), cdn_->url("/go"));
        QCOMPARE(r.error, error);
        QVERIFY(!QFile::exists(dir.filePath("f.bin")));
        QCOMPARE(plain.count("/m/f.bin"), 0); // refused without I/O
        QCOMPARE(cdn_->count("/m/f.bin"), 0);
    }

    // Both entry points, fetch() and fetchText(), must check the scheme. The file: URL names an
    // existing file and the data: URL holds playlist text, so each would give a result if the
    // check were missing.
    void onlyHttpAndHttpsAreFetched()
    {
        testsupport::TempDir dir;
        InProcessTransport t;
        const auto r = fetch(t, dir.filePath("x"), QUrl::fromLocalFile(media_->filePath("f.bin")));
        QVERIFY(r.error.startsWith("Unsupported URL"));
        QVERIFY(!QFile::exists(dir.filePath("x")));
        const auto text = runCaptured(t.fetchText(QUrl("data:text/plain,#EXTM3U"), std::make_shared<DownloadCancelToken>()));
        QVERIFY(text.error.startsWith("Unsupported URL"));
    }

    // Sends a mix of usable and unusable caller headers, first directly and then through a
    // redirect to another host name.
    void requestHeaders()
    {
        testsupport::TempDir dir;
        InProcessTransport t;
        DownloadFetchOptions o;
        // X-Good and referer are to arrive unchanged. Range, Accept-Encoding and Host belong to
        // the transport, and the caller's values must not replace its own. A value with a line
        // break would add a header line, and a name with a space is not a valid header name.
        o.headers = DownloadHeaders{{"X-Good", "yes"},
                                    {"Bad Name", "v"},
                                    {"x-split", "a\r\nInjected: 1"},
                                    {"Range", "bytes=0-1"},
                                    {"Accept-Encoding", "gzip"},
                                    {"Host", "evil.example"},
                                    {"referer", "https://r.example/"}};
        cdn_->redirect("/hop", cdn_->localhostUrl("/m/f.bin"));
        QVERIFY(fetch(t, dir.filePath("a"), cdn_->url("/m/f.bin"), o).value);
        const auto first = cdn_->server().requestsForPath("/m/f.bin").last();
        QCOMPARE(first.header("x-good"), QByteArray("yes"));
        QCOMPARE(first.header("user-agent"), QByteArray("Mozilla/5.0"));
        QCOMPARE(first.header("accept"), QByteArray("*/*"));
        QCOMPARE(first.header("referer"), QByteArray("https://r.example/"));
        // The header with the line break is dropped as a whole, not cut at the break: neither
        // x-split nor the injected line may show up.
        QVERIFY(!first.hasHeader("x-split") && !first.hasHeader("injected") && !first.hasHeader("range"));
        QCOMPARE(first.header("accept-encoding"), QByteArray("identity"));
        QVERIFY(first.header("host").startsWith("127.0.0.1"));
        // Caller headers stay with the host they were meant for.
        QVERIFY(fetch(t, dir.filePath("b"), cdn_->url("/hop"), o).value);
        // The log already holds the direct request for this path, so last() is needed to pick the
        // one made after the redirect.
        const auto moved = cdn_->server().requestsForPath("/m/f.bin").last();
        QVERIFY(moved.header("host").startsWith("localhost"));
        QVERIFY(!moved.hasHeader("x-good"));
    }

    // Covers the two ways a host can qualify: the original host is the main cache host, or the
    // current host has both the cloud prefix and the right domain. The last row has the prefix
    // alone and gets nothing.
    void aniLibriaHeadersPerHop_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<QString>("origin"); // empty: no headers
        QTest::newRow("main cache host") << "cache.libria.example" << "cache.libria.example" << false << "https://site.example";
        // The original host decides here, so headers are still sent to an unrelated current host,
        // but the origin becomes "null" once a redirect has happened.
        QTest::newRow("main cache host after a redirect") << "cache.libria.example" << "x.other.example" << true << "null";
        // The current host qualifies by prefix and domain. Its origin is "null" even without a
        // redirect.
        QTest::newRow("cloud cache host") << "other.example" << "cache-cloud7.libria.example" << false << "null";
        QTest::newRow("upper case") << "CACHE.Libria.Example" << "cache.libria.example" << false << "https://site.example";
        QTest::newRow("unrelated host") << "cdn.other.example" << "cdn.other.example" << false << "";
        QTest::newRow("prefix on another domain") << "a.example" << "cache-cloud7.evil.example" << false << "";
    }

    void aniLibriaHeadersPerHop()
    {
        QFETCH(QString, original);
        QFETCH(QString, current);
        QFETCH(bool, redirected);
        QFETCH(QString, origin);
        const AniLibriaHosts hosts{"cache.libria.example", "cache-cloud", "libria.example", "https://site.example/"};
        const auto h = aniLibriaHeaders(original, current, redirected, hosts);
        if (origin.isEmpty()) {
            QVERIFY(h.isEmpty());
            return;
        }
        // Both the number and the order are fixed, referer before origin, because the checks below
        // go by index.
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0], qMakePair(QByteArray("referer"), QByteArray("https://site.example/")));
        QCOMPARE(h[1], qMakePair(QByteArray("origin"), origin.toLatin1()));
    }

    // Checks the header parsers directly with values that are awkward to produce through a server.
    // A number that does not fit into 64 bits must give no value, not a wrapped or clamped one.
    void headerNumbersAndValidators()
    {
        QCOMPARE(downloadContentRangeStart("bytes 100-199/200"), std::optional<qint64>(100));
        QVERIFY(!downloadContentRangeStart("bytes 99999999999999999999999-1/2"));
        QVERIFY(!downloadContentRangeStart("items 1-2/3"));
        // The total after the slash in Content-Range wins over length and offset.
        QCOMPARE(downloadTotalSizeOf("", "bytes 100-199/200", "100", 100), std::optional<qint64>(200));
        // Without Content-Range the total is the offset plus the remaining length: 100 + 100 =
        // 200.
        QCOMPARE(downloadTotalSizeOf("", "", "100", 100), std::optional<qint64>(200));
        // For an encoded body the length counts packed bytes, so it says nothing about the file
        // size and the total stays unknown.
        QVERIFY(!downloadTotalSizeOf("gzip", "", "100", 0));
        // The encoding name is compared without regard to case or surrounding spaces.
        QCOMPARE(downloadTotalSizeOf(" Identity ", "", "7", 0), std::optional<qint64>(7));
        QVERIFY(!downloadTotalSizeOf("", "bytes 0-1/99999999999999999999999", "99999999999999999999999", 0));
        QVERIFY(!downloadTotalSizeOf("", "", "9223372036854775807", 10)); // offset + length overflows
        QVERIFY(!downloadSafeValidator("\"a\"\r\n"));
        QVERIFY(!downloadSafeValidator(QByteArray(1025, 'a')));
        // A tag outside ASCII is refused, like the one with a line break and the overlong one
        // above.
        QVERIFY(!downloadSafeValidator("\xc3\xa9"));
        // A weak tag passes and keeps its W/ prefix.
        QCOMPARE(downloadSafeValidator("W/\"x\""), std::optional<QString>("W/\"x\""));
    }

    void bodies_data()
    {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<QString>("error");      // prefix
        QTest::addColumn<int>("partialLeft");    // -1: no partial file
        FakeAnswer gz = FakeAnswer::withStatus(200, QByteArray("\x1f\x8b not really gzip"));
        gz.withHeader("Content-Encoding", "gzip");
        // The server stops after 2990 of 3000 bytes, so the fetch must notice the missing 10 and
        // not take the end of the stream for the end of the file.
        FakeAnswer cut = FakeAnswer::withStatus(200, QByteArray(3000, 'c'));
        cut.truncateBodyAt = 2990;
        // The spaces and capitals check that the encoding is recognised in any spelling. The body
        // is no real br data, so only the header can cause the refusal.
        FakeAnswer br = FakeAnswer::withStatus(200, QByteArray("\x47not really br"));
        br.withHeader("Content-Encoding", " BR ");
        FakeAnswer identity = FakeAnswer::withStatus(200, QByteArray("\x47plain"));
        identity.withHeader("Content-Encoding", "identity");
        QTest::newRow("gzip is refused") << gz << "Compressed response from " << -1;
        QTest::newRow("br is refused") << br << "Compressed response from " << -1;
        QTest::newRow("identity named is kept") << identity << "" << -1;
        QTest::newRow("empty 200") << FakeAnswer::withStatus(200) << "Empty response from " << -1;
        QTest::newRow("cut short keeps the partial file") << cut << "" << 2990;
        QTest::newRow("404") << FakeAnswer::withStatus(404, "nope") << "HTTP 404" << -1;
    }

    // Each row ends in one of three ways: a partial file kept for a later resume, an error that
    // leaves nothing on disk, or a complete file.
    void bodies()
    {
        QFETCH(FakeAnswer, answer);
        QFETCH(QString, error);
        QFETCH(int, partialLeft);
        cdn_->scriptAnswers("/b", {answer});
        testsupport::TempDir dir;
        const QString target = dir.filePath("b");
        InProcessTransport t;
        const auto r = fetch(t, target, cdn_->url("/b"));
        // Has to come before the error check: the cut row leaves its error text empty because the
        // wording does not matter, and would otherwise be tested as a success.
        if (partialLeft >= 0) {
            QVERIFY(!r.value);
            QCOMPARE(QFileInfo(target + ".part").size(), partialLeft);
            QVERIFY(!QFile::exists(target));
            return;
        }
        if (!error.isEmpty()) {
            QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
            QVERIFY(!QFile::exists(target + ".part") && !QFile::exists(target));
            return;
        }
        QVERIFY2(r.value, qPrintable(r.error));
        QCOMPARE(r.value->totalBytes, std::optional<qint64>(answer.body.size()));
        QCOMPARE(readAll(target), answer.body);
    }

    // The server sends 1200 of 5000 bytes and then goes silent, so the 400 ms idle limit has to
    // end the fetch. The bytes received stay in the .part file for a later resume.
    void aStalledBodyTimesOutAndKeepsItsPrefix()
    {
        DownloadSettings::instance().idleTimeoutMs = 400;
        cdn_->stallAfter("/m/f.bin", 1200);
        testsupport::TempDir dir;
        InProcessTransport t;
        const auto r = fetch(t, dir.filePath("f"), cdn_->url("/m/f.bin"));
        QVERIFY2(r.error.startsWith("TimeoutException"), qPrintable(r.error));
        QCOMPARE(QFileInfo(dir.filePath("f.part")).size(), 1200);
    }

    void aServerThatNeverAnswersFailsAtTheHeadLimit()
    {
        // The head limit, not the body's silence limit, ends the wait (a coarse timer may fire 5 % early).
        DownloadSettings::instance().connectTimeoutMs = 300;
        // Far above the 10000 ms bound checked below, so a fetch ended by the idle limit instead
        // of the head limit would fail the test.
        DownloadSettings::instance().idleTimeoutMs = 30000;
        cdn_->scriptAnswers("/m/f.bin", {FakeAnswer::hangForever()});
        cdn_->scriptAnswers("/p.m3u8", {FakeAnswer::hangForever()});
        testsupport::TempDir dir;
        InProcessTransport t;
        QElapsedTimer elapsed;
        elapsed.start();
        const auto file = fetch(t, dir.filePath("f"), cdn_->url("/m/f.bin"));
        QVERIFY2(file.error.startsWith("TimeoutException"), qPrintable(file.error));
        // 270 ms is 10 % below the limit of 300, which leaves room for a timer that fires early.
        QVERIFY2(elapsed.elapsed() >= 270 && elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
        elapsed.restart();
        // Playlists take a separate entry point, which must obey the same limit.
        const auto text = runCaptured(t.fetchText(cdn_->url("/p.m3u8"), std::make_shared<DownloadCancelToken>()));
        QVERIFY2(text.error.startsWith("TimeoutException"), qPrintable(text.error));
        QVERIFY2(elapsed.elapsed() >= 270 && elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Cancels twice in different ways: from outside while the body is stalled, together with a
    // close, and then from inside the progress callback with the token alone.
    void cancelWhileStreamingStopsBeforeTheNextChunk()
    {
        cdn_->stallAfter("/m/f.bin", 1200);
        testsupport::TempDir dir;
        InProcessTransport t;
        auto token = std::make_shared<DownloadCancelToken>();
        qint64 seen = 0;
        DownloadFetchOptions o;
        o.onBytes = [&](qint64 b, std::optional<qint64>) { seen = b; };
        // Starts the fetch without waiting for it; the slot is filled when it ends. The callback
        // refers to local variables, so the test waits for the slot before moving on.
        auto slot = testsupport::start(capture(t.fetch(token, dir.filePath("f"), cdn_->url("/m/f.bin"), o)));
        // Waits until all 1200 bytes have been reported, so the cancel surely falls in the middle
        // of the body.
        QVERIFY(testsupport::waitUntil([&] { return seen == 1200; }));
        // The token is cancelled before the transport is closed, and the outcome must count as
        // canceled, not as a failed connection.
        token->cancel();
        t.close();
        QVERIFY(testsupport::waitUntil([&] { return slot->has_value(); }));
        QVERIFY((*slot)->canceled);
        QCOMPARE(QFileInfo(dir.filePath("f.part")).size(), 1200);
        // A closed transport fetches nothing more.
        const auto again = fetch(t, dir.filePath("g"), cdn_->url("/m/f.bin"));
        QVERIFY(!again.value);

        // Without a close: the token alone stops the body before the next chunk is written.
        cdn_->scriptAnswers("/big", {FakeAnswer::withStatus(200, QByteArray(4 * 1024 * 1024, 'b'))});
        // A new transport is needed, since the one above stays closed.
        InProcessTransport open;
        auto flag = std::make_shared<DownloadCancelToken>();
        qint64 atCancel = -1;
        DownloadFetchOptions cancelling;
        cancelling.onBytes = [&](qint64 b, std::optional<qint64>) {
            // Only the first report cancels and is remembered; -1 marks that none has come yet.
            // Any chunk written afterwards would make the partial file larger than atCancel.
            if (atCancel < 0) {
                atCancel = b;
                flag->cancel();
            }
        };
        const auto stopped = runCaptured(open.fetch(flag, dir.filePath("big"), cdn_->url("/big"), cancelling));
        QVERIFY(stopped.canceled);
        QVERIFY(atCancel > 0);
        QCOMPARE(QFileInfo(dir.filePath("big.part")).size(), atCancel);
    }

    // Covers three playlist bodies in turn: one with invalid UTF-8, one over the size limit and
    // one marked as compressed.
    void playlistsAreCappedAndDecodedLeniently()
    {
        // The bytes 0xFF and 0xFE never occur in valid UTF-8. They must turn into replacement
        // characters, so that one bad byte does not cost the whole playlist.
        cdn_->serveText("/p.m3u8", "#EXTM3U\n\xff\xfeseg.ts\n");
        InProcessTransport t;
        const auto ok = runCaptured(t.fetchText(cdn_->url("/p.m3u8"), std::make_shared<DownloadCancelToken>()));
        QVERIFY(ok.value);
        QVERIFY(ok.value->contains(QChar(0xFFFD)));
        // Changed after the transport was created and used, so the limit has to be read for each
        // fetch. The next body is five times as large.
        DownloadSettings::instance().playlistMaxBytes = 1000;
        cdn_->serveText("/big.m3u8", QByteArray(5000, '#'));
        const auto big = runCaptured(t.fetchText(cdn_->url("/big.m3u8"), std::make_shared<DownloadCancelToken>()));
        QVERIFY2(big.error.startsWith("Playlist too large"), qPrintable(big.error));
        FakeAnswer gz = FakeAnswer::withStatus(200, QByteArray("\x1f\x8b#EXTM3U"));
        gz.withHeader("Content-Encoding", "gzip");
        cdn_->scriptAnswers("/gz.m3u8", {gz});
        const auto packed = runCaptured(t.fetchText(cdn_->url("/gz.m3u8"), std::make_shared<DownloadCancelToken>()));
        QVERIFY2(packed.error.startsWith("Compressed response from "), qPrintable(packed.error));
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop for networking without
// needing a display.
QTEST_GUILESS_MAIN(TestDownloadTransport)
#include "tst_download_transport.moc"
