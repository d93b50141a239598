#pragma once
// The lists of users of the friends screens.
//
//   FriendList        "Пусто" centred when empty; otherwise a smooth-scrolled list of
//                     FriendListTile rows (108 high on small windows, 134 otherwise), starting 10
//                     below the top inset and leaving 60 free at the end. It scrolls with the given
//                     controller (the user search's paging controller) or its own.
//   PinnedFriendList  "Пусто" when empty; otherwise, when some entries are pinned, a header (pin
//                     icon, "Закреплённые"), the pinned entries and a gap of 40, then the others,
//                     each group in list order. Rows are FriendListTile, or OtherFriendTile for
//                     another user's friends (`isOther`).
//
// Only the rows in view are built (a list of 10,000 users costs about a screenful of rows); rows
// are recycled for other users as the list scrolls. setFriends shows a new or changed list.
#include <QList>
#include <QWidget>
#include <memory>

#include "friends/models/friend.h"
#include "friends/widgets/friend_list_tile.h"

class LazyListView;
class QLabel;
class QStackedLayout;
class ScrollController;

class FriendList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopGap = 10;
    static constexpr int kBottomGap = 60;

    FriendList(QList<FriendPtr> friends, FriendMenuBuilder menuBuilder, ScrollController* controller = nullptr,
               QWidget* parent = nullptr);
    ~FriendList() override;

    void setFriends(QList<FriendPtr> friends);
    const QList<FriendPtr>& friends() const { return friends_; }
    // Space kept free above the first row (the app bar over the list), plus the 10 gap.
    void setTopInset(int inset);
    void setBottomInset(int inset);
    LazyListView* view() const { return view_; }
    bool showsEmpty() const;
    // The row built for entry `index` now, if any.
    FriendListTile* tileAt(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePadding();
    QList<FriendPtr> friends_;
    FriendMenuBuilder menuBuilder_;
    std::unique_ptr<ScrollController> ownController_;
    QStackedLayout* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    LazyListView* view_ = nullptr;
    int topInset_ = 0;
    int bottomInset_ = 0;
    int rowHeight_ = 0;
};

class PinnedFriendList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kGroupGap = 40;

    PinnedFriendList(QList<FriendPtr> friends, FriendMenuBuilder menuBuilder = {}, bool isOther = false,
                     QWidget* parent = nullptr);
    ~PinnedFriendList() override;

    void setFriends(QList<FriendPtr> friends);
    // Regroups after a pin changed in place.
    void refresh();
    QList<FriendPtr> pinned() const;
    QList<FriendPtr> simpleFriends() const;
    void setTopInset(int inset);
    void setBottomInset(int inset);
    LazyListView* view() const { return view_; }
    bool showsEmpty() const;
    // The built row of the user with that id (FriendListTile or OtherFriendTile), if any.
    QWidget* rowOf(qint64 userId) const;
    // The header and the gap exist (only with pinned entries).
    bool hasPinnedHeader() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // One line of the flattened view: the header, a row of a user, or the gap.
    struct Line {
        enum Kind { header, row, gap } kind = row;
        FriendPtr friend_;
    };
    void rebuildLines();
    void updatePadding();
    QWidget* build(int index);
    bool rebind(QWidget* w, int index);
    QList<FriendPtr> friends_;
    FriendMenuBuilder menuBuilder_;
    bool isOther_;
    QList<Line> lines_;
    std::unique_ptr<ScrollController> controller_;
    QStackedLayout* stack_ = nullptr;
    QLabel* empty_ = nullptr;
    LazyListView* view_ = nullptr;
    int topInset_ = 0;
    int bottomInset_ = 0;
};
