#pragma once
// Shared by the playback benchmarks: waiting on the event loop without polling sleeps, and the
// bare-libmpv baseline (mpv_create, loadfile, first MPV_EVENT_PLAYBACK_RESTART) that the engine
// and the player screen are compared with. The baseline verifies TLS against the same roots as
// the engine (writeTrustedRootsFile); the figure with the test CA alone is shown beside it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <mpv/client.h>
#include <vector>

#include "support/test_ca.h"
#include "utils/my_client.h"

namespace bench_support {

// Waits on the event loop itself (no polling sleeps, which would add their own milliseconds to
// every figure); deferred deletes run as in a real loop.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the loop so that the deadline is seen
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Bare libmpv: create, load, first playback restart.
inline double bareFirstFrameMs(const QString& url, const QString& caFile)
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

// The test CA alone as a PEM file for bare libmpv's tls-ca-file.
inline QString writeTestCaFile()
{
    const QString path = QDir::tempPath() + QStringLiteral("/velmora-bench-ca.pem");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(testsupport::TestCa::shared().caCertificatePem());
    return path;
}

// Every root the process trusts (the system's and the test CA) as one PEM file: the trust a bare
// libmpv verifying TLS has by default, and what the engine hands its cores. mpv's TLS layer reads
// the whole file for every connection (about 10 ms for the system's roots here), so a baseline
// given the test CA alone skips a cost every verifying client pays.
inline QString writeTrustedRootsFile()
{
    const QString path = QDir::tempPath() + QStringLiteral("/velmora-bench-roots.pem");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(MyClient::trustedRootsPem());
    return path;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench_support
