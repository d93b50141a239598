#pragma once
// The signed-in state below the screens: who is signed in, and the notice that this may have
// changed. The session holder (AuthProvider) installs itself as the source of the user while it
// lives and sends the notice on every change; before it exists, the preference store's stored user
// is the session. The kit (Authorized, the exit dialog) and the shells (NavSession relays the
// notice) read and follow it here.
#include <functional>
#include <optional>

#include "utils/account/user.h"
#include "utils/change_notifier.h"

class SharedPrefs;

class SessionState : public ChangeNotifier {
    Q_OBJECT
public:
    // The signed-in user as the session holder sees it (none while a log-out runs).
    using UserSource = std::function<std::optional<User>()>;

    static SessionState& instance();

    // Installed by the session holder while it exists (an empty function: none).
    static void setUserSource(UserSource source);
    // The session holder's user once it exists, else the stored user of `prefs` (the store of the
    // run by default).
    static std::optional<User> user(const SharedPrefs& prefs);
    static std::optional<User> user();

    // Tells every listener that the signed-in state may have changed.
    void notifySessionChanged() { notifyListeners(); }

private:
    SessionState() = default;
};
