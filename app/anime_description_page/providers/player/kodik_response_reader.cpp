// Readers of the link API's answer and of the stored answer cache: plain functions over text that
// never raise.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "anime_description_page/providers/player/kodik_api_service.h"
#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace kodik_response_reader_detail {

// The keys of the answer's "links" object in the answer's order (QJsonObject sorts them). The body
// has already been read by QJsonDocument, so it is valid JSON of bounded depth.
std::vector<QString> linkKeyOrder(const QByteArray& body)
{
    std::vector<QString> keys;
    // The last argument turns exceptions off: bad input gives a discarded value, which fails the
    // is_object test below and yields an empty list.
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

bool fail(QString* error, const QString& text)
{
    // The error text is optional; getEpisodeData reads cached answers without asking for one.
    if (error)
        *error = text;
    return false;
}

} // namespace kodik_response_reader_detail

std::optional<KodikEpisodeDataResponse> KodikApiService::readResponse(const QByteArray& body, QString* error)
{
    using kodik_response_reader_detail::fail;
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
    // A missing or null "links" is no fault: the result then has an empty link list and still
    // counts as a success.
    if (!links.isUndefined() && !links.isNull()) {
        if (!links.isObject()) {
            fail(error, QStringLiteral("\"links\" is not an object"));
            return std::nullopt;
        }
        const QJsonObject linkObject = links.toObject();
        std::vector<QString> order = kodik_response_reader_detail::linkKeyOrder(body);
        // For a body listing "360", "720", "1080", QJsonObject alone would give "1080", "360",
        // "720", since it sorts keys as text. The separately read order is used only when its
        // count matches.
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
            // A null entry becomes an empty object here, so its key still gets a link, with an
            // empty address.
            const QJsonObject fields = entry.toObject();
            QString src;
            bool found = false;
            for (const char* name : {"Src", "src"}) {
                const QJsonValue v = fields.value(QLatin1String(name));
                // A null "Src" falls through to "src". An empty text counts as found and ends the
                // search, while a value of another type fails the whole answer without trying
                // "src".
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
    // Unlike "links", a "segments" value of the wrong type is ignored and does not fail the
    // answer.
    if (segments.isObject())
        result.segments = KodikSegments::fromJson(segments.toObject());
    // Set only after every check has passed; each fault above returns nothing, so a half-filled
    // result never gets out.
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
        // Expiry is not a fault: the entry is skipped and reading goes on. With both times at
        // 12:00 it is already expired.
        if (now >= *expiresAt)
            continue;
        // The body is stored unchecked. Whether it still reads as an answer shows only when
        // getEpisodeData finds it.
        into.insert(it.key(), CacheEntry{value.toString(), expiresAt->toUTC()});
    }
    return true;
}
