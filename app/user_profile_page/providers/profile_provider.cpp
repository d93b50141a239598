/*
 * Holds one user's profile, loads it and its statistics through the REST service, and notifies
 * listeners so they can redraw. A load notes the user generation before it waits and drops its
 * answer if the holder is gone or the generation has moved on, which happens when setProfile or
 * clear goes through resetLoaded. fetchProfile runs the page's load with its loading state, while
 * reload refetches without it. The friend and block actions change the held profile in place, and
 * unblocking fetches it again. The friend-request sender is one static shared by all holders, so
 * it has to be installed before addFriend can succeed.
 */
#include "user_profile_page/providers/profile_provider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>

#include "components/snack_bars.h"
#include "navigation/global_navigator.h"
#include "user_profile_page/profile_service.h"
#include "utils/analytics_service.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"

namespace profile_provider_detail {

ProfileProvider::FriendRequestSender& friendRequestSender()
{
    static ProfileProvider::FriendRequestSender sender;
    return sender;
}

// QRandomGenerator's upper bound is exclusive, hence hi + 1: for 0 and 13 this gives 0 to 13 with
// both ends possible.
int systemRandom(int lo, int hi)
{
    return int(QRandomGenerator::global()->bounded(lo, hi + 1));
}

} // namespace profile_provider_detail

using namespace profile_provider_detail;

void ProfileProvider::setFriendRequestSender(FriendRequestSender sender)
{
    friendRequestSender() = std::move(sender);
}

ProfileProvider::ProfileProvider(QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<ProfileService>()), random_(&systemRandom)
{
    if (const auto user = prefs().user())
        profile = Profile::fromUser(*user);
}

// A stored user with the same id fills the profile at once; otherwise only the id is known until
// fetchProfile brings the rest. Either way isLoading keeps its initial true, so a page starts in
// its loading state.
ProfileProvider::ProfileProvider(qint64 userId, QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<ProfileService>()), random_(&systemRandom)
{
    const auto user = prefs().user();
    profile = user && user->userId == userId ? Profile::fromUser(*user) : Profile::homeless(userId);
}

// Defined here because the header only forward-declares ProfileService, and unique_ptr needs the
// complete type to delete it.
ProfileProvider::~ProfileProvider() = default;

void ProfileProvider::setServiceForTests(std::unique_ptr<ProfileService> service)
{
    service_ = std::move(service);
}

SharedPrefs& ProfileProvider::prefs() const
{
    return SharedPrefs::instance();
}

std::optional<qint64> ProfileProvider::profileId() const
{
    if (!profile)
        return std::nullopt;
    return profile->userId;
}

bool ProfileProvider::isOtherProfile() const
{
    const auto user = prefs().user();
    // With nobody signed in, -1 is compared instead, so a guest sees a profile with an ordinary id
    // as another user's.
    const qint64 signedIn = user ? user->userId : -1;
    return !profile || profile->userId != signedIn;
}

bool ProfileProvider::canAddFriend() const
{
    // isMyFriend is optional: an unset value does not equal false, so the button stays away while
    // the friendship is unknown.
    return isOtherProfile() && prefs().user().has_value() && profile && profile->isMyFriend == false;
}

// The generation goes up so that loads still waiting return early. Those loads then never reach
// the lines that lower their loading flags, which is why the flags are lowered here.
void ProfileProvider::resetLoaded()
{
    ++userGeneration_;
    // A load still under way was for the user who left; it ends without touching this holder.
    isLoading = false;
    lastComments.reset();
    isLastCommentsLoading = false;
    genresPentagram.reset();
    scoreStats.reset();
    userActivity.clear();
    isActivityLoading = false;
    loadedActivityMonths = 0;
}

void ProfileProvider::setProfile(Profile p)
{
    // The ids are compared before the assignment, while the old one is still there. The same user
    // keeps the comments, statistics and activity already loaded.
    if (!profile || profile->userId != p.userId)
        resetLoaded();
    profile = std::move(p);
}

void ProfileProvider::clear()
{
    profile.reset();
    notFound = false;
    resetLoaded();
    notifyListeners();
}

