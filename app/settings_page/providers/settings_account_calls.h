#pragma once
// What the settings screen asks of the profile client for the signed-in user: the own profile
// (its name and adult-content value) and the change of the adult-content setting. The profile
// client implements it (installed with SettingsPageProvider::setAccountCallsFactory); tests hand
// in their own over the fake backend. Nothing here throws.
#include <QCoroTask>
#include <QString>
#include <optional>

#include "utils/account/user_rank.h"

class SettingsAccountCalls {
public:
    struct Profile {
        QString name;                // empty when the profile has none
        std::optional<bool> hentai;  // the backend's adult-content value, when it sends one
        std::optional<QString> imageUrl; // avatar: an address or a built-in avatar's number
        std::optional<qint64> avatarId;
        std::optional<UserRank> rank;
        std::optional<QString> email;
        std::optional<QString> appleName;
    };

    virtual ~SettingsAccountCalls() = default;
    // GET "User" with "id": the profile, or nothing when it could not be read.
    virtual QCoro::Task<std::optional<Profile>> getProfile(qint64 userId) = 0;
    // PUT "ChangeHentai": true when the backend took the value.
    virtual QCoro::Task<bool> changeHentai(bool value) = 0;
};
