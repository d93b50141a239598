/*
 * Keeps the signed-in user's friends, sent requests and received requests, and changes them
 * through the friends service. loadList and reload both fill the three lists through readLists,
 * while the public actions on one user all go through runChange, which edits the lists locally
 * after the backend agrees instead of reading them again. `account_` ties the waits together:
 * userChanged raises it, and work begun under an older number no longer touches the lists.
 */
#include "friends/providers/friends_list_provider.h"

#include <QPointer>
#include <algorithm>

#include "friends/services/friends_service.h"
#include "utils/shared_prefs.h"

FriendsListProvider::FriendsListProvider(QObject* parent)
    : ChangeNotifier(parent)
    , service_(std::make_unique<FriendsService>())
{
}

FriendsListProvider::~FriendsListProvider() = default;

// Compares ids, not pointers, because a reload may have put a new object for the same user in the
// list.
void FriendsListProvider::removeUser(QList<FriendPtr>& list, qint64 userId)
{
    list.removeIf([userId](const FriendPtr& f) { return f->userId == userId; });
}

void FriendsListProvider::sortByLastOnline(QList<FriendPtr>& list)
{
    // Latest online first; friends with equal times keep their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const FriendPtr& a, const FriendPtr& b) { return a->lastOnline > b->lastOnline; });
}

QCoro::Task<void> FriendsListProvider::loadList()
{
    // `isLoaded` is set before the first read ends, so a second call meanwhile also lands here and
    // does not raise the loading flag again.
    if (isLoaded) {
        co_await reload();
        co_return;
    }
    QPointer<FriendsListProvider> self(this);
    const quint64 account = account_;
    isLoaded = true;
    isLoading = true;
    notifyListeners();
    co_await readLists();
    // After a change of user the flag is left alone: userChanged has cleared it, and a load for
    // the new user may have set it again.
    if (!self || account != account_)
        co_return;
    isLoading = false;
    notifyListeners();
}

QCoro::Task<void> FriendsListProvider::reload()
{
    // Does nothing until loadList has run, and again after userChanged until the next loadList.
    if (!isLoaded)
        co_return;
    QPointer<FriendsListProvider> self(this);
    co_await readLists();
    if (!self)
        co_return;
    notifyListeners();
}

QCoro::Task<void> FriendsListProvider::readLists()
{
    QPointer<FriendsListProvider> self(this);
    const quint64 account = account_;
    const auto user = SharedPrefs::instance().user();
    // With nobody signed in the reads are made for id 0.
    const qint64 id = user ? user->userId : 0;
    // The three reads run together.
    auto friendsRead = service_->getFriends(id);
    // QCoro tasks start when called, so making all three calls before the first co_await is what
    // lets them overlap.
    auto requestsRead = service_->getRequests(id);
    auto pendingsRead = service_->getPendings(id);
    auto friendsAnswer = co_await std::move(friendsRead);
    auto requestsAnswer = co_await std::move(requestsRead);
    auto pendingsAnswer = co_await std::move(pendingsRead);
    // Lists read for an account that has gone since are not shown to the next one.
    if (!self || account != account_)
        co_return;
    // Assigned together after the last wait, so listeners never see a mix of old and new lists. A
    // failed read empties its list.
    friends = friendsAnswer.value_or(QList<FriendPtr>());
    requests = requestsAnswer.value_or(QList<FriendPtr>());
    pendings = pendingsAnswer.value_or(QList<FriendPtr>());
}

// Takes the pointer by value so that the entry outlives the wait even if a reload drops it from
// the lists. The result is the backend's answer, also when the user changed meanwhile.
QCoro::Task<bool> FriendsListProvider::runChange(FriendPtr friend_, Change change)
{
    QPointer<FriendsListProvider> self(this);
    const quint64 account = account_;
    friend_->isLoading = true;
    notifyListeners();
    bool ok = false;
    switch (change) {
    case Change::accept: ok = co_await service_->acceptPending(friend_->userId); break;
    // Rejecting and withdrawing send the same call; they differ only in the list cleaned
    // afterwards.
    case Change::reject:
    case Change::removeSent: ok = co_await service_->declinePending(friend_->userId); break;
    case Change::remove: ok = co_await service_->removeFriend(friend_->userId); break;
    case Change::pin: ok = co_await service_->pin(friend_->userId); break;
    case Change::unpin: ok = co_await service_->unpin(friend_->userId); break;
    }
    // Cleared before the provider is checked, because the shared entry can outlive it and would
    // otherwise stay busy.
    friend_->isLoading = false;
    if (!self)
        co_return ok;
    if (ok && account == account_) {
        switch (change) {
        case Change::accept:
            // The same object moves from one list to the other, and the sort puts it at its place
            // by last online time.
            removeUser(pendings, friend_->userId);
            friends.append(friend_);
            sortByLastOnline(friends);
            break;
        case Change::reject: removeUser(pendings, friend_->userId); break;
        case Change::removeSent: removeUser(requests, friend_->userId); break;
        case Change::remove: removeUser(friends, friend_->userId); break;
        case Change::pin: friend_->isBestFriend = true; break;
        case Change::unpin: friend_->isBestFriend = false; break;
        }
    }
    notifyListeners();
    co_return ok;
}

QCoro::Task<bool> FriendsListProvider::acceptFriendship(FriendPtr friend_)
{
    // Hands back runChange's task directly; the pointer is moved into that task.
    return runChange(std::move(friend_), Change::accept);
}

QCoro::Task<bool> FriendsListProvider::rejectFriendship(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::reject);
}

QCoro::Task<void> FriendsListProvider::removeFriend(FriendPtr friend_)
{
    // The answer is dropped, so the caller learns of a refusal only from the unchanged list.
    co_await runChange(std::move(friend_), Change::remove);
}

QCoro::Task<void> FriendsListProvider::pin(FriendPtr friend_)
{
    co_await runChange(std::move(friend_), Change::pin);
}

QCoro::Task<void> FriendsListProvider::unpin(FriendPtr friend_)
{
    co_await runChange(std::move(friend_), Change::unpin);
}

QCoro::Task<void> FriendsListProvider::removeSent(FriendPtr friend_)
{
    co_await runChange(std::move(friend_), Change::removeSent);
}

void FriendsListProvider::userChanged()
{
    // Raised before the lists are cleared; an answer requested under number 3 finds 4 and is
    // dropped. Clearing `isLoaded` makes the next loadList a full first load.
    ++account_;
    friends.clear();
    pendings.clear();
    requests.clear();
    isLoading = false;
    isLoaded = false;
    notifyListeners();
}