// Asks the backend for the held profile and lowers isLoading only after the own profile's settings
// have been stored. With `fresh`, or with no profile yet, it first falls back to the stored user,
// so a failed read still leaves the own page something to show.
QCoro::Task<void> ProfileProvider::fetchProfile(bool fresh)
{
    QPointer<ProfileProvider> self(this);
    const auto user = prefs().user();
    if (user && (!profile || fresh))
        setProfile(Profile::fromUser(*user));
    if (!profile)
        co_return;
    isLoading = true;
    notFound = false;
    notifyListeners();

    // Taken after the setProfile above, which may itself raise the generation; an earlier copy
    // would make this load discard its own answer.
    const quint64 generation = userGeneration_;
    std::optional<Profile> answer = co_await service_->getProfile(profile->userId);
    if (!self || generation != userGeneration_)
        co_return;
    if (!answer) {
        if (isOtherProfile())
            notFound = true;
    } else {
        setProfile(std::move(*answer));
        notFound = false;
        if (!isOtherProfile()) {
            // The backend's adult-content setting overwrites the local one, for the own profile
            // only; an absent value leaves the store alone.
            if (profile->hentai)
                co_await prefs().setHentai(*profile->hentai);
            if (!self)
                co_return;
            co_await checkIfRatingCanBeAsked();
            if (!self)
                co_return;
        }
    }
    isLoading = false;
    notifyListeners();
}

// Sets the date for the rating prompt, or records that the backend already counts it as done. An
// absent episode total counts as 0; 70 episodes are not enough, 71 are.
QCoro::Task<void> ProfileProvider::checkIfRatingCanBeAsked()
{
    if (!profile)
        co_return;
    const bool asked = profile->askedToRate;
    if (!prefs().ratingAsked() && profile->totalEpisodes.value_or(0) > kRatingEpisodeThreshold && !asked) {
        // The random part is 0 to 13, so the date falls 3 to 16 days from now.
        const int days = kRatingMinDays + random_(0, kRatingExtraDaysMax);
        co_await prefs().setRatingAskDate(Clock::instance().now().addDays(days));
        co_return;
    }
    if (asked)
        co_await prefs().setRatingAsked(true);
}

QCoro::Task<void> ProfileProvider::reload()
{
    if (!profile)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    std::optional<Profile> answer = co_await service_->getProfile(profile->userId);
    if (!self || generation != userGeneration_)
        co_return;
    if (!answer) {
        // A failed refetch of the own profile keeps what is shown and notifies nobody.
        if (!isOtherProfile())
            co_return;
        notFound = true;
    } else {
        setProfile(std::move(*answer));
        notFound = false;
    }
    notifyListeners();
}

QCoro::Task<void> ProfileProvider::loadLastComments()
{
    if (!profile)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    isLastCommentsLoading = true;
    notifyListeners();
    auto answer = co_await service_->getLastUserComments(profile->userId);
    if (!self || generation != userGeneration_)
        co_return;
    // A failure is stored as an empty list, which listeners can tell from the unset value that
    // means not loaded yet.
    lastComments = answer ? std::move(*answer) : QList<LastUserComment>();
    isLastCommentsLoading = false;
    notifyListeners();
}

QCoro::Task<void> ProfileProvider::loadGenresPentagram()
{
    if (!profile)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    auto answer = co_await service_->getGenrePentagram(profile->userId);
    if (!self || generation != userGeneration_)
        co_return;
    // A failed read leaves the value unset, and listeners are notified all the same.
    genresPentagram = std::move(answer);
    notifyListeners();
}

QCoro::Task<void> ProfileProvider::loadScoreStats()
{
    if (!profile)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    auto answer = co_await service_->userScoreStats(profile->userId);
    if (!self || generation != userGeneration_)
        co_return;
    scoreStats = std::move(answer);
    notifyListeners();
}

// Days are numbered from 1 but stored from index 0, so date 5 writes days[4]. If the reply lists a
// day twice, the later count stands.
void ProfileProvider::fillActivityWithData(UserActivity& month, const QList<UserActivity>& reply)
{
    for (const UserActivity& r : reply) {
        if (r.monthNum != month.monthNum)
            continue;
        for (const ActivityDay& d : r.days) {
            // A day the month does not have (0, 31 of a 30-day month, …) is ignored.
            if (d.date >= 1 && d.date <= month.days.size())
                month.days[d.date - 1].episodeCount = d.episodeCount;
        }
        return;
    }
}

