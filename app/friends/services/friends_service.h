#pragma once
// The backend client of the friends feature: the lists of users (own friends, sent and received
// requests, another user's friends, user search, the friends a title can be suggested to) and every
// change of a friendship or suggestion. Each holder that needs it makes its own instance.
//
// Every parameter travels in the query string; "userId" is always the signed-in user's id read
// from the preference store at call time ("0" when nobody is signed in), "friendId" the other
// user's. Reads give the list on status 200 and none on any other outcome (other status, failed
// request, an answer the reader refuses). Changes give true exactly on status 200. Nothing throws.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "friends/models/friend.h"
#include "utils/url_encoder.h"

class ApiService;

class FriendsService {
public:
    using FriendList = std::optional<QList<FriendPtr>>;

    FriendsService();
    ~FriendsService();

    // GET "Friend" with "id": the friends of user `id`.
    QCoro::Task<FriendList> getFriends(qint64 id);
    // GET "SentPendings" with "id": the requests user `id` sent.
    QCoro::Task<FriendList> getRequests(qint64 id);
    // GET "GetPendings" with "id": the requests user `id` received.
    QCoro::Task<FriendList> getPendings(qint64 id);
    // GET "UserByName" with "name" (unchanged), "userId", "count", "skip", in that order.
    QCoro::Task<FriendList> findFriends(int count, int skip, QString name);
    // GET "GetFriendsToSuggest" with "userId" and "animeId".
    QCoro::Task<FriendList> friendsToSuggested(qint64 animeId);

    // POST "AddPendingFriend" with "userId", "friendId"; body the JSON text null.
    QCoro::Task<bool> sendRequest(qint64 friendId);
    // POST "AcceptPending" with "userId", "friendId"; body null.
    QCoro::Task<bool> acceptPending(qint64 friendId);
    // POST "DeclinePending" with "userId", "friendId"; body null. Declines a received request and
    // cancels a sent one alike.
    QCoro::Task<bool> declinePending(qint64 friendId);
    // POST "AddBestFriend" with "userId", "friendId"; body null.
    QCoro::Task<bool> pin(qint64 friendId);
    // DELETE "Friend" with "userId", "friendId"; no body.
    QCoro::Task<bool> removeFriend(qint64 friendId);
    // DELETE "RemoveBestFriend" with "userId", "friendId"; no body.
    QCoro::Task<bool> unpin(qint64 friendId);
    // POST "AddSuggestion" with "userId", "friendId" (ids joined with ",", list order; empty for no
    // friends) and "animeId"; body {}.
    QCoro::Task<bool> addSuggestion(QList<FriendPtr> friends, QString animeId);

    // The "friendId" text of a suggestion.
    static QString joinIds(const QList<FriendPtr>& friends);

private:
    QCoro::Task<FriendList> readList(QString method, QueryItems query);
    QCoro::Task<bool> postChange(QString method, qint64 friendId);
    QCoro::Task<bool> deleteChange(QString method, qint64 friendId);

    std::unique_ptr<ApiService> api_;
};
