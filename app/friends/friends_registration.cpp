#include "friends/friends_registration.h"

#include "friend_suggests/screens/friend_suggests_page.h"
#include "friends/screens/friends_finder_page.h"
#include "friends/screens/friends_list_page.h"
#include "friends/screens/other_user_friend_list.h"
#include "navigation/screen_registry.h"

void registerFriendsScreens()
{
    ScreenRegistry::setBuilder(RouteScreen::FriendsListPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new FriendsListPage; });
    ScreenRegistry::setBuilder(RouteScreen::OtherUserFriendList, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new OtherUserFriendList(spec.id.value_or(0));
    });
    ScreenRegistry::setBuilder(RouteScreen::FriendsFinderPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new FriendsFinderPage; });
    ScreenRegistry::setBuilder(RouteScreen::FriendSuggestsPage,
                               [](const ScreenSpec&, QWidget*) -> QWidget* { return new FriendSuggestsPage; });
}
