/*
 * Turns a list of history entries into one JSON array text and back. Reading is all or nothing: a
 * single element that is no object, or that yields no entry, discards the whole list.
 */
#include "last_watch/models/last_watched_cache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "utils/json_read.h"

namespace LastWatchedCache {

std::optional<QList<std::shared_ptr<LastWatchedAnime>>> read(const QByteArray& text)
{
    const auto array = Json::parseArray(text);
    if (!array)
        return std::nullopt;
    QList<std::shared_ptr<LastWatchedAnime>> out;
    out.reserve(array->size());
    for (const QJsonValue& v : *array) {
        if (!v.isObject())
            return std::nullopt;
        auto entry = LastWatchedAnime::fromJsonList(v.toObject());
        if (!entry)
            return std::nullopt;
        out.append(std::move(entry));
    }
    return out;
}

QString write(const QList<std::shared_ptr<LastWatchedAnime>>& entries)
{
    QByteArray out = "[";
    // The comma goes before each entry but the first: no entries give "[]", two give "[a,b]".
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0)
            out += ',';
        out += entries[i]->toJsonListText();
    }
    out += ']';
    return QString::fromUtf8(out);
}

} // namespace LastWatchedCache
