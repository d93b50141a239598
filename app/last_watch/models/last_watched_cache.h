#pragma once
// The stored form of one user's cached watch history: a JSON array of entry records, in list order.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "anime_description_page/models/last_watched_anime.h"

namespace LastWatchedCache {
// The entries; nothing when the text is not a JSON array whose every element is an entry record.
std::optional<QList<std::shared_ptr<LastWatchedAnime>>> read(const QByteArray& text);
QString write(const QList<std::shared_ptr<LastWatchedAnime>>& entries);
} // namespace LastWatchedCache
