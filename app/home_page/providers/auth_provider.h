#pragma once
// AuthProvider: the session. It says who is signed in, restores and refreshes the stored session at
// start-up, takes the new user after every successful sign-in and signs the user out.
//
// Signed in means: a user is present and no log-out is running. Authorized, the shells, the route
// table and the settings screen all apply this test to the holder.
//
// setUser: store, set, (profile fetch when the held profile is another user's), identify the
// analytics user, notify; then, after the current task, start the reloads of feed, home rows,
// watch history and favourites, resubscribe push topics and name the user to the crash reporter.
// logOut: drop the user, clear the stored session, notify, return the root navigator to "/",
// notify again; after that the guest reloads of home rows, feed counter, history and favourites.
#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>

#include "utils/account/user.h"
#include "utils/change_notifier.h"

class AnalyticsService;
class AuthorizationService;
class FavoritesProvider;
class FeedProvider;
class HomePageProvider;
class LastWatchedProvider;
class ProfileProvider;
class SharedPrefs;

class AuthProvider : public ChangeNotifier {
    Q_OBJECT
public:
    struct Holders {
        FeedProvider* feed = nullptr;
        ProfileProvider* profile = nullptr;
        HomePageProvider* homePage = nullptr;
        LastWatchedProvider* lastWatched = nullptr;
        FavoritesProvider* favorites = nullptr;
    };

    // `prefs` and the holders must outlive the session (app-lifetime holders do). A holder left
    // null is skipped. The session installs itself as the source of Authorized and the exit
    // dialog's log-out while it lives.
    AuthProvider(SharedPrefs& prefs, Holders holders, QObject* parent = nullptr);
    ~AuthProvider() override;

    const std::optional<User>& user() const { return user_; }
    bool isLoggingOut() const { return isLoggingOut_; }
    bool isSignedIn() const { return user_.has_value() && !isLoggingOut_; }

    // Restores the stored user (before the first wait) and renews its tokens; never notifies.
    QCoro::Task<void> refreshToken();
    QCoro::Task<void> setUser(User user);
    // The signed-in user's stored record was edited (a new name or avatar saved by the settings
    // screen): the session takes the stored record when it is the same account, and notifies.
    // Nothing for another account or for none.
    void takeEditedUser();
    // Opens the sign-out question; its "Выйти" runs logOut.
    void signOut();
    QCoro::Task<void> logOut();

    // The session of the process, when one was created (the provider container's).
    static AuthProvider* current();

signals:
    // The signed-in account changed (another user, or signed out): holders of one user's data
    // that the session does not reload itself drop or reload theirs.
    void userChanged();

private:
    QCoro::Task<void> deleteFirebaseMessagingToken();
    void startSignedInReloads();
    void startGuestReloads();
    void notifyAll();

    SharedPrefs& prefs_;
    std::unique_ptr<AuthorizationService> service_;
    Holders holders_;
    std::optional<User> user_;
    bool isLoggingOut_ = false;
};
