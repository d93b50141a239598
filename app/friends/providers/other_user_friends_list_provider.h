#pragma once
// The friends of one other user, for the screen that shows them (created by it, ends with it).
// loadList reads "Friend" for the user; a failed read keeps the list it had (empty at first).
#include <QCoroTask>
#include <QList>
#include <memory>

#include "friends/models/friend.h"
#include "utils/change_notifier.h"

class FriendsService;

class OtherUserFriendsListProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit OtherUserFriendsListProvider(qint64 userId, QObject* parent = nullptr);
    ~OtherUserFriendsListProvider() override;

    const qint64 userId;
    QList<FriendPtr> friends;
    bool isLoading = false;

    QCoro::Task<void> loadList();

private:
    std::unique_ptr<FriendsService> service_;
    quint64 generation_ = 0;
};
