#pragma once
// Another user's friends ("/friendsList/<id>"): the app bar "Друзья" with a framed count of the
// friends held (0 until the first answer), centred on small windows and at the leading edge
// otherwise; below it, at most 1300 wide and centred, the loading skeleton while the list loads,
// then the friends (pinned first) without menus. A row opens the user's profile, except the
// signed-in user's own row. The screen owns its holder and loads at once.
#include <QPointer>
#include <QWidget>

class AppAppBar;
class FriendsListPlaceholder;
class OtherUserFriendsListProvider;
class PinnedFriendList;
class QLabel;
class QStackedWidget;

class OtherUserFriendList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1300;

    explicit OtherUserFriendList(qint64 userId, QWidget* parent = nullptr);
    ~OtherUserFriendList() override;

    OtherUserFriendsListProvider* holder() const { return holder_; }
    PinnedFriendList* list() const { return list_; }
    bool showsPlaceholder() const;
    QString counterText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    OtherUserFriendsListProvider* holder_;
    AppAppBar* appBar_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QLabel* counter_ = nullptr;
    QStackedWidget* body_ = nullptr;
    FriendsListPlaceholder* placeholder_ = nullptr;
    PinnedFriendList* list_ = nullptr;
};
