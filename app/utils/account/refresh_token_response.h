#pragma once
// The backend's reply to "RefreshToken". It carries the same twelve fields as User, but only
// token, refreshToken, tokenCreated and rank are required; the others may be left out.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "utils/account/user.h"
#include "utils/account/user_rank.h"

class RefreshTokenResponse {
public:
    // Which of the optional fields the reply actually carried (absent and null count as not
    // carried for userId, name, error, isAdmin and image; for the three e-mails only an absent key
    // counts as not carried, an explicit null means "none").
    enum Field : unsigned {
        UserIdField = 1u << 0,
        NameField = 1u << 1,
        EmailField = 1u << 2,
        ErrorField = 1u << 3,
        IsAdminField = 1u << 4,
        ImageField = 1u << 5,
        GoogleEmailField = 1u << 6,
        VkEmailField = 1u << 7,
    };

    qint64 userId = 0;
    QString name;
    std::optional<QString> email;
    QString token;
    bool error = false;
    bool isAdmin = false;
    QString image;
    QDateTime tokenCreated;
    std::optional<QString> googleEmail;
    std::optional<QString> vkEmail;
    QString refreshToken;
    UserRank rank;
    unsigned presentFields = 0;

    bool has(Field field) const { return (presentFields & field) != 0; }

    // Gives the reply, or no record with `errorMessage` set: "Invalid refresh token response"
    // when token, refreshToken or tokenCreated is missing or rank is not an object; a type error
    // text when a field carries the wrong JSON type, the date or a rank field does not parse.
    static std::optional<RefreshTokenResponse> fromJson(const QJsonObject& json,
                                                        QString* errorMessage = nullptr);

    // The session user after this refresh. Token fields and rank come from the reply; a field
    // the reply left out keeps the value of `current` (the user held so far), or its default
    // when there is none.
    User toUser(const std::optional<User>& current) const;
};
