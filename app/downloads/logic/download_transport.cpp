/*
 * Fetches files and playlist texts over HTTP, following redirects by hand and continuing partial
 * files with range requests. Both fetch and fetchText go through open, which sends the request,
 * waits for a status and returns a reply whose body is still unread. They then read it in chunks
 * and suspend on ReplyActivity while nothing is buffered. A file grows under the target name plus
 * ".part" and is renamed only after its length has been checked. closed_ and current_ are shared
 * state: close() uses them to refuse further requests and to abort the latest reply.
 */
#include "downloads/logic/download_transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <coroutine>
#include <filesystem>
#include <system_error>
#include <vector>

#include "downloads/logic/download_logger.h"
#include "downloads/models/download_error.h"
#include "downloads/models/download_settings.h"
#include "utils/api_host_failure.h"
#include "utils/build_settings.h"
#include "utils/my_client.h"

namespace download_transport_detail {

// Longest ETag or Last-Modified value that is kept for a resume; exactly 1024 bytes still passes.
constexpr qint64 kMaxValidatorBytes = 1024;

// Resumes the awaiting coroutine (from the event loop, never inside Qt's signal emission) when the
// reply has something new: its head, body bytes, or its end.
class ReplyActivity {
public:
    explicit ReplyActivity(QNetworkReply* reply) : reply_(reply) {}
    // Skips the suspension when bytes are waiting or the reply has ended, because the signal for
    // that may already have fired and would not come again.
    bool await_ready() const { return !reply_ || reply_->bytesAvailable() > 0 || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The three connections hold copies of one lambda, so the flag and the connection list are
        // shared between them. The first signal sets the flag and cuts all three; a second resume
        // of the same handle would be undefined behaviour. Callers test their condition again
        // after waking, since any of the signals may have been the cause.
        auto fired = std::make_shared<bool>(false);
        auto conns = std::make_shared<std::vector<QMetaObject::Connection>>();
        auto wake = [h, fired, conns]() {
            if (*fired)
                return;
            *fired = true;
            for (const auto& c : *conns)
                QObject::disconnect(c);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        };
        conns->push_back(QObject::connect(reply_, &QNetworkReply::readyRead, reply_, wake));
        conns->push_back(QObject::connect(reply_, &QNetworkReply::finished, reply_, wake));
        conns->push_back(QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, wake));
    }
    void await_resume() const {}

private:
    QNetworkReply* reply_;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const
    {
        if (r) {
            // Disconnected first, so the finished signal raised by abort reaches no handler.
            // deleteLater leaves the object alive until control is back in the event loop, which
            // matters if this runs beneath one of its own signals.
            r->disconnect();
            if (!r->isFinished())
                r->abort();
            r->deleteLater();
        }
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool isHttpUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// RFC 7230 token characters.
bool isToken(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u > 0x7e || u <= 0x20)
            return false;
        if (QStringLiteral("\"(),/:;<=>?@[\\]{}").contains(c))
            return false;
    }
    return true;
}

