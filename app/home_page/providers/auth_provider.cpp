#include "home_page/providers/auth_provider.h"

#include <QTimer>

#include "components/authorized.h"
#include "components/dialogs/dialogs.h"
#include "favorites/providers/favorites_provider.h"
#include "home_page/providers/feed_provider.h"
#include "home_page/providers/home_page_provider.h"
#include "home_page/services/authorization_service.h"
#include "last_watch/last_watched_provider.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_session.h"
#include "user_profile_page/providers/profile_provider.h"
#include "utils/account/session_state.h"
#include "utils/analytics_service.h"
#include "utils/async.h"
#include "utils/crash_reporter.h"
#include "utils/get_it.h"
#include "utils/notification_service.h"
#include "utils/shared_prefs.h"

namespace auth_provider_detail {
AuthProvider*& currentSession()
{
    static AuthProvider* session = nullptr;
    return session;
}

// A start-up refresh whose 200 reply was not a complete token set: the error goes where every
// uncaught error goes; the stored user stays with its old tokens.
void reportRefreshFailure(const QString& error)
{
    CrashReporter::recordError(ReportedError(QStringLiteral("FormatException"), error));
}

bool sameAccount(const std::optional<User>& a, const std::optional<User>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->userId == b->userId && a->token == b->token;
}
} // namespace auth_provider_detail

using auth_provider_detail::currentSession;

AuthProvider::AuthProvider(SharedPrefs& prefs, Holders holders, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<AuthorizationService>()), holders_(holders)
{
    currentSession() = this;
    QPointer<AuthProvider> self(this);
    Authorized::setSessionSource([self]() -> Authorized::Session {
        if (!self)
            return Authorized::Session{NavSession::user(), false};
        return Authorized::Session{self->user(), self->isLoggingOut()};
    });
    ExitDialog::setLogOut([self]() -> QCoro::Task<void> {
        if (self)
            return self->logOut();
        return []() -> QCoro::Task<void> { co_return; }();
    });
    SessionState::setUserSource([self]() -> std::optional<User> {
        if (!self || !self->isSignedIn())
            return std::nullopt;
        return self->user();
    });
}

AuthProvider::~AuthProvider()
{
    if (currentSession() == this) {
        currentSession() = nullptr;
        Authorized::setSessionSource({});
        ExitDialog::setLogOut({});
        SessionState::setUserSource({});
    }
}

AuthProvider* AuthProvider::current()
{
    return currentSession();
}

void AuthProvider::notifyAll()
{
    notifyListeners();
    // The shells, the side bar and every Authorized follow the session through NavSession.
    NavSession::instance().notifySessionChanged();
}

QCoro::Task<void> AuthProvider::refreshToken()
{
    QPointer<AuthProvider> self(this);
    // Before the first wait, so the first build of any screen already sees the stored user.
    user_ = prefs_.user();
    if (!user_)
        co_return;
    const std::optional<User> restored = user_;
    // The REST client's one refresh: a request answered 401 meanwhile waits for this one.
    const AuthOutcome<bool> reply = co_await service_->refreshToken();
    if (!self)
        co_return;
    if (reply.failed()) {
        auth_provider_detail::reportRefreshFailure(reply.error);
        co_return;
    }
    if (!reply.value.value_or(false))
        co_return;
    // A sign-out or another sign-in while the refresh ran wins: the refresh stored nothing then,
    // and this holder keeps the session it has now. The store is asked too: a sign-in that is
    // still writing its session has already replaced the store's user, not yet this holder's.
    if (!auth_provider_detail::sameAccount(user_, restored) || isLoggingOut_)
        co_return;
    const std::optional<User> stored = prefs_.user();
    if (!stored || stored->userId != restored->userId)
        co_return;
    user_ = stored;
}

QCoro::Task<void> AuthProvider::setUser(User user)
{
    QPointer<AuthProvider> self(this);
    isLoggingOut_ = false;
    const std::optional<qint64> previousId = user_ ? std::optional<qint64>(user_->userId) : std::nullopt;
    co_await prefs_.setAuthUser(user);
    if (!self)
        co_return;
    user_ = user;

    if (auto* profile = holders_.profile; profile && profile->profileId() != user.userId)
        spawn(profile->fetchProfile(true));
    AnalyticsService().setUser(user);
    notifyAll();
    if (previousId != user.userId)
        emit userChanged();

    // After the current task: the screens that follow see the new session first.
    QTimer::singleShot(0, this, [this] { startSignedInReloads(); });
}

void AuthProvider::takeEditedUser()
{
    const std::optional<User> stored = prefs_.user();
    if (!user_ || !stored || stored->userId != user_->userId || isLoggingOut_)
        return;
    user_ = stored;
    notifyAll();
}

void AuthProvider::startSignedInReloads()
{
    if (holders_.feed)
        spawn(holders_.feed->loadFeed());
    if (holders_.homePage)
        spawn(holders_.homePage->loadAll());
    if (holders_.lastWatched)
        spawn(holders_.lastWatched->loadLastWatchedAnime());
    if (holders_.favorites)
        spawn(holders_.favorites->loadList());
    if (auto notifications = getIt().getIfReady<NotificationService>())
        spawn(notifications->resubscribe());
    if (const auto stored = prefs_.user())
        CrashReporter::setUserIdentifier(QString::number(stored->userId));
}

void AuthProvider::signOut()
{
    spawn(GlobalNavigator::instance().openDialog(Dialogs::exitDialog()));
}

QCoro::Task<void> AuthProvider::logOut()
{
    QPointer<AuthProvider> self(this);
    const bool hadUser = user_.has_value();
    isLoggingOut_ = true;
    user_.reset();
    co_await prefs_.resetUser();
    if (!self)
        co_return;
    notifyAll();
    if (hadUser)
        emit userChanged();
    // The guest reloads run after the steps below, so they see the signed-out state and "/".
    QTimer::singleShot(0, this, [this] { startGuestReloads(); });
    GlobalNavigator::instance().popUntil(QStringLiteral("/"));
    isLoggingOut_ = false;
    notifyAll();
}

void AuthProvider::startGuestReloads()
{
    // The own profile belongs to the user who left.
    if (holders_.profile && holders_.profile->profileId())
        holders_.profile->clear();
    if (holders_.homePage)
        spawn(holders_.homePage->loadAll());
    if (holders_.feed)
        holders_.feed->resetFeedCounter();
    if (holders_.lastWatched)
        spawn(holders_.lastWatched->reload());
    if (holders_.favorites)
        spawn(holders_.favorites->loadList());
    spawn(deleteFirebaseMessagingToken());
}

QCoro::Task<void> AuthProvider::deleteFirebaseMessagingToken()
{
    // This platform has no push token to give up.
    co_return;
}
