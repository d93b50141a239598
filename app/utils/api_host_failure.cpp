/*
 * Turns the ways an HTTP exchange can end without a usable answer into one NetworkFailure value: a
 * class for the host fail-over, a flag for whether a repeat is harmless, and a text for the
 * classifiers. Qt error codes go through fromReply(), while the program's own time-outs, size caps
 * and rejected URLs have their own factories, because Qt's code alone could not tell them apart.
 * ApiHostResolver::run() then reads failureClass to decide on a switch and certainlyNotSent to
 * decide on a repeat.
 */
#include "utils/api_host_failure.h"

QString apiHostFailureName(ApiHostFailure failure)
{
    // The switch has no default label, so a compiler can warn when a new enumerator lacks a name;
    // a value outside the enum falls through to "unknown".
    switch (failure) {
    case ApiHostFailure::timeout: return QStringLiteral("timeout");
    case ApiHostFailure::tls: return QStringLiteral("tls");
    case ApiHostFailure::dns: return QStringLiteral("dns");
    case ApiHostFailure::socket: return QStringLiteral("socket");
    case ApiHostFailure::client: return QStringLiteral("client");
    case ApiHostFailure::gateway: return QStringLiteral("gateway");
    }
    return QStringLiteral("unknown");
}

// Hours are neither padded nor wrapped, the other fields have fixed widths. For example 90500 ms
// gives 0 hours, 90500 / 60000 = 1 minute, 90 % 60 = 30 seconds and 500 * 1000 = 500000
// microseconds, hence "0:01:30.500000".
QString formatTimeoutDuration(qint64 ms)
{
    const qint64 hours = ms / 3600000;
    const qint64 minutes = (ms / 60000) % 60;
    const qint64 seconds = (ms / 1000) % 60;
    // The input has millisecond resolution, so the last three of the six digits are always zeros.
    const qint64 micros = (ms % 1000) * 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

bool NetworkFailure::isTransportError(QNetworkReply::NetworkError code)
{
    // 1..99 network layer, 100..199 proxy; of the protocol codes only "unknown scheme" and
    // "broken answer". The rest mirror HTTP statuses (Qt reports 400 and 418 as
    // ProtocolInvalidOperationError, 404 as ContentNotFoundError, ...) and are answers.
    const int c = int(code);
    // NoError is 0 and is kept out by the lower bound.
    return (c >= 1 && c < 200) || code == QNetworkReply::ProtocolUnknownError || code == QNetworkReply::ProtocolFailure;
}

NetworkFailure NetworkFailure::timeout(qint64 ms)
{
    NetworkFailure f;
    // A cancelled reply passed to fromReply() gets the class client; building the value here keeps
    // a time-out distinguishable through timedOut and the class timeout. certainlyNotSent stays
    // false, since the server may already have the request.
    f.code = QNetworkReply::OperationCanceledError;
    f.timedOut = true;
    f.failureClass = ApiHostFailure::timeout;
    f.typeName = QStringLiteral("TimeoutException");
    f.message = QStringLiteral("TimeoutException after %1: Future not completed").arg(formatTimeoutDuration(ms));
    return f;
}

NetworkFailure NetworkFailure::bodyTooLarge(qint64 maxBytes)
{
    // failureClass stays empty, so run() hands this failure straight back without probing the
    // other host.
    NetworkFailure f;
    f.code = QNetworkReply::OperationCanceledError;
    f.tooLarge = true;
    f.typeName = QStringLiteral("HttpException");
    f.message = QStringLiteral("HttpException: Answer larger than %1 bytes").arg(maxBytes);
    return f;
}

NetworkFailure NetworkFailure::unsupportedUrl(const QUrl& url)
{
    NetworkFailure f;
    f.code = QNetworkReply::ProtocolUnknownError;
    f.typeName = QStringLiteral("ArgumentError");
    f.message = url.scheme().isEmpty() || url.host().isEmpty()
        ? QStringLiteral("ArgumentError: No host specified in URI")
        : QStringLiteral("ArgumentError: Unsupported scheme '%1'").arg(url.scheme());
    return f;
}

NetworkFailure NetworkFailure::fromReply(QNetworkReply::NetworkError code, const QUrl& url, bool statusReceived)
{
    NetworkFailure f;
    f.code = code;
    const QString host = url.host();
    // An explicit port in the URL wins; otherwise http gives 80 and any other scheme 443, so the
    // message always carries a number.
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    // The three helpers write into f by reference. This one makes each caller state whether the
    // request can have left, because that flag alone lets a POST be repeated.
    auto socketError = [&](const QString& text, ApiHostFailure cls, bool notSent) {
        f.typeName = QStringLiteral("SocketException");
        f.message = QStringLiteral("SocketException: ") + text;
        f.failureClass = cls;
        f.certainlyNotSent = notSent;
    };
    // Shares the class socket with real socket errors, so it can cause a host switch, but leaves
    // certainlyNotSent false.
    auto httpError = [&](const QString& text) {
        f.typeName = QStringLiteral("HttpException");
        f.message = QStringLiteral("HttpException: ") + text;
        f.failureClass = ApiHostFailure::socket;
    };
    auto clientError = [&](const QString& text) {
        f.typeName = QStringLiteral("ClientException");
        f.message = QStringLiteral("ClientException: ") + text;
        f.failureClass = ApiHostFailure::client;
    };

    switch (code) {
    // Without an address no connection was opened, so even a non-idempotent request may be
    // repeated on the other host.
    case QNetworkReply::HostNotFoundError:
        socketError(QStringLiteral("Failed host lookup: '%1'").arg(host), ApiHostFailure::dns, true);
        break;
    case QNetworkReply::ConnectionRefusedError:
        socketError(QStringLiteral("Connection refused, address = %1, port = %2").arg(host).arg(port),
                    ApiHostFailure::socket, true);
        break;
    case QNetworkReply::SslHandshakeFailedError:
        // The request is written only after a completed handshake.
        f.typeName = QStringLiteral("HandshakeException");
        f.message = QStringLiteral("HandshakeException: Handshake error in client (certificate verify failed)");
        f.failureClass = ApiHostFailure::tls;
        f.certainlyNotSent = true;
        break;
    case QNetworkReply::RemoteHostClosedError:
        // statusReceived changes the wording only; class and repeat rule are the same in both
        // cases.
        if (statusReceived)
            httpError(QStringLiteral("Connection closed while receiving data"));
        else
            httpError(QStringLiteral("Connection closed before full header was received"));
        break;
    // This is a time-out reported by Qt, so it is classed as socket, not timeout, and is not taken
    // as proof that nothing was sent.
    case QNetworkReply::TimeoutError:
        socketError(QStringLiteral("Connection timed out, address = %1, port = %2").arg(host).arg(port),
                    ApiHostFailure::socket, false);
        break;
    case QNetworkReply::OperationCanceledError:
        clientError(QStringLiteral("Request aborted"));
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        socketError(QStringLiteral("Network is unreachable"), ApiHostFailure::socket, false);
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        // The proxy refused or was not found: nothing reached the server.
        socketError(QStringLiteral("Connection refused (proxy)"), ApiHostFailure::socket, true);
        break;
    // Unlike a refused or unknown proxy, these errors are not treated as proof that the server saw
    // nothing, so the flag is false.
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        socketError(QStringLiteral("Connection failed (proxy)"), ApiHostFailure::socket, false);
        break;
    case QNetworkReply::ProtocolFailure:
        httpError(QStringLiteral("Invalid response"));
        break;
    case QNetworkReply::TooManyRedirectsError:
        httpError(QStringLiteral("Redirect limit exceeded"));
        break;
    case QNetworkReply::InsecureRedirectError:
        httpError(QStringLiteral("Redirect to an insecure address refused"));
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        // The assignment replaces the whole value, including the code set at the top, so the
        // reported code has to be put back afterwards. No class is set, hence no host switch.
        f = unsupportedUrl(url);
        f.code = code;
        break;
    case QNetworkReply::ContentReSendError:
        // The connection broke after (part of) the request went out and the request may not be
        // sent twice (see MyClient): the same situation as a close without an answer.
        httpError(QStringLiteral("Connection closed before full header was received"));
        break;
    case QNetworkReply::BackgroundRequestNotAllowedError:
        clientError(QStringLiteral("Request not allowed"));
        break;
    // UnknownNetworkError ends here, and so would a code that merely mirrors an HTTP status, which
    // would then count as a socket failure. Callers must therefore look at the status before they
    // come here.
    default:
        socketError(QStringLiteral("Connection failed"), ApiHostFailure::socket, false);
        break;
    }
    return f;
}
