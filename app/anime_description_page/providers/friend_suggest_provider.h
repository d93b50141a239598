#pragma once
// The suggest-to-friends dialog's state: the friends the backend allows for one title, the search
// text, the ticks, and the one suggestion request. Lives as long as its dialog.
#include <QCoroTask>
#include <QList>
#include <functional>
#include <memory>

#include "friends/models/friend.h"
#include "friends/services/friends_service.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/text_editing_controller.h"

struct FriendForSuggest {
    FriendPtr friend_;
    bool selected = false;
};
using FriendForSuggestPtr = std::shared_ptr<FriendForSuggest>;

class FriendSuggestProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FriendSuggestProvider(qint64 animeId, QObject* parent = nullptr);

    const qint64 animeId;
    bool loading = false;
    QList<FriendForSuggestPtr> list;
    TextEditingController searchController;
    // Closes the dialog this holder belongs to (set by the dialog).
    std::function<void()> closeDialog;

    QCoro::Task<void> loadFriends();
    // The whole list while the search is empty; else the entries whose name contains it (any case).
    QList<FriendForSuggestPtr> friends() const;
    bool canSuggest() const;
    bool allSelected() const;
    bool noFriendsToSuggest() const { return list.isEmpty(); }
    void toggleSelect(const FriendForSuggestPtr& entry);
    void toggleAll();
    void clearSearch() { searchController.clear(); }
    // Closes the dialog, then sends the selected friends of the whole list (in list order).
    QCoro::Task<void> suggest();

    FriendsService& service() { return service_; }

private:
    FriendsService service_;
    AliveFlag alive_;
};
