#include "anime_description_page/providers/player/engine/media_kit_hls_proxy.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <algorithm>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "utils/api_host_failure.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/my_client.h"

namespace media_kit_hls_proxy_detail {

// `n` must be a multiple of 4: the generator fills whole 32-bit words, so 32 bytes take 8 words,
// and a remainder would stay zero.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

// Statuses outside the list, such as 416, get the neutral word "Status"; HTTP clients act on the
// number, not on the phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

// The host is required as well, so an address with a good scheme but no host is refused.
bool isNetworkScheme(const QUrl& u)
{
    return (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) && !u.host().isEmpty();
}

QString hostOf(const QUrl& u)
{
    return u.host();
}

} // namespace media_kit_hls_proxy_detail

using media_kit_hls_proxy_detail::isNetworkScheme;

// State of one accepted socket, reused from request to request while the connection is kept alive.
// The connection list holds it, and so does the coroutine answering its request, so it can outlive
// its socket.
struct MediaKitHlsProxy::Connection {
    QPointer<QTcpSocket> socket;
    // Bytes read from the socket but not yet used; after a head is cut off, it may hold the start
    // of the next request.
    QByteArray buffer;
    // Stays true while a request is being answered, which makes onReadable leave further input
    // alone until finishAnswer clears it.
    bool headParsed = false;
    // Decides how a failure can be told: before the head is out a 502 can still be sent,
    // afterwards only an abort is left.
    bool headSent = false;
    // The current request lets the connection serve the next one (HTTP/1.1 GET without a body and
    // without "Connection: close").
    bool keepAlive = false;
    // Set only while pipe streams a body, so that a vanished client or a dropped server ends the
    // wait there.
    std::function<void()> onGone;
};

// One upstream answer: the reply (aborted and released with this object) and what is known of it.
struct MediaKitHlsProxy::Upstream {
    QPointer<QNetworkReply> reply;
    int status = 0;
    QUrl requested;
    // The address that really answered, after any redirects; it differs from `requested` when the
    // upstream moved the file.
    QUrl effective;
    MediaKitHlsProxy* owner = nullptr;
    // Expires when the proxy is destroyed, which keeps the destructor from touching `owner` after
    // that.
    std::weak_ptr<int> ownerAlive;
    ~Upstream()
    {
        if (reply) {
            // Handlers are cut off first because abort() emits finished at once, and they would
            // otherwise run in the middle of this destructor.
            reply->disconnect();
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
        // Pairs with the increment in get, so the count follows the lifetime of these objects
        // rather than the end of the transfers.
        if (owner && !ownerAlive.expired())
            --owner->upstreamInFlight_;
    }
    QByteArray header(const QByteArray& name) const { return reply ? reply->rawHeader(name) : QByteArray(); }
};

MediaKitHlsProxy::MediaKitHlsProxy(QObject* parent) : QObject(parent)
{
    // The key is made once per proxy object; what changes with each open() and close() is the
    // token that is signed along with the URL.
    macKey_ = media_kit_hls_proxy_detail::randomBytes(32);
    replaceClient();
}

MediaKitHlsProxy::~MediaKitHlsProxy()
{
    // Upstream destructors and suspended coroutines both test this handle, so it has to go before
    // anything else is torn down.
    alive_.reset(); // upstreams released later no longer count
    dropServer();
    delete client_.data();
}

// Zero means that no server is listening.
quint16 MediaKitHlsProxy::port() const
{
    return server_ ? server_->serverPort() : 0;
}

// Replies are children of their manager, so deleting the old one also ends its running transfers;
// their destroyed signals wake the coroutines waiting on them. deleteLater puts this off until
// control is back in the event loop.
void MediaKitHlsProxy::replaceClient()
{
    if (client_)
        client_->deleteLater();
    client_ = AppHttpOverrides::isInstalled() ? AppHttpOverrides::createHttpClient(this) : new QNetworkAccessManager(this);
    client_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// The token is both the "id" of local URLs and part of their signature, so a new one makes earlier
// manifest and segment URLs answer 404. Logs show the serial number instead of the token.
void MediaKitHlsProxy::renewToken()
{
    token_ = media_kit_hls_proxy_detail::randomBytes(16).toHex();
    ++tokenSerial_;
}

void MediaKitHlsProxy::dropServer()
{
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    // Works on a copy with the member already emptied, because abort() emits disconnected, whose
    // handler removes entries from connections_ and would disturb this loop.
    auto conns = connections_;
    connections_.clear();
    for (const auto& c : conns) {
        // Wakes a pipe that is streaming to this socket, so that it releases its upstream reply.
        if (c->onGone)
            c->onGone();
        if (c->socket) {
            c->socket->abort();
            c->socket->deleteLater();
        }
    }
}

QString MediaKitHlsProxy::localManifestUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/manifest?id=%2").arg(port()).arg(QString::fromLatin1(token_));
}

// Token and URL are joined by a newline, which the hexadecimal token cannot contain, so the
// boundary is unambiguous. The 64 hex digits of SHA-256 are cut to 32, which leaves 128 bits.
QByteArray MediaKitHlsProxy::segmentMac(const QString& u) const
{
    return QMessageAuthenticationCode::hash(token_ + '\n' + u.toUtf8(), macKey_, QCryptographicHash::Sha256).toHex().left(32);
}

QString MediaKitHlsProxy::localSegmentUrl(const QUrl& upstream) const
{
    // The signature covers this fully encoded text, and handleSegment signs the decoded "u" again,
    // so both must be the same string. The URL goes in with the last, multi-argument arg(), which
    // fills its places in one pass; a "%2F" in it is therefore not mistaken for a placeholder.
    const QString u = upstream.toString(QUrl::FullyEncoded);
    // "u" comes last so that the local URL ends with the upstream file's extension.
    return QStringLiteral("http://127.0.0.1:%1/segment?id=%2&sig=%3&u=%4")
        .arg(port())
        .arg(QString::fromLatin1(token_), QString::fromLatin1(segmentMac(u)),
             QString::fromLatin1(QUrl::toPercentEncoding(u)));
}

// ---- open / close / invalidate --------------------------------------------------------------------

QCoro::Task<QUrl> MediaKitHlsProxy::open(QHash<QString, QString> headers, HlsProxyPolicy policy, QUrl source)
{
    sourceUri_ = source;
    proxyHeaders_ = headers;
    policy_ = policy;
    // Renewed even when the server is kept, so URLs of the previous source stop working although
    // the port stays the same.
    renewToken();
    counters_ = Counters{};
    // A running server is reused by the next open(); only close() and invalidateServer() take it
    // down before destruction.
    if (!server_) {
        auto* server = new QTcpServer(this);
        // Port 0 lets the system pick a free port, and binding to the loopback address keeps other
        // machines out.
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            delete server;
            throw std::runtime_error("HLS proxy: cannot listen on 127.0.0.1");
        }
        // Stored only once listening has succeeded, so a failed open() leaves port() at 0 and the
        // next call tries again.
        server_ = server;
        connect(server_, &QTcpServer::newConnection, this, &MediaKitHlsProxy::onNewConnection);
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_proxy_opened port=%1 token=%2").arg(port()).arg(tokenSerial_));
    }
    co_return QUrl(localManifestUrl());
}

