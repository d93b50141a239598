#pragma once
// Reading helpers of the download records beside the strict `ModelJsonReader` (a key of another
// JSON type than asked makes the whole record unreadable; 12.0 is an integer, 12.5 is not).
// Nothing here throws.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "utils/model_json_reader.h"

// The text of an enumeration key, or nothing (never fails: an unknown or mistyped value falls back).
std::optional<QString> enumText(const ModelJsonReader& r, const QString& key);

#include "anime_description_page/models/episode_quality.h"

// The quality whose name (`episodeQualityName`) is `name`; nothing for any other text.
std::optional<EpisodeQuality> episodeQualityFromName(const QString& name);
