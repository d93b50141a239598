// The libmpv engine and its loopback HLS proxy on generated streams over loopback HTTPS:
//  - first frame: bare libmpv (mpv_create, loadfile, first MPV_EVENT_PLAYBACK_RESTART, TLS verified
//    against the same roots as the engine) against the engine's initialize (load → first rendered
//    frame), direct and through the proxy, on a 3 s HLS with 20 ms per request;
//  - proxy latency per segment: the same segment fetched direct and through the proxy (300 times),
//    the difference's median and p99; once with the CDN, the reader and the proxy on one thread, and
//    once shaped as in the app: the CDN (a far server) and the reader (mpv's part) on their own
//    threads, the proxy alone on the UI thread;
//  - proxy throughput on one large body from a plain-HTTP upstream (and HTTPS).
// Needs an X server (run it under tests/support/run-test xvfb).
//   bench_media_kit_engine [runs]
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mpv/client.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "../support/bare_mpv.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"

namespace bench_media_kit_engine_detail {

using bench_support::bareFirstFrameMs;
using bench_support::median;
using bench_support::spinUntil;

qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

int listenLoopback(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0)
        qFatal("bench: cannot listen on loopback");
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

bool sendAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

// A plain-HTTP upstream on its own thread, as a far server would be: it streams `size` bytes from
// one 1 MiB block (it never holds the body) and answers "/big.m3u8" with a one-segment playlist.
class StreamingUpstream {
public:
    explicit StreamingUpstream(qint64 size) : size_(size)
    {
        fd_ = listenLoopback(&port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~StreamingUpstream()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

private:
    void serve()
    {
        const std::vector<char> block(1024 * 1024, 'x');
        for (;;) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray head;
            char buf[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t r = ::recv(c, buf, sizeof buf, 0);
                if (r <= 0)
                    break;
                head.append(buf, r);
            }
            if (head.contains(".m3u8")) {
                const QByteArray body = "#EXTM3U\n#EXTINF:1,\nbig.ts\n#EXT-X-ENDLIST\n";
                const QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
                                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                sendAll(c, out.constData(), size_t(out.size()));
            } else {
                const QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " + QByteArray::number(size_) +
                                       "\r\nConnection: close\r\n\r\n";
                bool ok = sendAll(c, out.constData(), size_t(out.size()));
                for (qint64 left = size_; ok && left > 0; left -= qint64(block.size()))
                    ok = sendAll(c, block.data(), size_t(std::min<qint64>(left, qint64(block.size()))));
            }
            ::shutdown(c, SHUT_WR);
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }

    qint64 size_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// What mpv does with a segment, on its own thread: one GET to the proxy ("Connection: close", so
// the body ends where the proxy closes), everything read. Gives the body bytes and the seconds
// from the request to the last byte.
struct ReadResult {
    qint64 bodyBytes = 0;
    double seconds = 0;
};

ReadResult readThroughProxy(quint16 port, const QByteArray& pathAndQuery)
{
    ReadResult result;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const QByteArray request = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n";
    sendAll(fd, request.constData(), size_t(request.size()));
    std::vector<char> buf(1024 * 1024);
    qint64 total = 0;
    qint64 headBytes = -1;
    QByteArray head;
    for (;;) {
        const ssize_t r = ::recv(fd, buf.data(), buf.size(), 0);
        if (r <= 0)
            break;
        total += r;
        if (headBytes < 0) {
            head.append(buf.data(), qsizetype(std::min<ssize_t>(r, 16384)));
            if (const qsizetype end = head.indexOf("\r\n\r\n"); end >= 0)
                headBytes = end + 4;
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.bodyBytes = total - std::max<qint64>(0, headBytes);
    ::close(fd);
    return result;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

double engineFirstFrameMs(const QString& url, bool* proxied)
{
    MediaKitVideoPlayerEngine engine;
    QElapsedTimer t;
    t.start();
    auto done = std::make_shared<bool>(false);
    spawn([](MediaKitVideoPlayerEngine* e, QString u, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        try {
            co_await e->initialize(true, PlayerEngine::Duration{0}, u, {});
        } catch (...) {
        }
        *d = true;
    }(&engine, url, done));
    spinUntil([&] { return *done; }, 30000);
    const double ms = engine.initialized.value() ? double(t.nsecsElapsed()) / 1e6 : -1;
    *proxied = engine.isProxied();
    testsupport::run(engine.dispose());
    return ms;
}

// A GET on the calling thread's event loop, woken by the reply alone (a polling timer would add
// its own wake-ups to the figures); `ms` from the request to the whole body.
QByteArray fetch(QNetworkAccessManager& nam, const QUrl& url, double* ms)
{
    QElapsedTimer t;
    t.start();
    QNetworkRequest r(url);
    r.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = nam.get(r);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    *ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace bench_media_kit_engine_detail

using namespace bench_media_kit_engine_detail;

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    testsupport::trustTestCa();
    MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}});
    const auto& streams = testsupport::generatedStreams();

    testsupport::FakeCdn cdn;
    cdn.serveFolder("/hls", streams.hls320);
    cdn.redirect("/cross/index.m3u8", cdn.localhostUrl("/hls/index.m3u8"));
    cdn.setLatencyMs(20);
    const QString testCa = bench_support::writeTestCaFile();
    const QString roots = bench_support::writeTrustedRootsFile();
    std::vector<double> bareTestCa, bare, direct, viaProxy;
    for (int i = 0; i < runs; ++i) {
        bool proxied = false;
        bareTestCa.push_back(bareFirstFrameMs(cdn.url("/hls/index.m3u8").toString(), testCa));
        bare.push_back(bareFirstFrameMs(cdn.url("/hls/index.m3u8").toString(), roots));
        direct.push_back(engineFirstFrameMs(cdn.url("/hls/index.m3u8").toString(), &proxied));
        viaProxy.push_back(engineFirstFrameMs(cdn.url("/cross/index.m3u8").toString(), &proxied));
        if (!proxied)
            std::printf("warning: the cross-host source did not go through the proxy\n");
    }
    std::printf("first frame, 20 ms per request (%d runs)\n", runs);
    std::printf("  bare libmpv, test CA only             median %8.1f ms  (reference)\n", median(bareTestCa));
    std::printf("  bare libmpv (first playback restart)  median %8.1f ms\n", median(bare));
    std::printf("  engine direct (first rendered frame)  median %8.1f ms  (%.2fx)\n", median(direct), median(direct) / median(bare));
    std::printf("  engine via proxy                      median %8.1f ms  (%.2fx)\n", median(viaProxy), median(viaProxy) / median(bare));

    // Per-segment latency added by the proxy (no CDN latency).
    cdn.setLatencyMs(0);
    MediaKitHlsProxy proxy;
    const QUrl manifest = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), cdn.url("/hls/index.m3u8")));
    QNetworkAccessManager nam;
    double ms = 0;
    const QByteArray playlist = fetch(nam, manifest, &ms);
    QString local;
    for (const QString& l : QString::fromUtf8(playlist).split('\n'))
        if (l.startsWith("http://"))
            local = l;
    const QUrl upstream(QUrlQuery(QUrl(local)).queryItemValue("u", QUrl::FullyDecoded));
    std::vector<double> added;
    for (int i = 0; i < 300; ++i) {
        double d = 0, p = 0;
        fetch(nam, upstream, &d);
        fetch(nam, QUrl(local), &p);
        added.push_back(p - d);
    }
    std::printf("proxy added latency per segment (300), CDN, reader and proxy on one thread: median %.3f ms  p99 %.3f ms\n",
                median(added), percentile(added, 0.99));
    {
        // As in the app: the CDN on its own thread, the reader on its own thread with its own
        // client (mpv keeps its connection to the proxy), the proxy alone on the UI thread.
        QThread cdnThread, readerThread;
        cdnThread.start();
        readerThread.start();
        QObject inCdn, inReader;
        inCdn.moveToThread(&cdnThread);
        inReader.moveToThread(&readerThread);
        std::unique_ptr<testsupport::FakeCdn> far;
        QMetaObject::invokeMethod(&inCdn, [&] {
            far = std::make_unique<testsupport::FakeCdn>(testsupport::FakeBackend::Mode::Https);
            far->serveFolder("/hls", streams.hls320);
        }, Qt::BlockingQueuedConnection);
        const QUrl farManifest = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), far->url("/hls/index.m3u8")));
        QString farLocal;
        for (const QString& l : QString::fromUtf8(fetch(nam, farManifest, &ms)).split('\n'))
            if (l.startsWith("http://"))
                farLocal = l;
        const QUrl farUpstream(QUrlQuery(QUrl(farLocal)).queryItemValue("u", QUrl::FullyDecoded));
        std::vector<double> apart;
        std::atomic<bool> finished{false};
        QMetaObject::invokeMethod(&inReader, [&] {
            QNetworkAccessManager readerNam;
            double d = 0, p = 0;
            fetch(readerNam, farUpstream, &d); // both connections open before the samples
            fetch(readerNam, QUrl(farLocal), &p);
            for (int i = 0; i < 300; ++i) {
                fetch(readerNam, farUpstream, &d);
                fetch(readerNam, QUrl(farLocal), &p);
                apart.push_back(p - d);
            }
            finished = true;
        }, Qt::QueuedConnection);
        spinUntil([&] { return finished.load(); }, 120000);
        std::printf("proxy added latency per segment (300), CDN and reader on their own threads: median %.3f ms  p99 %.3f ms\n",
                    median(apart), percentile(apart, 0.99));
        QMetaObject::invokeMethod(&inCdn, [&] { far.reset(); }, Qt::BlockingQueuedConnection);
        cdnThread.quit();
        readerThread.quit();
        cdnThread.wait();
        readerThread.wait();
    }

    // Throughput on a large body. The upstream and the reader (mpv's part) run on their own threads,
    // as a far server and mpv do; the proxy keeps the UI thread.
    const qint64 bigSize = 256LL * 1024 * 1024;
    auto segmentPath = [&](const QUrl& manifestUrl) {
        QString seg;
        for (const QString& l : QString::fromUtf8(fetch(nam, manifestUrl, &ms)).split('\n'))
            if (l.startsWith("http://"))
                seg = l;
        return QUrl(seg).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    };
    auto transfer = [&](const QByteArray& path, qint64* peakGrowthKb) {
        ReadResult result;
        std::atomic<bool> finished{false};
        const quint16 port = proxy.port();
        const qint64 rssBefore = statusKb("VmRSS:");
        resetPeakRss();
        std::thread reader([&] {
            result = readThroughProxy(port, path);
            finished = true;
        });
        spinUntil([&] { return finished.load(); }, 300000);
        reader.join();
        *peakGrowthKb = statusKb("VmHWM:") - rssBefore;
        return result;
    };
    {
        StreamingUpstream upstream(bigSize);
        const QUrl m = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), upstream.url("/big.m3u8")));
        qint64 growthKb = 0;
        const ReadResult r = transfer(segmentPath(m), &growthKb);
        std::printf("proxy throughput, HTTP  upstream, 256 MiB: %.2f GB/s (%lld bytes), peak memory growth %.1f MiB\n",
                    double(r.bodyBytes) / r.seconds / 1e9, (long long)r.bodyBytes, double(growthKb) / 1024.0);
    }
    {
        // The fake CDN answers HTTPS on its own thread (it holds the body, so memory is not shown).
        QThread cdnThread;
        cdnThread.start();
        QObject inThread;
        inThread.moveToThread(&cdnThread);
        std::unique_ptr<testsupport::FakeCdn> big;
        QMetaObject::invokeMethod(&inThread, [&] {
            big = std::make_unique<testsupport::FakeCdn>(testsupport::FakeBackend::Mode::Https);
            big->server().setPathAnswer("/big.ts", testsupport::FakeAnswer::withStatus(200, QByteArray(bigSize, 'x')));
            big->serveText("/big.m3u8", "#EXTM3U\n#EXTINF:1,\nbig.ts\n#EXT-X-ENDLIST\n");
        }, Qt::BlockingQueuedConnection);
        const QUrl m = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), big->url("/big.m3u8")));
        qint64 growthKb = 0;
        const ReadResult r = transfer(segmentPath(m), &growthKb);
        std::printf("proxy throughput, HTTPS upstream, 256 MiB: %.2f GB/s (%lld bytes)\n", double(r.bodyBytes) / r.seconds / 1e9,
                    (long long)r.bodyBytes);
        QMetaObject::invokeMethod(&inThread, [&] { big.reset(); }, Qt::BlockingQueuedConnection);
        cdnThread.quit();
        cdnThread.wait();
    }
    return 0;
}