QCoro::Task<void> MediaKitHlsProxy::close(QString reason)
{
    sourceUri_.reset();
    proxyHeaders_.clear();
    policy_ = HlsProxyPolicy::disabled();
    // With the source cleared and the token changed, a request still on its way finds neither a
    // valid id nor a source.
    renewToken();
    if (server_) {
        // Logged before the drop, since port() gives 0 afterwards.
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_proxy_closed port=%1 reason=%2").arg(port()).arg(reason));
        dropServer();
    }
    // Done even without a server, so pooled connections and running transfers of the old session
    // end here too.
    replaceClient();
    co_return;
}

// Drops only the sockets and the network client. Source, headers, policy and token stay, but
// earlier local URLs lead nowhere until open() binds a new port and issues a new token.
QCoro::Task<void> MediaKitHlsProxy::invalidateServer()
{
    if (server_) {
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_proxy_invalidated port=%1 reason=resume").arg(port()));
        dropServer();
        replaceClient();
    }
    co_return;
}

// ---- HTTP layer -----------------------------------------------------------------------------------

namespace media_kit_hls_proxy_detail {

// With `keepAlive` the connection stays open for the next request; else it is closed after the
// answer.
void sendSimple(QTcpSocket* s, int status, const QByteArray& contentType, const QByteArray& body, bool keepAlive = false)
{
    if (!s)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // The length is written even for an empty body, so on a kept connection the client knows where
    // the answer ends.
    out += "Content-Length: " + QByteArray::number(body.size()) +
           (keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
    s->write(out);
    s->flush(); // sent now, not on the next turn of the event loop
    // Qt still sends pending bytes before it closes, so the answer is not cut short.
    if (!keepAlive)
        s->disconnectFromHost();
}

// Whether a request lets its connection be reused: HTTP/1.1, GET, no body, no "Connection: close".
bool allowsKeepAlive(const QByteArray& requestLine, const HlsProxyRequestHead& head)
{
    // Request bodies are never read here, so the leftover bytes of one would be parsed as the next
    // request; such a connection is closed after its answer instead.
    return requestLine.endsWith(" HTTP/1.1") && head.method == "GET" && head.header("content-length").isEmpty() &&
           head.header("transfer-encoding").isEmpty() && !head.header("connection").toLower().contains("close");
}

} // namespace media_kit_hls_proxy_detail

using media_kit_hls_proxy_detail::sendSimple;

void MediaKitHlsProxy::onNewConnection()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        // Small answers (playlists, heads) leave at once instead of waiting for an ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        connections_.append(c);
        // The signal handlers hold the connection weakly; once it has left the list and no
        // coroutine uses it, late signals do nothing.
        std::weak_ptr<Connection> weak = c;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                onReadable(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            auto c = weak.lock();
            if (!c)
                return;
            // Comes before the removal, so a running pipe learns of the loss while the connection
            // is still registered.
            if (c->onGone)
                c->onGone();
            connections_.removeOne(c);
            if (c->socket)
                c->socket->deleteLater();
        });
    }
}

