#pragma once
// Typed JSON reads that never throw: each getter gives the documented default when the key is
// absent or holds another type. Integers keep 64-bit precision (Qt 6 keeps JSON integers exact).
// OrderedJsonWriter writes objects whose key order is fixed by a wire or file format (QJsonObject
// sorts its keys).
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace Json {

// Parses `bytes` as a JSON object / array / any value; nothing (and `error` set) on bad input.
std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error = nullptr);
std::optional<QJsonArray> parseArray(const QByteArray& bytes, QString* error = nullptr);
std::optional<QJsonValue> parseValue(const QByteArray& bytes, QString* error = nullptr);

// Integers: JSON numbers with an integral value (a double like 3.0 counts; 3.5 does not).
std::optional<qint64> optInt(const QJsonValue& v);
std::optional<qint64> optInt(const QJsonObject& o, QStringView key);
qint64 toInt(const QJsonObject& o, QStringView key, qint64 def = 0);
// Integers that may also arrive as decimal text ("42").
std::optional<qint64> optIntLenient(const QJsonObject& o, QStringView key);

std::optional<double> optDouble(const QJsonObject& o, QStringView key);
double toDouble(const QJsonObject& o, QStringView key, double def = 0.0);

std::optional<QString> optString(const QJsonObject& o, QStringView key);
QString toString(const QJsonObject& o, QStringView key, const QString& def = {});

std::optional<bool> optBool(const QJsonObject& o, QStringView key);
bool toBool(const QJsonObject& o, QStringView key, bool def = false);

std::optional<QJsonObject> optObject(const QJsonObject& o, QStringView key);
QJsonArray toArray(const QJsonObject& o, QStringView key);

// A date-time text read with the tolerant ISO-8601 reader; nothing when absent or unreadable.
std::optional<QDateTime> optDateTime(const QJsonObject& o, QStringView key);

// Compact JSON text of a value (strings properly escaped).
QByteArray encode(const QJsonValue& v);

} // namespace Json

// Builds a JSON object with keys in insertion order.
class OrderedJsonWriter {
public:
    OrderedJsonWriter& add(const QString& key, const QJsonValue& value);
    OrderedJsonWriter& add(const QString& key, const OrderedJsonWriter& nested);
    // Adds raw, already encoded JSON text.
    OrderedJsonWriter& addRaw(const QString& key, const QByteArray& json);
    // Compact form, or indented with `indent` spaces per level when indent > 0.
    QByteArray toJson(int indent = 0) const;
    bool isEmpty() const { return entries_.isEmpty(); }

    // A JSON array of already encoded items, in the given order: "[]" when empty, else compact, or
    // one item per line indented with `indent` spaces (nested line breaks re-indented) when
    // indent > 0. Items written by toJson(indent) nest at the right depth.
    static QByteArray arrayJson(const QList<QByteArray>& items, int indent = 0);

private:
    QList<std::pair<QString, QByteArray>> entries_;
};
