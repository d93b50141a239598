#pragma once
// The weekly release calendar: for each day key of the answer ("monday" … "sunday") the titles
// released that day, one title holder per title, in answer order.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "anime_description_page/models/anime.h"

class CalendarModel {
public:
    // The day keys of the answer (the JSON reader gives them sorted; the screen reads them by name).
    QStringList days;
    QHash<QString, QList<AnimeProviderPtr>> animes;

    // The titles of `day`; empty for a day the answer did not name.
    QList<AnimeProviderPtr> animesOf(const QString& day) const { return animes.value(day); }

    // Every value must be an array of titles in the short form; nothing (and `error` set) when
    // one is not.
    static std::optional<CalendarModel> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The same for any JSON value; an answer that is not an object gives nothing.
    static std::optional<CalendarModel> fromJsonValue(const QJsonValue& json, QString* error = nullptr);
};
