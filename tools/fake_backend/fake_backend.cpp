/*
 * Runs a scripted HTTP/1.1 server, plain or over TLS, on the loopback address and records what
 * clients send it. An accepted socket is wrapped in a Connection; its bytes gather in a buffer,
 * which processBuffer() cuts into requests, and these are recorded, matched to an answer by path
 * and written out by respond(). Answers can also misbehave: hang, stall, cut the body short, run
 * on or reset the connection. It all runs on Qt signals and timers without locks, so the event
 * loop must turn for anything to be served. An answer is looked up when its request arrives, so it
 * has to be set before that.
 */
#include "fake_backend/fake_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "fake_backend/server_ca.h"

namespace fakeserver {

// ---- RecordedRequest ----------------------------------------------------------------------------

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // For a repeated header the first one sent wins.
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// Tells a header sent with an empty value from one that was not sent; header() gives an empty
// array for both.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A null string means the key is absent. A key that is present without a value gives an empty,
// non-null string, so isNull() tells the two apart. Keys match by exact case, and the first of
// several wins.
QString RecordedRequest::query(const QString& key) const
{
    for (const auto& q : queryItems) {
        if (q.first == key)
            return q.second.isNull() ? QStringLiteral("") : q.second;
    }
    return {};
}

// Keeps the order sent and any duplicates, so a caller can check both.
QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& h : headers)
        names.append(h.first.toLower());
    return names;
}

QString RecordedRequest::apiMethod() const
{
    static const QString prefix = QStringLiteral("/api/");
    // "/api/Login" gives "Login"; a path outside "/api/" gives a null string.
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

// ---- FakeAnswer ---------------------------------------------------------------------------------

FakeAnswer FakeAnswer::json(const QByteArray& json, int status)
{
    return withStatus(status, json).withHeader("Content-Type", "application/json; charset=utf-8");
}

FakeAnswer FakeAnswer::json(const QJsonValue& value, int status)
{
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // A QJsonDocument holds an object or an array at its top, so a plain value travels in a
        // one-element array and loses the brackets afterwards: true becomes "[true]", then "true".
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2);
    }
    return json(text, status);
}

FakeAnswer FakeAnswer::text(const QByteArray& text, int status)
{
    return withStatus(status, text).withHeader("Content-Type", "text/plain; charset=utf-8");
}

FakeAnswer FakeAnswer::withStatus(int status, const QByteArray& body)
{
    FakeAnswer a;
    a.status = status;
    a.body = body;
    return a;
}

FakeAnswer FakeAnswer::hangForever()
{
    FakeAnswer a;
    // The request is still read and recorded; the connection then stays open and busy without a
    // byte being sent.
    a.hang = true;
    return a;
}

FakeAnswer FakeAnswer::endlessBody(const QByteArray& chunk)
{
    FakeAnswer a;
    // The pump in respond() writes while less than one chunk is queued, so with an empty chunk it
    // would never write.
    a.body = chunk.isEmpty() ? QByteArray("x") : chunk;
    a.endless = true;
    return a;
}

FakeAnswer FakeAnswer::resetBeforeRequest()
{
    FakeAnswer a;
    // Lets processBuffer() reset as soon as the head is in, even if the body is still on its way;
    // the recorded request then has an empty body.
    a.abort = Abort::BeforeRequest;
    return a;
}

FakeAnswer FakeAnswer::resetAfterRequest()
{
    FakeAnswer a;
    // The reset waits until the whole body has arrived, so the recorded request is complete.
    a.abort = Abort::AfterRequest;
    return a;
}

FakeAnswer& FakeAnswer::withHeader(const QByteArray& name, const QByteArray& value)
{
    // Appends without replacing, so a name given twice goes out twice. A "Content-Length" added
    // here is sent as it stands and keeps respond() from computing one.
    headers.append(qMakePair(name, value));
    return *this;
}

FakeAnswer& FakeAnswer::after(int ms)
{
    // The delay holds up this connection only; others are served meanwhile.
    delayMs = ms;
    return *this;
}

