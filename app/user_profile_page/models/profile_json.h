#pragma once
// Strict reads for the profile's records (profile, last comments, statistics, activity, avatars).
//
// A required key must be present, non-null and of its JSON type; an optional key may be missing or
// null but, when present, must have its type. The first violation is kept (key and reason) and
// later reads give defaults, so a reader reads straight through and checks `ok()` once.
// (The title records' reader sits above this folder in the layers, so the profile keeps this small
// one of its own.)
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class ProfileJson {
public:
    ProfileJson(const QJsonObject& json, const char* record) : json_(json), record_(record) {}

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Copies the error into `out` (when given); returns ok().
    bool finish(QString* out) const;
    void fail(const QString& key, const QString& reason);

    qint64 reqInt(const QString& key);
    std::optional<qint64> optInt(const QString& key);
    // Any JSON number, integer or real.
    std::optional<double> optNumber(const QString& key);
    QString reqString(const QString& key);
    std::optional<QString> optString(const QString& key);
    bool reqBool(const QString& key);
    std::optional<bool> optBool(const QString& key);
    QJsonObject reqObject(const QString& key);
    // Missing or null gives an empty array.
    QJsonArray optArray(const QString& key);
    // A required ISO-8601 date-time text.
    QDateTime reqDateTime(const QString& key);
    std::optional<QDateTime> optDateTime(const QString& key);
    // Present and not null, of any type.
    QJsonValue reqAny(const QString& key);

    // Reads a JSON array of objects with `read` ((const QJsonObject&, QString*) -> std::optional<T>);
    // nothing (and `error` set) when `body` is not an array or one element cannot be read.
    template <typename T, typename Read>
    static std::optional<QList<T>> readList(const QJsonValue& body, Read read, QString* error = nullptr)
    {
        if (!body.isArray()) {
            if (error)
                *error = QStringLiteral("the reply is not a list");
            return std::nullopt;
        }
        const QJsonArray array = body.toArray();
        QList<T> out;
        out.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            QString err;
            std::optional<T> item;
            if (array.at(i).isObject())
                item = read(array.at(i).toObject(), &err);
            else
                err = QStringLiteral("is not an object");
            if (!item) {
                if (error)
                    *error = QStringLiteral("[%1] ").arg(i) + err;
                return std::nullopt;
            }
            out.append(std::move(*item));
        }
        return out;
    }

private:
    QJsonValue value(const QString& key, bool required);

    QJsonObject json_;
    const char* record_;
    QString error_;
};
