#pragma once
// The session as navigation sees it: who is signed in, whether that user is an administrator,
// whether the backend runs in review mode and whether the machine is online. The shells, the side
// bar, the bottom bar and the route table read these through here only.
//
// Signed in means the session holder (AuthProvider) has a user and no log-out runs; before the
// holder exists, that the preference store holds a user record. The session calls
// notifySessionChanged() on every change so that the shells update and the root pages rebuild.
#include <optional>

#include "home_page/models/user.h"
#include "utils/change_notifier.h"

class SharedPrefs;

class NavSession : public ChangeNotifier {
    Q_OBJECT
public:
    static NavSession& instance();

    // The stored user of `prefs` (the store of the run by default), or none.
    static std::optional<User> user(const SharedPrefs& prefs);
    static std::optional<User> user();
    static bool isSignedIn();
    static bool isAdmin();
    // The signed-in user's id, or none.
    static std::optional<qint64> userId();

    // Review mode of the backend (AppOnReviewStatusProvider) and connectivity
    // (ConnectivityProvider.isConnected), read from the provider container.
    static bool isReviewMode();
    static bool isConnected();

    // Tells every listener that the signed-in state may have changed.
    void notifySessionChanged() { notifyListeners(); }

private:
    NavSession() = default;
};
