#include "utils/my_client.h"

#include <QCoroNetworkReply>

#include <QCoreApplication>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <cstring>
#include <memory>
#include <utility>

#include "utils/clock.h"

namespace my_client_detail {

bool g_overridesInstalled = false;

QList<QSslCertificate> systemRoots();

// A jar that keeps nothing: the backend authenticates with the bearer token only.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
};

// The name Qt gives the thread of a client's HTTP connections ("QNetworkAccessManager thread"), as
// the kernel keeps it (15 characters).
constexpr QByteArrayView kHttpThreadName = "QNetworkAccessM";
// How long a client going away waits for its HTTP thread to exit (Qt's own wait for the thread's
// clean-up is as long).
constexpr int kHttpThreadExitWaitMs = 5000;

// Threads of this process named as Qt's HTTP threads (Linux; -1 where threads cannot be listed).
int httpThreadCount()
{
#ifdef Q_OS_LINUX
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return -1;
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(kHttpThreadName))
            ++count;
    }
    return count;
#else
    return -1;
#endif
}

// Refuses every scheme but http and https before Qt's own handlers (file:, qrc:, data:) see it.
// Going away, it waits until the thread of its HTTP connections has exited (see the destructor).
class AppNetworkAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // Qt ends a client's HTTP thread when the client goes, but waits only for the thread's own
    // clean-up (its connections and TLS sockets deleted): the thread still has to exit after that,
    // and OpenSSL frees what it keeps per thread (the error queue, the random generators) only
    // then. A process that ended meanwhile (a run's last client goes at its very end) would end
    // with them still allocated and unreachable, which the leak check reports. So the client ends
    // its thread itself, as the base destructor would, and waits until it is gone.
    ~AppNetworkAccessManager() override
    {
        if (!httpThreadRuns_)
            return;
        const int before = httpThreadCount();
        // Replies first, as the base destructor does, so that none waits on the thread.
        qDeleteAll(findChildren<QNetworkReply*>());
        clearConnectionCache(); // quits the HTTP thread and waits for its clean-up
        if (before <= 0)
            return;
        // The thread has no id Qt tells: one HTTP thread fewer than before is taken as this one's
        // exit (another client's thread ending meanwhile only ends the wait early).
        const QDeadlineTimer deadline(kHttpThreadExitWaitMs);
        while (httpThreadCount() >= before && !deadline.hasExpired())
            QThread::usleep(200);
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override
    {
        if (AppHttpOverrides::isNetworkUrl(request.url())) {
            // HTTP/1.1 only. While Qt (6.4) negotiates HTTP/2 on the first connection to a host it
            // holds every other request to that host behind it; when the first request is given
            // up meanwhile (a time-out, a cancelled check), those behind it are never sent.
            QNetworkRequest http1(request);
            http1.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            QNetworkReply* reply = QNetworkAccessManager::createRequest(op, http1, outgoingData);
            // A connection is opened on the client's HTTP thread: from then on there is one.
            connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { httpThreadRuns_ = true; });
            return reply;
        }
        // A scheme no handler knows: Qt answers with ProtocolUnknownError without any I/O.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("velmora-refused-scheme:blocked")));
        return QNetworkAccessManager::createRequest(op, refused, nullptr);
    }

private:
    bool httpThreadRuns_ = false;
};

// `certs` in order, each certificate once and no null one: a system bundle may list a root twice
// (as the system's update tool leaves it when a local root already in it is added again), and an
// added root may be one of the system's.
QList<QSslCertificate> eachOnce(const QList<QSslCertificate>& certs)
{
    QList<QSslCertificate> unique;
    unique.reserve(certs.size());
    QSet<QSslCertificate> seen;
    for (const QSslCertificate& c : certs) {
        if (!c.isNull() && !seen.contains(c)) {
            seen.insert(c);
            unique.append(c);
        }
    }
    return unique;
}