// Collects the whole batch before appending it, so listeners never see half of it and a change of
// user drops all of it. For firstMonthBack 0 and count 3, the requests are for months 0 and 2, and
// the second one adds a single month.
QCoro::Task<void> ProfileProvider::loadUserActivity(int firstMonthBack, int count)
{
    if (!profile || count <= 0)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    const qint64 userId = profile->userId;
    // Read once, so a month that ends while requests are running does not shift the later ones.
    const QDate today = Clock::instance().now().date();
    isActivityLoading = true;
    notifyListeners();

    QList<UserActivity> added;
    for (int i = 0; i < count; i += kActivityMonthsPerRequest) {
        const int monthBack = firstMonthBack + i;
        auto answer = co_await service_->getUserActivity(userId, monthBack);
        if (!self || generation != userGeneration_)
            co_return;
        const QList<UserActivity> reply = answer ? std::move(*answer) : QList<UserActivity>();
        for (int j = 0; j < std::min(kActivityMonthsPerRequest, count - i); ++j) {
            // addMonths shortens the day where needed: 31 March less one month is the last day of
            // February, so no month is skipped or repeated.
            UserActivity month = UserActivity::fromDate(today.addMonths(-(monthBack + j)));
            fillActivityWithData(month, reply);
            added.append(std::move(month));
        }
    }
    userActivity += added;
    isActivityLoading = false;
    loadedActivityMonths += count;
    notifyListeners();
}

// Marks the user as a friend before asking, which makes canAddFriend false and hides the button at
// once. If the request is refused or no sender is installed, the earlier value comes back.
QCoro::Task<void> ProfileProvider::addFriend()
{
    if (!profile)
        co_return;
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    const std::optional<bool> before = profile->isMyFriend;
    profile->isMyFriend = true;
    notifyListeners();
    // The copy lives in the coroutine's frame, so replacing the installed sender during the wait
    // does not destroy the one in use.
    const FriendRequestSender send = friendRequestSender();
    const bool sent = send ? co_await send(profile->userId) : false;
    if (sent)
        co_return;
    // Shown before the checks because it needs nothing from this holder, which may already be
    // gone.
    GlobalNavigator::instance().showSnackBar(SnackBars::error());
    if (!self || generation != userGeneration_ || !profile)
        co_return;
    profile->isMyFriend = before;
    notifyListeners();
}

QCoro::Task<void> ProfileProvider::block()
{
    QPointer<ProfileProvider> self(this);
    const quint64 generation = userGeneration_;
    const bool done = co_await service_->blockUser(profile ? profile->userId : 0);
    if (!done || !self || generation != userGeneration_ || !profile)
        co_return;
    // Only the local flag changes, with no refetch; the page switches to its blocked body on this
    // notification.
    profile->isBlocked = true;
    notifyListeners();
}

QCoro::Task<void> ProfileProvider::unblock()
{
    QPointer<ProfileProvider> self(this);
    const bool done = co_await service_->unBlockUser(profile ? profile->userId : 0);
    if (!done || !self)
        co_return;
    // Fetches the profile again instead of just clearing the flag.
    co_await reload();
}

QCoro::Task<void> ProfileProvider::report()
{
    // The holder may go with its page while the report runs; the answer is shown all the same.
    const bool done = co_await service_->reportUser(profile ? profile->userId : 0);
    GlobalNavigator::instance().showSnackBar(done ? SnackBars::success(QStringLiteral("Жалоба отправлена"))
                                                  : SnackBars::error());
}

QString ProfileProvider::profileLink(qint64 userId)
{
    return QStringLiteral("https://") + BuildSettings::instance().webHost + QStringLiteral("/profile/") +
           QString::number(userId);
}

void ProfileProvider::share(const QString& text)
{
    // Qt may have no clipboard to give, so the pointer is checked.
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    GlobalNavigator::instance().showSnackBar(SnackBars::copiedToClipboard());
    if (profile)
        AnalyticsService().share(QStringLiteral("user"), profile->userId, profile->name.value_or(QString()));
}

void ProfileProvider::shareUser(QWidget*)
{
    if (!profile)
        return;
    share(QStringLiteral("Пользователь «") + profile->name.value_or(QString()) + QStringLiteral("» ") +
          profileLink(profile->userId));
}

void ProfileProvider::shareUserHold(QWidget*)
{
    if (!profile)
        return;
    share(profileLink(profile->userId));
}

void ProfileProvider::minusFriendsRequestCount()
{
    // A profile without an invite count stays without one.
    if (!profile || !profile->inviteCount)
        return;
    --*profile->inviteCount;
    notifyListeners();
}
