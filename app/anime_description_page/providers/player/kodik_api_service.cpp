/*
 * Resolves an episode link to stream links through a signed HTTPS request, answered from a cache
 * where possible. getEpisodeData loads the stored cache, settles the client address, forms the key
 * and tries `cache_`; on a miss it joins or starts the flight for that key in `inFlight_`. The
 * flight runs signedRequest, which signs, sends, parses and only then caches. Because the object
 * can go away at a suspension, members are touched after a co_await only once an AliveWatcher has
 * confirmed that it still exists.
 */
#include "anime_description_page/providers/player/kodik_api_service.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>
#include <QMessageAuthenticationCode>
#include <exception>
#include <vector>

#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/secure_storage.h"
#include "utils/url_encoder.h"

Q_LOGGING_CATEGORY(lcKodik, "velmora.kodik", QtWarningMsg)

namespace kodik_api_service_detail {

// The failure prefix of the debug line of a failed attempt.
QString attemptFailurePrefix(const NetworkFailure& failure)
{
    // The timeout flag is tested before the type name, so a timed-out attempt is logged as such
    // whatever its type name says.
    if (failure.timedOut)
        return QStringLiteral("Kodik request timed out (attempt ");
    if (failure.typeName == QLatin1String("SocketException") || failure.typeName == QLatin1String("HandshakeException"))
        return QStringLiteral("Kodik socket error (attempt ");
    return QStringLiteral("Kodik client error (attempt ");
}

bool retryableStatus(int status)
{
    // Both ends of the range count: 500 and 599 are tried again, while 404 or 403 ends the loop at
    // once.
    return status == 429 || (status >= 500 && status <= 599);
}

} // namespace kodik_api_service_detail

KodikResponseError::KodikResponseError(const QString& reason)
    : std::runtime_error((QStringLiteral("FormatException: Kodik answer is not the expected JSON (") + reason
                          + QLatin1Char(')'))
                             .toStdString())
{
}

KodikApiService::KodikApiService()
    : host_(BuildSettings::instance().kodikHost), token_(BuildSettings::instance().kodikToken),
      signingKey_(BuildSettings::instance().kodikSigningKey),
      ipLookupUrl_(BuildSettings::instance().publicIpLookupUrl)
{
}

QString KodikApiService::deadlineText(const QDateTime& deadline)
{
    // Minutes are cut off, not rounded: a request at 13:45 UTC has its deadline at 21:45, and the
    // text ends in "21".
    return deadline.toUTC().toString(QStringLiteral("yyyyMMddHH"));
}

QString KodikApiService::signature(const QString& link, const QString& address, const QString& d,
                                   const QString& signingKey)
{
    // The address and deadline text signed here must be the very ones put in the query, so
    // signedRequest hands the same variables to signature and requestUrl.
    const QByteArray message = (link + QLatin1Char(':') + address + QLatin1Char(':') + d).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, signingKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QUrl KodikApiService::requestUrl(const QString& host, const QString& link, const QString& token,
                                 const QString& address, const QString& d, const QString& s)
{
    // The token travels as "p", but the signing key is not part of the query; only the signature
    // made with it is sent, as "s".
    const QueryItems items{
        {QStringLiteral("link"), link},       {QStringLiteral("p"), token},
        {QStringLiteral("ip"), address},      {QStringLiteral("d"), d},
        {QStringLiteral("s"), s},             {QStringLiteral("skip_segments"), QStringLiteral("true")},
        {QStringLiteral("auto_proxy"), QStringLiteral("true")},
    };
    return QUrl(QStringLiteral("https://") + host + QLatin1String(kApiPath) + QLatin1Char('?')
                    + UrlEncoder::encodeFormQuery(items),
                QUrl::StrictMode);
}

KodikEpisodeDataResponse KodikApiService::_parseResponse(const QByteArray& body)
{
    QString error;
    std::optional<KodikEpisodeDataResponse> parsed = readResponse(body, &error);
    if (!parsed)
        throw KodikResponseError(error);
    return std::move(*parsed);
}

QCoro::Task<void> KodikApiService::_loadCache()
{
    if (cacheLoaded_)
        co_return;
    // Set before the first suspension, so an overlapping call does not read the store again. That
    // call goes straight on with whatever `cache_` holds, which may still be nothing.
    cacheLoaded_ = true;
    AliveWatcher alive = alive_.watch();
    const QString storeKey = QString::fromLatin1(kCacheStoreKey);
    const std::optional<QString> stored = co_await SecureStorage::instance().read(storeKey);
    if (!alive || !stored)
        co_return;
    const QDateTime now = Clock::instance().now().toUTC();
    // One faulty entry discards the whole stored text. Entries read before the fault stay in
    // `cache_` and return to the store with the next _saveCache.
    if (!readStoredCache(*stored, now, cache_))
        co_await SecureStorage::instance().remove(storeKey);
}

QCoro::Task<void> KodikApiService::_saveCache()
{
    // The snapshot is taken before the first suspension; nothing of `this` is touched after it.
    QJsonObject stored;
    // Expired entries are written too; readStoredCache skips them at the next load.
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("value"), it->value);
        entry.insert(QStringLiteral("expiresAt"), Iso8601::toIsoString(it->expiresAt.toUTC()));
        stored.insert(it.key(), entry);
    }
    const QString storeKey = QString::fromLatin1(kCacheStoreKey);
    const QString text = QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    co_await SecureStorage::instance().write(storeKey, text);
}