// ---- server -------------------------------------------------------------------------------------

namespace fake_backend_detail {

QByteArray reasonPhrase(int status)
{
    // The phrase is only informative to clients; a code not listed, such as the 411 for chunked
    // requests, goes out as "Status".
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Closes with a TCP reset instead of an orderly shutdown.
void hardReset(QTcpSocket* socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        // Lingering switched on with a zero timeout makes the close discard unsent data and send
        // RST instead of FIN. It has to be set before abort() closes the descriptor.
        struct linger l;
        l.l_onoff = 1;
        l.l_linger = 0;
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    socket->abort();
}

// Checked while the blank line that ends the head has not been found; it does not limit bodies.
constexpr int kMaxHeadBytes = 64 * 1024;
constexpr int kWaitSliceMs = 20;

// A query component as a form decoder reads it: "+" is a space, then percent-decoding (UTF-8).
QString decodeComponent(const QByteArray& raw)
{
    // "+" must be replaced before percent-decoding: "a%2Bb+c" gives "a+b c", while the other order
    // would turn the encoded plus into a space as well.
    QByteArray bytes = raw;
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace fake_backend_detail

// State of one accepted socket. connections_ holds the shared pointer that keeps it alive, and
// signal and timer callbacks hold weak ones, so a late callback finds nothing once forget() has
// dropped it.
struct FakeBackend::Connection {
    // Turns null by itself when the socket is deleted, hence the checks before each use.
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed; may hold a partial request or several in a row.
    QByteArray buffer;
    // Copied into each request, so requests with the same id came over the same kept-alive
    // connection.
    int id = 0;
    bool busy = false;   // a request is being answered (delay) or hangs
    // Set once and not cleared: no further request is parsed and pending callbacks return early.
    bool closing = false;
    bool head = false;   // the request being answered is a HEAD: no body goes out
};

// Hands each accepted socket straight to its owner instead of queueing it as a pending connection,
// because the kind of socket depends on the mode.
class FakeBackend::Server final : public QTcpServer {
public:
    Server(FakeBackend* owner, Mode mode) : QTcpServer(owner), owner_(owner), mode_(mode) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (mode_ == Mode::Http) {
            socket = new QTcpSocket(owner_);
        } else {
            auto* ssl = new QSslSocket(owner_);
            ssl->setSslConfiguration(ServerCa::shared().serverConfiguration(mode_ == Mode::Https));
            socket = ssl;
        }
        // The socket has to adopt the descriptor before options can be set on it or a TLS
        // handshake can start.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // As web servers do: a small write (a TLS handshake flight, an answer's head) goes out at
        // once instead of waiting for the client's delayed acknowledgement (about 40 ms).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        owner_->onConnection(socket);
    }

private:
    FakeBackend* owner_;
    Mode mode_;
};

FakeBackend::FakeBackend(Mode mode, quint16 port, QObject* parent) : QObject(parent), mode_(mode)
{
    if (mode_ != Mode::Http)
        (void)ServerCa::shared(); // generate before the first connection, not inside it
    fallback_ = FakeAnswer::withStatus(404);
    installDefaults();
    server_ = new Server(this, mode_);
    // Failure ends the process, so a constructed backend is known to be listening.
    if (!server_->listen(QHostAddress::LocalHost, port))
        qFatal("FakeBackend: cannot listen on 127.0.0.1:%d: %s", int(port), qPrintable(server_->errorString()));
    // With port 0 the system picks a free one, so the number is known only after listen(). It is
    // kept so that resumeListening() can return to it.
    port_ = server_->serverPort();
}

FakeBackend::~FakeBackend()
{
    server_->close();
    // The copy keeps the Connection objects alive while the member list is emptied. Disconnecting
    // each socket before abort() keeps its "disconnected" slot from calling into a backend that is
    // being destroyed.
    const auto conns = connections_;
    connections_.clear();
    for (const auto& c : conns) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            delete c->socket.data();
        }
    }
}

