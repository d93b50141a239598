#include "user_profile_page/profile_registration.h"

#include "user_profile_page/providers/profile_provider.h"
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
}
