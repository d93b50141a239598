#include "downloads/models/download_json.h"

#include "utils/json_read.h"

std::optional<QString> DownloadJsonReader::optText(const QString& key)
{
    const QJsonValue v = o_.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        fail(key);
        return std::nullopt;
    }
    return v.toString();
}

QString DownloadJsonReader::requiredText(const QString& key)
{
    auto v = optText(key);
    if (!v)
        fail(key);
    return v.value_or(QString());
}

std::optional<qint64> DownloadJsonReader::optInt(const QString& key)
{
    const QJsonValue v = o_.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    auto i = Json::optInt(v);
    if (!i)
        fail(key);
    return i;
}

qint64 DownloadJsonReader::requiredInt(const QString& key)
{
    auto v = optInt(key);
    if (!v)
        fail(key);
    return v.value_or(0);
}

std::optional<double> DownloadJsonReader::optNumber(const QString& key)
{
    const QJsonValue v = o_.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble()) {
        fail(key);
        return std::nullopt;
    }
    return v.toDouble();
}

bool DownloadJsonReader::boolOr(const QString& key, bool def)
{
    const QJsonValue v = o_.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isBool()) {
        fail(key);
        return def;
    }
    return v.toBool();
}

std::optional<QString> DownloadJsonReader::enumText(const QString& key) const
{
    const QJsonValue v = o_.value(key);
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
