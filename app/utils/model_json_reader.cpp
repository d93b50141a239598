/*
 * Reads typed fields from one JSON object and keeps a sticky error. Getters fetch through value(),
 * which settles the missing, null and already failed cases, then check the type themselves and
 * report a mismatch with fail(). Once error_ is set, value() gives undefined and the getters fall
 * back to defaults, so a result means something only while ok() holds.
 */
#include "utils/model_json_reader.h"

#include <cmath>

#include "utils/iso8601.h"
#include "utils/json_read.h"

// Only the pointer `record` is kept, so its text must outlive the reader, as a string literal
// does.
ModelJsonReader::ModelJsonReader(const QJsonObject& json, const char* record)
    : json_(json), record_(record)
{
}

bool ModelJsonReader::finish(QString* out) const
{
    // On success `out` keeps whatever it held before.
    if (out && !ok())
        *out = error_;
    return ok();
}

void ModelJsonReader::fail(const QString& key, const QString& reason)
{
    // For record "Anime" and key "id" this builds: Anime: "id" is not an integer.
    if (error_.isEmpty())
        error_ = QString::fromLatin1(record_) + QStringLiteral(": \"") + key + QStringLiteral("\" ") + reason;
}

void ModelJsonReader::failNested(const QString& key, const QString& nestedError)
{
    // The nested text already starts with its own record name, so errors chain from outer to
    // inner. Even an empty nested error marks this reader as failed, because the prefix is never
    // empty.
    if (error_.isEmpty())
        error_ = QString::fromLatin1(record_) + QStringLiteral(": \"") + key + QStringLiteral("\": ") + nestedError;
}

bool ModelJsonReader::has(const QString& key) const
{
    // Looks at the JSON directly, so the answer stays right after a failure and records none.
    const QJsonValue v = json_.value(key);
    return !v.isUndefined() && !v.isNull();
}

// `type` only words the message for a missing key; checking the actual type is left to the caller.
QJsonValue ModelJsonReader::value(const QString& key, bool required, const char* type)
{
    // Missing and null both come back as undefined: "no value".
    if (!ok())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue v = json_.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(key, QStringLiteral("is missing (") + QLatin1String(type) + QLatin1Char(')'));
        return QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

qint64 ModelJsonReader::reqInt(const QString& key)
{
    const QJsonValue v = value(key, true, "integer");
    // A missing required key has already failed in value(), so ok() alone covers it; the optional
    // getters must also test for undefined, which is no error there.
    if (!ok())
        return 0;
    const auto i = Json::optInt(v);
    if (!i) {
        fail(key, QStringLiteral("is not an integer"));
        return 0;
    }
    return *i;
}

std::optional<qint64> ModelJsonReader::optInt(const QString& key)
{
    const QJsonValue v = value(key, false, "integer");
    if (!ok() || v.isUndefined())
        return std::nullopt;
    const auto i = Json::optInt(v);
    if (!i)
        fail(key, QStringLiteral("is not an integer"));
    return i;
}

qint64 ModelJsonReader::reqTruncatedInt(const QString& key)
{
    const QJsonValue v = value(key, true, "number");
    if (!ok())
        return 0;
    if (!v.isDouble()) {
        fail(key, QStringLiteral("is not a number"));
        return 0;
    }
    // Whole numbers take the exact route first: as a double, 9007199254740993 would become
    // 9007199254740992.
    if (const auto i = Json::optInt(v))
        return *i;
    const double d = v.toDouble();
    // Converting a double outside the qint64 range is undefined behaviour, so the limit sits just
    // below 2^63 (about 9.223e18); infinities and NaN are refused too.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
        fail(key, QStringLiteral("is out of range"));
        return 0;
    }
    // Rounds toward zero on both sides: -3.7 gives -3.
    return qint64(std::trunc(d));
}