void MediaKitHlsProxy::onReadable(const std::shared_ptr<Connection>& c)
{
    // While an answer is in progress the bytes stay in the socket; finishAnswer looks for them
    // later.
    if (c->headParsed || !c->socket)
        return;
    c->buffer += c->socket->readAll();
    // The head may arrive in pieces, so the buffer grows over several calls until the blank line
    // shows up.
    const int end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c->buffer.size() > kMaxRequestHeadBytes) {
            // Marks the request as handled, so that further input on this refused connection is
            // ignored.
            c->headParsed = true;
            c->headSent = true;
            sendSimple(c->socket, 400, {}, {});
        }
        return;
    }
    c->headParsed = true;
    // Needed besides the check above: an oversized head that arrives together with its blank line
    // never passes through that branch.
    if (end > kMaxRequestHeadBytes) {
        c->headSent = true;
        sendSimple(c->socket, 400, {}, {});
        return;
    }
    const QByteArray headBytes = c->buffer.left(end);
    c->buffer.remove(0, end + 4); // a request the client sent ahead waits for this answer
    const auto head = HlsProxyText::parseRequestHead(headBytes);
    if (!head) {
        c->headSent = true;
        sendSimple(c->socket, 400, {}, {});
        return;
    }
    // Only requests addressed to this loopback server by its own address are served.
    if (head->header("host") != "127.0.0.1:" + QByteArray::number(port())) {
        // The comparison is on exact text, so "localhost" with the right port is refused as well.
        c->headSent = true;
        sendSimple(c->socket, 404, {}, {});
        return;
    }
    // The version is judged from the first line alone, such as "GET /manifest?id=… HTTP/1.1".
    c->keepAlive = media_kit_hls_proxy_detail::allowsKeepAlive(headBytes.left(headBytes.indexOf("\r\n")), *head);
    spawn(handle(c, *head));
}

// `reusable` says whether the answer was complete and had a clear end; the connection is kept only
// if the request allowed it too.
void MediaKitHlsProxy::finishAnswer(const std::shared_ptr<Connection>& c, bool reusable)
{
    if (!c->socket)
        return;
    if (!reusable || !c->keepAlive) {
        c->socket->disconnectFromHost();
        return;
    }
    // Ready for the next request on this connection (mpv keeps its connection between segments).
    c->headParsed = false;
    c->headSent = false;
    c->keepAlive = false;
    // Input that came during the answer has already raised its readyRead, and no new one may
    // follow, so the parser is started by hand. The queued call lets the current coroutine finish
    // first and avoids deep recursion when requests are pipelined.
    if (!c->buffer.isEmpty() || c->socket->bytesAvailable() > 0) {
        std::weak_ptr<Connection> weak = c;
        QMetaObject::invokeMethod(this, [this, weak] {
            if (auto c = weak.lock())
                onReadable(c);
        }, Qt::QueuedConnection);
    }
}

// Connection and head are taken by value because the coroutine runs on after its caller has
// returned.
QCoro::Task<void> MediaKitHlsProxy::handle(std::shared_ptr<Connection> c, HlsProxyRequestHead head)
{
    std::weak_ptr<int> alive = alive_;
    const QString id = head.queryValue(QStringLiteral("id"));
    // Before the first open() the token is empty, and the last test makes sure that an empty id
    // does not match it.
    if (id.isNull() || id.toLatin1() != token_ || token_.isEmpty()) {
        c->headSent = true;
        sendSimple(c->socket, 404, {}, {});
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (head.path == QLatin1String("/manifest")) {
            co_await handleManifest(c);
        } else if (head.path == QLatin1String("/segment")) {
            co_await handleSegment(c, head);
        } else {
            c->headSent = true;
            sendSimple(c->socket, 404, {}, {});
        }
        co_return;
    } catch (...) {
        // C++ forbids co_await inside a catch block; the exception is kept and dealt with below,
        // where the coroutine is free of it.
        failure = std::current_exception();
    }
    // Past this point members are used, so a proxy destroyed during the wait ends the coroutine
    // here.
    if (alive.expired())
        co_return;
    QString error;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (head.path == QLatin1String("/segment"))
        logSegmentError(head.queryValue(QStringLiteral("u")), error);
    else
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_request_failed path=%1 error=%2").arg(head.path, error));
    if (!c->socket)
        co_return;
    if (!c->headSent) {
        c->headSent = true;
        sendSimple(c->socket, 502, {}, {});
    } else {
        // A status can no longer be sent, and an orderly close could pass for the end of the body;
        // the abort shows the client that the transfer broke.
        c->socket->abort();
    }
}

