#pragma once
// The signed-in user's three friend lists (friends, received requests, sent requests) and every
// change made on them from the friends screen. One for the whole run (the provider container's).
//
// loadList: the first call loads with the loading state (isLoading), every later one reloads
// silently (the old lists stay until the new ones replace them). A load reads the three lists at
// once for the signed-in user (id 0 for a guest); a null answer becomes an empty list.
//
// Changes: set the record's busy flag, notify, call the service; on true apply the local change;
// clear the busy flag, notify. A change that gives false changes nothing else and shows nothing.
//
// userChanged (the session's signal: another user, or signed out) empties the three lists and
// forgets that anything was loaded, so another account never sees the previous one's lists; a load
// or a change that was running for the previous account is not applied when it lands.
#include <QCoroTask>
#include <QList>
#include <memory>

#include "friends/models/friend.h"
#include "utils/change_notifier.h"

class FriendsService;

class FriendsListProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FriendsListProvider(QObject* parent = nullptr);
    ~FriendsListProvider() override;

    QList<FriendPtr> friends;
    QList<FriendPtr> pendings; // received requests
    QList<FriendPtr> requests; // sent requests
    bool isLoading = false;    // only during the first load
    bool isLoaded = false;     // a first load has started

    QCoro::Task<void> loadList();
    QCoro::Task<void> reload();

    // AcceptPending: moves the record from `pendings` to `friends` (newest activity first).
    QCoro::Task<bool> acceptFriendship(FriendPtr friend_);
    // DeclinePending: removes it from `pendings`.
    QCoro::Task<bool> rejectFriendship(FriendPtr friend_);
    // DELETE Friend: removes it from `friends`.
    QCoro::Task<void> removeFriend(FriendPtr friend_);
    // AddBestFriend / RemoveBestFriend: the pin flag only, no reordering.
    QCoro::Task<void> pin(FriendPtr friend_);
    QCoro::Task<void> unpin(FriendPtr friend_);
    // DeclinePending on a sent request: removes it from `requests`.
    QCoro::Task<void> removeSent(FriendPtr friend_);

    // Empties the lists for another account (see above) and notifies.
    void userChanged();

    // Removes every entry of `list` with that user id.
    static void removeUser(QList<FriendPtr>& list, qint64 userId);
    // Orders by last activity, newest first (stable).
    static void sortByLastOnline(QList<FriendPtr>& list);

private:
    enum class Change { accept, reject, remove, pin, unpin, removeSent };
    QCoro::Task<void> readLists();
    QCoro::Task<bool> runChange(FriendPtr friend_, Change change);

    std::unique_ptr<FriendsService> service_;
    quint64 account_ = 0; // bumped by userChanged
};
