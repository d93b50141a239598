#include "friends/friends_registration.h"

#include "components/popup_item.h"
#include "friend_suggests/screens/friend_suggests_page.h"
#include "friends/screens/friends_finder_page.h"
#include "friends/screens/friends_list_page.h"
#include "friends/screens/other_user_friend_list.h"
#include "friends/services/friends_service.h"
#include "friends/widgets/friend_list_tile.h"
#include "navigation/screen_registry.h"
#include "provider_container.h"
#include "user_profile_page/providers/profile_provider.h"

void registerFriendsScreens()
{
    // The profile and the friends pages reach each other here: a friend request from a profile goes
    // through the friends service, and an answered request lowers the profile's count.
    ProfileProvider::setFriendRequestSender([](qint64 friendId) -> QCoro::Task<bool> {
        FriendsService service;
        co_return co_await service.sendRequest(friendId);
    });
    // The rows' menus show the comments' icon-and-label popup rows.
    FriendListTile::setMenuRowFactory(
        [](const AppIconData& icon, const QString& label) -> QWidget* { return new PopupItem(icon, label); });
    FriendsListPage::setOnPendingAnswered([] { providers().userProfileProvider()->minusFriendsRequestCount(); });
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
