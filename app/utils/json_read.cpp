/*
 * Parses JSON text, reads typed fields out of objects and writes objects with their keys in a
 * chosen order. The opt functions give no value when a key is missing, null or of another type,
 * and the to functions build on that by putting a default in its place. OrderedJsonWriter keeps
 * each value as encoded text in the order added, since QJsonObject would sort the keys, and toJson
 * only joins and indents these pieces.
 */
#include "utils/json_read.h"

#include <cmath>

#include "utils/iso8601.h"

namespace Json {

std::optional<QJsonValue> parseValue(const QByteArray& bytes, QString* error)
{
    // QJsonDocument only takes objects and arrays at the top; wrap to read any value.
    QJsonParseError pe{};
    // "5" becomes "[5]" and its one element is the answer. Empty input gives "[]" and "1,2" gives
    // two elements; the size check refuses both.
    const QByteArray wrapped = "[" + bytes + "]";
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        // `error` may be null, and it is left untouched on success.
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not one JSON value");
        return std::nullopt;
    }
    return doc.array().at(0);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes, QString* error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a JSON array");
        return std::nullopt;
    }
    return doc.array();
}

std::optional<qint64> optInt(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
    if (i != std::numeric_limits<qint64>::min() || v.toDouble() == double(i))
        return i;
    const double d = v.toDouble();
    // Whole numbers only, and below 9.2e18 so that the cast stays within qint64, which ends near
    // 9.22e18; casting a larger double would be undefined.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
        return qint64(d);
    return std::nullopt;
}

std::optional<qint64> optInt(const QJsonObject& o, QStringView key)
{
    return optInt(o.value(key));
}

qint64 toInt(const QJsonObject& o, QStringView key, qint64 def)
{
    // The default also stands in for a fraction such as 1.5, not just for a missing key.
    return optInt(o, key).value_or(def);
}

std::optional<qint64> optIntLenient(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isString()) {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        // " 42 " gives 42, but the string "4.0" gives no value, although the number 4.0 is read as
        // 4.
        return ok ? std::optional<qint64>(i) : std::nullopt;
    }
    return optInt(v);
}

std::optional<double> optDouble(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

double toDouble(const QJsonObject& o, QStringView key, double def)
{
    return optDouble(o, key).value_or(def);
}

std::optional<QString> optString(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

QString toString(const QJsonObject& o, QStringView key, const QString& def)
{
    // An empty string in the JSON is a value and is returned as it is; the default doesn't replace
    // it.
    return optString(o, key).value_or(def);
}

std::optional<bool> optBool(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

bool toBool(const QJsonObject& o, QStringView key, bool def)
{
    return optBool(o, key).value_or(def);
}

std::optional<QJsonObject> optObject(const QJsonObject& o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QJsonArray toArray(const QJsonObject& o, QStringView key)
{
    // A missing key or another type gives an empty array, so callers can loop without a check but
    // can't tell it from an array that was empty.
    return o.value(key).toArray();
}

std::optional<QDateTime> optDateTime(const QJsonObject& o, QStringView key)
{
    const auto s = optString(o, key);
    if (!s)
        return std::nullopt;
    // A missing field and text that doesn't parse both come back as no value.
    return Iso8601::parse(*s);
}

QByteArray encode(const QJsonValue& v)
{
    // The value is wrapped in an array, as in parseValue, and the two brackets are cut off: "[5]"
    // gives "5". An undefined value becomes null.
    QByteArray out = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return out.mid(1, out.size() - 2);
}

} // namespace Json

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, const QJsonValue& value)
{
    // Entries are appended without looking for the key, so adding a key twice writes it twice.
    entries_.append({key, Json::encode(value)});
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, const OrderedJsonWriter& nested)
{
    // The nested object is encoded now, on one line; later changes to `nested` don't show, and an
    // outer indent doesn't spread it out.
    entries_.append({key, nested.toJson()});
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::addRaw(const QString& key, const QByteArray& json)
{
    // The text is taken unchecked, so it must be one valid JSON value. It may span lines;
    // toJson(indent) shifts them.
    entries_.append({key, json});
    return *this;
}

QByteArray OrderedJsonWriter::toJson(int indent) const
{
    if (entries_.isEmpty())
        return "{}";
    QByteArray out = "{";
    const QByteArray pad(indent, ' ');
    bool first = true;
    for (const auto& [key, value] : entries_) {
        if (!first)
            out += ',';
        first = false;
        if (indent > 0)
            out += '\n' + pad;
        out += Json::encode(QJsonValue(key));
        out += indent > 0 ? ": " : ":";
        // Line breaks inside JSON strings are escaped, so a raw one is layout only and padding may
        // follow it. Each level adds its own pad, which makes nested text line up.
        if (indent > 0 && value.contains('\n'))
            out += QByteArray(value).replace("\n", "\n" + pad);
        else
            out += value;
    }
    if (indent > 0)
        out += '\n';
    out += '}';
    return out;
}

// Each item must already be JSON text; it is joined as it is, and its inner lines are shifted only
// when there is an indent.
QByteArray OrderedJsonWriter::arrayJson(const QList<QByteArray>& items, int indent)
{
    if (items.isEmpty())
        return "[]";
    QByteArray out = "[";
    const QByteArray pad(indent, ' ');
    bool first = true;
    for (const QByteArray& item : items) {
        if (!first)
            out += ',';
        first = false;
        if (indent > 0) {
            out += '\n' + pad;
            out += QByteArray(item).replace("\n", "\n" + pad);
        } else {
            out += item;
        }
    }
    if (indent > 0)
        out += '\n';
    out += ']';
    return out;
}
