#pragma once
// One listed user of the friends feature (own friends, requests, search results, the friends a
// title can be suggested to). Mutable and shared by reference: holders change the status, the pin
// and the busy flag in place.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "utils/account/user_rank.h"

enum class FriendStatus { friend_, request, invite, none };

class Friend;
using FriendPtr = std::shared_ptr<Friend>;

class Friend {
public:
    qint64 userId = 0;
    QString name;
    QString imageUrl;
    FriendStatus friendStatus = FriendStatus::none;
    QDateTime lastOnline;
    UserRank rank;
    bool isBestFriend = false;
    QList<double> crown;
    bool isLoading = false; // set by holders while a request about this user runs; false when read

    // One entry; none (with the reason in `error`) when a required key is missing or of another type.
    static FriendPtr fromJson(const QJsonObject& json, QString* error = nullptr);
    // A list answer; none when it is not an array or an entry cannot be read (reading stops there).
    static std::optional<QList<FriendPtr>> fromJsonList(const QJsonValue& json, QString* error = nullptr);
    static FriendStatus statusFromWire(const QJsonValue& value);
};