// ---- upstream ------------------------------------------------------------------------------------

QCoro::Task<std::shared_ptr<MediaKitHlsProxy::Upstream>> MediaKitHlsProxy::get(
    QUrl uri, bool followRedirects, std::optional<QHash<QString, QString>> headersOverride, QByteArray range,
    std::optional<qint64> limitMs, QPointer<QNetworkAccessManager> via)
{
    if (!isNetworkScheme(uri))
        throw std::runtime_error("HLS proxy: only http and https upstreams are allowed");
    if (!client_)
        replaceClient();
    // A caller may supply its own network client, as probe does; otherwise the proxy's client is
    // used.
    QNetworkAccessManager* client = via ? via.data() : client_.data();
    QNetworkRequest req(uri);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    req.setMaximumRedirectsAllowed(kMaxRedirects);
    // Qt counts time without any progress, so this also ends a transfer that stalls in its body,
    // not just a slow connect.
    req.setTransferTimeout(int(kConnectTimeoutMs));
    // An override replaces the stored headers entirely; it is not merged with them.
    const QHash<QString, QString>& fields = headersOverride ? *headersOverride : proxyHeaders_;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Asks for unpacked data, so that lengths and byte ranges match what is relayed; setting it by
    // hand also turns off Qt's own decompression.
    req.setRawHeader("Accept-Encoding", "identity");
    if (!range.isEmpty())
        req.setRawHeader("Range", range);
    auto up = std::make_shared<Upstream>();
    up->requested = uri;
    up->owner = this;
    up->ownerAlive = alive_;
    up->reply = client->get(req);
    ++upstreamInFlight_;
    QNetworkReply* reply = up->reply;
    // Redirect targets other than http/https are refused.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (!isNetworkScheme(to))
            reply->abort();
    });
    // Completed as soon as the final head is known. The body is left to readPlaylist, drain or
    // pipe.
    auto done = std::make_shared<Completer<bool>>();
    auto timedOut = std::make_shared<bool>(false);
    // While redirects are followed, the head of a redirect answer is not the answer.
    auto isFollowedRedirect = [reply, followRedirects] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return followRedirects && status >= 300 && status < 400 && !reply->rawHeader("location").isEmpty();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [done, reply, isFollowedRedirect] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !isFollowedRedirect())
            done->complete(true);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [done, isFollowedRedirect] {
        if (!isFollowedRedirect())
            done->complete(true);
    });
    connect(reply, &QNetworkReply::finished, reply, [done] { done->complete(true); });
    // Has no receiver object, so it still fires while the reply is being destroyed; the shared
    // completer outlives it.
    connect(reply, &QObject::destroyed, [done] { done->complete(false); });
    ClockTimerHandle timer;
    // Limits only the wait for the head, as the timer is cancelled once the wait ends.
    if (limitMs) {
        QPointer<QNetworkReply> r = reply;
        timer = Clock::instance().schedule(*limitMs, nullptr, [done, r, timedOut] {
            *timedOut = true;
            done->complete(false);
            if (r)
                r->abort();
        });
    }
    std::weak_ptr<int> alive = alive_;
    const bool ok = co_await done->future();
    if (timer)
        timer->cancel();
    // Tested first, because a timeout also completes with false and would otherwise be reported as
    // a dropped request.
    if (*timedOut)
        throw std::runtime_error(QStringLiteral("TimeoutException: HLS segment request timed out after %1s")
                                     .arg(*limitMs / 1000)
                                     .toStdString());
    if (!ok || !up->reply || alive.expired())
        throw std::runtime_error("HLS proxy: upstream request dropped");
    const QVariant status = up->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came at all, for example a refused connection. Answers
    // such as 404 or 503 are not exceptions here; they go back to the caller with their status.
    if (!status.isValid()) {
        const auto failure = NetworkFailure::fromReply(up->reply->error(), uri);
        throw std::runtime_error(failure.message.toStdString());
    }
    up->status = status.toInt();
    up->effective = up->reply->url();
    co_return up;
}

