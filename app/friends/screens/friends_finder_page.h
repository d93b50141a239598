#pragma once
// The user search ("/friendsFinder", window title "V E L M O R A - Поиск друзей"): an app bar
// titled "Поиск друзей" with the search field (on small windows the field takes the title's place),
// and a body at most 1300 wide and centred: the loading skeleton while a new search runs; the
// banner "Поиск пользователей по имени" before any search (or after clearing); "Ничего не найдено"
// for a search that found nobody; otherwise the results, paged by 25 as the list nears its end.
// A result's menu follows its status: none → "Добавить"; friend → "Открепить"/"Закрепить",
// "Удалить"; invite → "Принять", "Отклонить"; request → "Отменить". The screen owns its search
// holder: every visit starts without a search.
#include <QWidget>

#include "friends/widgets/friend_list_tile.h"

class AppAppBar;
class FriendList;
class FriendsListPlaceholder;
class FriendsProvider;
class QLabel;
class QStackedWidget;
class UserSearchField;

class FriendsFinderPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1300;

    explicit FriendsFinderPage(QWidget* parent = nullptr);
    ~FriendsFinderPage() override;

    FriendsProvider* holder() const { return holder_; }
    UserSearchField* searchField() const { return field_; }
    FriendList* results() const { return results_; }
    // The part of the body shown now.
    QWidget* currentBody() const;
    QWidget* searchBanner() const { return banner_; }
    QWidget* nothingFound() const { return nothing_; }
    FriendsListPlaceholder* placeholder() const { return placeholder_; }

    static QList<FriendMenuItem> menuFor(FriendsProvider* holder, const FriendPtr& f);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    FriendsProvider* holder_;
    AppAppBar* appBar_ = nullptr;
    QLabel* title_ = nullptr;
    UserSearchField* field_ = nullptr;
    QStackedWidget* body_ = nullptr;
    FriendsListPlaceholder* placeholder_ = nullptr;
    QWidget* bannerArea_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* nothing_ = nullptr;
    FriendList* results_ = nullptr;
    bool shownSearch_ = false;
};