QCoro::Task<void> KodikApiService::_evictAndSave(QString key)
{
    // QCoro tasks run at once up to their first suspension, so the entry has left `cache_` by the
    // time the spawning caller goes on.
    cache_.remove(key);
    co_await _saveCache();
}

QCoro::Task<std::optional<QString>> KodikApiService::lookupPublicAddress(QString lookupUrl)
{
    if (lookupUrl.isEmpty())
        co_return std::nullopt;
    HttpRequest request;
    request.url = QUrl(lookupUrl, QUrl::StrictMode);
    request.maxBodyBytes = kMaxIpLookupBytes;
    const HttpOutcome outcome = co_await MyClient::instance().send(request, kIpLookupTimeoutMs);
    if (!outcome.response || outcome.response->statusCode != 200)
        co_return std::nullopt;
    const QString text = QString::fromUtf8(outcome.response->body).trimmed();
    QHostAddress address;
    // The percent test turns away IPv6 addresses with a scope, such as "fe80::1%eth0", which
    // QHostAddress would accept.
    if (text.isEmpty() || text.contains(QLatin1Char('%')) || !address.setAddress(text))
        co_return std::nullopt;
    // The trimmed text is returned as received, not in a normalized spelling, and this spelling
    // goes into the signature, the query and the cache key.
    co_return text;
}

QCoro::Task<std::optional<HttpResponse>> KodikApiService::_getKodikResponse(QUrl url)
{
    using namespace kodik_api_service_detail;
    // With two attempts, a 503 followed by a 200 gives the 200, and two timeouts give nothing. A
    // 503 followed by a timeout also gives nothing, since the first answer is not kept.
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = kMaxAnswerBytes; // a larger answer is a failed attempt
        const HttpOutcome outcome = co_await MyClient::instance().send(request, kAttemptTimeoutMs);
        const QString attemptText = QString::number(attempt) + QStringLiteral("): ");
        if (outcome.response) {
            const int status = outcome.response->statusCode;
            qCDebug(lcKodik).noquote() << QStringLiteral("Kodik response code ") + QString::number(status);
            // The last attempt hands back even a 429 or 5xx answer; signedRequest turns any status
            // but 200 into the failure result.
            if (!retryableStatus(status) || attempt == kMaxAttempts)
                co_return outcome.response;
        } else {
            qCDebug(lcKodik).noquote() << attemptFailurePrefix(*outcome.failure) + attemptText + outcome.failure->message;
        }
        if (attempt < kMaxAttempts)
            co_await sleepFor(kRetryPauseMs);
    }
    co_return std::nullopt;
}

