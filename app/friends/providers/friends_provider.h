#pragma once
// One user search (the user search screen's holder; every screen starts without a search): the
// query, the result pages of 25 and the friendship changes made on a result.
//
// `friends` is none before the first search and after clearList, an empty list when the last search
// found nobody (or failed). findFriends trims the query, writes the trimmed text back into the
// field and reads the first page; the paging rule of InfiniteScroll asks for the next page
// (loadMore, skip = the offset) while the last page came back full.
//
// Each result list carries a generation: a search or a page that lands after clearList or after a
// newer search was started is dropped, never appended to the new list.
//
// Changes on a result: set its busy flag, notify, call the service; on true change the record's
// status or pin in place (it stays in the list); on false show the error snack bar "Что-то пошло
// не так". Clear the busy flag, notify.
#include <QCoroTask>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

#include "components/infinite_scroll.h"
#include "friends/models/friend.h"
#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

class FriendsService;

class FriendsProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;

    explicit FriendsProvider(QObject* parent = nullptr);
    ~FriendsProvider() override;

    TextEditingController controller; // the query
    std::optional<QList<FriendPtr>> friends;
    bool isLoading = false; // a new search runs

    int length() const override { return friends ? int(friends->size()) : 0; }

    QCoro::Task<void> findFriends();
    QCoro::Task<void> loadMore() override;
    void clearList();

    QCoro::Task<void> sendFriendRequest(FriendPtr friend_);
    QCoro::Task<void> acceptFriendship(FriendPtr friend_);
    QCoro::Task<void> rejectFriendRequest(FriendPtr friend_);
    QCoro::Task<void> removeFriend(FriendPtr friend_);
    QCoro::Task<void> pin(FriendPtr friend_);
    QCoro::Task<void> unpin(FriendPtr friend_);

    // What shows a failed change (the error snack bar through GlobalNavigator unless replaced).
    std::function<void()> showError;

private:
    enum class Change { send, accept, reject, remove, pin, unpin };
    QCoro::Task<void> runChange(FriendPtr friend_, Change change);

    std::unique_ptr<FriendsService> service_;
    quint64 generation_ = 0; // bumped by every new search and by clearList
};