QCoro::Task<QByteArray> MediaKitHlsProxy::readPlaylist(std::shared_ptr<Upstream> up, qint64 limitMs,
                                                       qint64 statedLimitMs)
{
    QNetworkReply* reply = up->reply;
    if (!reply)
        throw std::runtime_error("HLS proxy: upstream request dropped");
    auto body = std::make_shared<QByteArray>();
    auto done = std::make_shared<Completer<QString>>(); // empty text: complete
    auto take = [reply, body, done] {
        *body += reply->readAll();
        // The limit is checked after each read, so a huge or endless body is given up instead of
        // filling memory.
        if (body->size() > kMaxPlaylistBytes)
            done->complete(QStringLiteral("HLS playlist larger than 4 MiB"));
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);
    connect(reply, &QNetworkReply::finished, reply, [take, done, reply] {
        take();
        // Qt's codes below ContentAccessDenied are network and proxy failures. Those from there on
        // stem from HTTP statuses, and their body is still wanted: a 404 page is read to its end
        // and returned.
        if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
            done->complete(NetworkFailure::fromReply(reply->error(), reply->url(), true).message);
        done->complete(QString());
    });
    connect(reply, &QObject::destroyed, [done] { done->complete(QStringLiteral("HLS proxy: upstream request dropped")); });
    // A reply that has already finished will not emit finished again, so the wait is completed
    // here.
    if (reply->isFinished()) {
        take();
        done->complete(QString());
    } else {
        take();
    }
    // The text names the limit the caller was given, not the rest that remained for the body.
    const QString timeoutText =
        QStringLiteral("TimeoutException: HLS playlist read timed out after %1s").arg(statedLimitMs / 1000);
    // A remainder below zero, when the head used up the time, becomes 0, so the timer is due at
    // once.
    auto timer = Clock::instance().schedule(std::max<qint64>(limitMs, 0), nullptr, [done, timeoutText] {
        done->complete(timeoutText);
    });
    const QString error = co_await done->future();
    timer->cancel();
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return *body;
}

// Reads the rest of an answer and throws it away, so that the transfer can end normally and its
// connection be used again. Without a limit of its own it waits for the connect timeout at most.
QCoro::Task<void> MediaKitHlsProxy::drain(std::shared_ptr<Upstream> up, std::optional<qint64> limitMs)
{
    QNetworkReply* reply = up->reply;
    if (!reply || reply->isFinished())
        co_return;
    auto done = std::make_shared<Completer<void>>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->readAll(); });
    connect(reply, &QNetworkReply::finished, reply, [done] { done->complete(); });
    connect(reply, &QObject::destroyed, [done] { done->complete(); });
    reply->readAll();
    QCoro::Task<void> wait = done->future();
    co_await withTimeout(std::move(wait), limitMs.value_or(kConnectTimeoutMs));
}

// ---- manifest ------------------------------------------------------------------------------------

QCoro::Task<void> MediaKitHlsProxy::handleManifest(std::shared_ptr<Connection> c)
{
    if (!sourceUri_) {
        c->headSent = true;
        sendSimple(c->socket, 404, {}, {});
        co_return;
    }
    std::weak_ptr<int> alive = alive_;
    const QUrl source = *sourceUri_;
    const QByteArray noRange;
    const std::optional<QHash<QString, QString>> noOverride;
    const std::optional<qint64> noLimit;
    // The manifest always follows redirects and uses the stored headers, whatever the segment
    // policy says.
    std::shared_ptr<Upstream> up = co_await get(source, true, noOverride, noRange, noLimit);
    // Read before the status is looked at, because the text of an error answer is passed on as
    // well.
    const QByteArray body = co_await readPlaylist(up);
    if (alive.expired())
        co_return;
    if (up->status < 200 || up->status > 299) {
        const int failures = ++counters_.manifestFailures;
        // Limits the log lines, not the count; open() resets the counters, so a new source logs
        // again.
        if (failures <= kLoggedFailures)
            PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_manifest_failed status=%1 sourceHost=%2 resolvedHost=%3 failures=%4")
                                             .arg(up->status)
                                             .arg(source.host(), up->effective.host())
                                             .arg(failures));
        // Only the first failure since open() is recorded as an error, and 404 and 410 are left to
        // the log alone.
        if (failures == 1 && up->status != 404 && up->status != 410)
            PlayerCrashlyticsLogger::record(ReportedError(QStringLiteral("Exception"),
                                                          QStringLiteral("HLS proxy manifest failed status=%1").arg(up->status)),
                                            std::nullopt, QStringLiteral("MediaKitHlsProxy::manifest"));
        c->headSent = true;
        // The player gets 502 for any upstream failure, with the upstream's text as the body; the
        // real status appears only in the log.
        sendSimple(c->socket, 502, "text/plain; charset=utf-8", QString::fromUtf8(body).toUtf8());
        co_return;
    }
    // The redirected address is passed as the base rather than the source, since relative entries
    // belong to the place the playlist came from.
    const QString text = HlsProxyText::rewriteManifest(QString::fromUtf8(body), up->effective,
                                         [this](const QUrl& u) { return localSegmentUrl(u); });
    ++counters_.manifestsServed;
    c->headSent = true;
    sendSimple(c->socket, 200, "application/vnd.apple.mpegurl", text.toUtf8(), c->keepAlive);
    // The answer is already written; this call only readies the connection for its next request or
    // closes it.
    finishAnswer(c, true);
}

