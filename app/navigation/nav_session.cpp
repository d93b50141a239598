/*
 * Answers navigation's session questions from SessionState and from a process-wide set of
 * callbacks installed with setShellSources(). The queries are static and read the current state on
 * each call; the NavSession object itself only relays change notices.
 */
#include "navigation/nav_session.h"

#include "utils/account/session_state.h"
#include "utils/shared_prefs.h"

namespace nav_session_detail {
NavSession::ShellSources& shellSources()
{
    // Function-local, so it is constructed on first use whatever the order in which other static
    // objects start up.
    static NavSession::ShellSources sources;
    return sources;
}
} // namespace nav_session_detail

NavSession& NavSession::instance()
{
    // Created once and not deleted, so the relay connection below lasts as long as the process.
    static NavSession* session = [] {
        auto* created = new NavSession;
        // The session's notices reach the shells through here.
        QObject::connect(&SessionState::instance(), &ChangeNotifier::changed, created, &ChangeNotifier::notifyListeners);
        return created;
    }();
    return *session;
}

void NavSession::notifySessionChanged()
{
    // Goes through SessionState rather than notifying directly; its changed signal comes back to
    // this object's listeners over the connection made in instance().
    SessionState::instance().notifySessionChanged();
}

void NavSession::setShellSources(ShellSources sources)
{
    nav_session_detail::shellSources() = std::move(sources);
}

const NavSession::ShellSources& NavSession::shellSources()
{
    return nav_session_detail::shellSources();
}

std::optional<User> NavSession::user(const SharedPrefs& prefs)
{
    return SessionState::user(prefs);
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
    const auto& review = shellSources().isReviewMode;
    return review && review();
}

bool NavSession::isConnected()
{
    const auto& connected = shellSources().isConnected;
    return !connected || connected();
}