double ModelJsonReader::reqDouble(const QString& key)
{
    const QJsonValue v = value(key, true, "number");
    if (!ok())
        return 0.0;
    if (!v.isDouble()) {
        fail(key, QStringLiteral("is not a number"));
        return 0.0;
    }
    // Integers are accepted here too, but those beyond 2^53 may be rounded.
    return v.toDouble();
}

std::optional<double> ModelJsonReader::optDouble(const QString& key)
{
    const QJsonValue v = value(key, false, "number");
    if (!ok() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble()) {
        fail(key, QStringLiteral("is not a number"));
        return std::nullopt;
    }
    return v.toDouble();
}

QString ModelJsonReader::reqString(const QString& key)
{
    const QJsonValue v = value(key, true, "text");
    if (!ok())
        return {};
    // Only the type is checked, so an empty text passes.
    if (!v.isString()) {
        fail(key, QStringLiteral("is not a text"));
        return {};
    }
    return v.toString();
}

std::optional<QString> ModelJsonReader::optString(const QString& key)
{
    const QJsonValue v = value(key, false, "text");
    if (!ok() || v.isUndefined())
        return std::nullopt;
    if (!v.isString()) {
        fail(key, QStringLiteral("is not a text"));
        return std::nullopt;
    }
    return v.toString();
}

bool ModelJsonReader::reqBool(const QString& key)
{
    const QJsonValue v = value(key, true, "flag");
    if (!ok())
        return false;
    // Nothing is coerced: 0, 1 and "true" all fail.
    if (!v.isBool()) {
        fail(key, QStringLiteral("is not a flag"));
        return false;
    }
    return v.toBool();
}

std::optional<bool> ModelJsonReader::optBool(const QString& key)
{
    const QJsonValue v = value(key, false, "flag");
    if (!ok() || v.isUndefined())
        return std::nullopt;
    if (!v.isBool()) {
        fail(key, QStringLiteral("is not a flag"));
        return std::nullopt;
    }
    return v.toBool();
}

QJsonObject ModelJsonReader::reqObject(const QString& key)
{
    const QJsonValue v = value(key, true, "object");
    if (!ok())
        return {};
    if (!v.isObject()) {
        fail(key, QStringLiteral("is not an object"));
        return {};
    }
    return v.toObject();
}

std::optional<QJsonObject> ModelJsonReader::optObject(const QString& key)
{
    const QJsonValue v = value(key, false, "object");
    if (!ok() || v.isUndefined())
        return std::nullopt;
    if (!v.isObject()) {
        fail(key, QStringLiteral("is not an object"));
        return std::nullopt;
    }
    return v.toObject();
}

QJsonArray ModelJsonReader::reqArray(const QString& key)
{
    const QJsonValue v = value(key, true, "list");
    if (!ok())
        return {};
    if (!v.isArray()) {
        fail(key, QStringLiteral("is not a list"));
        return {};
    }
    return v.toArray();
}

// A missing key, an empty list and a failure all give an empty array; ok() tells the failure apart
// and has() the missing key.
QJsonArray ModelJsonReader::optArray(const QString& key)
{
    const QJsonValue v = value(key, false, "list");
    if (!ok() || v.isUndefined())
        return {};
    if (!v.isArray()) {
        fail(key, QStringLiteral("is not a list"));
        return {};
    }
    return v.toArray();
}

QDateTime ModelJsonReader::reqDateTime(const QString& key)
{
    // reqString() reports a missing or non-text value itself, so only an unreadable text is left
    // to fail below.
    const QString text = reqString(key);
    if (!ok())
        return {};
    const auto dt = Iso8601::parse(text);
    if (!dt) {
        fail(key, QStringLiteral("is not a date-time"));
        return {};
    }
    return *dt;
}

std::optional<QDateTime> ModelJsonReader::nullableDateTime(const QString& key)
{
    const auto text = optString(key);
    if (!ok() || !text)
        return std::nullopt;
    const auto dt = Iso8601::parse(*text);
    // The empty result is returned as for a missing key, but with the error recorded.
    if (!dt)
        fail(key, QStringLiteral("is not a date-time"));
    return dt;
}
