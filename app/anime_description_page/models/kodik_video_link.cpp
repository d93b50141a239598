#include "anime_description_page/models/kodik_video_link.h"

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
