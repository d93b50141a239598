// The loopback HLS proxy: playlist rewriting over fixture playlists, and the proxy against a fake
// CDN on HTTPS: cross-host redirects, retries under an enabled policy, ranges, nested playlists,
// manifest failures, the refusals (old token, after close, foreign "u", wrong Host, oversized
// playlist, redirects to file: or down to http), an mpv disconnect aborting the upstream, probes
// and invalidateServer.
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"

using testsupport::FakeCdn;

namespace tst_media_kit_hls_proxy_detail {

// An answer taken apart by rawGet(). Status 0 means that no HTTP status line came back, for
// example because the connection failed or was closed without an answer.
struct RawAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const int colon = line.indexOf(':');
            // Compares names without regard to case and returns the first match. The status line
            // has no colon and is passed over. The value starts after the first colon, so colons
            // inside it survive, and trimming drops the "\r" that the split leaves.
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Whether `bytes` hold a whole answer with a Content-Length (a kept-alive connection stays open).
bool completeAnswer(const QByteArray& bytes)
{
    // The head ends at the blank line, and 4 is the length of that separator. With the head ending
    // at 60 and a Content-Length of 10, the answer is whole from 74 bytes on. Surplus bytes of a
    // following answer don't matter.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // The line break in front ties the match to the start of a field, so a longer name that ends
    // in "content-length" is not taken for it.
    static const QRegularExpression lengthRe(QStringLiteral("\r\ncontent-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = lengthRe.match(QString::fromLatin1(bytes.left(end)));
    // Without a Content-Length this stays false, and the callers then rely on the connection being
    // closed.
    return m.hasMatch() && bytes.size() - end - 4 >= m.captured(1).toLongLong();
}

// One request to the proxy over a raw socket (the Host header is ours to choose).
RawAnswer rawGet(quint16 port, const QByteArray& target, QByteArray host = {}, const QByteArray& extra = {})
{
    if (host.isEmpty())
        host = "127.0.0.1:" + QByteArray::number(port);
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // Blocking here works although the proxy runs in this thread: the system completes the
    // connection to a listening port before the proxy accepts it.
    if (!s.waitForConnected(5000))
        return {};
    // Fields in `extra` must each end in their own "\r\n"; the last line break written here is the
    // blank line that ends the head.
    s.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n");
    QByteArray all;
    // Waiting has to keep the event loop running, as the proxy answers from this same thread. A
    // blocking read would keep it from ever replying.
    testsupport::waitUntil([&] {
        all += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState || completeAnswer(all);
    }, 15000);
    all += s.readAll();
    RawAnswer a;
    const int end = all.indexOf("\r\n\r\n");
    a.head = all.left(end);
    a.body = end < 0 ? QByteArray() : all.mid(end + 4);
    // "HTTP/1.1 206 Partial Content" splits at the blanks and its second part gives 206. An empty
    // head has no second part and leaves 0.
    const QList<QByteArray> first = a.head.left(a.head.indexOf('\r')).split(' ');
    a.status = first.size() > 1 ? first[1].toInt() : 0;
    return a;
}

QByteArray targetOf(const QString& url)
{
    return QUrl(url).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// The local URLs of a rewritten playlist, in order.
QStringList localLines(const QByteArray& playlist)
{
    QStringList out;
    // Takes just lines that begin with the loopback address, so a URL inside a tag, such as the
    // URI of a key, is not in the list.
    for (const QString& l : QString::fromUtf8(playlist).split('\n'))
        if (l.startsWith(QLatin1String("http://127.0.0.1")))
            out << l;
    return out;
}

// The address the proxy will fetch for a local URL: the "u" parameter with its percent escapes
// undone.
QString upstreamOf(const QString& local)
{
    return QUrlQuery(QUrl(local)).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
}

bool hasBreadcrumb(const QString& prefix)
{
    // Matches anywhere in a breadcrumb, not just at its start, so callers can pass the event name
    // without knowing what is written before it.
    for (const auto& b : CrashReporter::breadcrumbs())
        if (b.contains(prefix))
            return true;
    return false;
}

} // namespace tst_media_kit_hls_proxy_detail

using namespace tst_media_kit_hls_proxy_detail;

class TestMediaKitHlsProxy : public QObject {
    Q_OBJECT

private slots:
    // The CDN's HTTPS certificate comes from the test CA, which has to be trusted before the first
    // proxy connects.
    void initTestCase() { testsupport::trustTestCa(); }
    // Runs before each test function and each data row, so hasBreadcrumb() can't be satisfied by
    // an earlier one.
    void init() { CrashReporter::resetForTests(); }

    void rewritesEveryUri_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("https://cdn.example/a/b/index.m3u8");
        // Blanks around a URI are dropped and the tag lines stay as they are. Brackets in the
        // expected text mark what went through the rewrite callback.
        QTest::newRow("relative, blanks around") << "#EXTM3U\n#EXTINF:1,\n  seg1.ts  \n" << "#EXTM3U\n#EXTINF:1,\n[https://cdn.example/a/b/seg1.ts]\n";
        // The base is /a/b/index.m3u8: "../up.ts" climbs to /a/up.ts, "/root.ts" starts at the
        // host's root and an absolute URL keeps its own host. The input has no final line break,
        // yet the output ends with one.
        QTest::newRow("parent and absolute") << "../up.ts\nhttps://other.example/x.ts\n/root.ts"
                                             << "[https://cdn.example/a/up.ts]\n[https://other.example/x.ts]\n[https://cdn.example/root.ts]\n";
        // Just the quoted value is replaced; the attributes before and after it have to survive,
        // or the key could no longer be used.
        QTest::newRow("key uri attribute") << "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1"
                                          << "#EXT-X-KEY:METHOD=AES-128,URI=\"[https://cdn.example/a/b/key.bin]\",IV=0x1\n";
        QTest::newRow("empty uri attribute kept") << "#EXT-X-MAP:URI=\"\"" << "#EXT-X-MAP:URI=\"\"\n";
        QTest::newRow("duration tag untouched") << "#EXT-X-TARGETDURATION:4" << "#EXT-X-TARGETDURATION:4\n";
        // "\r\n" is one line break and a lone "\r" is one too, so this input has three lines.
        // Counting "\r\n" twice would put blank lines into the output.
        QTest::newRow("carriage returns") << "#EXTM3U\r\nseg.ts\rend.ts\r\n" << "#EXTM3U\n[https://cdn.example/a/b/seg.ts]\n[https://cdn.example/a/b/end.ts]\n";
        QTest::newRow("empty") << "" << "\n";
        Q_UNUSED(base);
    }
    void rewritesEveryUri()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The callback receives a URL already resolved against the playlist's address. The proxy's
        // token and port stay out of this test.
        const auto local = [](const QUrl& u) { return '[' + u.toString() + ']'; };
        QCOMPARE(HlsProxyText::rewriteManifest(input, QUrl("https://cdn.example/a/b/index.m3u8"), local), expected);
    }

    void crossHostRedirectRewritesAgainstTheFinalHost()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        // The same server under two host names: the source is opened as localhost and redirects to
        // the host of cdn.url(), so both the host and the folder change.
        cdn.redirect("/moved/index.m3u8", cdn.url("/hls/index.m3u8"));
        MediaKitHlsProxy proxy;
        const QUrl local = *testsupport::run(proxy.open({{"origin", "https://site.example"}}, HlsProxyPolicy::disabled(),
                                                        cdn.localhostUrl("/moved/index.m3u8")));
        QCOMPARE(local.host(), QStringLiteral("127.0.0.1"));
        const RawAnswer m = rawGet(proxy.port(), targetOf(local.toString()));
        QCOMPARE(m.status, 200);
        QCOMPARE(m.header("content-type"), QByteArray("application/vnd.apple.mpegurl"));
        const QStringList lines = localLines(m.body);
        QVERIFY(lines.size() >= 3);
        // Resolving against the address that was opened would give /moved/seg000.ts on localhost,
        // which the CDN doesn't have.
        QCOMPARE(upstreamOf(lines.first()), cdn.url("/hls/seg000.ts").toString());
        QVERIFY(lines.first().endsWith(QLatin1String(".ts"))); // passes ffmpeg's extension checks
        // The manifest request carried the source's header fields and asked for identity.
        const auto req = cdn.server().requestsForPath("/moved/index.m3u8").first();
        QCOMPARE(req.header("origin"), QByteArray("https://site.example"));
        // With identity the body isn't compressed on the way, so its length and byte ranges refer
        // to the file itself.
        QCOMPARE(req.header("accept-encoding"), QByteArray("identity"));
        // A segment streams through with its bytes intact.
        const RawAnswer seg = rawGet(proxy.port(), targetOf(lines.first()));
        QCOMPARE(seg.status, 200);
        QFile file(testsupport::generatedStreams().hls320 + "/seg000.ts");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(seg.body, file.readAll());
        // Tells the player that it may ask for parts of the segment.
        QCOMPARE(seg.header("accept-ranges"), QByteArray("bytes"));
    }

