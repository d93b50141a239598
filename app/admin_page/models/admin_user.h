#pragma once
// A user as the console's user list shows it ("GetUsers"). Required keys: userId (integer), name
// and imageUrl (texts), banned (boolean), lastOnline (date-time text); "avatarId" (integer or
// null) is checked and not kept. Anything else gives no record.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class AdminUser {
public:
    qint64 userId = 0;
    QString name;
    bool banned = false;  // toggled by moderators
    QString imageUrl;     // an address, or the number of a built-in picture
    QDateTime lastOnline;

    // Run-time only: a ban or unban request runs (written by the user list holder).
    bool isBusy = false;

    static std::optional<AdminUser> fromJson(const QJsonObject& json, QString* error = nullptr);
};
