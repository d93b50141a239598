/*
 * Runs one user search page by page and carries out friendship changes on its results, notifying
 * listeners around each wait. While the service is awaited the provider may be deleted or the
 * search replaced, so the coroutines check a QPointer when they resume, and the two that read
 * results also compare generation_. loadMore does nothing until findFriends has set a list. The
 * friendship methods all go through runChange, which writes to the record itself, not to the list.
 */
#include "friends/providers/friends_provider.h"

#include <QPointer>

#include "components/snack_bars.h"
#include "friends/services/friends_service.h"
#include "navigation/global_navigator.h"

FriendsProvider::FriendsProvider(QObject* parent)
    : ChangeNotifier(parent)
    , service_(std::make_unique<FriendsService>())
{
    take = kPageSize;
    showError = [] { GlobalNavigator::instance().showSnackBar(SnackBars::error()); };
    setScroll();
}

FriendsProvider::~FriendsProvider() = default;

QCoro::Task<void> FriendsProvider::findFriends()
{
    QPointer<FriendsProvider> self(this);
    // The number taken before the wait decides whether the answer still counts: if search 1 is
    // waiting when search 2 starts, generation_ is 2, and the late answer of search 1 returns
    // without touching the list or isLoading, which by then belong to search 2.
    const quint64 generation = ++generation_;
    isLoading = true;
    skip = 0;
    const QString query = controller.text().trimmed();
    controller.setText(query);
    notifyListeners();
    auto answer = co_await service_->findFriends(kPageSize, 0, query);
    if (!self || generation != generation_)
        co_return;
    friends = answer.value_or(QList<FriendPtr>());
    isLoading = false;
    notifyListeners();
}

QCoro::Task<void> FriendsProvider::loadMore()
{
    if (!friends)
        co_return;
    QPointer<FriendsProvider> self(this);
    // Read, not bumped: a page belongs to the current search and must not invalidate it.
    const quint64 generation = generation_;
    auto answer = co_await service_->findFriends(kPageSize, skip, controller.text());
    // A page of a search that was cleared or replaced meanwhile belongs to no list shown now.
    if (!self || generation != generation_)
        co_return;
    // An empty or failed page leaves the results already shown as they are.
    if (answer && !answer->isEmpty() && friends)
        friends->append(*answer);
    isLoading = false;
    notifyListeners();
}

void FriendsProvider::clearList()
{
    ++generation_;
    controller.clear();
    friends.reset();
    // A search running now will never land: its busy state goes with it.
    isLoading = false;
    notifyListeners();
}

QCoro::Task<void> FriendsProvider::runChange(FriendPtr friend_, Change change)
{
    QPointer<FriendsProvider> self(this);
    friend_->isLoading = true;
    notifyListeners();
    bool ok = false;
    switch (change) {
    case Change::send: ok = co_await service_->sendRequest(friend_->userId); break;
    case Change::accept: ok = co_await service_->acceptPending(friend_->userId); break;
    case Change::reject: ok = co_await service_->declinePending(friend_->userId); break;
    case Change::remove: ok = co_await service_->removeFriend(friend_->userId); break;
    case Change::pin: ok = co_await service_->pin(friend_->userId); break;
    case Change::unpin: ok = co_await service_->unpin(friend_->userId); break;
    }
    // The flag sits on the record, which the coroutine holds by its own pointer, so it is cleared
    // even when the provider is gone.
    friend_->isLoading = false;
    if (!self)
        co_return;
    if (ok) {
        switch (change) {
        case Change::send: friend_->friendStatus = FriendStatus::request; break;
        case Change::accept: friend_->friendStatus = FriendStatus::friend_; break;
        // Reject serves both a declined invite and a cancelled own request; either way no relation
        // is left.
        case Change::reject:
        case Change::remove: friend_->friendStatus = FriendStatus::none; break;
        case Change::pin: friend_->isBestFriend = true; break;
        case Change::unpin: friend_->isBestFriend = false; break;
        }
    } else if (showError) {
        // The copy keeps the callable alive while it runs, even if the call replaces showError.
        const auto show = showError;
        show();
    }
    notifyListeners();
}

QCoro::Task<void> FriendsProvider::sendFriendRequest(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::send);
}

QCoro::Task<void> FriendsProvider::acceptFriendship(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::accept);
}

QCoro::Task<void> FriendsProvider::rejectFriendRequest(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::reject);
}

QCoro::Task<void> FriendsProvider::removeFriend(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::remove);
}

QCoro::Task<void> FriendsProvider::pin(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::pin);
}

QCoro::Task<void> FriendsProvider::unpin(FriendPtr friend_)
{
    return runChange(std::move(friend_), Change::unpin);
}
