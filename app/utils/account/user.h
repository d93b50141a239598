#pragma once
// The signed-in account as the backend returns it after a sign-in and as the store keeps it
// between runs. Records are never changed after they are built: the session replaces the whole
// User.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "utils/account/user_rank.h"

class User {
public:
    qint64 userId = 0;
    QString name;
    std::optional<QString> email;
    QString token;            // access token (bearer)
    bool error = false;       // the backend's failure flag of a sign-in reply
    bool isAdmin = false;
    std::optional<QString> image;  // avatar address
    QDateTime tokenCreated;
    std::optional<QString> googleEmail;
    std::optional<QString> vkEmail;
    QString refreshToken;
    UserRank rank;

    // Linked accounts: an empty e-mail text still counts as linked.
    bool isVk() const { return vkEmail.has_value(); }
    bool isGoogle() const { return googleEmail.has_value(); }

    // Strict: userId (integer), name, token (text), error, isAdmin (boolean), tokenCreated
    // (ISO-8601 text) and rank (object) must be present with those types; email, image,
    // googleEmail and vkEmail may be absent or null. Anything else gives no record.
    static std::optional<User> fromJson(const QJsonObject& json);
    // Parses the JSON text that toJsonText wrote; no record for anything unreadable.
    static std::optional<User> fromJsonText(const QByteArray& text);

    // All twelve keys, none written as null; tokenCreated as ISO-8601 text ("Z" for UTC).
    QJsonObject toJson() const;
    // The same object as compact text with the keys in field order: userId, name, email, token,
    // error, isAdmin, image, tokenCreated, googleEmail, vkEmail, refreshToken, rank.
    QByteArray toJsonText() const;

    bool operator==(const User& other) const = default;
};
