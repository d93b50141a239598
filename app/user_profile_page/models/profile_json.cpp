#include "user_profile_page/models/profile_json.h"

#include <cmath>

#include "utils/iso8601.h"

bool ProfileJson::finish(QString* out) const
{
    if (out)
        *out = error_;
    return ok();
}

void ProfileJson::fail(const QString& key, const QString& reason)
{
    if (error_.isEmpty())
        error_ = QString::fromLatin1(record_) + QLatin1Char('.') + key + QLatin1Char(' ') + reason;
}

QJsonValue ProfileJson::value(const QString& key, bool required)
{
    if (!ok())
        return {};
    const QJsonValue v = json_.value(key);
    if (required && (v.isUndefined() || v.isNull())) {
        fail(key, QStringLiteral("is missing"));
        return {};
    }
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

namespace profile_json_detail {
bool isWhole(double d)
{
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15;
}
} // namespace profile_json_detail

qint64 ProfileJson::reqInt(const QString& key)
{
    const QJsonValue v = value(key, true);
    if (!ok())
        return 0;
    if (!v.isDouble() || !profile_json_detail::isWhole(v.toDouble())) {
        fail(key, QStringLiteral("is not an integer"));
        return 0;
    }
    return v.toInteger();
}

std::optional<qint64> ProfileJson::optInt(const QString& key)
{
    const QJsonValue v = value(key, false);
    if (!ok() || v.isNull())
        return std::nullopt;
    if (!v.isDouble() || !profile_json_detail::isWhole(v.toDouble())) {
        fail(key, QStringLiteral("is not an integer"));
        return std::nullopt;
    }
    return v.toInteger();
}

std::optional<double> ProfileJson::optNumber(const QString& key)
{
    const QJsonValue v = value(key, false);
    if (!ok() || v.isNull())
        return std::nullopt;
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        fail(key, QStringLiteral("is not a number"));
        return std::nullopt;
    }
    return v.toDouble();
}

QString ProfileJson::reqString(const QString& key)
{
    const QJsonValue v = value(key, true);
    if (!ok())
        return {};
    if (!v.isString()) {
        fail(key, QStringLiteral("is not a text"));
        return {};
    }
    return v.toString();
}

std::optional<QString> ProfileJson::optString(const QString& key)
{
    const QJsonValue v = value(key, false);
    if (!ok() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        fail(key, QStringLiteral("is not a text"));
        return std::nullopt;
    }
    return v.toString();
}

bool ProfileJson::reqBool(const QString& key)
{
    const QJsonValue v = value(key, true);
    if (!ok())
        return false;
    if (!v.isBool()) {
        fail(key, QStringLiteral("is not a boolean"));
        return false;
    }
    return v.toBool();
}

std::optional<bool> ProfileJson::optBool(const QString& key)
{
    const QJsonValue v = value(key, false);
    if (!ok() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        fail(key, QStringLiteral("is not a boolean"));
        return std::nullopt;
    }
    return v.toBool();
}

QJsonObject ProfileJson::reqObject(const QString& key)
{
    const QJsonValue v = value(key, true);
    if (!ok())
        return {};
    if (!v.isObject()) {
        fail(key, QStringLiteral("is not an object"));
        return {};
    }
    return v.toObject();
}

QJsonArray ProfileJson::optArray(const QString& key)
{
    const QJsonValue v = value(key, false);
    if (!ok() || v.isNull())
        return {};
    if (!v.isArray()) {
        fail(key, QStringLiteral("is not a list"));
        return {};
    }
    return v.toArray();
}

QDateTime ProfileJson::reqDateTime(const QString& key)
{
    const QString text = reqString(key);
    if (!ok())
        return {};
    const auto dt = Iso8601::parse(text);
    if (!dt) {
        fail(key, QStringLiteral("is not a date"));
        return {};
    }
    return *dt;
}

std::optional<QDateTime> ProfileJson::optDateTime(const QString& key)
{
    const auto text = optString(key);
    if (!text)
        return std::nullopt;
    const auto dt = Iso8601::parse(*text);
    if (!dt)
        fail(key, QStringLiteral("is not a date"));
    return dt;
}

QJsonValue ProfileJson::reqAny(const QString& key)
{
    return value(key, true);
}
