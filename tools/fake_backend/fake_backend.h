#pragma once
// A real HTTP(S) server on 127.0.0.1 that plays the backend (or any other HTTP service) in tests
// and in the demo backend (tools/demo_backend), which installs the demo routes on it.
//
//   testsupport::trustTestCa();                       // once, in initTestCase()
//   fakeserver::FakeBackend backend;                  // HTTPS with the run's CA, random port
//   testsupport::pointApiAt(backend);                 // BuildSettings primary/fall-back hosts
//   backend.setAnswer("GetGenres", FakeAnswer::json(R"([{"id":1}])"));
//   backend.enqueue("GetGenres", FakeAnswer::withStatus(401)); // first call only, then the default
//   ... run the code under test ...
//   QCOMPARE(backend.count("GetGenres"), 2);
//   QCOMPARE(backend.requests("GetGenres").last().header("authorization"), "Bearer t2");
//
// Routes: "/api/<Method>" for backend methods (setAnswer/enqueue/setHandler with a method name), or
// any exact path (the *Path variants: capture servers, manifests, media). For each request the
// server takes, in order: the first queued answer of its path, the path's handler, the path's
// answer, the fall-back answer (404 with an empty body unless changed).
// Built-in answers (kept by reset()): "IsOnCheck" -> 200 "false" (text/plain), "RefreshToken" -> 200
// with refreshTokenJson("refreshed-token", "refreshed-refresh-token").
//
// Every request is recorded (also those that were answered with a hang or an abrupt close): verb,
// path, query items in order (raw and decoded), headers in order, body.
//
// HTTP/1.1 with keep-alive (Content-Length bodies; no chunked uploads). Everything runs on the
// thread that created the server, inside the test's event loop; delays use real timers, so they do
// not follow an injected Clock. The server needs no part of the application.
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace fakeserver {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray verb;                            // "GET", "POST", ...
    QString path;                               // percent-decoded path, e.g. "/api/GetGenres"
    QByteArray rawTarget;                       // request target as sent (path and query)
    QByteArray rawQuery;                        // text after "?", as sent
    QList<QPair<QByteArray, QByteArray>> rawQueryItems; // query items as sent, in order
    QList<QPair<QString, QString>> queryItems;  // the same, decoded ("+" is a space), in order
    HeaderList headers;                         // as sent (names keep their case), in order
    QByteArray body;
    int connectionId = 0;                       // same id = same TCP connection (keep-alive)

    // Value of the first header named `name` (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Decoded value of the first query item `key`; null QString when absent.
    QString query(const QString& key) const;
    // Header names in the order they were sent, lower-cased.
    QList<QByteArray> headerNames() const;
    // "GetGenres" for "/api/GetGenres", else empty.
    QString apiMethod() const;
};

// What the server does with one request.
struct FakeAnswer {
    enum class Abort {
        None,
        BeforeRequest, // reset the connection as soon as the request head arrived (body not read)
        AfterRequest,  // read the whole request, then reset the connection without answering
    };

    int status = 200;
    QByteArray body;
    HeaderList headers;         // sent after the status line, before Content-Length
    int delayMs = 0;            // answer this much later (real time)
    bool hang = false;          // never answer; the connection stays open until the client leaves
    Abort abort = Abort::None;
    int truncateBodyAt = -1;    // >= 0: announce the full length, send this many body bytes, reset
    int stallAfterBytes = -1;   // >= 0: announce the full length, send this many body bytes, then
                                // send nothing more and keep the connection open
    bool closeAfter = false;    // "Connection: close" and close after answering
    bool endless = false;       // no length, "Connection: close": the body is sent over and over
                                // for as long as the client reads (the server sends at most
                                // kEndlessLimitBytes of such bodies in all, then nothing more;
                                // the connection stays open)
    static constexpr qint64 kEndlessLimitBytes = 256LL * 1024 * 1024;

    static FakeAnswer json(const QByteArray& json, int status = 200);
    static FakeAnswer json(const QJsonValue& value, int status = 200);
    static FakeAnswer text(const QByteArray& text, int status = 200);
    static FakeAnswer withStatus(int status, const QByteArray& body = {});
    static FakeAnswer hangForever();
    static FakeAnswer resetBeforeRequest();
    static FakeAnswer resetAfterRequest();
    // A 200 whose body never ends: `chunk` repeated (see `endless`).
    static FakeAnswer endlessBody(const QByteArray& chunk = QByteArray(64 * 1024, 'x'));

