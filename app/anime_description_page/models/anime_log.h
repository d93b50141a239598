#pragma once
// One entry of the update log: a title whose record changed, with the Russian text of the change.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "anime_description_page/models/anime.h"
#include "utils/user_anime_state.h"

class AnimeLog {
public:
    qint64 id = 0;
    qint64 animeId = 0;
    QString infoRuss;
    QDateTime date;
    std::optional<UserAnimeState> userState;
    qint64 kind = 0;
    std::optional<QString> fullImageLink;
    std::optional<QString> malImage;
    // Holder of a placeholder title of `animeId` whose list state is `userState`.
    AnimeProviderPtr animeProvider;

    // Required: "id", "animeId", "kind", "userRating" (integers), "infoRuss", "animeImage",
    // "infoEng" (texts), "date" (ISO-8601 text). "userState", "fullImageLink" and "malImage" may
    // be null or missing. Nothing, and `error` set, for a badly shaped object.
    static std::optional<AnimeLog> fromJson(const QJsonObject& json, QString* error = nullptr);
    // Every element; nothing when any element is not an object of that shape.
    static std::optional<QList<AnimeLog>> listFromJson(const QJsonValue& json, QString* error = nullptr);
};