// UI thread: the default configuration lists the system's roots followed by the added ones, each
// once. Qt hands OpenSSL only the listed roots once a configuration has roots set or added (its
// look-up of an issuer in the system's certificate folder is then off), so the system's roots are
// listed too; they are parsed off the UI thread (see loadRoots) or, outside the start-up path, on
// first need.
void applyDefaultRoots(const QList<QSslCertificate>& systemRoots, const QList<QSslCertificate>& added)
{
    const QList<QSslCertificate> roots = eachOnce(systemRoots + added);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (config.caCertificates() == roots)
        return;
    config.setCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace my_client_detail

void AppHttpOverrides::install()
{
    my_client_detail::g_overridesInstalled = true;
}

bool AppHttpOverrides::isInstalled()
{
    return my_client_detail::g_overridesInstalled;
}

QNetworkAccessManager* AppHttpOverrides::createHttpClient(QObject* parent)
{
    auto* nam = new my_client_detail::AppNetworkAccessManager(parent);
    nam->setCookieJar(new my_client_detail::NoCookieJar(nam));
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    nam->setAutoDeleteReplies(false);
    return nam;
}

MyClient& MyClient::instance()
{
    static MyClient client;
    return client;
}

MyClient::~MyClient()
{
    joinRootsLoader();
}

void MyClient::joinRootsLoader()
{
    if (rootsLoader_.joinable())
        rootsLoader_.join();
}

void MyClient::closeBeforeApplicationGoes()
{
    static const bool added = [] {
        qAddPostRoutine([] { MyClient::instance().closeClient(); });
        return true;
    }();
    Q_UNUSED(added);
}

void MyClient::closeClient()
{
    joinRootsLoader();
    for (int round = 0; client_ && round < kCloseCancelRounds; ++round) {
        QList<QPointer<QNetworkReply>> open;
        for (QNetworkReply* reply : client_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
            if (!reply->isFinished())
                open.append(reply);
        }
        if (open.isEmpty())
            break;
        // Each abort finishes its reply at once: the waiting send() goes on from inside it.
        for (const QPointer<QNetworkReply>& reply : open) {
            if (reply)
                reply->abort();
        }
    }
    delete client_.data();
}

QNetworkAccessManager* MyClient::client()
{
    if (!client_) {
        // Parented to the application so it goes away with it; recreated if asked for later.
        client_ = AppHttpOverrides::createHttpClient(QCoreApplication::instance());
        closeBeforeApplicationGoes();
    }
    return client_;
}

bool MyClient::addTrustedRoot(const QByteArray& pem)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    QList<QSslCertificate> valid;
    for (const QSslCertificate& c : certs) {
        if (!c.isNull())
            valid.append(c);
    }
    if (valid.isEmpty())
        return false;
    MyClient& self = instance();
    for (const QSslCertificate& c : valid) {
        if (!self.addedRoots_.contains(c))
            self.addedRoots_.append(c);
    }
    if (self.rootsPending_ && !self.rootsPending_->isCompleted())
        return true; // applied when the load under way ends
    if (!self.systemRoots_)
        self.systemRoots_ = my_client_detail::systemRoots();
    my_client_detail::applyDefaultRoots(*self.systemRoots_, self.addedRoots_);
    return true;
}

