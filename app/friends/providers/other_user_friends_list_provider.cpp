/*
 * Reads another user's friends through the service and publishes them, notifying before and after
 * the wait. Only the newest loadList call may write its answer: an earlier one, or one whose
 * provider was deleted, drops what it read.
 */
#include "friends/providers/other_user_friends_list_provider.h"

#include <QPointer>

#include "friends/services/friends_service.h"

OtherUserFriendsListProvider::OtherUserFriendsListProvider(qint64 userId, QObject* parent)
    : ChangeNotifier(parent)
    , userId(userId)
    , service_(std::make_unique<FriendsService>())
{
}

OtherUserFriendsListProvider::~OtherUserFriendsListProvider() = default;

QCoro::Task<void> OtherUserFriendsListProvider::loadList()
{
    QPointer<OtherUserFriendsListProvider> self(this);
    const quint64 generation = ++generation_;
    isLoading = true;
    notifyListeners();
    auto answer = co_await service_->getFriends(userId);
    if (!self || generation != generation_)
        co_return;
    if (answer)
        friends = std::move(*answer);
    isLoading = false;
    notifyListeners();
}
