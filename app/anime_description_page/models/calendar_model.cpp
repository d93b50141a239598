/*
 * Builds the calendar in one pass, all or nothing: one value that cannot be read discards the days
 * already collected. fromJsonValue only checks the outer shape and leaves the rest to fromJson.
 */
#include "anime_description_page/models/calendar_model.h"

#include <QJsonArray>

#include "anime_description_page/providers/anime_provider.h"

std::optional<CalendarModel> CalendarModel::fromJson(const QJsonObject& json, QString* error)
{
    CalendarModel model;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        if (!it->isArray()) {
            if (error)
                *error = QStringLiteral("CalendarModel: \"%1\" is not a list").arg(it.key());
            return std::nullopt;
        }
        const auto titles = Anime::listFromJson(it->toArray(), error);
        if (!titles)
            return std::nullopt;
        QList<AnimeProviderPtr> holders;
        holders.reserve(titles->size());
        for (const AnimePtr& anime : *titles)
            holders.append(std::make_shared<AnimeProvider>(anime));
        // Both members are filled in the same step, so each entry of `days` has its list in
        // `animes`. A day whose array is empty is still named, with an empty list.
        model.days.append(it.key());
        model.animes.insert(it.key(), holders);
    }
    return model;
}

std::optional<CalendarModel> CalendarModel::fromJsonValue(const QJsonValue& json, QString* error)
{
    if (!json.isObject()) {
        if (error)
            *error = QStringLiteral("CalendarModel: the answer is not an object");
        return std::nullopt;
    }
    return fromJson(json.toObject(), error);
}