// ---- segments ------------------------------------------------------------------------------------

QCoro::Task<std::shared_ptr<MediaKitHlsProxy::Upstream>> MediaKitHlsProxy::getSegmentAttempt(QUrl target, QByteArray range,
                                                                                            std::optional<qint64> limitMs)
{
    const std::optional<QHash<QString, QString>> noOverride;
    // Without a manual policy for this target, Qt follows the redirects and the same headers are
    // used throughout.
    if (!policy_.handlesSegmentRedirectManually(target)) {
        co_return co_await get(target, true, noOverride, range, limitMs);
    }
    std::shared_ptr<Upstream> first = co_await get(target, false, noOverride, range, limitMs);
    static const QList<int> redirects = {301, 302, 303, 307, 308};
    const QByteArray location = first->header("location");
    // An answer that is not a redirect, or a redirect without a target, is the result itself and
    // goes back unread.
    if (!redirects.contains(first->status) || location.isEmpty())
        co_return first;
    co_await drain(first, limitMs);
    // Location may be relative: "/b/1.ts" keeps the scheme and host of the target.
    const QUrl next = target.resolved(QUrl::fromEncoded(location));
    QHash<QString, QString> fields = proxyHeaders_;
    // The policy's headers are laid over the stored ones for the second request; under the same
    // key the policy's value wins.
    for (auto it = policy_.redirectHeaders.cbegin(); it != policy_.redirectHeaders.cend(); ++it)
        fields.insert(it.key(), it.value());
    const std::optional<QHash<QString, QString>> override(fields);
    // Only the first hop is handled by hand; further redirects are followed by Qt. The limit
    // starts anew for this request.
    co_return co_await get(next, true, override, range, limitMs);
}

QCoro::Task<std::shared_ptr<MediaKitHlsProxy::Upstream>> MediaKitHlsProxy::getSegment(QUrl target, QByteArray range)
{
    const bool retries = policy_.allowsSegmentRedirectRetry(target);
    // A policy with zero attempts still gets one try; without retries there is one try and no time
    // limit on the head.
    const int n = retries ? std::max(1, policy_.segmentAttempts) : 1;
    const std::optional<qint64> limit = retries ? std::optional<qint64>(policy_.segmentTimeout.count()) : std::nullopt;
    std::weak_ptr<int> alive = alive_;
    for (int i = 1; i <= n; ++i) {
        QString reason;
        QString resolvedHost = QStringLiteral("unknown");
        try {
            std::shared_ptr<Upstream> up = co_await getSegmentAttempt(target, range, limit);
            // Only 408, 429 and 5xx are worth another try. With three attempts, a 503 on the first
            // two is retried, and on the third it is returned, so the player sees the upstream's
            // own status. A 404 is returned at once.
            const bool retryable = i < n && retries && (up->status < 200 || up->status > 299) &&
                                   (up->status == 408 || up->status == 429 || up->status >= 500);
            if (!retryable)
                co_return up;
            reason = QStringLiteral("status=%1").arg(up->status);
            resolvedHost = up->effective.host();
            co_await drain(up, limit);
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            const QString l = text.toLower();
            // Errors are told apart by their text. A timeout thrown by get contains
            // "TimeoutException" and is retried, while "upstream request dropped" matches none of
            // the words and is thrown on.
            const bool transport = l.contains(QLatin1String("timeout")) || l.contains(QLatin1String("socketexception")) ||
                                   l.contains(QLatin1String("handshake")) || l.contains(QLatin1String("tls")) ||
                                   l.contains(QLatin1String("httpexception")) || l.contains(QLatin1String("redirect"));
            if (!retries || i >= n || !transport)
                throw;
            // Only the reason is kept here, since waiting is not possible inside the handler; the
            // pause follows below.
            reason = text;
        }
        if (alive.expired())
            throw std::runtime_error("HLS proxy closed");
        PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_segment_retry sourceHost=%1 resolvedHost=%2 attempt=%3 maxAttempts=%4 reason=%5")
                                         .arg(target.host(), resolvedHost)
                                         .arg(i)
                                         .arg(n)
                                         .arg(reason));
        // The pause grows with the attempt number: one step after the first failure, two after the
        // second.
        co_await sleepFor(kRetryStepMs * i);
        if (alive.expired())
            throw std::runtime_error("HLS proxy closed");
    }
    throw std::runtime_error("HLS proxy: no segment attempt made");
}