namespace my_client_detail {

// The root shipped with the application, as PEM; empty when it cannot be read.
QByteArray bundledRootPem()
{
    QFile file(QStringLiteral(":/certs/isrg_root_x1.pem"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct LoadedRoots {
    QList<QSslCertificate> system;
    QList<QSslCertificate> added;
};

// Worker thread: reads only files (the system's store, the bundled root), touches no shared
// configuration.
// The system's bundle file, where the system keeps its roots in one (the certificate folder holds
// every root again under its hash name); empty where there is none.
QByteArray systemBundlePem()
{
    for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        QFile file(QString::fromLatin1(bundle));
        QByteArray pem;
        if (file.open(QIODevice::ReadOnly) && (pem = file.readAll()).contains("-----BEGIN CERTIFICATE-----"))
            return pem;
    }
    return {};
}

// The system's roots, each once: its bundle file, read in one go (a fraction of the time Qt takes
// to walk the certificate folder file by file), or that walk where there is no bundle.
QList<QSslCertificate> systemRoots()
{
    const QByteArray bundle = systemBundlePem();
    return eachOnce(bundle.isEmpty() ? QSslConfiguration::systemCaCertificates() : QSslCertificate::fromData(bundle, QSsl::Pem));
}

LoadedRoots loadRoots(const QList<QByteArray>& extraRootsPem)
{
    LoadedRoots roots;
    roots.system = systemRoots();
    roots.added = QSslCertificate::fromData(bundledRootPem(), QSsl::Pem);
    for (const QByteArray& pem : extraRootsPem)
        roots.added += QSslCertificate::fromData(pem, QSsl::Pem);
    return roots;
}

} // namespace my_client_detail

void MyClient::addBundledRootCertificatesInBackground(const QList<QByteArray>& extraRootsPem)
{
    MyClient& self = instance();
    if (self.rootsPending_ && !self.rootsPending_->isCompleted()) {
        for (const QByteArray& pem : extraRootsPem)
            addTrustedRoot(pem); // joins the load under way
        return;
    }
    auto* app = QCoreApplication::instance();
    if (!app) {
        addBundledRootCertificates();
        for (const QByteArray& pem : extraRootsPem)
            addTrustedRoot(pem);
        return;
    }
    Completer<void> done;
    self.rootsPending_ = done;
    // A thread of its own, joined once it has handed over the roots (or when the client closes):
    // OpenSSL keeps what it allocates for a thread (its error queue, where parsing a bundle leaves
    // its last error) until that thread has exited. A pooled thread stays parked holding it, and
    // one still exiting as the process ended left it allocated and unreachable.
    self.joinRootsLoader();
    closeBeforeApplicationGoes();
    const auto apply = [done](const std::optional<my_client_detail::LoadedRoots>& result) {
        MyClient& client = instance();
        client.joinRootsLoader();
        try {
            // The system's store as the load read it; when the load failed, read here, as
            // addTrustedRoot does.
            if (!client.systemRoots_)
                client.systemRoots_ = result ? result->system : my_client_detail::systemRoots();
            // The loaded roots first, then those added while the load ran.
            const QList<QSslCertificate> loadedAdded = result ? result->added : QList<QSslCertificate>();
            client.addedRoots_ = my_client_detail::eachOnce(loadedAdded + client.addedRoots_);
            my_client_detail::applyDefaultRoots(*client.systemRoots_, client.addedRoots_);
        } catch (...) {
        }
        Completer<void> finished = done; // shares its state
        finished.complete();
    };
    self.rootsLoader_ = std::thread([app, apply, extraRootsPem] {
        std::optional<my_client_detail::LoadedRoots> loaded;
        try {
            loaded = my_client_detail::loadRoots(extraRootsPem);
        } catch (...) {
        }
        QMetaObject::invokeMethod(app, [apply, loaded = std::move(loaded)] { apply(loaded); },
                                  Qt::QueuedConnection);
    });
}

QCoro::Task<void> MyClient::whenTrustedRootsReady()
{
    if (!rootsPending_ || rootsPending_->isCompleted())
        co_return;
    const Completer<void> pending = *rootsPending_;
    co_await pending.future();
}

QByteArray MyClient::trustedRootsPem()
{
    QByteArray pem;
    for (const QSslCertificate& c : my_client_detail::eachOnce(my_client_detail::systemRoots() + instance().addedRoots_))
        pem += c.toPem();
    return pem;
}

bool MyClient::addBundledRootCertificates()
{
    return addTrustedRoot(my_client_detail::bundledRootPem());
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

namespace my_client_detail {

// The body of every request: each exchange reaches the server at most once. Qt's HTTP/1 layer
// sends a request again by itself when the connection breaks before the answer (up to three
// times, below the fail-over's own single repeat); it can do so only after rewinding the body.
// This body cannot be rewound, so Qt reports ContentReSendError instead of sending it again.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return (data_.size() - pos_) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, data_.size() - pos_);
        if (n <= 0)
            return data_.size() == pos_ ? -1 : 0;
        memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

QNetworkReply* startReply(QNetworkAccessManager* nam, QNetworkRequest request, const HttpRequest& spec)
{
    const QByteArray verb = spec.verb.toUpper();
    // HEAD has no answer body; Qt's own HEAD is the only form it reads correctly.
    if (verb == "HEAD")
        return nam->head(request);
    // Every other verb, GET included, streams from a body Qt cannot rewind (also when empty).
    request.setHeader(QNetworkRequest::ContentLengthHeader, spec.body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new OneShotBody(spec.body);
    QNetworkReply* reply = nam->sendCustomRequest(request, verb, body);
    body->setParent(reply);
    return reply;
}

// Holds the reply to `maxBytes` body bytes while they arrive: an announced length over the cap, or
// more bytes buffered than the cap, aborts it (`tooLarge` tells the abort from a failure). The read
// buffer stops Qt from taking more from the socket than one byte past the cap while nobody reads.
void capBody(QNetworkReply* reply, qint64 maxBytes, bool head, const std::shared_ptr<bool>& tooLarge)
{
    // Qt hands the read buffer's size to its network thread only once that thread has the exchange:
    // a size set before then is dropped there, and the thread reads on without a limit (an endless
    // body went into memory until the server stopped). So the size is set again at each step the
    // exchange reports: the connection starting, its encryption, the request sent, the answer's head.
    reply->setReadBufferSize(maxBytes + 1);
    const auto limitReading = [reply, maxBytes] { reply->setReadBufferSize(maxBytes + 1); };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, limitReading);
    QObject::connect(reply, &QNetworkReply::encrypted, reply, limitReading);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, limitReading);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, limitReading);
    auto check = [reply, maxBytes, head, tooLarge] {
        if (*tooLarge || reply->isFinished())
            return;
        // A HEAD answer announces the length of a body it does not carry.
        const qint64 announced = head ? -1 : reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maxBytes || reply->bytesAvailable() > maxBytes) {
            *tooLarge = true;
            // Aborted from the event loop: Qt is still inside its own reporting of the reply here
            // (an error status is reported after its head). The buffer holds it meanwhile.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, check);
}

} // namespace my_client_detail

QCoro::Task<HttpOutcome> MyClient::send(HttpRequest request, qint64 timeoutMs)
{
    if (!AppHttpOverrides::isNetworkUrl(request.url))
        co_return HttpOutcome::fromFailure(NetworkFailure::unsupportedUrl(request.url));
    // Counted from here to the end of the exchange, whichever way it ends.
    struct InFlight {
        int& count;
        explicit InFlight(int& c) : count(c) { ++count; }
        ~InFlight() { --count; }
    };
    const InFlight inFlight(exchangesInFlight_);
    // The trusted roots are in place before the first exchange (loaded off the start-up path).
    co_await whenTrustedRootsReady();

    QNetworkRequest req(request.url);
    for (const auto& h : request.headers)
        req.setRawHeader(h.first, h.second);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);

    QPointer<QNetworkReply> reply = my_client_detail::startReply(client(), req, request);
    auto timedOut = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    if (request.maxBodyBytes > 0)
        my_client_detail::capBody(reply, request.maxBodyBytes, request.verb.toUpper() == "HEAD", tooLarge);
    ClockTimerHandle timer;
    if (timeoutMs > 0) {
        QNetworkReply* raw = reply;
        std::function<void()> onTimeout = [raw, timedOut] {
            *timedOut = true;
            raw->abort(); // ends in OperationCanceledError: reported as our time-out below
        };
        timer = Clock::instance().schedule(timeoutMs, raw, std::move(onTimeout));
    }
    if (!reply->isFinished())
        co_await reply.data();
    if (timer)
        timer->cancel();
    if (!reply) // the client went away with the application
        co_return HttpOutcome::fromFailure(NetworkFailure::fromReply(QNetworkReply::OperationCanceledError, request.url));

    HttpOutcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (*timedOut) {
        outcome = HttpOutcome::fromFailure(NetworkFailure::timeout(timeoutMs));
    } else if (*tooLarge) {
        outcome = HttpOutcome::fromFailure(NetworkFailure::bodyTooLarge(request.maxBodyBytes));
    } else if (status.isValid() && !NetworkFailure::isTransportError(error)) {
        HttpResponse response;
        response.statusCode = status.toInt();
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
        outcome = HttpOutcome::fromResponse(std::move(response));
    } else {
        outcome = HttpOutcome::fromFailure(NetworkFailure::fromReply(
            error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error, request.url, status.isValid()));
    }
    reply->deleteLater();
    co_return outcome;
}
