#pragma once
// The loopback HLS proxy of the libmpv engine: a small HTTP/1.1 server on 127.0.0.1 through which
// mpv plays sources that redirect their manifest to another host, give segment URIs relative to
// that host, redirect segments again or want origin and referer on every request.
//
// mpv asks "/manifest?id=<token>" and "/segment?id=<token>&u=<upstream>"; the proxy fetches from
// the source with the source's header fields, rewrites every URI of a playlist to point back to
// itself (resolved against the address the playlist really came from), retries and hand-follows
// segment requests as the HlsProxyPolicy says, and streams segment bytes through with
// back-pressure.
//
// Safety: only 127.0.0.1 is bound and only "Host: 127.0.0.1:<port>" is served (else 404); the token
// is 128 random bits, renewed by every open and close and never logged (breadcrumbs show a serial
// number); "/segment" serves only "u" values the proxy itself wrote into a playlist under the
// current token (an HMAC with a per-run key), others get 404; upstreams and redirect targets are
// http/https only; playlists are read with a 4 MiB cap and a 20 s limit (502 beyond either).
// Request heads over 16 KiB get 400. A connection serves further requests only after a complete
// playlist or a relayed body of known length, and only for HTTP/1.1 GET requests that do not ask
// to close; every other answer (refusals and failures included) closes it.
//
// Everything runs on the UI thread. Nothing here throws except `open` (when no port can be bound)
// and `probe` (when the request fails).
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <memory>
#include <optional>

#include "anime_description_page/providers/player/engine/hls_proxy_policy.h"
#include "anime_description_page/providers/player/engine/hls_proxy_text.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;

struct MediaKitHlsProxyProbe {
    bool shouldProxy = false;
    int statusCode = 0;
    QString sourceHost;
    QString resolvedHost;
    int segmentCount = 0;
    QString reason; // "redirected_manifest_host", "direct_manifest_host", "manifest_status_<code>"
};

class MediaKitHlsProxy : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 8;
    static constexpr qint64 kMaxRequestHeadBytes = 16 * 1024;
    static constexpr qint64 kMaxPlaylistBytes = 4 * 1024 * 1024;
    static constexpr qint64 kPlaylistReadLimitMs = 20000;
    static constexpr qint64 kConnectTimeoutMs = 20000;
    static constexpr qint64 kRetryStepMs = 150;
    static constexpr qint64 kReadChunkBytes = 256 * 1024;
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kHighWaterBytes = 2 * 1024 * 1024;
    static constexpr int kLoggedFailures = 3;

    explicit MediaKitHlsProxy(QObject* parent = nullptr);
    ~MediaKitHlsProxy() override;

    // Starts serving `source` (binding the server when there is none) and gives the local manifest
    // URL. Renews the token and resets the counters.
    QCoro::Task<QUrl> open(QHash<QString, QString> headers, HlsProxyPolicy policy, QUrl source);
    // Stops serving: every local URL becomes invalid and the port is freed.
    QCoro::Task<void> close(QString reason);
    // Drops the server (a new one is bound by the next open); source, headers and token stay.
    QCoro::Task<void> invalidateServer();
    // Whether `source` needs the proxy: its manifest is served from another host. `limitMs` bounds
    // the whole probe, the answer's head and its body together. Throws NetworkFailure-based
    // std::runtime_error when the request fails or runs past the limit. The request goes through
    // the process's shared HTTP client, whose connection to the source's host stays open from one
    // episode to the next (the proxy's own client is replaced whenever the proxy closes), so a
    // probe made while a new player is being set up rarely pays a TLS handshake.
    QCoro::Task<MediaKitHlsProxyProbe> probe(QHash<QString, QString> headers, QUrl source,
                                            std::optional<qint64> limitMs);

    bool hasServer() const { return server_ != nullptr; }
    quint16 port() const;
    // Serial number of the current token (what breadcrumbs show).
    quint64 tokenSerial() const { return tokenSerial_; }

    struct Counters {
        int manifestsServed = 0;
        int manifestFailures = 0;
        int segmentRequests = 0;
        int segmentFailures = 0;
        int segmentsRelayed = 0;
    };
    Counters counters() const { return counters_; }
    // Upstream replies currently open (tests check a disconnect aborts them).
    int upstreamRepliesInFlight() const { return upstreamInFlight_; }

private:
    struct Connection;
    struct Upstream;
    void onNewConnection();
    void onReadable(const std::shared_ptr<Connection>& c);
    // The answer is complete: the connection waits for the next request, or closes when it may
    // not be reused (`reusable` false, or the request did not allow it).
    void finishAnswer(const std::shared_ptr<Connection>& c, bool reusable);
    QCoro::Task<void> handle(std::shared_ptr<Connection> c, HlsProxyRequestHead head);
    QCoro::Task<void> handleManifest(std::shared_ptr<Connection> c);
    QCoro::Task<void> handleSegment(std::shared_ptr<Connection> c, HlsProxyRequestHead head);
    QCoro::Task<std::shared_ptr<Upstream>> getSegment(QUrl target, QByteArray range);
    QCoro::Task<std::shared_ptr<Upstream>> getSegmentAttempt(QUrl target, QByteArray range, std::optional<qint64> limitMs);
    // `via`: the client to ask (the proxy's own when none).
    QCoro::Task<std::shared_ptr<Upstream>> get(QUrl uri, bool followRedirects, std::optional<QHash<QString, QString>> headersOverride,
                                              QByteArray range, std::optional<qint64> limitMs,
                                              QPointer<QNetworkAccessManager> via = {});
    // The whole body within `limitMs` (the 20 s playlist limit unless given) and kMaxPlaylistBytes;
    // a time-out names `statedLimitMs` (the limit the caller set for its whole request).
    QCoro::Task<QByteArray> readPlaylist(std::shared_ptr<Upstream> up, qint64 limitMs = kPlaylistReadLimitMs,
                                         qint64 statedLimitMs = kPlaylistReadLimitMs);
    QCoro::Task<void> drain(std::shared_ptr<Upstream> up, std::optional<qint64> limitMs);
    QCoro::Task<void> pipe(std::shared_ptr<Connection> c, std::shared_ptr<Upstream> up);
    void logSegmentError(const QString& u, const QString& error);
    QString localManifestUrl() const;
    QString localSegmentUrl(const QUrl& upstream) const;
    QByteArray segmentMac(const QString& u) const;
    void renewToken();
    void dropServer();
    void replaceClient();

    QTcpServer* server_ = nullptr;
    QPointer<QNetworkAccessManager> client_;
    std::optional<QUrl> sourceUri_;
    QHash<QString, QString> proxyHeaders_;
    HlsProxyPolicy policy_;
    QByteArray token_;
    quint64 tokenSerial_ = 0;
    QByteArray macKey_;
    Counters counters_;
    int upstreamInFlight_ = 0;
    QList<std::shared_ptr<Connection>> connections_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
