#include "navigation/nav_session.h"

#include "home_page/providers/auth_provider.h"
#include "settings_page/providers/app_on_review_status_provider.h"
#include "utils/connectivity_provider.h"
#include "provider_container.h"
#include "utils/shared_prefs.h"

NavSession& NavSession::instance()
{
    static NavSession* session = new NavSession;
    return *session;
}

std::optional<User> NavSession::user(const SharedPrefs& prefs)
{
    // The session holder decides once it exists (no user while a log-out runs); before that the
    // stored user is the session.
    if (const AuthProvider* session = AuthProvider::current()) {
        if (!session->isSignedIn())
            return std::nullopt;
        return session->user();
    }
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
