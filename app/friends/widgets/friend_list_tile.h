#pragma once
// One row of a list of users, 108 high on small windows and 134 otherwise.
//
//   FriendListTile  the list card: avatar (A = 60 on small windows, 70 otherwise, ring 2, the
//                   user's rank, no crown), the name on one line (22, shrinking to 12; 18 on small
//                   windows) and the last-activity text dimmed to 70 %; a tap opens
//                   "/profile/<userId>". A pinned user has an upright marker (12 × 40) at the
//                   card's left edge; while a request about the user runs, an upright busy bar A
//                   long stands right of the avatar and the menu refuses to open. The trailing menu
//                   (vertical dots) lists the menu builder's items for the user; signed out, the
//                   dots are dimmed and a tap shows "Доступно после регистрации". A crown (five
//                   finite numbers) leans at −20° over the card's upper edge, 20 from its left.
//   OtherFriendTile a raised card of another user's friend list: avatar, name, last activity and
//                   the pin marker; no menu, busy bar or crown. A tap opens the profile, except on
//                   the signed-in user's own row.
//
// Both take another user with setFriend (the lists recycle their rows); the name is plain text.
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/fitted_text.h"
#include "components/icons/app_icons.h"
#include "friends/models/friend.h"

class ItemListCard;
class ProfileImage;
class QToolButton;
class QVariantAnimation;

// One entry of a row's menu: its icon, label and action.
struct FriendMenuItem {
    AppIconData icon;
    QString label;
    std::function<void()> action;
};
using FriendMenuBuilder = std::function<QList<FriendMenuItem>(const FriendPtr&)>;

namespace FriendTiles {
inline constexpr int kSmallRowHeight = 108;
inline constexpr int kRowHeight = 134;
inline constexpr int kSmallAvatar = 60;
inline constexpr int kAvatar = 70;
inline constexpr qreal kRingWidth = 2;
inline constexpr qreal kNameSize = 22;
inline constexpr qreal kSmallNameSize = 18;
inline constexpr qreal kPinWidth = 12;
inline constexpr qreal kPinHeight = 40;
inline constexpr qreal kCrownBox = 28;
inline constexpr qreal kCrownLeft = 20;
inline constexpr qreal kCrownAbove = 8;
inline constexpr qreal kCrownTurnDegrees = -20;
inline constexpr int kMenuItemHeight = 48;

int rowHeight(bool smallWindow);
int avatarSize(bool smallWindow);
// A crown is drawn only for exactly five finite numbers.
bool isDrawableCrown(const QList<double>& crown);
// "/profile/<id>".
QString profileRoute(qint64 userId);
} // namespace FriendTiles

// The painted middle of a row: avatar, name, last activity, pin marker and busy bar.
class FriendTileContent : public QWidget {
    Q_OBJECT
public:
    explicit FriendTileContent(bool showBusy, QWidget* parent = nullptr);
    void setFriend(const FriendPtr& record, bool smallWindow);
    ProfileImage* avatar() const { return avatar_; }
    // Shows the busy bar when the record is busy now (and animates it).
    void syncBusy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeAvatar();
    FriendPtr friend_;
    bool small_ = false;
    bool showBusy_;
    QString avatarKey_;
    QString fitKey_;
    FittedTextLayout fit_;
    ProfileImage* avatar_ = nullptr;
    QVariantAnimation* busy_ = nullptr;
};

class FriendListTile : public QWidget {
    Q_OBJECT
public:
    // Makes the row a menu entry shows (the comments' icon-and-label popup row); installed by the
    // friends' registration, since the comments live above the friends. Without one an entry shows
    // its icon and label as a plain menu entry.
    using MenuRowFactory = std::function<QWidget*(const AppIconData& icon, const QString& label)>;
    static void setMenuRowFactory(MenuRowFactory factory);

    FriendListTile(FriendPtr record, FriendMenuBuilder menuBuilder, QWidget* parent = nullptr);
    void setFriend(FriendPtr record);
    const FriendPtr& friendRecord() const { return friend_; }
    QToolButton* menuButton() const { return menuButton_; }
    // The menu shown now (null when none is open).
    QMenu* openMenu() const { return menu_; }
    // Re-reads the record (busy state, pin) after a change in place.
    void refresh();
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onMenuPressed();
    void placeCrown();
    void updateMenuButton();
    bool smallWindow() const;
    FriendPtr friend_;
    FriendMenuBuilder menuBuilder_;
    ItemListCard* card_ = nullptr;
    FriendTileContent* content_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QWidget* crown_ = nullptr;
    QPointer<QMenu> menu_;
    bool small_ = false;
    QRgb menuIconColor_ = 0;
};

class OtherFriendTile : public QWidget {
    Q_OBJECT
public:
    explicit OtherFriendTile(FriendPtr record, QWidget* parent = nullptr);
    void setFriend(FriendPtr record);
    const FriendPtr& friendRecord() const { return friend_; }
    bool isTappable() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool smallWindow() const;
    FriendPtr friend_;
    FriendTileContent* content_ = nullptr;
    bool small_ = false;
};
