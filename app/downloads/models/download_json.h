#pragma once
// Strict typed reads of the download records: a key that is missing or null gives its default,
// a key that holds another JSON type than asked marks the reader failed (the whole record is then
// unreadable). Integers are integral numbers (12.0 counts, 12.5 does not). Nothing here throws.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class DownloadJsonReader {
public:
    explicit DownloadJsonReader(const QJsonObject& object) : o_(object) {}

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    void fail(const QString& key) { if (error_.isEmpty()) error_ = QStringLiteral("bad key \"%1\"").arg(key); }

    bool isAbsent(const QString& key) const { const QJsonValue v = o_.value(key); return v.isUndefined() || v.isNull(); }

    std::optional<QString> optText(const QString& key);
    QString requiredText(const QString& key);
    std::optional<qint64> optInt(const QString& key);
    qint64 requiredInt(const QString& key);
    std::optional<double> optNumber(const QString& key);
    bool boolOr(const QString& key, bool def);
    // The text of an enumeration key, or nothing (never fails).
    std::optional<QString> enumText(const QString& key) const;

private:
    QJsonObject o_;
    QString error_;
};

#include "anime_description_page/models/episode_quality.h"

// The quality whose name (`episodeQualityName`) is `name`; nothing for any other text.
std::optional<EpisodeQuality> episodeQualityFromName(const QString& name);
