#pragma once
// The signed-in user's friends screen ("/friendsList"): three tabs, 0 sent requests, 1 friends
// (pinned first), 2 received requests, starting on the friends. Each opening asks the app-wide
// FriendsListProvider to load (the first time with the loading skeleton in every tab, later
// silently). Menus: sent → "Отменить"; friends → "Открепить"/"Закрепить", "Удалить"; received →
// "Принять", "Отклонить" (a success of either lowers the own profile's received-request count
// through `onPendingAnswered`).
//
// The frame: content at most 1500 wide and centred; on wide windows the side bar (400 on large
// windows, 340 otherwise, 80 from the top) stands right of the tab pages; on narrow ones (width
// less 200 below 768) the bottom bar with the tab icons. The pages run behind the app bar and the
// bottom bar.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "friends/widgets/friend_list_tile.h"

class FriendList;
class FriendListAppbar;
class FriendListBottomBar;
class FriendListSideBar;
class FriendListTabProvider;
class FriendsListPlaceholder;
class FriendsListProvider;
class PagerView;
class PinnedFriendList;
class QStackedWidget;
class TabController;

class FriendsListPage : public QWidget {
    Q_OBJECT
public:
    explicit FriendsListPage(FriendsListProvider* lists = nullptr, QWidget* parent = nullptr);
    ~FriendsListPage() override;

    // Runs after an accept or a decline of a received request that the backend confirmed.
    static void setOnPendingAnswered(std::function<void()> callback);

    TabController* tab() const { return tab_; }
    FriendListTabProvider* tabProvider() const { return tabs_; }
    FriendListSideBar* sideBar() const { return sideBar_; }
    FriendListBottomBar* bottomBar() const { return bottomBar_; }
    FriendListAppbar* appBar() const { return appBar_; }
    // The tab page's parts, for tab 0 … 2 (built lazily by the pager; null when not built).
    QWidget* tabBody(int tab) const;
    FriendList* sentList() const { return sent_; }
    PinnedFriendList* friendsList() const { return friends_; }
    FriendList* receivedList() const { return received_; }
    bool showsPlaceholder(int tab) const;

    // The menus of the three tabs.
    QList<FriendMenuItem> sentMenu(const FriendPtr& f);
    QList<FriendMenuItem> friendsMenu(const FriendPtr& f);
    QList<FriendMenuItem> receivedMenu(const FriendPtr& f);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutParts();
    void applyInsets();
    QWidget* buildPage(int page);
    QPointer<FriendsListProvider> lists_;
    TabController* tab_ = nullptr;
    FriendListTabProvider* tabs_ = nullptr;
    PagerView* pager_ = nullptr;
    QStackedWidget* stacks_[3] = {nullptr, nullptr, nullptr};
    FriendsListPlaceholder* placeholders_[3] = {nullptr, nullptr, nullptr};
    FriendList* sent_ = nullptr;
    PinnedFriendList* friends_ = nullptr;
    FriendList* received_ = nullptr;
    FriendListSideBar* sideBar_ = nullptr;
    FriendListBottomBar* bottomBar_ = nullptr;
    FriendListAppbar* appBar_ = nullptr;
    bool narrow_ = false;
};
