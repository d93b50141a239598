#include "navigation/nav_session.h"

#include "settings_page/providers/app_on_review_status_provider.h"
#include "utils/connectivity_provider.h"
#include "utils/providers.h"
#include "utils/shared_prefs.h"

NavSession& NavSession::instance()
{
    static NavSession* session = new NavSession;
    return *session;
}

std::optional<User> NavSession::user(const SharedPrefs& prefs)
{
    return prefs.user();
}

std::optional<User> NavSession::user()
{
    return user(SharedPrefs::instance());
}

bool NavSession::isSignedIn()
{
    return user().has_value();
}

bool NavSession::isAdmin()
{
    const auto u = user();
    return u && u->isAdmin;
}

std::optional<qint64> NavSession::userId()
{
    if (const auto u = user())
        return u->userId;
    return std::nullopt;
}

bool NavSession::isReviewMode()
{
    return providers().appOnReviewStatusRiverpod()->isOnReview();
}

bool NavSession::isConnected()
{
    return providers().connectivityRiverpod()->isConnected();
}