QCoro::Task<KodikEpisodeDataResponse> KodikApiService::signedRequest(QString link, QString address, QString key,
                                                                     QDateTime now)
{
    // One instant serves as signed deadline and as cache expiry. `now` was taken before the
    // request, so the time spent waiting counts against the eight hours.
    const QDateTime deadline = now.addSecs(kCacheLifetimeSecs);
    const QString d = deadlineText(deadline);
    const QString s = signature(link, address, d, signingKey_);
    const QUrl url = requestUrl(host_, link, token_, address, d, s);
    AliveWatcher alive = alive_.watch();
    // Member values were all read before this suspension and _getKodikResponse is static, so the
    // request can finish even if the service is destroyed meanwhile.
    const std::optional<HttpResponse> response = co_await _getKodikResponse(url);
    if (!response || response->statusCode != 200)
        co_return KodikEpisodeDataResponse::failure();
    // Parsing comes before caching: an unexpected body throws here and never reaches `cache_`.
    KodikEpisodeDataResponse parsed = _parseResponse(response->body);
    if (alive) {
        // The raw body is kept, not the parsed result, so a cache hit goes through readResponse
        // again.
        cache_.insert(key, CacheEntry{QString::fromUtf8(response->body), deadline.toUTC()});
        spawn(_saveCache());
    }
    co_return parsed;
}

QCoro::Task<KodikEpisodeDataResponse> KodikApiService::getEpisodeData(QString link, std::optional<QString> serverAddress)
{
    if (!isConfigured())
        co_return KodikEpisodeDataResponse::failure();
    AliveWatcher alive = alive_.watch();
    co_await _loadCache();
    if (!alive)
        co_return KodikEpisodeDataResponse::failure();
    // The lookup runs on every call, also when the backend gave an address or the cache answers.
    // Its own 4 s limit keeps a hung lookup from holding the start.
    const QString lookupUrl = ipLookupUrl_;
    const std::optional<QString> lookedUp = co_await lookupPublicAddress(lookupUrl);
    if (!alive)
        co_return KodikEpisodeDataResponse::failure();
    // A given address wins even when it is empty; the looked-up one only fills in for an absent
    // one.
    const QString address = serverAddress ? *serverAddress : lookedUp.value_or(QString());
    const QString key = cacheKey(link, address);
    const QDateTime now = Clock::instance().now().toUTC();

    if (auto it = cache_.constFind(key); it != cache_.constEnd()) {
        // An entry expiring exactly at `now` counts as expired, the same limit readStoredCache
        // applies.
        if (it->expiresAt > now) {
            std::optional<KodikEpisodeDataResponse> cached = readResponse(it->value.toUtf8());
            if (cached)
                co_return std::move(*cached);
            // A stored answer that no longer reads is dropped like an expired one.
        }
        // Reached for an expired or unreadable entry. `it` must not be used after this line,
        // because the eviction has already removed its entry.
        spawn(_evictAndSave(key));
    }

    std::shared_ptr<SingleFlight<KodikEpisodeDataResponse>>& slot = inFlight_[key];
    if (!slot)
        slot = std::make_shared<SingleFlight<KodikEpisodeDataResponse>>();
    // `slot` refers into the hash, and another call may insert or erase while this one waits. The
    // copied pointer stays valid and keeps the flight alive.
    const std::shared_ptr<SingleFlight<KodikEpisodeDataResponse>> flight = slot;
    SingleFlight<KodikEpisodeDataResponse>::Factory factory = [this, link, address, key, now] {
        return signedRequest(link, address, key, now);
    };
    std::optional<KodikEpisodeDataResponse> result;
    std::exception_ptr error;
    // The exception is held back so that the slot is cleaned up after a failure as well, then
    // rethrown to this caller.
    try {
        result = co_await flight->run(std::move(factory));
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) {
        const auto it = inFlight_.constFind(key);
        // Several callers may resume from one flight. The first clears the slot; the others find
        // it empty or taken by a newer flight, which must stay. A flight that is running again is
        // left in place too.
        if (it != inFlight_.constEnd() && it.value() == flight && !flight->inFlight())
            inFlight_.erase(it);
    }
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}
