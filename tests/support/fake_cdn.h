#pragma once
// A fake CDN on the fake backend (HTTPS with the test CA, or plain HTTP): serves folders of real
// files with byte ranges, and lets a test script what a path answers.
//
//   testsupport::FakeCdn cdn;
//   cdn.serveFolder("/hls", generatedStreams().hls320);      // GET /hls/index.m3u8, /hls/seg000.ts
//   cdn.setLatencyMs(20);                                     // every answer 20 ms late
//   cdn.scriptStatuses("/hls/seg001.ts", {503, 503});         // next two requests, then the file
//   cdn.redirect("/moved/index.m3u8", cdn.url("/hls/index.m3u8"));
//   cdn.stallAfter("/hls/seg002.ts", 1000);                   // 1000 bytes, then nothing
//   cdn.localhostUrl("/hls/index.m3u8");                      // same server as "localhost"
//   cdn.cutAt("/still.mp4", 22047);                           // every request: bytes up to 22047, then nothing
//   cdn.setFrozen(true);                                      // no request answered any more
//
// Both 127.0.0.1 and localhost are on the test certificate, so redirects between the two hosts
// cross hosts without a TLS failure.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include "support/fake_backend.h"

namespace testsupport {

class FakeCdn {
public:
    // `port` 0: a free one.
    explicit FakeCdn(FakeBackend::Mode mode = FakeBackend::Mode::Https, quint16 port = 0);

    FakeBackend& server() { return server_; }
    // "https://127.0.0.1:<port>" + path (http in plain mode).
    QUrl url(const QString& path) const { return server_.url(path); }
    // The same server named "localhost".
    QUrl localhostUrl(const QString& path) const;

    // GET prefix + "/" + name answers the file `folder`/name (200, or 206 for a "range" request).
    void serveFolder(const QString& prefix, const QString& folder);
    // A fixed body at a path (content type given).
    void serveText(const QString& path, const QByteArray& body,
                   const QByteArray& contentType = "application/vnd.apple.mpegurl");
    void setLatencyMs(int ms) { latencyMs_ = ms; }
    // The next requests of `path` answer these statuses (empty bodies), in order; then the file.
    void scriptStatuses(const QString& path, const QList<int>& statuses);
    // Every request of `path` answers `status` with "Location: <to>".
    void redirect(const QString& path, const QUrl& to, int status = 302);
    // The next request of `path` sends the head and `bytes` body bytes, then stalls.
    void stallAfter(const QString& path, int bytes);
    // The next requests of `path` get these whole answers (status, headers, body, cut-at, stall,
    // hang), in order; then the usual answer.
    void scriptAnswers(const QString& path, const QList<FakeAnswer>& answers);
    // Until `uncut`, every request of the file at `path` (ranges too) gets its head and the file's
    // bytes before `offset`, then nothing more: the connection stays open and silent, as when the
    // rest of a file never arrives. Scripted answers come first.
    void cutAt(const QString& path, qint64 offset) { cuts_.insert(path, offset); }
    void uncut(const QString& path) { cuts_.remove(path); }
    // A frozen server (as a stopped process) answers nothing: every new request, whatever its
    // path, waits with its connection open; answers under way go on. Unfreezing answers new
    // requests again; the ones that came while frozen stay unanswered.
    void setFrozen(bool frozen) { frozen_ = frozen; }

    int count(const QString& path) const { return server_.countPath(path); }

private:
    FakeAnswer answerFor(const RecordedRequest& r);

    FakeBackend server_;
    QHash<QString, QString> folders_;
    QHash<QString, QList<FakeAnswer>> scripted_;
    QHash<QString, FakeAnswer> fixed_;
    QHash<QString, qint64> cuts_;
    bool frozen_ = false;
    int latencyMs_ = 0;
};

} // namespace testsupport
