/*
 * Reads an update manifest and decides whether an offered version is newer than the installed one.
 * Only the version number is required for reading, and a version that cannot be split into numbers
 * never counts as newer.
 */
#include "home_page/models/update_manifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include "utils/json_read.h"

QString UpdateManifest::tooLargeText()
{
    return QStringLiteral("manifest larger than %1 bytes").arg(kMaxBytes);
}

std::optional<UpdateManifest> UpdateManifest::read(const QByteArray& body, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<UpdateManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before parsing, so an oversized body costs no parse; exactly kMaxBytes still passes.
    if (body.size() > kMaxBytes)
        return fail(tooLargeText());
    const auto json = Json::parseObject(body);
    if (!json)
        return fail(QStringLiteral("manifest is not a JSON object"));
    const QJsonValue version = json->value(QStringLiteral("versionNumber"));
    if (!version.isString())
        return fail(QStringLiteral("\"versionNumber\" is missing or not a text"));
    UpdateManifest m;
    m.versionNumber = version.toString();
    const QJsonValue build = json->value(QStringLiteral("buildNumber"));
    // Text, numbers and booleans are all stored as text, so 42 and "42" both give "42". Any other
    // kind leaves the field at its default.
    if (build.isString())
        m.buildNumber = build.toString();
    else if (build.isDouble())
        m.buildNumber = Json::optInt(build) ? QString::number(*Json::optInt(build)) : QString::number(build.toDouble());
    else if (build.isBool())
        m.buildNumber = build.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    m.message = Json::optString(*json, u"message");
    m.downloadUrl = Json::optString(*json, u"downloadUrl");
    return m;
}

QList<qint64> UpdateManifest::versionParts(const QString& version)
{
    QString core = version.trimmed();
    // "1.4.0-beta+7" loses "+7", then "-beta", and gives 1, 4, 0.
    core = core.section(QLatin1Char('+'), 0, 0);
    core = core.section(QLatin1Char('-'), 0, 0);
    if (core.isEmpty())
        return {};
    QList<qint64> parts;
    for (const QString& piece : core.split(QLatin1Char('.'))) {
        // toLongLong() alone would accept spaces around a number, so the digits are checked
        // separately; ok catches values beyond 64 bits. An empty piece, as in "1..2", voids the
        // whole version.
        bool digitsOnly = !piece.isEmpty();
        for (QChar c : piece)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        if (!digitsOnly || !ok)
            return {};
        parts.append(n);
    }
    return parts;
}

bool UpdateManifest::isNewerVersion(const QString& offered, const QString& installed)
{
    const QList<qint64> a = versionParts(offered);
    const QList<qint64> b = versionParts(installed);
    if (a.isEmpty() || b.isEmpty())
        return false;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Missing parts count as 0, so 1.2 equals 1.2.0. Comparing numbers puts 1.10 above 1.9,
        // since 10 > 9.
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    // Versions that differ only after "+" or "-" end here as equal.
    return false;
}
