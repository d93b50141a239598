#pragma once
// The session as navigation sees it: who is signed in, whether that user is an administrator,
// whether the backend runs in review mode and whether the machine is online. The shells, the side
// bar, the bottom bar and the route table read these through here only.
//
// Signed in means the session holder (AuthProvider) has a user and no log-out runs; before the
// holder exists, that the preference store holds a user record. The session calls
// notifySessionChanged() on every change so that the shells update and the root pages rebuild.
//
// Navigation names no feature: the signed-in state comes from SessionState (whose notices this
// relays), and the composition root (the provider container) installs what the shells show of the
// app-lifetime holders (ShellSources). An entry not installed reads as its holder's first state:
// not in review, online, history not in remove mode; nothing to follow, attach or select.
#include <QList>
#include <functional>
#include <optional>

#include "utils/account/user.h"
#include "utils/change_notifier.h"

class QWidget;
class SharedPrefs;

class NavSession : public ChangeNotifier {
    Q_OBJECT
public:
    struct ShellSources {
        // Review mode of the backend and connectivity.
        std::function<bool()> isReviewMode;
        std::function<bool()> isConnected;
        // The holders whose changes the bottom bar follows besides the session.
        std::function<QList<ChangeNotifier*>()> bottomBarWatches;
        // Gives the phone shell's catalogue tab and its end drawer the catalogue filter holder.
        std::function<void(QWidget* scope)> attachCatalogueFilter;
        // The watch history's remove mode (a back press on the home tab leaves it first).
        std::function<bool()> historyRemoveMode;
        std::function<void()> toggleHistoryRemoveMode;
        // The side bar's theme button.
        std::function<void()> selectNextTheme;
    };

    static NavSession& instance();

    static void setShellSources(ShellSources sources);
    static const ShellSources& shellSources();

    // The stored user of `prefs` (the store of the run by default), or none.
    static std::optional<User> user(const SharedPrefs& prefs);
    static std::optional<User> user();
    static bool isSignedIn();
    static bool isAdmin();
    // The signed-in user's id, or none.
    static std::optional<qint64> userId();

    // Review mode of the backend and connectivity, read through the shell sources.
    static bool isReviewMode();
    static bool isConnected();

    // Tells every listener (SessionState's included) that the signed-in state may have changed.
    void notifySessionChanged();

private:
    NavSession() = default;
};
