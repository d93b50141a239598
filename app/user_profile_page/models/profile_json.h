#pragma once
// Strict reads for the profile's records (profile, last comments, statistics, activity, avatars).
//
// A required key must be present, non-null and of its JSON type; an optional key may be missing or
// null but, when present, must have its type. The first violation is kept (key and reason) and
// later reads give defaults, so a reader reads straight through and checks `ok()` once.
// The core's strict reader with the few reads the profile's records add.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "utils/model_json_reader.h"

class ProfileJson : public ModelJsonReader {
public:
    using ModelJsonReader::ModelJsonReader;

    // Any JSON number, integer or real.
    std::optional<double> optNumber(const QString& key) { return optDouble(key); }
    // Missing or null gives nothing; any other value must be an ISO-8601 date-time text.
    std::optional<QDateTime> optDateTime(const QString& key) { return nullableDateTime(key); }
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

};