void MediaKitHlsProxy::logSegmentError(const QString& u, const QString& error)
{
    // Failures are counted even when no longer logged, so the logged number is the total since
    // open().
    const int failures = ++counters_.segmentFailures;
    if (failures > kLoggedFailures)
        return;
    const QUrl url(u);
    const QString host = u.isEmpty() || !url.isValid() ? QStringLiteral("unknown") : url.host();
    PlayerCrashlyticsLogger::log(QStringLiteral("mediakit_hls_proxy_segment_failed host=%1 error=%2 request=%3 failures=%4")
                                     .arg(host, error)
                                     .arg(counters_.segmentRequests)
                                     .arg(failures));
}

QCoro::Task<void> MediaKitHlsProxy::handleSegment(std::shared_ptr<Connection> c, HlsProxyRequestHead head)
{
    const QString u = head.queryValue(QStringLiteral("u"));
    // A missing "u" is a malformed request and gets 400; a wrong signature below gets 404, like an
    // unknown id.
    if (u.isNull()) {
        c->headSent = true;
        sendSimple(c->socket, 400, {}, {});
        co_return;
    }
    // Only URLs this proxy wrote into a playlist under the current token are served.
    if (head.queryValue(QStringLiteral("sig")).toLatin1() != segmentMac(u)) {
        c->headSent = true;
        sendSimple(c->socket, 404, {}, {});
        co_return;
    }
    const QUrl target = QUrl::fromEncoded(u.toUtf8(), QUrl::StrictMode);
    // Thrown rather than answered here, so handle logs it with the other segment failures and
    // sends the 502.
    if (!target.isValid() || !isNetworkScheme(target))
        throw std::runtime_error("HLS proxy: bad segment URL");
    std::weak_ptr<int> alive = alive_;
    // The player's Range goes upstream unchanged, which is what makes seeking inside a segment
    // file work.
    const QByteArray range = head.header("range");
    std::shared_ptr<Upstream> up = co_await getSegment(target, range);
    if (alive.expired())
        co_return;
    // Counted once per answered request, however many attempts it took; requests that end in an
    // exception are not included.
    ++counters_.segmentRequests;
    const bool ok = up->status >= 200 && up->status <= 299;
    const QByteArray type = up->header("content-type").toLower();
    // A master playlist lists further playlists, which arrive here as segments. They are
    // recognised by path or content type, because some servers send a generic type and some paths
    // lack the extension.
    const bool playlist = target.path().toLower().contains(QLatin1String(".m3u8")) ||
                          type.startsWith("application/vnd.apple.mpegurl") || type.startsWith("application/x-mpegurl");
    if (ok && playlist) {
        // A nested playlist is read whole and rewritten like the manifest, so that its own entries
        // also come back through the proxy.
        const QByteArray body = co_await readPlaylist(up);
        if (alive.expired())
            co_return;
        const QString text = HlsProxyText::rewriteManifest(QString::fromUtf8(body), up->effective,
                                             [this](const QUrl& x) { return localSegmentUrl(x); });
        c->headSent = true;
        sendSimple(c->socket, 200, "application/vnd.apple.mpegurl", text.toUtf8(), c->keepAlive);
        finishAnswer(c, true);
        co_return;
    }
    if (ok)
        ++counters_.segmentsRelayed;
    else
        logSegmentError(u, QStringLiteral("status=%1").arg(up->status));
    // Failed answers are relayed too, so the player receives the upstream's status and body.
    co_await pipe(c, up);
}

