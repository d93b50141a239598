#pragma once
// The stored form of one cached home row: a JSON array of titles in the short form.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "anime_description_page/models/anime.h"

namespace HomeRowCache {
// The titles; nothing when the text is not a JSON array whose every element is a short-form title.
std::optional<QList<AnimePtr>> read(const QByteArray& text);
// The array text of `titles` (each title's own key order kept).
QString write(const QList<AnimePtr>& titles);
} // namespace HomeRowCache