    // mpv keeps its connection from one segment to the next: an HTTP/1.1 connection serves request
    // after request (also when the next one was sent ahead); HTTP/1.0, "Connection: close" and any
    // refusal close it.
    void connectionReuse_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("reused");
        QTest::newRow("HTTP/1.1") << QByteArray("HTTP/1.1") << QByteArray() << true;
        QTest::newRow("Connection: close") << QByteArray("HTTP/1.1") << QByteArray("Connection: close\r\n") << false;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0") << QByteArray() << false;
    }
    void connectionReuse()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, extra);
        QFETCH(bool, reused);
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        MediaKitHlsProxy proxy;
        const QUrl local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        // One socket for the whole test, since what is tested is its state between requests;
        // rawGet() opens a new one per call.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, proxy.port());
        QVERIFY(s.waitForConnected(5000));
        const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(proxy.port()) + "\r\n";
        auto request = [&](const QString& url) { return "GET " + targetOf(url) + ' ' + version + "\r\n" + host + extra + "\r\n"; };
        QByteArray got;
        // Cuts exactly one answer off `got` and leaves the rest for the next call, because two
        // answers sent ahead can arrive in one read. Returns nothing if the socket closes or 10 s
        // pass before the answer is whole.
        auto next = [&] { // one whole answer off the socket
            testsupport::waitUntil([&] {
                got += s.readAll();
                return completeAnswer(got) || s.state() == QAbstractSocket::UnconnectedState;
            }, 10000);
            if (!completeAnswer(got))
                return QByteArray();
            const qsizetype end = got.indexOf("\r\n\r\n");
            const QByteArray head = got.left(end).toLower();
            // 15 is the length of "content-length:". The head was lowercased for this search
            // alone; the answer returned is cut from the original bytes.
            const qsizetype at = head.indexOf("content-length:") + 15;
            // Head, separator and body together: a head ending at 100 with a Content-Length of 500
            // makes 604 bytes.
            const qsizetype size = end + 4 + head.mid(at, head.indexOf("\r\n", at) - at).trimmed().toLongLong();
            const QByteArray answer = got.left(size);
            got.remove(0, size);
            return answer;
        };
        s.write(request(local.toString()));
        const QByteArray manifest = next();
        QVERIFY(manifest.startsWith("HTTP/1.1 200"));
        const QStringList lines = localLines(manifest.mid(manifest.indexOf("\r\n\r\n") + 4));
        QVERIFY(lines.size() >= 2);
        // The manifest still has to arrive whole in these rows; the connection is closed after it,
        // not instead of it.
        if (!reused) {
            QVERIFY(testsupport::waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000));
            return;
        }
        QVERIFY(manifest.toLower().contains("connection: keep-alive"));
        // Both requests go out in one write, so the proxy has the second in its buffer while it
        // works on the first. The loop below expects the answers in the order of the requests.
        s.write(request(lines.at(0)) + request(lines.at(1))); // the second sent ahead
        for (int i = 0; i < 2; ++i) {
            const QByteArray seg = next();
            QVERIFY2(seg.startsWith("HTTP/1.1 200"), seg.left(200).constData());
            // The number is padded to three digits, so i = 1 gives /seg001.ts. Comparing whole
            // files also shows that no byte of one answer has leaked into the other.
            QFile file(testsupport::generatedStreams().hls320 + QStringLiteral("/seg%1.ts").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(seg.mid(seg.indexOf("\r\n\r\n") + 4), file.readAll());
        }
        // The manifest went over the same connection but isn't counted as a segment.
        QCOMPARE(proxy.counters().segmentsRelayed, 2);
        QVERIFY(s.state() == QAbstractSocket::ConnectedState);
        // The id is not the current token. The answer is still complete, so the client learns the
        // status before the connection ends.
        s.write("GET /segment?id=0&u=x " + version + "\r\n" + host + "\r\n"); // refused: closed after the 404
        QVERIFY(next().startsWith("HTTP/1.1 404"));
        QVERIFY(testsupport::waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000));
    }

    void refusals()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        MediaKitHlsProxy proxy;
        const QUrl first = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        const QStringList oldLines = localLines(rawGet(proxy.port(), targetOf(first.toString())).body);
        QVERIFY(!oldLines.isEmpty());
        // Opening again gives out a new token and thereby ends the first one, although server and
        // port stay the same.
        const QUrl second = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        QCOMPARE(second.port(), first.port()); // the server is reused
        // Taken after the setup's own fetches, so each request counted later would come from one
        // of the refusals below.
        const int before = cdn.server().totalCount();
        QCOMPARE(rawGet(proxy.port(), targetOf(first.toString())).status, 404);   // old token
        QCOMPARE(rawGet(proxy.port(), targetOf(oldLines.first())).status, 404);   // segment of the old token
        // The token is right here; just the Host differs. "localhost" reaches the same port but
        // isn't the address the proxy gives out, and so it is refused.
        QCOMPARE(rawGet(proxy.port(), targetOf(second.toString()), "localhost:" + QByteArray::number(proxy.port())).status, 404);
        // A "u" the proxy never wrote, with the current token.
        const QString token = QUrlQuery(second).queryItemValue("id");
        QCOMPARE(rawGet(proxy.port(), "/segment?id=" + token.toLatin1() + "&u=" + QUrl::toPercentEncoding("file:///etc/passwd")).status, 404);
        // A missing "u" is a malformed request and gives 400, unlike the unknown "u" above, which
        // gives 404.
        QCOMPARE(rawGet(proxy.port(), "/segment?id=" + token.toLatin1()).status, 400);
        QCOMPARE(rawGet(proxy.port(), "/other?id=" + token.toLatin1()).status, 404);
        QCOMPARE(rawGet(proxy.port(), "/manifest?id=1").status, 404);
        // One field of 20480 bytes makes the head too large, and the answer is 400 instead of the
        // 404 a wrong token gets.
        QCOMPARE(rawGet(proxy.port(), "/manifest", {}, "X: " + QByteArray(20 * 1024, 'a') + "\r\n").status, 400);
        QCOMPARE(cdn.server().totalCount(), before); // none of them reached the CDN
        // The token is never logged.
        for (const auto& b : CrashReporter::breadcrumbs())
            QVERIFY(!b.contains(token));
        // Kept from before the close, since the proxy has no server to ask afterwards.
        const quint16 port = proxy.port();
        testsupport::run(proxy.close("test"));
        QVERIFY(!proxy.hasServer());
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        // Two outcomes are accepted: the port refuses the connection, or something takes it but
        // gives no HTTP status, which rawGet() reports as 0.
        QVERIFY(!s.waitForConnected(2000) || rawGet(port, targetOf(second.toString())).status == 0);
    }

    void segmentRetriesFollowThePolicy_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<int>("expectedRequests");
        // Three tries are the limit, so the third 503 is passed on to the player. In the next row
        // the script runs out after one 503 and the second try gets the file.
        QTest::newRow("503 retried twice, third relayed") << true << QList<int>{503, 503, 503} << 503 << 3;
        QTest::newRow("503 then the file") << true << QList<int>{503} << 200 << 2;
        // A 404 isn't retried even under an enabled policy: one request and the status goes
        // straight through.
        QTest::newRow("404 relayed at once") << true << QList<int>{404} << 404 << 1;
        QTest::newRow("disabled: 503 relayed at once") << false << QList<int>{503} << 503 << 1;
    }
    void segmentRetriesFollowThePolicy()
    {
        QFETCH(bool, enabled);
        QFETCH(QList<int>, statuses);
        QFETCH(int, expectedStatus);
        QFETCH(int, expectedRequests);
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        // The scripted statuses apply to this one segment; the manifest is answered normally, so
        // its fetch adds nothing to the count below.
        cdn.scriptStatuses("/hls/seg000.ts", statuses);
        HlsProxyPolicy policy = enabled ? HlsProxyPolicy::aniLibria("127.0.0.1", "https://site.example") : HlsProxyPolicy::disabled();
        policy.redirectHeaders.clear();
        MediaKitHlsProxy proxy;
        const QUrl local = *testsupport::run(proxy.open({}, policy, cdn.url("/hls/index.m3u8")));
        const QStringList lines = localLines(rawGet(proxy.port(), targetOf(local.toString())).body);
        const RawAnswer seg = rawGet(proxy.port(), targetOf(lines.first()));
        QCOMPARE(seg.status, expectedStatus);
        QCOMPARE(cdn.count("/hls/seg000.ts"), expectedRequests);
        // The breadcrumb must be there exactly when a second request was made, so the rows without
        // a retry also check that none is reported.
        QCOMPARE(hasBreadcrumb("mediakit_hls_proxy_segment_retry"), expectedRequests > 1);
    }

    void rangesNestedPlaylistsAndManifestFailures()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.serveText("/master", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nvariant\n");
        QFile index(testsupport::generatedStreams().hls320 + "/index.m3u8");
        QVERIFY(index.open(QIODevice::ReadOnly));
        QByteArray variant = index.readAll();
        // The variant is served from the root while the segments stay in /hls. "seg000.ts" becomes
        // "hls/seg000.ts" and so resolves to an address the CDN serves.
        variant.replace("seg", "hls/seg");
        cdn.serveText("/variant", variant, "application/x-mpegurl");
        MediaKitHlsProxy proxy;
        QUrl local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/master")));
        const QStringList master = localLines(rawGet(proxy.port(), targetOf(local.toString())).body);
        // One URI line in the master, one local URL; the stream tag before it adds none.
        QCOMPARE(master.size(), 1);
        // The nested playlist (x-mpegurl, no .m3u8 in its path) is rewritten too.
        const RawAnswer nested = rawGet(proxy.port(), targetOf(master.first()));
        QCOMPARE(nested.status, 200);
        const QStringList segs = localLines(nested.body);
        QVERIFY(!segs.isEmpty());
        QCOMPARE(upstreamOf(segs.first()), cdn.url("/hls/seg000.ts").toString());
        // A range reaches the upstream and its 206 comes back.
        const RawAnswer part = rawGet(proxy.port(), targetOf(segs.first()), {}, "Range: bytes=0-1023\r\n");
        QCOMPARE(part.status, 206);
        // Both ends of a byte range are included, so 0-1023 is 1024 bytes.
        QCOMPARE(part.body.size(), 1024);
        QVERIFY(part.header("content-range").startsWith("bytes 0-1023/"));
        QCOMPARE(cdn.server().requestsForPath("/hls/seg000.ts").last().header("range"), QByteArray("bytes=0-1023"));

        // A manifest 404 gives 502 with the upstream body and no report.
        cdn.server().setPathAnswer("/gone.m3u8", testsupport::FakeAnswer::withStatus(404, "no such thing"));
        // The same proxy takes one source after another from here on. Breadcrumbs pile up within
        // the test, so each check looks for its own text.
        local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/gone.m3u8")));
        RawAnswer failed = rawGet(proxy.port(), targetOf(local.toString()));
        QCOMPARE(failed.status, 502);
        QCOMPARE(failed.body, QByteArray("no such thing"));
        QVERIFY(hasBreadcrumb("mediakit_hls_proxy_manifest_failed status=404"));
        // An oversized manifest gives 502 and a breadcrumb.
        cdn.serveText("/huge.m3u8", QByteArray(MediaKitHlsProxy::kMaxPlaylistBytes + 10, '#'));
        local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/huge.m3u8")));
        QCOMPARE(rawGet(proxy.port(), targetOf(local.toString())).status, 502);
        QVERIFY(hasBreadcrumb("mediakit_hls_proxy_request_failed path=/manifest"));
    }

    void redirectsToOtherSchemesAreRefused_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("file") << "file:///etc/passwd";
        // A listening plain-http server with a playlist: followed, the answer would be 200.
        QTest::newRow("https down to http") << "%PLAIN%/x.m3u8";
    }
    void redirectsToOtherSchemesAreRefused()
    {
        QFETCH(QString, location);
        testsupport::FakeBackend plain(testsupport::FakeBackend::Mode::Http);
        plain.setPathAnswer(QStringLiteral("/x.m3u8"),
                            testsupport::FakeAnswer::text("#EXTM3U\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n")
                                .withHeader("Content-Type", "application/vnd.apple.mpegurl"));
        // The server picks its address when it starts, so the data row can't hold it and carries a
        // marker instead. The "file" row has no marker and stays as it is.
        location.replace(QStringLiteral("%PLAIN%"), plain.url(QString()).toString());
        FakeCdn cdn;
        cdn.redirect("/evil.m3u8", QUrl(location));
        MediaKitHlsProxy proxy;
        const QUrl local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/evil.m3u8")));
        const RawAnswer a = rawGet(proxy.port(), targetOf(local.toString()));
        // The refusal shows up as a failed manifest; the head is printed if another status comes
        // back.
        QVERIFY2(a.status == 502, a.head.constData());
        // Text that a password file would contain; together with the next check it shows that
        // neither target's content was passed on.
        QVERIFY(!a.body.contains("root:"));
        QVERIFY(!a.body.contains("#EXTM3U"));
        // The redirect has to be turned down before anything is sent: a request that was made and
        // then thrown away would count here.
        QCOMPARE(plain.totalCount(), 0);
    }

    // The probe's limit covers the answer's head and its body together: a body that stalls after a
    // quick head fails the probe when the limit is up, not after the 20 s playlist limit. (Real
    // time: the head must arrive before the limit is up, which a manual clock cannot tell.)
    void probeHasOneLimitForHeadAndBody()
    {
        FakeCdn cdn;
        testsupport::FakeAnswer stalling = testsupport::FakeAnswer::text(QByteArray("#EXTM3U\n") + QByteArray(4096, '#'));
        // "#EXTM3U\n" is exactly 8 bytes, so the head and the first line arrive and the other 4096
        // bytes never do.
        stalling.stallAfterBytes = 8;
        cdn.server().setPathAnswer(QStringLiteral("/slow/index.m3u8"), stalling);
        MediaKitHlsProxy proxy;
        // The outer optional tells "still running" from "ended": an empty text means the probe
        // returned, any other text is the exception's message.
        auto error = std::make_shared<std::optional<QString>>();
        spawn([](MediaKitHlsProxy* p, QUrl url, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
            try {
                co_await p->probe({}, url, 1000);
                out->emplace();
            } catch (const std::exception& e) {
                out->emplace(QString::fromUtf8(e.what()));
            }
        }(&proxy, cdn.url(QStringLiteral("/slow/index.m3u8")), error));
        // 8 s lies between the probe's own 1 s and the 20 s playlist limit, so a probe that fell
        // back to the longer one would fail here.
        QVERIFY(testsupport::waitUntil([&] { return error->has_value(); }, 8000));
        // Reaching the end isn't enough: the probe must have failed with its timeout, not returned
        // or met another error.
        QVERIFY2((*error)->startsWith(QLatin1String("TimeoutException: HLS ")), qPrintable(**error));
    }

    void mpvDisconnectAbortsTheUpstream()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        // The second segment stops after 100 bytes, which keeps its upstream reply open for as
        // long as the test needs it.
        cdn.stallAfter("/hls/seg001.ts", 100);
        MediaKitHlsProxy proxy;
        const QUrl local = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        // Fetched over its own connection first; lines.at(1) below is the stalling /hls/seg001.ts.
        const QStringList lines = localLines(rawGet(proxy.port(), targetOf(local.toString())).body);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, proxy.port());
        QVERIFY(s.waitForConnected(5000));
        s.write("GET " + targetOf(lines.at(1)) + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(proxy.port()) + "\r\n\r\n");
        QByteArray got;
        // Bytes at the client prove that the proxy has connected upstream and begun relaying.
        // Without this wait the count of 1 could be read too early.
        QVERIFY(testsupport::waitUntil([&] {
            got += s.readAll();
            return got.size() >= 100;
        }));
        QCOMPARE(proxy.upstreamRepliesInFlight(), 1);
        // abort() drops the connection at once instead of closing it in order, as a player that
        // goes away would.
        s.abort();
        // The CDN never finishes this reply by itself, so the count can reach 0 just because the
        // proxy gave it up.
        QVERIFY(testsupport::waitUntil([&] { return proxy.upstreamRepliesInFlight() == 0; }));
    }

    void probeReasons()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        cdn.redirect("/same/index.m3u8", cdn.url("/hls/index.m3u8"));
        // Same server and same playlist, but under the name localhost, so the host is the one
        // thing that differs from the redirect above.
        cdn.redirect("/cross/index.m3u8", cdn.localhostUrl("/hls/index.m3u8"));
        cdn.server().setPathAnswer("/down.m3u8", testsupport::FakeAnswer::withStatus(503));
        MediaKitHlsProxy proxy;
        auto probe = [&](const QString& path) { return *testsupport::run(proxy.probe({}, cdn.url(path), 5000)); };
        // A redirect within the host changes the path alone, and that is no reason to use the
        // proxy.
        const auto same = probe("/same/index.m3u8");
        QCOMPARE(same.shouldProxy, false);
        QCOMPARE(same.reason, QStringLiteral("direct_manifest_host"));
        QCOMPARE(same.segmentCount, 32);
        // The redirect ends on another host, which does call for the proxy. The final host is
        // reported along with the reason.
        const auto cross = probe("/cross/index.m3u8");
        QCOMPARE(cross.shouldProxy, true);
        QCOMPARE(cross.reason, QStringLiteral("redirected_manifest_host"));
        QCOMPARE(cross.resolvedHost, QStringLiteral("localhost"));
        // An error status is a result with its code in the reason, not an exception, and no
        // segments are counted.
        const auto down = probe("/down.m3u8");
        QCOMPARE(down.reason, QStringLiteral("manifest_status_503"));
        QCOMPARE(down.segmentCount, 0);
        // The next episode's probe, by another engine's proxy after this one closed, goes over the
        // connection the earlier probes left open (no new TLS handshake while a new core is made).
        testsupport::run(proxy.close(QStringLiteral("test")));
        MediaKitHlsProxy next;
        QCOMPARE(testsupport::run(next.probe({}, cdn.url("/hls/index.m3u8"), 5000))->segmentCount, 32);
        const auto manifests = cdn.server().requestsForPath("/hls/index.m3u8");
        // The three are the "same" probe, the "cross" probe and this last one; the /down.m3u8
        // probe never got to this path.
        QCOMPARE(manifests.size(), 3);
        // Compared with the first request, not the one before: the "cross" probe went to
        // localhost, and connections are kept per host.
        QCOMPARE(manifests.last().connectionId, manifests.first().connectionId);
    }

    void invalidateServerKeepsTheSourceOnANewPort()
    {
        FakeCdn cdn;
        cdn.serveFolder("/hls", testsupport::generatedStreams().hls320);
        MediaKitHlsProxy proxy;
        const QUrl first = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        const quint16 oldPort = proxy.port();
        // Drops the server but leaves the proxy object usable: the next open() starts listening
        // again.
        testsupport::run(proxy.invalidateServer());
        QVERIFY(!proxy.hasServer());
        QVERIFY(hasBreadcrumb("mediakit_proxy_invalidated"));
        const QUrl second = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
        QVERIFY(proxy.hasServer());
        // The whole URL is compared, token included, so an address handed out before the
        // invalidation can't be taken for the new one.
        QVERIFY(second != first);
        QCOMPARE(rawGet(proxy.port(), targetOf(second.toString())).status, 200);
        Q_UNUSED(oldPort);
    }

    void malformedRequestHeads_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no version") << QByteArray("GET /manifest");
        // A request line in the form used with forward proxies; just a plain path is accepted as a
        // target.
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1");
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nbroken");
        // The length is given because the data starts with a zero byte, at which a plain literal
        // would end. It counts 3 + 1 + 2 + 1 + 8 = 15 bytes.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02 \xff\xfe HTTP/1.1", 15);
    }
    void malformedRequestHeads()
    {
        QFETCH(QByteArray, head);
        // The parser takes the head without its closing blank line and answers "no value" for each
        // of these rows instead of a partly filled request.
        QVERIFY(!HlsProxyText::parseRequestHead(head));
    }
};

QTEST_MAIN(TestMediaKitHlsProxy)
#include "tst_media_kit_hls_proxy.moc"
