#pragma once
// Strict, non-throwing reads for the title page's records.
//
// A required key must be present, non-null and of its JSON type; an optional key may be missing or
// null but, when present, must have its type. The first violation is remembered (key and reason)
// and every later read gives a default, so a reader reads on and checks `ok()` once at the end.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <type_traits>

class ModelJsonReader {
public:
    // `record` names the record in error texts ("Anime", "KodikStudio", …).
    ModelJsonReader(const QJsonObject& json, const char* record);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Copies the error into `out` (when given); returns ok().
    bool finish(QString* out) const;
    // Records a failure (only the first one counts).
    void fail(const QString& key, const QString& reason);
    // Takes over a nested record's error.
    void failNested(const QString& key, const QString& nestedError);

    const QJsonObject& json() const { return json_; }
    // Present and not null.
    bool has(const QString& key) const;

    qint64 reqInt(const QString& key);
    std::optional<qint64> optInt(const QString& key);
    // A number truncated toward zero to an integer (3.0 and 3.7 give 3).
    qint64 reqTruncatedInt(const QString& key);
    double reqDouble(const QString& key);
    std::optional<double> optDouble(const QString& key);
    QString reqString(const QString& key);
    std::optional<QString> optString(const QString& key);
    bool reqBool(const QString& key);
    std::optional<bool> optBool(const QString& key);
    QJsonObject reqObject(const QString& key);
    std::optional<QJsonObject> optObject(const QString& key);
    QJsonArray reqArray(const QString& key);
    // Missing or null gives an empty array.
    QJsonArray optArray(const QString& key);
    // A required text that must parse as an ISO-8601 date-time.
    QDateTime reqDateTime(const QString& key);
    // Null gives nothing; any other value must be a readable date-time text.
    std::optional<QDateTime> nullableDateTime(const QString& key);

private:
    QJsonValue value(const QString& key, bool required, const char* type);

    QJsonObject json_;
    const char* record_;
    QString error_;
};

// Reads each element of `array` (which must be objects) with `read`, a
// `(const QJsonObject&, QString*)` callable giving `std::optional<T>` or, for shared records, `T`
// itself (a shared pointer, null on failure); fails on the first bad one.
template <typename T, typename Read>
QList<T> readObjectList(ModelJsonReader& r, const QString& key, const QJsonArray& array, Read read)
{
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size() && r.ok(); ++i) {
        const QJsonValue v = array.at(i);
        if (!v.isObject()) {
            r.fail(key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), QStringLiteral("is not an object"));
            break;
        }
        QString err;
        auto item = read(v.toObject(), &err);
        if (!item) {
            r.failNested(key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), err);
            break;
        }
        if constexpr (std::is_same_v<decltype(item), T>)
            out.append(std::move(item));
        else
            out.append(std::move(*item));
    }
    return out;
}

// Reads the optional object under `key` with `read` (shaped as for readObjectList); nothing when
// the key is missing or null.
template <typename Read>
auto readNested(ModelJsonReader& r, const QString& key, Read read) -> decltype(read(QJsonObject(), nullptr))
{
    const auto obj = r.optObject(key);
    if (!obj)
        return {};
    QString err;
    auto value = read(*obj, &err);
    if (!value)
        r.failNested(key, err);
    return value;
}
