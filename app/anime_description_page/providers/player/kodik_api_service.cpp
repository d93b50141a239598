#include "anime_description_page/providers/player/kodik_api_service.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QStringList>
#include <QMessageAuthenticationCode>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"
#include "utils/secure_storage.h"
#include "utils/url_encoder.h"

Q_LOGGING_CATEGORY(lcKodik, "velmora.kodik", QtWarningMsg)

namespace kodik_api_service_detail {

// The keys of the answer's "links" object in the answer's order (QJsonObject sorts them). The body
// has already been read by QJsonDocument, so it is valid JSON of bounded depth.
std::vector<QString> linkKeyOrder(const QByteArray& body)
{
    std::vector<QString> keys;
    const auto doc = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!doc.is_object())
        return keys;
    const auto it = doc.find("links");
    if (it == doc.end() || !it->is_object())
        return keys;
    for (auto member = it->begin(); member != it->end(); ++member)
        keys.push_back(QString::fromStdString(member.key()));
    return keys;
}

// The failure prefix of the debug line of a failed attempt.
QString attemptFailurePrefix(const NetworkFailure& failure)
{
    if (failure.timedOut)
        return QStringLiteral("Kodik request timed out (attempt ");
    if (failure.typeName == QLatin1String("SocketException") || failure.typeName == QLatin1String("HandshakeException"))
        return QStringLiteral("Kodik socket error (attempt ");
    return QStringLiteral("Kodik client error (attempt ");
}

bool retryableStatus(int status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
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
    return deadline.toUTC().toString(QStringLiteral("yyyyMMddHH"));
}

