#include "user_profile_page/profile_registration.h"

#include "navigation/screen_registry.h"
#include "navigation/side_nav_bar.h"
#include "provider_container.h"
#include "user_profile_page/screens/profile_page.h"
#include "user_profile_page/providers/profile_provider.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/api_service.h"
#include "utils/shared_prefs.h"

QCoro::Task<bool> sendProfileFriendRequest(qint64 friendId)
{
    // The friends service's request, until that service lands beside the profile.
    ApiService api;
    QueryItems query{{QStringLiteral("userId"), SharedPrefs::instance().userId()},
                     {QStringLiteral("friendId"), QString::number(friendId)}};
    const HttpResponse r = co_await api.httpPost(QStringLiteral("AddPendingFriend"), std::move(query), ApiJsonBody());
    co_return r.statusCode == 200;
}

void registerProfileScreens()
{
    ProfileProvider::setFriendRequestSender(&sendProfileFriendRequest);
    ScreenRegistry::setBuilder(RouteScreen::ProfilePage, [](const ScreenSpec& spec, QWidget*) -> QWidget* {
        return new ProfilePage(spec.id, providers().userProfileProvider());
    });
    // The side bar's profile entry shows the square avatar (the entry itself takes the taps).
    SideNavBar::setAvatarFactory([](const User& user, QWidget* parent) -> QWidget* {
        return new RectangularProfileImage(user.image, 40, 40, 1, user.rank, {}, parent);
    });
}
