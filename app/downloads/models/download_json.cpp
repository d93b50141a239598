/*
 * Lookups that turn an enumeration's stored text back into a value, answering nothing when there
 * is no match.
 */
#include "downloads/models/download_json.h"

#include "utils/json_read.h"

std::optional<QString> enumText(const ModelJsonReader& r, const QString& key)
{
    // Goes past the reader's own accessors, so a mistyped value leaves r.ok() as it was.
    const QJsonValue v = r.json().value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<EpisodeQuality> episodeQualityFromName(const QString& name)
{
    for (EpisodeQuality q : {EpisodeQuality::unsupported, EpisodeQuality::microSd, EpisodeQuality::sd,
                             EpisodeQuality::hd, EpisodeQuality::fhd}) {
        if (episodeQualityName(q) == name)
            return q;
    }
    return std::nullopt;
}
