#pragma once
// The process's HTTP client settings and the one shared HTTP client.
//
// AppHttpOverrides is the factory of every HTTP client of the process (start-up installs it; all
// clients come from createHttpClient). A client made here:
//   - validates server certificates normally against the trusted roots (the system roots plus the
//     roots added with MyClient::addTrustedRoot); verification is never switched off;
//   - lets only http and https reach the network: a request for file:, qrc:, data: or any other
//     scheme fails at once with QNetworkReply::ProtocolUnknownError and touches nothing;
//   - keeps no cookies (the jar accepts nothing) and follows at most 5 redirects, never from
//     https down to http;
//   - changes no time-out: callers bound their own attempts (the REST client: 15 s).
// Note for byte-exact transfers (ranges, resume, lengths): Qt adds "Accept-Encoding: gzip" and
// decompresses silently unless the request sets "Accept-Encoding: identity".
//
// MyClient holds the one client that the REST client and the API health probe share. It lives on
// the UI thread and is created on first use. MyClient::send runs one HTTP exchange on it, bounded
// by a time-out on the injectable Clock and, when the request sets one, a cap on the body size, and
// gives either the answer (any status) or the classified transport failure.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <optional>
#include <thread>

#include "utils/api_host_failure.h"
#include "utils/async.h"

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// An HTTP answer as the client delivered it (decompressed body, headers as received).
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    HttpHeaderList headers;

    // The body as UTF-8 text.
    QString bodyText() const { return QString::fromUtf8(body); }
    // First header named `name` (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// One request for MyClient::send. Headers are sent in the given order (Qt adds its own after them:
// Host, Connection, Accept-Encoding, ...). Every verb but HEAD reaches the server at most once per
// send: the transport never repeats it on its own, a broken connection ends the exchange with a
// failure and any repeat is the caller's (the API host fail-over's single repeat).
struct HttpRequest {
    QUrl url;
    QByteArray verb = "GET";
    HttpHeaderList headers;
    QByteArray body;                 // sent when not empty, or always for POST/PUT
    bool followRedirects = true;     // false: a 3xx is the answer
    // > 0: the most body bytes the caller takes. Enforced while the answer arrives: an announced
    // Content-Length over it, or more bytes than that as they come in, aborts the reply at once
    // and the exchange fails with NetworkFailure::bodyTooLarge ("HttpException: Answer larger than
    // <n> bytes"), whatever the status. The reply never buffers much beyond it.
    qint64 maxBodyBytes = 0;
};

// The outcome of one exchange: the server's answer, or a transport failure.
struct HttpOutcome {
    std::optional<HttpResponse> response;
    std::optional<NetworkFailure> failure;

    bool answered() const { return response.has_value(); }
    static HttpOutcome fromResponse(HttpResponse r) { HttpOutcome o; o.response = std::move(r); return o; }
    static HttpOutcome fromFailure(NetworkFailure f) { HttpOutcome o; o.failure = std::move(f); return o; }
};

class AppHttpOverrides {
public:
    AppHttpOverrides() = delete;

    // Start-up step: from now on every HTTP client of the process comes from createHttpClient.
    static void install();
    static bool isInstalled();

    // A new HTTP client with the settings above.
    static QNetworkAccessManager* createHttpClient(QObject* parent = nullptr);

    // True for http and https URLs with a host: the only ones that may reach the network layer.
    static bool isNetworkUrl(const QUrl& url);
};

class MyClient {
public:
    static MyClient& instance();

    // The shared client (UI thread only).
    QNetworkAccessManager* client();
    // Deletes the shared client, if any. Exchanges in flight end first, as cancelled (their
    // callers see "OperationCanceledError"), so no task is left waiting for ever on a reply that
    // goes with the client; exchanges their callers start while unwinding end the same way. The
    // end of the run calls it.
    void closeClient();
    // How many times closing cancels the exchanges started meanwhile before it gives up on them.
    static constexpr int kCloseCancelRounds = 8;

    // Sends `request` through the shared client and waits for the whole answer, at most
    // `timeoutMs` milliseconds of Clock::instance() (<= 0: no limit) and at most
    // `request.maxBodyBytes` body bytes (see there). A URL that is not http/https fails at once
    // without network I/O. Never throws.
    QCoro::Task<HttpOutcome> send(HttpRequest request, qint64 timeoutMs);

    // Adds the PEM certificate(s) in `pem` to the trusted roots of the process's default TLS
    // configuration, which then lists the system's roots followed by every added one, each root
    // once however often the system's bundle or the additions name it (the system
    // store is read for it once per process, here when no background load did it before). Adding
    // a certificate twice is harmless. False (and nothing changed) when `pem` holds no
    // certificate. While a background load is pending, the certificates join it instead.
    static bool addTrustedRoot(const QByteArray& pem);

    // Adds the ISRG Root X1 root shipped with the application (":/certs/..."). Never throws;
    // false when it could not be added.
    static bool addBundledRootCertificates();
    // The start-up step: the same, without holding up the first frame. The system's store and the
    // bundled file are read on a worker thread; the default TLS configuration is updated back on the UI thread, and
    // send() waits for that before its first exchange. `extraRootsPem` (PEM certificates, e.g. a
    // development backend's CA) is parsed there too and joins it. Never throws.
    static void addBundledRootCertificatesInBackground(const QList<QByteArray>& extraRootsPem = {});
    // Completes once no background root load is pending (at once when none was started).
    QCoro::Task<void> whenTrustedRootsReady();
    // Every root the process trusts, as one PEM bundle, for TLS clients outside Qt (the video
    // engine): the system's roots followed by the added ones, each root once. Reads the system's
    // store each call.
    static QByteArray trustedRootsPem();

    // Exchanges started through send() that have not ended yet (tests wait for none before they
    // take away what the callers use).
    int exchangesInFlight() const { return exchangesInFlight_; }

private:
    MyClient() = default;
    ~MyClient();
    // Waits for the background root load's thread to have exited, if one was started.
    void joinRootsLoader();
    // Has closeClient run while the application still exists (once, whoever asks first): the
    // client's TLS sockets need it to shut down, and the root load hands its result over to it.
    static void closeBeforeApplicationGoes();
    int exchangesInFlight_ = 0;
    std::thread rootsLoader_;
    QPointer<QNetworkAccessManager> client_;
    std::optional<Completer<void>> rootsPending_;
    // The system's roots, once read (worker thread at start-up, or the first addTrustedRoot).
    std::optional<QList<QSslCertificate>> systemRoots_;
    // Every root added (bundled, development, tests), in the order added; those added while a
    // background load is pending are applied with it.
    QList<QSslCertificate> addedRoots_;
};
