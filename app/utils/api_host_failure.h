#pragma once
// Transport failures of HTTP exchanges, classified once for the whole application.
//
// NetworkFailure turns what Qt reports for a failed QNetworkReply (or our own time-out) into
//   - the failure class of the API host fail-over (ApiHostFailure: timeout, tls, dns, socket,
//     client; gateway is a status, see ApiHostResolver::inspectStatus), or none;
//   - whether the request certainly never reached the server (host lookup failed, connection
//     refused, TLS handshake failed): only then may a non-idempotent request be sent again;
//   - the error text the playback and crash-report classifiers read, e.g.
//     "SocketException: Connection refused, address = 127.0.0.1, port = 443",
//     "SocketException: Failed host lookup: 'example.com'",
//     "TimeoutException after 0:00:15.000000: Future not completed",
//     "HandshakeException: Handshake error in client (certificate verify failed)".
// These texts name at most host and port: never a query, a body, a token or errorString().
//
// HTTP statuses are results, not failures: a reply that carries a status is an answer, whatever
// its code (read the status before error()).
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <optional>

enum class ApiHostFailure { timeout, tls, dns, socket, client, gateway };

// "timeout", "tls", "dns", "socket", "client", "gateway": the reason text of a host switch.
QString apiHostFailureName(ApiHostFailure failure);

struct NetworkFailure {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    bool timedOut = false;                      // our own per-attempt time-out ended it
    bool tooLarge = false;                      // the answer's body passed the request's size cap
    std::optional<ApiHostFailure> failureClass; // none: never a reason to switch hosts
    bool certainlyNotSent = false;              // nothing of the request can have reached the server
    QString typeName;                           // "SocketException", "TimeoutException", ...
    QString message;                            // the classifier text (see above)

    // A reply that ended without an HTTP answer (or whose body broke off: `statusReceived`).
    static NetworkFailure fromReply(QNetworkReply::NetworkError code, const QUrl& url, bool statusReceived = false);
    // Our own time-out of `ms` milliseconds.
    static NetworkFailure timeout(qint64 ms);
    // An answer whose body passed the request's cap of `maxBytes` (announced or as it arrived):
    // "HttpException: Answer larger than <maxBytes> bytes". No class: never a reason to switch hosts.
    static NetworkFailure bodyTooLarge(qint64 maxBytes);
    // A URL that may not reach the network (not http/https, or no host). No class.
    static NetworkFailure unsupportedUrl(const QUrl& url);

    // True when the error code names a transport problem rather than an HTTP status.
    static bool isTransportError(QNetworkReply::NetworkError code);
};

// Dart-style duration text used in time-out messages: "0:00:15.000000".
QString formatTimeoutDuration(qint64 ms);
