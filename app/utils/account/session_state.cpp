/*
 * Answers who is signed in, from the installed source or else from the preference store.
 */
#include "utils/account/session_state.h"

#include "utils/shared_prefs.h"

namespace session_state_detail {
SessionState::UserSource& userSource()
{
    static SessionState::UserSource source;
    return source;
}
} // namespace session_state_detail

SessionState& SessionState::instance()
{
    // Never deleted, so it outlives static objects destroyed at exit.
    static SessionState* state = new SessionState;
    return *state;
}

void SessionState::setUserSource(UserSource source)
{
    session_state_detail::userSource() = std::move(source);
}

std::optional<User> SessionState::user(const SharedPrefs& prefs)
{
    // An installed source has the last word: its "nobody" is returned without trying the store.
    if (const auto& source = session_state_detail::userSource())
        return source();
    return prefs.user();
}

std::optional<User> SessionState::user()
{
    return user(SharedPrefs::instance());
}
