#pragma once
// One step of the rank ladder. Shared by the user record and by the comment, profile, friend and
// administration records, which all read it with the same fromJson.
#include <QColor>
#include <QJsonObject>
#include <QString>
#include <optional>

class UserRank {
public:
    qint64 rankId = 0;
    QString nameEng;
    QString nameRus;              // the name shown to users
    qint64 requiredMMR = 0;       // points required to reach the rank
    std::optional<QColor> firstColor;
    std::optional<QColor> secondColor;
    qint64 commentLength = 0;
    std::optional<qint64> userId; // owner of the entry when the backend sends one

    // Strict: rankId, nameEng, nameRus, requiredMMR and commentLength must be present with their
    // JSON types; a colour is "#RRGGBB", "#AARRGGBB", "0x…" or an ARGB integer, absent or null for
    // none. Anything else gives no record.
    static std::optional<UserRank> fromJson(const QJsonObject& json);
    // Keys in order: rankId, nameEng, nameRus, requiredMMR, firstColor, secondColor,
    // commentLength, userId. Colours as 32-bit ARGB integers, none as null.
    QJsonObject toJson() const;
    // The same object as text with the keys in the order above.
    QByteArray toJsonText() const;

    // A colour value as the backend or the store writes it; no value when it does not parse.
    static std::optional<QColor> parseColor(const QJsonValue& value);

    bool operator==(const UserRank& other) const;
};
