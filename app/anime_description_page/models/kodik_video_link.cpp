/*
 * Sorts stream links into quality tiers and reads skip ranges. Nothing here reports an error:
 * unknown keys and badly shaped values fall back to defaults.
 */
#include "anime_description_page/models/kodik_video_link.h"

#include <QJsonArray>
#include <QJsonValue>

// Members are initialised in the order of their declaration, so `quality` is worked out from the
// stored `qualityKey`, not from the parameter already moved from. `qualityKey` must stay declared
// before `quality`.
KodikVideoLink::KodikVideoLink(QString key, QString source)
    : qualityKey(std::move(key)), src(std::move(source)), quality(qualityOfKey(qualityKey))
{
}

EpisodeQuality KodikVideoLink::qualityOfKey(const QString& key)
{
    if (key == QLatin1String("360"))
        return EpisodeQuality::sd;
    if (key == QLatin1String("480"))
        return EpisodeQuality::hd;
    if (key == QLatin1String("720"))
        return EpisodeQuality::fhd;
    return EpisodeQuality::unsupported;
}

namespace kodik_video_link_detail {

double secondsOf(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        // " 12.5 " gives 12.5, while "1:30" is not a number and gives 0.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

} // namespace kodik_video_link_detail

SegmentRange SegmentRange::fromJson(const QJsonObject& json)
{
    SegmentRange r;
    r.start = kodik_video_link_detail::secondsOf(json.value(QLatin1String("start")));
    r.end = kodik_video_link_detail::secondsOf(json.value(QLatin1String("end")));
    return r;
}

KodikSegments KodikSegments::fromJson(const QJsonObject& json)
{
    KodikSegments s;
    const QJsonValue skip = json.value(QLatin1String("skip"));
    if (!skip.isArray())
        return s;
    for (const QJsonValue& v : skip.toArray()) {
        // An object lacking both members still adds a range, from 0 to 0.
        if (v.isObject())
            s.skip.append(SegmentRange::fromJson(v.toObject()));
    }
    return s;
}