quint16 FakeBackend::port() const
{
    return port_;
}

QString FakeBackend::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QUrl FakeBackend::url(const QString& path) const
{
    const QString scheme = mode_ == Mode::Http ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(scheme + QStringLiteral("://") + host() + path);
}

void FakeBackend::installDefaults()
{
    // Answers present from the start and again after reset(); a test may replace them like any
    // others.
    routes_[QStringLiteral("/api/IsOnCheck")].answer = FakeAnswer::text("false");
    routes_[QStringLiteral("/api/RefreshToken")].answer =
        FakeAnswer::json(refreshTokenJson(QStringLiteral("refreshed-token"), QStringLiteral("refreshed-refresh-token")));
}

// Only the two tokens vary; the rest of the user record is fixed, so tests can compare against it.
QByteArray FakeBackend::refreshTokenJson(const QString& token, const QString& refreshToken)
{
    QJsonObject rank{{QStringLiteral("rankId"), 1},
                     {QStringLiteral("nameEng"), QStringLiteral("Novice")},
                     {QStringLiteral("nameRus"), QStringLiteral("Новичок")},
                     {QStringLiteral("requiredMMR"), 0},
                     {QStringLiteral("firstColor"), QStringLiteral("#FF8800")},
                     {QStringLiteral("secondColor"), QStringLiteral("#0088FF")},
                     {QStringLiteral("commentLength"), 500}};
    QJsonObject o{{QStringLiteral("userId"), 1},
                  {QStringLiteral("name"), QStringLiteral("Test User")},
                  {QStringLiteral("email"), QStringLiteral("user@example.com")},
                  {QStringLiteral("token"), token},
                  {QStringLiteral("error"), false},
                  {QStringLiteral("isAdmin"), false},
                  {QStringLiteral("image"), QJsonValue::Null},
                  {QStringLiteral("tokenCreated"), QStringLiteral("2026-01-01T12:00:00Z")},
                  {QStringLiteral("googleEmail"), QJsonValue::Null},
                  {QStringLiteral("vkEmail"), QJsonValue::Null},
                  {QStringLiteral("refreshToken"), refreshToken},
                  {QStringLiteral("rank"), rank}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace fake_backend_detail {
QString apiPath(const QString& method)
{
    return QStringLiteral("/api/") + method;
}
} // namespace fake_backend_detail

void FakeBackend::setAnswer(const QString& method, const FakeAnswer& answer) { setPathAnswer(fake_backend_detail::apiPath(method), answer); }
void FakeBackend::enqueue(const QString& method, const FakeAnswer& answer) { enqueuePath(fake_backend_detail::apiPath(method), answer); }
void FakeBackend::setHandler(const QString& method, FakeHandler handler) { setPathHandler(fake_backend_detail::apiPath(method), std::move(handler)); }

void FakeBackend::setPathAnswer(const QString& path, const FakeAnswer& answer)
{
    Route& r = routes_[path];
    r.answer = answer;
    // pickAnswer() prefers a handler to a fixed answer, so an old handler would hide the new
    // answer. Answers already queued stay and are still used up first.
    r.handler = nullptr;
}

void FakeBackend::enqueuePath(const QString& path, const FakeAnswer& answer)
{
    // Each queued answer serves one request, in the order added and ahead of the handler and fixed
    // answer, which take over again once the queue is empty.
    routes_[path].queue.append(answer);
}

void FakeBackend::setPathHandler(const QString& path, FakeHandler handler)
{
    // The fixed answer is kept but hidden for as long as a handler is set.
    routes_[path].handler = std::move(handler);
}

void FakeBackend::setFallback(const FakeAnswer& answer)
{
    fallback_ = answer;
    // Cleared for the same reason as in setPathAnswer(): a fallback handler would win over the
    // fixed fallback.
    fallbackHandler_ = nullptr;
}

void FakeBackend::setFallbackHandler(FakeHandler handler)
{
    fallbackHandler_ = std::move(handler);
}

void FakeBackend::stopListening()
{
    // Only new connections are refused from here on; open ones are still served.
    server_->close();
}

bool FakeBackend::resumeListening()
{
    // Uses the same port, so addresses handed out earlier by url() work again. Returns false if
    // the port can't be bound, for instance because another socket took it meanwhile.
    return server_->isListening() || server_->listen(QHostAddress::LocalHost, port_);
}

void FakeBackend::dropConnections()
{
    // Iterates over a copy because resetConnection() removes entries from connections_.
    const auto conns = connections_;
    for (const auto& c : conns)
        resetConnection(c);
}

void FakeBackend::resetNextConnections(int n)
{
    // Replaces the remaining count rather than adding to it. Such connections are reset on
    // arrival, before any TLS handshake, and leave no recorded request.
    resetNext_ = n;
}

QList<RecordedRequest> FakeBackend::requests(const QString& method) const
{
    return requestsForPath(fake_backend_detail::apiPath(method));
}

QList<RecordedRequest> FakeBackend::requestsForPath(const QString& path) const
{
    QList<RecordedRequest> out;
    for (const auto& r : requests_) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

int FakeBackend::count(const QString& method) const
{
    return countPath(fake_backend_detail::apiPath(method));
}

int FakeBackend::countPath(const QString& path) const
{
    int n = 0;
    for (const auto& r : requests_)
        n += r.path == path ? 1 : 0;
    return n;
}

void FakeBackend::clearRequests()
{
    requests_.clear();
}

bool FakeBackend::waitForCount(const QString& method, int n, int timeoutMs) const
{
    // Processes events while waiting, since a blocked thread could not serve the very requests it
    // waits for; slots and timers of the caller may therefore run inside this call. The count is
    // checked before the deadline, so a timeout of 0 still succeeds if enough requests are already
    // there.
    QDeadlineTimer deadline(timeoutMs);
    while (count(method) < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                        fake_backend_detail::kWaitSliceMs);
    }
    return true;
}

// Puts routes, fallback and records back to their starting state. Open connections, the port and
// the listening state are untouched, so a client can go on using a kept-alive connection.
void FakeBackend::reset()
{
    requests_.clear();
    routes_.clear();
    fallback_ = FakeAnswer::withStatus(404);
    fallbackHandler_ = nullptr;
    resetNext_ = 0;
    installDefaults();
}

void FakeBackend::onConnection(QTcpSocket* socket)
{
    if (resetNext_ > 0) {
        --resetNext_;
        fake_backend_detail::hardReset(socket);
        socket->deleteLater();
        return;
    }
    auto c = std::make_shared<Connection>();
    c->socket = socket;
    c->id = nextConnectionId_++;
    connections_.append(c);
    // A shared pointer captured by the slots would keep the Connection alive for as long as the
    // socket, even after forget().
    std::weak_ptr<Connection> weak = c;
    connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
        if (auto c = weak.lock())
            onReadable(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
        if (auto c = weak.lock()) {
            // deleteLater() and not delete, because the socket is still emitting this signal.
            if (c->socket)
                c->socket->deleteLater();
            forget(c.get());
        }
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        connect(ssl, &QSslSocket::errorOccurred, this, [this, weak](QAbstractSocket::SocketError) {
            auto c = weak.lock();
            // Covers a handshake that fails and takes the connection down; an error that leaves
            // the socket connected is ignored. If "disconnected" is handled too, the second call
            // to forget() finds nothing and does no harm.
            if (c && c->socket && c->socket->state() != QAbstractSocket::ConnectedState) {
                c->socket->deleteLater();
                forget(c.get());
            }
        });
        // Started after the slots are connected, so that no early error or data goes unnoticed.
        ssl->startServerEncryption();
    }
}

// May release the last shared pointer, so callers hold their own while they still use the
// connection.
void FakeBackend::forget(Connection* c)
{
    for (qsizetype i = 0; i < connections_.size(); ++i) {
        if (connections_[i].get() == c) {
            connections_.removeAt(i);
            return;
        }
    }
}

void FakeBackend::resetConnection(const std::shared_ptr<Connection>& c)
{
    // Set first, so that a delayed answer or a pump call still under way gives up.
    c->closing = true;
    if (c->socket) {
        QTcpSocket* s = c->socket;
        // abort() emits "disconnected"; without this the slot would run in the middle of the reset
        // and do the same clean-up a second time.
        s->disconnect(this);
        fake_backend_detail::hardReset(s);
        s->deleteLater();
    }
    forget(c.get());
}

void FakeBackend::onReadable(const std::shared_ptr<Connection>& c)
{
    if (!c->socket || c->closing)
        return;
    // While an answer is pending the bytes are only stored here; processBuffer() returns at once
    // and picks them up later.
    c->buffer += c->socket->readAll();
    processBuffer(c);
}

void FakeBackend::processBuffer(const std::shared_ptr<Connection>& c)
{
    // One round per request, so requests sent back to back are answered in order. The loop ends
    // when the buffer lacks a complete request, an answer is pending or the connection closes.
    while (!c->busy && !c->closing && c->socket) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (c->buffer.size() > fake_backend_detail::kMaxHeadBytes)
                resetConnection(c);
            return;
        }
        const QByteArray head = c->buffer.left(headEnd);
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Expects exactly verb, target and version, as in "GET /api/Login HTTP/1.1"; anything else
        // is reset without being recorded.
        if (requestLine.size() != 3) {
            resetConnection(c);
            return;
        }
        RecordedRequest r;
        r.connectionId = c->id;
        r.verb = requestLine[0];
        r.rawTarget = requestLine[1];
        qint64 contentLength = 0;
        bool chunked = false;
        // HTTP/1.0 closes by default and 1.1 stays open. A "Connection" header overrides this
        // below: the value "close" closes, any other keeps the connection.
        bool clientWantsClose = requestLine[2] == "HTTP/1.0";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            r.headers.append(qMakePair(name, value));
            const QByteArray lower = name.toLower();
            if (lower == "content-length")
                contentLength = value.toLongLong();
            else if (lower == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
            else if (lower == "connection")
                clientWantsClose = value.toLower() == "close";
        }
        // The query is cut off before decoding, so an encoded question mark stays in the path:
        // "/a%3Fb?c=1" has the path "/a?b". In the path a "+" stays a plus, unlike in the query.
        const qsizetype q = r.rawTarget.indexOf('?');
        const QByteArray rawPath = q >= 0 ? r.rawTarget.left(q) : r.rawTarget;
        r.rawQuery = q >= 0 ? r.rawTarget.mid(q + 1) : QByteArray();
        r.path = QUrl::fromPercentEncoding(rawPath);
        if (!r.rawQuery.isEmpty()) {
            for (const QByteArray& part : r.rawQuery.split('&')) {
                // Splits at the first "=" only: "c=x=y" is the key "c" with the value "x=y", and
                // "b" alone is a key without a value. The raw and decoded lists get their entries
                // together, so their indexes match.
                const qsizetype eq = part.indexOf('=');
                const QByteArray k = eq >= 0 ? part.left(eq) : part;
                const QByteArray v = eq >= 0 ? part.mid(eq + 1) : QByteArray();
                r.rawQueryItems.append({k, v});
                r.queryItems.append({fake_backend_detail::decodeComponent(k), fake_backend_detail::decodeComponent(v)});
            }
        }

        // The answer is chosen once the head is known, so that a reset "before the request"
        // really leaves the body unread.
        if (chunked) {
            // Chunked bodies are not decoded, so where the next request starts is unknown; the
            // answer is 411 and the connection closes. The routes are not consulted, so no queued
            // answer is used up.
            c->buffer.remove(0, headEnd + 4);
            requests_.append(r);
            emit requestReceived(r);
            FakeAnswer a = FakeAnswer::withStatus(411);
            a.closeAfter = true;
            respond(c, a, true);
            return;
        }
        const qsizetype bodyStart = headEnd + 4;
        // With the body starting at byte 60, a length of 100 and 100 bytes buffered, only 40 have
        // arrived, so it waits. Nothing has been consumed by then: the head is parsed again when
        // more bytes come. A handler is not called for the peek, so a reset it returns takes
        // effect after the full body.
        if (c->buffer.size() - bodyStart < contentLength) {
            // Peek whether this route resets before reading the body.
            const auto it = routes_.constFind(r.path);
            bool resetsEarly = false;
            if (it != routes_.constEnd()) {
                if (!it->queue.isEmpty())
                    resetsEarly = it->queue.first().abort == FakeAnswer::Abort::BeforeRequest;
                else if (!it->handler && it->answer)
                    resetsEarly = it->answer->abort == FakeAnswer::Abort::BeforeRequest;
            }
            if (!resetsEarly)
                return; // wait for the rest of the body
        } else {
            r.body = c->buffer.mid(bodyStart, contentLength);
        }
        // Removes exactly this request and leaves the start of the next one. The minimum matters
        // for an early reset, when the buffer is shorter than the announced request.
        c->buffer.remove(0, qMin<qsizetype>(c->buffer.size(), bodyStart + contentLength));

        // Recorded before the answer is chosen, so requests that hang, are delayed or get reset
        // are counted too.
        requests_.append(r);
        emit requestReceived(r);
        c->head = r.verb == "HEAD";
        const FakeAnswer a = pickAnswer(r);
        if (a.abort != FakeAnswer::Abort::None) {
            resetConnection(c);
            return;
        }
        if (a.hang) {
            // Nothing clears this again, so requests that follow on the connection stay in the
            // buffer.
            c->busy = true;
            return;
        }
        if (a.delayMs > 0) {
            // Holds back later requests on this connection, which keeps answers in request order.
            // The callback has its own copy of the answer, so changing the route during the delay
            // does not affect it.
            c->busy = true;
            std::weak_ptr<Connection> weak = c;
            QTimer::singleShot(a.delayMs, Qt::PreciseTimer, this, [this, weak, a, clientWantsClose] {
                auto c = weak.lock();
                if (!c || !c->socket || c->closing)
                    return;
                // Cleared before respond(), which may set it again for an endless, stalled or
                // truncated answer.
                c->busy = false;
                respond(c, a, clientWantsClose);
                // Requests that came in during the delay are already buffered and may cause no
                // further readyRead, so they are parsed here.
                processBuffer(c);
            });
            return;
        }
        respond(c, a, clientWantsClose);
    }
}

