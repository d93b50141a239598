/*
 * Converts a row of titles to JSON array text and back. An empty row is written as "[]" and reads
 * back as an empty list, which differs from the "nothing" given for unreadable text.
 */
#include "home_page/models/home_row_cache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "utils/json_read.h"

namespace HomeRowCache {

std::optional<QList<AnimePtr>> read(const QByteArray& text)
{
    const auto array = Json::parseArray(text);
    if (!array)
        return std::nullopt;
    QList<AnimePtr> out;
    out.reserve(array->size());
    for (const QJsonValue& v : *array) {
        // One bad element rejects the whole row instead of shortening it.
        if (!v.isObject())
            return std::nullopt;
        AnimePtr a = Anime::fromJsonList(v.toObject());
        if (!a)
            return std::nullopt;
        out.append(std::move(a));
    }
    return out;
}

QString write(const QList<AnimePtr>& titles)
{
    QByteArray out = "[";
    for (int i = 0; i < titles.size(); ++i) {
        if (i > 0)
            out += ',';
        // Every pointer must be non-null.
        out += titles[i]->toJsonListText();
    }
    out += ']';
    return QString::fromUtf8(out);
}

} // namespace HomeRowCache