QCoro::Task<void> MediaKitHlsProxy::pipe(std::shared_ptr<Connection> c, std::shared_ptr<Upstream> up)
{
    QTcpSocket* socket = c->socket;
    QNetworkReply* reply = up->reply;
    if (!socket || !reply)
        co_return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(up->status) + ' ' +
                     media_kit_hls_proxy_detail::reasonPhrase(up->status) + "\r\n";
    const QByteArray acceptRanges = up->header("accept-ranges");
    // When the upstream is silent about ranges, the answer still announces byte ranges.
    out += "Accept-Ranges: " + (acceptRanges.isEmpty() ? QByteArray("bytes") : acceptRanges) + "\r\n";
    if (const QByteArray t = up->header("content-type"); !t.isEmpty())
        out += "Content-Type: " + t + "\r\n";
    if (const QByteArray r = up->header("content-range"); !r.isEmpty())
        out += "Content-Range: " + r + "\r\n";
    // The connection serves another request only when mpv can tell where this body ends.
    std::optional<qint64> length;
    // Without a known length the end of the body can only be marked by closing, so keep-alive is
    // then refused.
    if (const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader); len.isValid()) {
        length = len.toLongLong();
        out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    }
    const bool keepAlive = c->keepAlive && length.has_value();
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    c->headSent = true;
    socket->write(out);
    // Back-pressure: the reply buffers at most kReadBufferBytes; reading pauses while mpv's socket
    // has a high backlog and resumes as it drains. What is taken is handed to the kernel at once
    // (flush) rather than on the next turn of the event loop.
    reply->setReadBufferSize(kReadBufferBytes);
    auto done = std::make_shared<Completer<QString>>();
    auto relayed = std::make_shared<qint64>(0);
    // Moves bytes from reply to socket. The guarded pointers turn it into a no-op once either side
    // has been deleted, as signals of the other may still arrive.
    auto pump = [socket = QPointer<QTcpSocket>(socket), reply = QPointer<QNetworkReply>(reply), done, relayed] {
        if (!socket || !reply)
            return;
        // A flush inside a bytesWritten handler emits no further bytesWritten, so filling goes on
        // until the backlog stays high (the socket then reports its next write) or the reply is
        // empty (it reports its next bytes); stopping earlier would wait for ever.
        for (;;) {
            while (socket->bytesToWrite() < kHighWaterBytes && reply->bytesAvailable() > 0)
                *relayed += socket->write(reply->read(kReadChunkBytes));
            if (socket->bytesToWrite() == 0 || !socket->flush())
                break;
            if (socket->bytesToWrite() >= kHighWaterBytes || reply->bytesAvailable() == 0)
                break;
        }
        // The body is done when everything has been handed to the socket; the socket may still be
        // sending it.
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            done->complete(QString());
    };
    connect(reply, &QNetworkReply::readyRead, socket, pump);
    connect(reply, &QNetworkReply::finished, socket, [pump, reply, done] {
        // The error is reported before pump runs, since pump would complete with the empty text
        // that means success. Cancelled replies are left out here: if bytes are missing, the count
        // after the wait shows it.
        if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied &&
            reply->error() != QNetworkReply::OperationCanceledError)
            done->complete(NetworkFailure::fromReply(reply->error(), reply->url(), true).message);
        pump();
    });
    connect(socket, &QTcpSocket::bytesWritten, reply, pump);
    // mpv went away: the upstream reply is aborted with the answer.
    c->onGone = [done] { done->complete(QStringLiteral("client disconnected")); };
    connect(reply, &QObject::destroyed, socket, [done] { done->complete(QStringLiteral("HLS proxy: upstream request dropped")); });
    // The first bytes may have arrived along with the head, before the signals were connected.
    pump();
    const QString error = co_await done->future();
    // The connection may go on to serve another request, which must not wake this finished
    // transfer.
    c->onGone = nullptr;
    if (c->socket) {
        // The connection is kept only if the promised length was met. With 1000 bytes announced
        // and 900 relayed, the player would take the next answer's head for the missing 100, so it
        // is closed.
        if (error.isEmpty())
            finishAnswer(c, keepAlive && *relayed == *length);
        else
            c->socket->abort();
    }
    up.reset(); // aborts an unfinished reply
    // A client that leaves, as in a seek, is normal and ends quietly; other errors go to handle
    // for logging.
    if (!error.isEmpty() && error != QLatin1String("client disconnected"))
        throw std::runtime_error(error.toStdString());
}

// ---- probe ---------------------------------------------------------------------------------------

QCoro::Task<MediaKitHlsProxyProbe> MediaKitHlsProxy::probe(QHash<QString, QString> headers, QUrl source,
                                                          std::optional<qint64> limitMs)
{
    // Uses the given headers and leaves the stored source, headers and token alone, so a probe
    // needs no open() and does not disturb one.
    const std::optional<QHash<QString, QString>> override(headers);
    const QByteArray noRange;
    // One limit for the whole probe: the body gets what the head left of it.
    const qint64 startedMs = Clock::instance().monotonicMs();
    std::shared_ptr<Upstream> up = co_await get(source, true, override, noRange, limitMs, MyClient::instance().client());
    // With a limit of 8000 ms and a head that took 3000, the body gets 5000, while a timeout
    // message still says 8s.
    const qint64 bodyLimitMs = limitMs ? *limitMs - (Clock::instance().monotonicMs() - startedMs) : kPlaylistReadLimitMs;
    const QByteArray body = co_await readPlaylist(up, bodyLimitMs, limitMs.value_or(kPlaylistReadLimitMs));
    MediaKitHlsProxyProbe p;
    p.statusCode = up->status;
    p.sourceHost = source.host();
    p.resolvedHost = up->effective.host();
    const bool ok = up->status >= 200 && up->status <= 299;
    // The body of a failed answer is not counted, as an error page is not a playlist.
    if (ok)
        p.segmentCount = HlsProxyText::countUriLines(QString::fromUtf8(body));
    // The proxy is advised only when a successful manifest came from another host than asked for;
    // a redirect within the same host does not count, nor does a difference in letter case.
    p.shouldProxy = ok && p.resolvedHost.toLower() != p.sourceHost.toLower();
    p.reason = !ok ? QStringLiteral("manifest_status_%1").arg(up->status)
                   : p.shouldProxy ? QStringLiteral("redirected_manifest_host") : QStringLiteral("direct_manifest_host");
    co_return p;
}