FakeAnswer FakeBackend::pickAnswer(const RecordedRequest& r)
{
    // Order of choice: queued answer, handler, fixed answer, then fallback handler and fixed
    // fallback. A route whose queue has run out and that has nothing else set also ends at the
    // fallback.
    auto it = routes_.find(r.path);
    if (it != routes_.end()) {
        if (!it->queue.isEmpty())
            return it->queue.takeFirst();
        if (it->handler)
            return it->handler(r);
        if (it->answer)
            return *it->answer;
    }
    if (fallbackHandler_)
        return fallbackHandler_(r);
    return fallback_;
}

void FakeBackend::respond(const std::shared_ptr<Connection>& c, const FakeAnswer& a, bool clientWantsClose)
{
    if (!c->socket)
        return;
    const bool close = a.closeAfter || clientWantsClose;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + fake_backend_detail::reasonPhrase(a.status) + "\r\n";
    bool hasLength = false;
    for (const auto& h : a.headers) {
        out += h.first + ": " + h.second + "\r\n";
        // Noted so that a length set by the answer, even a wrong one on purpose, is not followed
        // by a computed one.
        hasLength = hasLength || h.first.compare("content-length", Qt::CaseInsensitive) == 0;
    }
    // No length is sent: the body would end with the connection, so the client can't tell in
    // advance how much will come.
    if (a.endless) {
        out += "Connection: close\r\n\r\n";
        c->socket->write(out);
        c->busy = true;
        // Keeps about one chunk queued while the client takes them.
        std::weak_ptr<Connection> weak = c;
        auto pump = [this, weak, chunk = a.body] {
            auto c = weak.lock();
            if (!c || !c->socket || c->closing)
                return;
            // Bytes not yet handed to the kernel: plain ones, and for TLS the encrypted ones too.
            auto queued = [&c] {
                auto* ssl = qobject_cast<QSslSocket*>(c->socket.data());
                return c->socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
            };
            // Stops once the client is gone (a write then fails). At most 64 KiB a turn, then back to
            // the event loop: the server often shares its client's thread, and a reader that keeps
            // up (the kernel takes all it is given) would otherwise hold the thread until the limit
            // was sent, keeping the client from reacting to the bytes (an abort at its cap).
            constexpr qint64 kTurnBytes = 64 * 1024;
            qint64 sentThisTurn = 0;
            // Sizes are checked before each write. With 1000-byte chunks a turn goes on while less
            // than 65536 bytes are sent, so it can reach 66 writes, or 66000 bytes. The total
            // limit includes the next chunk and is not exceeded; it counts for the whole backend,
            // not per connection.
            while (c->socket->state() == QAbstractSocket::ConnectedState && queued() < chunk.size()
                   && sentThisTurn < kTurnBytes
                   && endlessBytesSent_ + chunk.size() <= FakeAnswer::kEndlessLimitBytes) {
                if (c->socket->write(chunk) != chunk.size())
                    return;
                endlessBytesSent_ += chunk.size();
                sentThisTurn += chunk.size();
                if (auto* ssl = qobject_cast<QSslSocket*>(c->socket.data()))
                    ssl->flush(); // encrypts now, so the next round sees what is really queued
            }
        };
        // Queued: the pump writes and flushes, which must not run inside the TLS socket's own
        // signal (its state can be half torn down there when the client goes away).
        connect(c->socket, &QIODevice::bytesWritten, this, pump, Qt::QueuedConnection);
        if (auto* ssl = qobject_cast<QSslSocket*>(c->socket.data()))
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, pump, Qt::QueuedConnection);
        pump();
        return;
    }
    // For a HEAD request this still gives the size of the body that is left out below.
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    // Zero sends just the head and a negative value turns this off. The client has been promised
    // the full length and waits for the rest on an open connection.
    if (a.stallAfterBytes >= 0) {
        out += a.body.left(a.stallAfterBytes);
        c->socket->write(out);
        c->busy = true;
        return;
    }
    // The announced length is still that of the whole body: with 100 bytes and a cut at 40, the
    // client gets 40 and then a reset.
    if (a.truncateBodyAt >= 0) {
        out += a.body.left(a.truncateBodyAt);
        c->socket->write(out);
        c->socket->flush();
        // Let the partial body leave before the reset.
        std::weak_ptr<Connection> weak = c;
        QTimer::singleShot(50, this, [this, weak] {
            if (auto c = weak.lock())
                resetConnection(c);
        });
        c->busy = true;
        return;
    }
    if (!c->head)
        out += a.body;
    c->socket->write(out);
    if (close) {
        // Stops the parsing loop. disconnectFromHost() lets pending data go out before it closes,
        // so the answer arrives whole, unlike with a reset.
        c->closing = true;
        c->socket->disconnectFromHost();
    }
}

// ---- helpers ------------------------------------------------------------------------------------

QString refusingLoopbackHost()
{
    // Bound but never listening, and held until the process ends: connections are refused, and no
    // other server (of this process, or of a test running beside it) can take the port. A port
    // merely found free would be: a fall-back host pointed at it could then reach a stranger.
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the system picks one; getsockname() then reads back the
        // number, in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("refusingLoopbackHost: cannot bind a loopback port");
        return ntohs(address.sin_port); // the socket stays open on purpose
    }();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Nothing holds the port after close(), so a caller can listen on it itself; use
// refusingLoopbackHost() where the port must stay refused.
QString freeLoopbackHost()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("freeLoopbackHost: cannot bind a loopback port");
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace fakeserver