QString KodikApiService::signature(const QString& link, const QString& address, const QString& d,
                                   const QString& signingKey)
{
    const QByteArray message = (link + QLatin1Char(':') + address + QLatin1Char(':') + d).toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, signingKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QUrl KodikApiService::requestUrl(const QString& host, const QString& link, const QString& token,
                                 const QString& address, const QString& d, const QString& s)
{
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

std::optional<KodikEpisodeDataResponse> KodikApiService::readResponse(const QByteArray& body, QString* error)
{
    using kodik_api_service_detail::fail;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, QStringLiteral("not JSON: ") + parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    KodikEpisodeDataResponse result;

    const QJsonValue links = root.value(QLatin1String("links"));
    if (!links.isUndefined() && !links.isNull()) {
        if (!links.isObject()) {
            fail(error, QStringLiteral("\"links\" is not an object"));
            return std::nullopt;
        }
        const QJsonObject linkObject = links.toObject();
        std::vector<QString> order = kodik_api_service_detail::linkKeyOrder(body);
        if (qsizetype(order.size()) != linkObject.size()) { // duplicate keys: the object's own order
            const QStringList keys = linkObject.keys();
            order.assign(keys.begin(), keys.end());
        }
        for (const QString& key : order) {
            const QJsonValue entry = linkObject.value(key);
            if (!entry.isObject() && !entry.isNull()) {
                fail(error, QStringLiteral("link \"%1\" is not an object").arg(key));
                return std::nullopt;
            }
            const QJsonObject fields = entry.toObject();
            QString src;
            bool found = false;
            for (const char* name : {"Src", "src"}) {
                const QJsonValue v = fields.value(QLatin1String(name));
                if (v.isUndefined() || v.isNull())
                    continue;
                if (!v.isString()) {
                    fail(error, QStringLiteral("\"%1\" of link \"%2\" is not text").arg(QLatin1String(name), key));
                    return std::nullopt;
                }
                src = v.toString();
                found = true;
                break;
            }
            if (found && src.startsWith(QLatin1String("//")))
                src.prepend(QStringLiteral("https:"));
            result.links.append(KodikVideoLink(key, src));
        }
    }
    const QJsonValue segments = root.value(QLatin1String("segments"));
    if (segments.isObject())
        result.segments = KodikSegments::fromJson(segments.toObject());
    result.success = true;
    return result;
}

bool KodikApiService::readStoredCache(const QString& text, const QDateTime& now, QHash<QString, CacheEntry>& into)
{
    const std::optional<QJsonObject> root = Json::parseObject(text.toUtf8());
    if (!root)
        return false;
    for (auto it = root->begin(); it != root->end(); ++it) {
        if (!it.value().isObject())
            return false;
        const QJsonObject entry = it.value().toObject();
        const QJsonValue expires = entry.value(QLatin1String("expiresAt"));
        const QJsonValue value = entry.value(QLatin1String("value"));
        if (!expires.isString() || !value.isString())
            return false;
        const std::optional<QDateTime> expiresAt = Iso8601::parse(expires.toString());
        if (!expiresAt || !expiresAt->isValid())
            return false;
        if (now >= *expiresAt)
            continue;
        into.insert(it.key(), CacheEntry{value.toString(), expiresAt->toUTC()});
    }
    return true;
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
    cacheLoaded_ = true;
    AliveWatcher alive = alive_.watch();
    const QString storeKey = QString::fromLatin1(kCacheStoreKey);
    const std::optional<QString> stored = co_await SecureStorage::instance().read(storeKey);
    if (!alive || !stored)
        co_return;
    const QDateTime now = Clock::instance().now().toUTC();
    if (!readStoredCache(*stored, now, cache_))
        co_await SecureStorage::instance().remove(storeKey);
}

QCoro::Task<void> KodikApiService::_saveCache()
{
    // The snapshot is taken before the first suspension; nothing of `this` is touched after it.
    QJsonObject stored;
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
    cache_.remove(key);
    co_await _saveCache();
}

QCoro::Task<std::optional<QString>> KodikApiService::lookupPublicAddress(QString lookupUrl)
{
    if (lookupUrl.isEmpty())
        co_return std::nullopt;
    HttpRequest request;
    request.url = QUrl(lookupUrl, QUrl::StrictMode);
    const HttpOutcome outcome = co_await MyClient::instance().send(request, kIpLookupTimeoutMs);
    if (!outcome.response || outcome.response->statusCode != 200 || outcome.response->body.size() > kMaxIpLookupBytes)
        co_return std::nullopt;
    const QString text = QString::fromUtf8(outcome.response->body).trimmed();
    QHostAddress address;
    if (text.isEmpty() || text.contains(QLatin1Char('%')) || !address.setAddress(text))
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<HttpResponse>> KodikApiService::_getKodikResponse(QUrl url)
{
    using namespace kodik_api_service_detail;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        HttpRequest request;
        request.url = url;
        const HttpOutcome outcome = co_await MyClient::instance().send(request, kAttemptTimeoutMs);
        const QString attemptText = QString::number(attempt) + QStringLiteral("): ");
        if (outcome.response) {
            const int status = outcome.response->statusCode;
            qCDebug(lcKodik).noquote() << QStringLiteral("Kodik response code ") + QString::number(status);
            if (status == 200 && outcome.response->body.size() > kMaxAnswerBytes) {
                qCDebug(lcKodik).noquote() << QStringLiteral("Kodik client error (attempt ") + attemptText
                        + QStringLiteral("HttpException: Answer larger than %1 bytes").arg(kMaxAnswerBytes);
            } else if (!retryableStatus(status) || attempt == kMaxAttempts) {
                co_return outcome.response;
            }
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
    const QDateTime deadline = now.addSecs(kCacheLifetimeSecs);
    const QString d = deadlineText(deadline);
    const QString s = signature(link, address, d, signingKey_);
    const QUrl url = requestUrl(host_, link, token_, address, d, s);
    AliveWatcher alive = alive_.watch();
    const std::optional<HttpResponse> response = co_await _getKodikResponse(url);
    if (!response || response->statusCode != 200)
        co_return KodikEpisodeDataResponse::failure();
    KodikEpisodeDataResponse parsed = _parseResponse(response->body);
    if (alive) {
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
    const QString address = serverAddress ? *serverAddress : lookedUp.value_or(QString());
    const QString key = cacheKey(link, address);
    const QDateTime now = Clock::instance().now().toUTC();

    if (auto it = cache_.constFind(key); it != cache_.constEnd()) {
        if (it->expiresAt > now) {
            std::optional<KodikEpisodeDataResponse> cached = readResponse(it->value.toUtf8());
            if (cached)
                co_return std::move(*cached);
            // A stored answer that no longer reads is dropped like an expired one.
        }
        spawn(_evictAndSave(key));
    }

    std::shared_ptr<SingleFlight<KodikEpisodeDataResponse>>& slot = inFlight_[key];
    if (!slot)
        slot = std::make_shared<SingleFlight<KodikEpisodeDataResponse>>();
    const std::shared_ptr<SingleFlight<KodikEpisodeDataResponse>> flight = slot;
    SingleFlight<KodikEpisodeDataResponse>::Factory factory = [this, link, address, key, now] {
        return signedRequest(link, address, key, now);
    };
    std::optional<KodikEpisodeDataResponse> result;
    std::exception_ptr error;
    try {
        result = co_await flight->run(std::move(factory));
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) {
        const auto it = inFlight_.constFind(key);
        if (it != inFlight_.constEnd() && it.value() == flight && !flight->inFlight())
            inFlight_.erase(it);
    }
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}