// A carriage return or line feed would end the header line, and the rest of the value would be
// sent as further headers.
bool isSafeHeaderValue(const QString& value)
{
    for (QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

// Expects a lower-case name. open sets the range and encoding headers from its own arguments, and
// the host follows from the URL; a caller's value could contradict the offset that fetch counts
// with.
bool isReservedHeader(const QString& lowerName)
{
    return lowerName == QLatin1String("host") || lowerName == QLatin1String("range") ||
           lowerName == QLatin1String("if-range") || lowerName == QLatin1String("accept-encoding");
}

// Decimal digits to a non-negative number; nothing on overflow or any other character.
std::optional<qint64> parseDigits(QByteArrayView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Tests before multiplying, so the sum can't overflow. At 922337203685477580 a next digit
        // 7 gives exactly the largest qint64 and passes; with 8 the bound drops to
        // 922337203685477579 and the result is none.
        if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray headerOf(QNetworkReply* reply, const QByteArray& name)
{
    const QByteArray v = reply->rawHeader(name).trimmed();
    return v;
}

// Gives 0 while no response head has arrived, which is the condition open waits on.
int statusOf(QNetworkReply* reply)
{
    const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return v.isValid() ? v.toInt() : 0;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A partial file that is a link counts as none: the transfer starts over, and the link itself is
// deleted before the new file is written, so nothing is appended to what it points to.
qint64 lengthOrZero(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() ? info.size() : 0;
}

// The error code overload does not throw, and a missing file is no error. A symbolic link is
// removed itself, not the file it points to.
void safeDelete(const QString& path)
{
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path.toStdU16String()), ec);
}

// A body the server encoded (gzip, br, …) although identity was asked for: stored as it came it
// would be a file nobody can play, so it fails the transfer.
void refuseEncodedBody(QNetworkReply* reply, const QUrl& url)
{
    const QByteArray encoding = headerOf(reply, "content-encoding").toLower();
    if (encoding.isEmpty() || encoding == "identity")
        return;
    throw DownloadError(QStringLiteral("Compressed response from %1: Content-Encoding is not identity")
                            .arg(DownloadLogger::compactUrl(url)));
}

} // namespace download_transport_detail


QString rangeRestartReasonName(RangeRestartReason reason)
{
    switch (reason) {
    case RangeRestartReason::noPartialFile: return QStringLiteral("noPartialFile");
    case RangeRestartReason::noValidator: return QStringLiteral("noValidator");
    case RangeRestartReason::serverIgnoredRange: return QStringLiteral("serverIgnoredRange");
    case RangeRestartReason::staleValidator: return QStringLiteral("staleValidator");
    case RangeRestartReason::offsetMismatch: return QStringLiteral("offsetMismatch");
    }
    return {};
}

AniLibriaHosts AniLibriaHosts::fromSettings()
{
    const BuildSettings& b = BuildSettings::instance();
    AniLibriaHosts h;
    h.mainCacheHost = b.anilibriaCdnHost.toLower();
    h.cloudHostPrefix = DownloadSettings::instance().aniLibriaCloudHostPrefix.toLower();
    // Cloud cache hosts share the main cache host's parent domain.
    const int dot = h.mainCacheHost.indexOf(QLatin1Char('.'));
    // Drops the first label: "a.b.c" gives "b.c". A host without a dot leaves the domain empty,
    // and aniLibriaHeaders then recognizes no cloud host.
    h.cloudHostDomain = dot >= 0 ? h.mainCacheHost.mid(dot + 1) : QString();
    if (!b.anilibriaSite.isEmpty())
        h.siteRootUrl = QStringLiteral("https://") + b.anilibriaSite + QLatin1Char('/');
    return h;
}

// The main host is matched against the first URL of the request, the cloud host against the
// current one. A redirect away from the main host therefore still gets both headers, but with the
// origin "null". A cloud host gets "null" even when asked directly, and only an unredirected
// request to the main host carries the site as origin. Other hosts get an empty list.
QList<QPair<QByteArray, QByteArray>> aniLibriaHeaders(const QString& originalHost, const QString& currentHost,
                                                      bool followsRedirect, const AniLibriaHosts& hosts)
{
    const QString original = originalHost.toLower();
    const QString current = currentHost.toLower();
    // The dot put before the domain forces a match on a whole label: with prefix "p" and domain
    // "b.c", "p1.b.c" counts as cloud and "p1xb.c" does not.
    const bool isCloud = !hosts.cloudHostPrefix.isEmpty() && !hosts.cloudHostDomain.isEmpty() &&
                         current.startsWith(hosts.cloudHostPrefix) &&
                         current.endsWith(QLatin1Char('.') + hosts.cloudHostDomain);
    const bool isMain = !hosts.mainCacheHost.isEmpty() && original == hosts.mainCacheHost;
    if ((!isMain && !isCloud) || hosts.siteRootUrl.isEmpty())
        return {};
    QString origin = hosts.siteRootUrl;
    // An Origin header has no trailing slash, unlike the root URL sent as referer.
    if (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return {{"referer", hosts.siteRootUrl.toUtf8()},
            {"origin", (isCloud || followsRedirect) ? QByteArray("null") : origin.toUtf8()}};
}

std::optional<qint64> downloadContentRangeStart(const QByteArray& contentRange)
{
    static const QRegularExpression re(QStringLiteral("^bytes\\s+(\\d+)-"));
    const auto m = re.match(QString::fromLatin1(contentRange.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    return download_transport_detail::parseDigits(m.captured(1).toLatin1());
}

std::optional<qint64> downloadTotalSizeOf(const QByteArray& contentEncoding, const QByteArray& contentRange,
                                          const QByteArray& contentLength, qint64 offset)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral("/(\\d+)\\s*$"));
    const auto m = re.match(QString::fromLatin1(contentRange));
    if (m.hasMatch()) {
        const auto total = download_transport_detail::parseDigits(m.captured(1).toLatin1());
        if (total && *total > 0)
            return total;
    }
    const auto length = download_transport_detail::parseDigits(contentLength.trimmed());
    if (length && *length > 0 && *length <= std::numeric_limits<qint64>::max() - offset)
        return offset + *length;
    return std::nullopt;
}

// Accepts printable ASCII only, since the value is later sent back as an If-Range header. An empty
// value counts as no validator.
std::optional<QString> downloadSafeValidator(const QByteArray& value)
{
    if (value.isEmpty() || value.size() > download_transport_detail::kMaxValidatorBytes)
        return std::nullopt;
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7e)
            return std::nullopt;
    }
    return QString::fromLatin1(value);
}

