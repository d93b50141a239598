// The libmpv engine and its loopback HLS proxy on generated streams over loopback HTTPS:
//  - first frame: bare libmpv (mpv_create, loadfile, first MPV_EVENT_PLAYBACK_RESTART) against the
//    engine's initialize (load → first rendered frame), direct and through the proxy, on a 3 s HLS
//    with 20 ms per request;
//  - proxy latency per segment: the same segment fetched direct and through the proxy (300 times),
//    the difference's median and p99;
//  - proxy throughput on one large body from a plain-HTTP upstream (and HTTPS).
// Needs an X server (run it under tests/support/run-test xvfb).
//   bench_media_kit_engine [runs]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <mpv/client.h>
#include <vector>

#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "support/fake_cdn.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "support/test_env.h"

namespace bench_media_kit_engine_detail {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

// Bare libmpv: create, load, first playback restart.
double bareFirstFrameMs(const QString& url, const QString& caFile)
{
    QElapsedTimer t;
    t.start();
    mpv_handle* h = mpv_create();
    mpv_set_option_string(h, "vo", "null");
    mpv_set_option_string(h, "ao", "null");
    mpv_set_option_string(h, "config", "no");
    mpv_set_option_string(h, "tls-ca-file", caFile.toUtf8().constData());
    mpv_set_option_string(h, "tls-verify", "yes");
    mpv_initialize(h);
    const QByteArray u = url.toUtf8();
    const char* args[] = {"loadfile", u.constData(), nullptr};
    mpv_command(h, args);
    double ms = -1;
    while (t.elapsed() < 20000) {
        QCoreApplication::processEvents(); // the fake CDN answers on this thread
        mpv_event* e = mpv_wait_event(h, 0.001);
        if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            ms = double(t.nsecsElapsed()) / 1e6;
            break;
        }
        if (e->event_id == MPV_EVENT_END_FILE)
            break;
    }
    mpv_terminate_destroy(h);
    return ms;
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
    testsupport::waitUntil([&] { return *done; }, 30000);
    const double ms = engine.initialized.value() ? double(t.nsecsElapsed()) / 1e6 : -1;
    *proxied = engine.isProxied();
    testsupport::run(engine.dispose());
    return ms;
}

QByteArray fetch(QNetworkAccessManager& nam, const QUrl& url, double* ms)
{
    QElapsedTimer t;
    t.start();
    QNetworkRequest r(url);
    r.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = nam.get(r);
    testsupport::waitUntil([&] { return reply->isFinished(); }, 30000);
    *ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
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
    const QString ca = QDir::tempPath() + "/velmora-bench-ca.pem";
    {
        QFile f(ca);
        f.open(QIODevice::WriteOnly);
        f.write(testsupport::TestCa::shared().caCertificatePem());
    }
    std::vector<double> bare, direct, viaProxy;
    for (int i = 0; i < runs; ++i) {
        bool proxied = false;
        bare.push_back(bareFirstFrameMs(cdn.url("/hls/index.m3u8").toString(), ca));
        direct.push_back(engineFirstFrameMs(cdn.url("/hls/index.m3u8").toString(), &proxied));
        viaProxy.push_back(engineFirstFrameMs(cdn.url("/cross/index.m3u8").toString(), &proxied));
        if (!proxied)
            std::printf("warning: the cross-host source did not go through the proxy\n");
    }
    std::printf("first frame, 20 ms per request (%d runs)\n", runs);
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
    std::printf("proxy added latency per segment (300): median %.3f ms  p99 %.3f ms\n", median(added), percentile(added, 0.99));

    // Throughput on a large body.
    for (auto mode : {testsupport::FakeBackend::Mode::Http, testsupport::FakeBackend::Mode::Https}) {
        testsupport::FakeCdn big(mode);
        const QByteArray body(256 * 1024 * 1024, 'x');
        big.server().setPathAnswer("/big.ts", testsupport::FakeAnswer::withStatus(200, body));
        big.serveText("/big.m3u8", "#EXTM3U\n#EXTINF:1,\nbig.ts\n#EXT-X-ENDLIST\n");
        const QUrl m = *testsupport::run(proxy.open({}, HlsProxyPolicy::disabled(), big.url("/big.m3u8")));
        QString seg;
        for (const QString& l : QString::fromUtf8(fetch(nam, m, &ms)).split('\n'))
            if (l.startsWith("http://"))
                seg = l;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, proxy.port());
        s.waitForConnected(5000);
        s.write("GET " + QUrl(seg).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                QByteArray::number(proxy.port()) + "\r\n\r\n");
        QElapsedTimer t;
        t.start();
        qint64 got = 0;
        testsupport::waitUntil([&] {
            got += s.readAll().size();
            return s.state() == QAbstractSocket::UnconnectedState || got >= body.size();
        }, 120000);
        const double secs = double(t.nsecsElapsed()) / 1e9;
        std::printf("proxy throughput, %s upstream, 256 MiB: %.2f GB/s\n", mode == testsupport::FakeBackend::Mode::Http ? "HTTP " : "HTTPS",
                    double(got) / secs / 1e9);
    }
    return 0;
}
