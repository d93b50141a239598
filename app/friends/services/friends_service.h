#pragma once
// The backend client of the friends feature; the title page's suggest dialog uses its two title
// calls. Reads give the list or none; changes give true exactly on status 200. Nothing throws.
#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

#include "friends/models/friend.h"

class ApiService;

class FriendsService {
public:
    FriendsService();
    ~FriendsService();

    // GET "GetFriendsToSuggest" with "userId" and "animeId".
    QCoro::Task<std::optional<QList<FriendPtr>>> friendsToSuggested(qint64 animeId);
    // POST "AddSuggestion" with "userId", "friendId" (ids joined with ",") and "animeId"; body {}.
    QCoro::Task<bool> addSuggestion(QList<FriendPtr> friends, QString animeId);

    // The "friendId" text of a suggestion.
    static QString joinIds(const QList<FriendPtr>& friends);

private:
    std::unique_ptr<ApiService> api_;
};