    FakeAnswer& withHeader(const QByteArray& name, const QByteArray& value);
    FakeAnswer& after(int ms);
};

// Computes the answer from the request (e.g. an echo, or a refresh that checks its body).
using FakeHandler = std::function<FakeAnswer(const RecordedRequest&)>;

class FakeBackend : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Https,          // TLS with a certificate signed by the run's CA (the normal case)
        Http,           // plain HTTP
        HttpsUntrusted, // TLS with a self-signed certificate: clients fail the handshake
    };

    // Starts listening on 127.0.0.1 at a free port (or `port`); fails the test process if it can't.
    explicit FakeBackend(Mode mode = Mode::Https, quint16 port = 0, QObject* parent = nullptr);
    ~FakeBackend() override;

    quint16 port() const;
    // "127.0.0.1:<port>": the form BuildSettings and the API host resolver use.
    QString host() const;
    // "https://127.0.0.1:<port>" + path (http in Mode::Http).
    QUrl url(const QString& path = QString()) const;

    // Backend methods (path "/api/<method>").
    void setAnswer(const QString& method, const FakeAnswer& answer);
    void enqueue(const QString& method, const FakeAnswer& answer);
    void setHandler(const QString& method, FakeHandler handler);
    // Any exact path.
    void setPathAnswer(const QString& path, const FakeAnswer& answer);
    void enqueuePath(const QString& path, const FakeAnswer& answer);
    void setPathHandler(const QString& path, FakeHandler handler);
    // For paths with nothing configured (404 by default).
    void setFallback(const FakeAnswer& answer);
    void setFallbackHandler(FakeHandler handler);

    // Stops accepting new connections (already open ones stay) / accepts again on the same port.
    void stopListening();
    bool resumeListening();
    // Closes every open connection at once (hanging ones included).
    void dropConnections();
    // The next `n` connections are reset as soon as they are accepted (before any TLS handshake or
    // request): the client fails without having sent anything.
    void resetNextConnections(int n);

    // Records.
    QList<RecordedRequest> requests() const { return requests_; }
    QList<RecordedRequest> requests(const QString& method) const;
    QList<RecordedRequest> requestsForPath(const QString& path) const;
    int count(const QString& method) const;
    int countPath(const QString& path) const;
    int totalCount() const { return int(requests_.size()); }
    // Body bytes handed to the sockets by endless answers so far.
    qint64 endlessBytesSent() const { return endlessBytesSent_; }
    void clearRequests();
    // Waits (spinning the event loop) until `method` was requested at least `n` times.
    bool waitForCount(const QString& method, int n, int timeoutMs = 5000) const;

    // Forgets records, queues, handlers and answers; keeps the built-in answers.
    void reset();

    // A valid RefreshToken answer body (user 1 "Test User", rank 1).
    static QByteArray refreshTokenJson(const QString& token, const QString& refreshToken);

signals:
    void requestReceived(const fakeserver::RecordedRequest& request);

private:
    struct Connection;
    struct Route {
        QList<FakeAnswer> queue;
        FakeHandler handler;
        std::optional<FakeAnswer> answer;
    };

    class Server;
    void installDefaults();
    void onConnection(QTcpSocket* socket);
    void onReadable(const std::shared_ptr<Connection>& c);
    void processBuffer(const std::shared_ptr<Connection>& c);
    FakeAnswer pickAnswer(const RecordedRequest& r);
    void respond(const std::shared_ptr<Connection>& c, const FakeAnswer& a, bool clientWantsClose);
    void resetConnection(const std::shared_ptr<Connection>& c);
    void forget(Connection* c);

    Mode mode_;
    quint16 port_ = 0;
    Server* server_ = nullptr;
    QHash<QString, Route> routes_;
    FakeAnswer fallback_;
    FakeHandler fallbackHandler_;
    QList<RecordedRequest> requests_;
    QList<std::shared_ptr<Connection>> connections_;
    int nextConnectionId_ = 1;
    int resetNext_ = 0;
    qint64 endlessBytesSent_ = 0;
};

// "127.0.0.1:<port>" of a port nothing listens on (connections are refused); the same port for the
// whole process, held so that nothing else can start listening there.
QString refusingLoopbackHost();
// "127.0.0.1:<port>" of a port free at the time of the call, for a server to listen on later (until
// then, connections are refused; another process may take it meanwhile).
QString freeLoopbackHost();

} // namespace fakeserver