// --- InProcessTransport ------------------------------------------------------------------------

struct InProcessTransport::Opened {
    // Owns the reply: when the last reference to this object goes, the deleter aborts whatever is
    // still running. The url beside it is the one that answered, after redirects.
    download_transport_detail::ReplyPtr reply;
    QUrl url;
    int status = 0;
};

InProcessTransport::InProcessTransport()
{
    client_ = AppHttpOverrides::isInstalled() ? AppHttpOverrides::createHttpClient() : new QNetworkAccessManager();
    // Redirects are left to open, which must choose the headers anew for each host and check each
    // target.
    client_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

InProcessTransport::~InProcessTransport()
{
    close();
    client_->deleteLater();
}

void InProcessTransport::close()
{
    // Set before the abort, so that code handling the ended reply can tell a deliberate close from
    // a time-out. It is not reset here, and open refuses to send once it is set.
    closed_ = true;
    if (current_ && !current_->isFinished())
        current_->abort();
}

// Leaves only by throwing, so callers have no path after it. timedOut reports that open's head
// timer aborted the reply, which the error code alone would show as a plain cancellation.
void InProcessTransport::throwFailure(QNetworkReply* reply, const QUrl& url, bool statusReceived, bool timedOut) const
{
    const QNetworkReply::NetworkError code = reply->error();
    // Qt ends a reply on its transfer time-out as cancelled (or TimeoutError); only close() cancels.
    if (timedOut || code == QNetworkReply::TimeoutError || (code == QNetworkReply::OperationCanceledError && !closed_))
        throw DownloadError(NetworkFailure::timeout(DownloadSettings::instance().idleTimeoutMs).message);
    throw DownloadError(NetworkFailure::fromReply(code, url, statusReceived).message);
}

// Reads and discards the rest of a body nobody wants, so the reply can end normally and its
// connection be used again. The reading is needed because open limits the read buffer, and a full
// buffer would stall the reply. A body over the cap is aborted, as finishing it would cost more
// than a new connection.
QCoro::Task<void> InProcessTransport::drain(QNetworkReply* reply)
{
    qint64 drained = 0;
    const qint64 cap = DownloadSettings::instance().drainMaxBytes;
    while (true) {
        if (reply->bytesAvailable() > 0) {
            drained += reply->read(DownloadSettings::instance().readChunkBytes).size();
            if (drained > cap) {
                reply->abort();
                co_return;
            }
            continue;
        }
        if (reply->isFinished())
            co_return;
        download_transport_detail::ReplyActivity activity(reply);
        co_await activity;
    }
}

// Each turn of the loop sends one request, and a redirect starts another turn with the same range
// and validator. It returns on a 2xx status, or on 416 if a range was asked for, so that fetch can
// start over; other statuses throw. The body of the returned reply has yet to be read.
QCoro::Task<std::shared_ptr<InProcessTransport::Opened>> InProcessTransport::open(
    QUrl url, DownloadCancelTokenPtr token, std::optional<DownloadHeaders> headers, std::optional<qint64> rangeStart,
    std::optional<QString> ifRange)
{
    const DownloadSettings& settings = DownloadSettings::instance();
    const AniLibriaHosts aniLibria = AniLibriaHosts::fromSettings();
    const QString originalHost = url.host().toLower();
    QUrl current = url;
    int redirects = 0;
    while (true) {
        // With a limit of 5, five redirects are followed and the sixth throws, before its target
        // is contacted.
        if (redirects > settings.maxRedirects)
            throw DownloadHttpError(0, QStringLiteral("Too many redirects"), DownloadLogger::compactUrl(current));
        if (token && token->isCanceled())
            throw DownloadCanceled();
        if (!download_transport_detail::isHttpUrl(current))
            throw DownloadError(QStringLiteral("Unsupported URL: only http and https are fetched (")
                                + DownloadLogger::compactUrl(current) + QLatin1Char(')'));
        if (closed_)
            throw DownloadError(QStringLiteral("Connection closed: the download client is closed"));

        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Qt ends the reply when no data moves for this long. It limits silence, not the total
        // time, so a slow but steady transfer goes on.
        request.setTransferTimeout(int(settings.idleTimeoutMs));
        QList<QPair<QByteArray, QByteArray>> set = {
            {"user-agent", "Mozilla/5.0"},
            {"accept", "*/*"},
            {"accept-language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"},
        };
        set += aniLibriaHeaders(originalHost, current.host(), redirects > 0, aniLibria);
        // Caller headers go only to the host first asked for. A redirect to another host leaves
        // them out, and they return if a later hop leads back.
        const bool sameHost = current.host().toLower() == originalHost;
        if (headers && sameHost) {
            for (auto it = headers->cbegin(); it != headers->cend(); ++it) {
                if (download_transport_detail::isToken(it.key()) && download_transport_detail::isSafeHeaderValue(it.value()) && !download_transport_detail::isReservedHeader(it.key().toLower()))
                    set.append({it.key().toLower().toLatin1(), it.value().toUtf8()});
            }
        }
        // setRawHeader replaces an earlier value of the same name, so order decides: caller
        // headers override the AniLibria ones, and those override the defaults.
        for (const auto& [name, value] : set)
            request.setRawHeader(name, value);
        // Naming an encoding explicitly also turns off Qt's own decompression. The bytes read are
        // then the bytes sent, which offsets and lengths rely on.
        request.setRawHeader("accept-encoding", "identity");
        if (rangeStart) {
            // An open-ended range: offset 500 sends "bytes=500-". With If-Range, a server whose
            // file has changed answers 200 with the whole file instead of a tail that no longer
            // fits.
            request.setRawHeader("range", "bytes=" + QByteArray::number(*rangeStart) + '-');
            if (ifRange)
                request.setRawHeader("if-range", ifRange->toLatin1());
        }

        auto opened = std::make_shared<Opened>();
        // Owned from the start, so each throw below releases the reply.
        opened->reply.reset(client_->get(request));
        opened->url = current;
        QNetworkReply* reply = opened->reply.get();
        // Holds at most four chunks in memory when the disk is slower than the network. In return
        // the body has to be read or drained, or the reply stops making progress.
        reply->setReadBufferSize(settings.readChunkBytes * 4);
        current_ = reply;
        auto headTimedOut = std::make_shared<bool>(false);
        QTimer headTimer;
        headTimer.setSingleShot(true);
        QObject::connect(&headTimer, &QTimer::timeout, reply, [reply, headTimedOut] {
            *headTimedOut = true;
            reply->abort();
        });
        // Limits the whole wait for a status. It is stopped as soon as the wait ends; left
        // running, it would abort a long body in mid-transfer.
        headTimer.start(int(settings.connectTimeoutMs));
        while (download_transport_detail::statusOf(reply) == 0 && !reply->isFinished()) {
            download_transport_detail::ReplyActivity activity(reply);
            co_await activity;
        }
        headTimer.stop();
        const int status = download_transport_detail::statusOf(reply);
        // The reply ended without a response head, so there is no status to judge and only the
        // network error can be reported.
        if (status == 0)
            throwFailure(reply, current, false, *headTimedOut);
        opened->status = status;

        if (download_transport_detail::isRedirect(status)) {
            // More than one Location leaves the target ambiguous, so the redirect fails instead of
            // picking one. Two headers "/a" and "/b" arrive as "/a, /b": one for the header and
            // one for the space make 2.
            int locations = 0;
            for (const auto& pair : reply->rawHeaderPairs())
                locations += pair.first.compare("location", Qt::CaseInsensitive) == 0 ? 1 : 0;
            const QByteArray location = reply->rawHeader("location").trimmed();
            // Qt joins repeated headers with ", "; a URL never holds white space unencoded.
            for (char c : location)
                locations += (c == ' ' || c == '\t') ? 1 : 0;
            co_await drain(reply);
            const QString statusText = QStringLiteral("HTTP ") + QString::number(status);
            if (locations > 1)
                throw DownloadHttpError(status, statusText, DownloadLogger::compactUrl(current));
            if (location.isEmpty())
                throw DownloadHttpError(status, statusText + QStringLiteral(" without redirect location"),
                                        DownloadLogger::compactUrl(current));
            // Location may be relative: "z" received from a page at "/x/y" leads to "/x/z".
            const QUrl next = current.resolved(QUrl::fromEncoded(location));
            // Never down from https to http, never to a scheme other than http/https.
            const bool downgrade = current.scheme().toLower() == QLatin1String("https") &&
                                   next.scheme().toLower() != QLatin1String("https");
            if (downgrade || !download_transport_detail::isHttpUrl(next))
                throw DownloadHttpError(status, statusText, DownloadLogger::compactUrl(current));
            current = next;
            ++redirects;
            continue;
        }
        if ((status >= 200 && status <= 299) || (status == 416 && rangeStart))
            co_return opened;
        co_await drain(reply);
        throw DownloadHttpError(status, QStringLiteral("HTTP ") + QString::number(status),
                                DownloadLogger::compactUrl(current));
    }
}

// A partial file of 500 bytes with a stored ETag asks for "bytes=500-". An answer 206 starting at
// 500 is appended; a 200 is written from the start; anything else leads to a second request
// without a range. reason stays empty only when the body is appended, and the code below relies on
// that to tell a resume from a restart.
QCoro::Task<DownloadFetchResult> InProcessTransport::fetch(DownloadCancelTokenPtr token, QString target, QUrl url,
                                                           DownloadFetchOptions options)
{
    const DownloadSettings& settings = DownloadSettings::instance();
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".part");

    const qint64 partialLength = download_transport_detail::lengthOrZero(partial);
    // toLatin1 turns characters outside Latin-1 into "?", which would pass the check. The
    // comparisons with the UTF-8 form further down catch these values.
    std::optional<QString> callerEtag = options.etag ? downloadSafeValidator(options.etag->toLatin1()) : std::nullopt;
    std::optional<QString> callerModified =
        options.lastModified ? downloadSafeValidator(options.lastModified->toLatin1()) : std::nullopt;
    // A stored validator that is not plain ASCII is never replayed.
    if (options.etag && (options.etag->toLatin1() != options.etag->toUtf8()))
        callerEtag.reset();
    if (options.lastModified && (options.lastModified->toLatin1() != options.lastModified->toUtf8()))
        callerModified.reset();
    // If-Range carries a single validator, and the ETag is preferred to the date.
    const std::optional<QString> validator = callerEtag ? callerEtag : callerModified;

    std::optional<RangeRestartReason> reason;
    qint64 offset = 0;
    if (partialLength == 0)
        reason = RangeRestartReason::noPartialFile;
    else if (!validator)
        reason = RangeRestartReason::noValidator;
    else
        offset = partialLength;

    std::shared_ptr<Opened> opened =
        co_await open(url, token, options.headers, offset > 0 ? std::optional<qint64>(offset) : std::nullopt,
                      offset > 0 ? validator : std::nullopt);
    if (offset > 0) {
        QNetworkReply* reply = opened->reply.get();
        std::optional<RangeRestartReason> check;
        // A 200 means the range was not honoured. An ETag in the answer is taken as a sign that
        // the file changed, its absence as a server that ignores ranges; only the reported reason
        // differs.
        if (opened->status == 200)
            check = reply->hasRawHeader("etag") ? RangeRestartReason::staleValidator : RangeRestartReason::serverIgnoredRange;
        else if (opened->status == 416)
            check = RangeRestartReason::offsetMismatch;
        else if (opened->status != 206)
            check = RangeRestartReason::serverIgnoredRange;
        else if (downloadContentRangeStart(reply->rawHeader("content-range")) != offset)
            check = RangeRestartReason::offsetMismatch;
        if (check) {
            reason = check;
            offset = 0;
            // A 200 already carries the whole file, so its body is used as it is. The other
            // answers hold an error text or the wrong bytes and are drained before the full file
            // is requested.
            if (opened->status != 200) {
                co_await drain(reply);
                opened = co_await open(url, token, options.headers, std::nullopt, std::nullopt);
            }
        }
    }
    // Bytes in another form than the file's own would be stored as the segment (and pass its
    // checks): such a body is refused before anything is written; a partial file stays.
    download_transport_detail::refuseEncodedBody(opened->reply.get(), opened->url);
    if (offset == 0)
        download_transport_detail::safeDelete(partial);

    QNetworkReply* reply = opened->reply.get();
    const bool resumed = !reason.has_value();
    std::optional<QString> etag = downloadSafeValidator(download_transport_detail::headerOf(reply, "etag"));
    // A resumed answer may leave out its validators; the stored ones still describe the file then.
    // After a restart they belong to the discarded bytes and are not carried over.
    if (!etag && resumed)
        etag = callerEtag;
    std::optional<QString> lastModified = downloadSafeValidator(download_transport_detail::headerOf(reply, "last-modified"));
    if (!lastModified && resumed)
        lastModified = callerModified;
    // Reported before the first byte is written, so the caller can store validators that match the
    // partial file even if the transfer breaks off.
    if (options.onValidators)
        options.onValidators(etag, lastModified);

    const std::optional<qint64> total = downloadTotalSizeOf(reply->rawHeader("content-encoding"),
                                                            reply->rawHeader("content-range"),
                                                            reply->rawHeader("content-length"), offset);
    qint64 received = 0;
    {
        // The block closes the file before the rename below, since Windows refuses to rename an
        // open file.
        QFile file(partial);
        if (!file.open(offset == 0 ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
            throw DownloadError(file.errorString());
        while (true) {
            if (reply->bytesAvailable() > 0) {
                readBuffer_.resize(size_t(settings.readChunkBytes));
                const qint64 read = reply->read(readBuffer_.data(), qint64(readBuffer_.size()));
                // Checked between reading and writing, so a canceled chunk is dropped whole. The
                // partial file keeps the earlier chunks, and its length remains the right offset
                // for a resume.
                if (token && token->isCanceled())
                    throw DownloadCanceled();
                if (read < 0)
                    throwFailure(reply, opened->url, true, false);
                if (file.write(readBuffer_.data(), read) != read)
                    throw DownloadError(file.errorString());
                received += read;
                // Counts from the start of the file, including the bytes that were there before
                // this call.
                if (options.onBytes)
                    options.onBytes(offset + received, total);
                continue;
            }
            // Reached only with an empty buffer, because a reply can finish while bytes are still
            // unread.
            if (reply->isFinished())
                break;
            download_transport_detail::ReplyActivity activity(reply);
            co_await activity;
        }
        if (!file.flush())
            throw DownloadError(file.errorString());
        file.close();
        // Closing can fail after a good flush, and that error shows only here.
        if (file.error() != QFileDevice::NoError)
            throw DownloadError(file.errorString());
    }
    if (token && token->isCanceled())
        throw DownloadCanceled();
    // A broken connection also ends the loop as finished, and the error code tells it from a
    // complete body. The partial file stays for a later resume.
    if (reply->error() != QNetworkReply::NoError && NetworkFailure::isTransportError(reply->error()))
        throwFailure(reply, opened->url, true, false);
    if (offset + received < 1) {
        download_transport_detail::safeDelete(partial);
        throw DownloadError(QStringLiteral("Empty response from ") + url.toString());
    }
    // With a total of 1000, offset 500 and 300 bytes received, 800 does not match and the call
    // throws. The 800 bytes stay in the partial file, so the next call can continue from there.
    // When the server names no size, this check is skipped.
    if (total && *total != offset + received) {
        throw DownloadError(QStringLiteral("Truncated response from %1: got %2 of %3 bytes")
                                .arg(url.toString())
                                .arg(offset + received)
                                .arg(*total));
    }
    std::error_code ec;
    // Replaces an existing target. Both names lie in the same folder, so nothing is copied and the
    // target name does not show a half-written file.
    std::filesystem::rename(std::filesystem::path(partial.toStdU16String()), std::filesystem::path(target.toStdU16String()), ec);
    if (ec)
        throw DownloadError(QString::fromStdString(ec.message()));
    DownloadFetchResult result;
    result.bytesWritten = offset + received;
    result.totalBytes = total;
    result.etag = etag;
    result.lastModified = lastModified;
    // Stays 0 after a restart, even if a partial file existed; restartReason then says why it was
    // not used.
    result.resumeOffset = offset;
    result.restartReason = reason;
    co_return result;
}

// Keeps the whole text in memory, so playlistMaxBytes bounds it. The size is tested after each
// chunk, so the buffer may exceed the limit by up to one chunk before the throw, which also drops
// the reply and aborts the rest.
QCoro::Task<QString> InProcessTransport::fetchText(QUrl url, DownloadCancelTokenPtr token)
{
    const DownloadSettings& settings = DownloadSettings::instance();
    std::shared_ptr<Opened> opened = co_await open(url, token, std::nullopt, std::nullopt, std::nullopt);
    download_transport_detail::refuseEncodedBody(opened->reply.get(), opened->url);
    QNetworkReply* reply = opened->reply.get();
    QByteArray body;
    while (true) {
        if (reply->bytesAvailable() > 0) {
            body += reply->read(settings.readChunkBytes);
            if (token && token->isCanceled())
                throw DownloadCanceled();
            if (body.size() > settings.playlistMaxBytes)
                throw DownloadError(QStringLiteral("Playlist too large from %1: over %2 bytes")
                                        .arg(DownloadLogger::compactUrl(url))
                                        .arg(settings.playlistMaxBytes));
            continue;
        }
        if (reply->isFinished())
            break;
        download_transport_detail::ReplyActivity activity(reply);
        co_await activity;
    }
    // Without this, a playlist cut off by a lost connection would be returned as if it were
    // complete.
    if (reply->error() != QNetworkReply::NoError && NetworkFailure::isTransportError(reply->error()))
        throwFailure(reply, opened->url, true, false);
    // Decoded once at the end, so a multi-byte character split between two chunks stays intact.
    co_return QString::fromUtf8(body);
}
