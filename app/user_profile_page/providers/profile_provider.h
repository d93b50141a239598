#pragma once
// The profile state holder behind the profile page: one Profile and what the page loads for it
// (last comments, activity months, genre and score statistics), and the user's actions on it (add
// friend, share, block, unblock, report).
//
// Two lifetimes: the app-lifetime holder of the signed-in user's own profile (plain constructor;
// the session refreshes it on sign-in of a different user and clears it on sign-out), and a
// screen-lifetime holder for another user's profile (ProfileProvider(userId)), disposed with its
// page.
//
// Policy:
//   - an unreadable or failed profile read ends in "not found" for another user's profile and keeps
//     the profile built from the stored user for the own one;
//   - when the held profile's user changes, everything loaded for the previous user (last comments,
//     statistics, activity) is dropped, and answers still running for that user are not applied;
//   - failed statistics stay absent, failed comments become an empty list, failed activity months
//     are added all zeros;
//   - actions report truthfully: the report snack bar says "Жалоба отправлена" only when the backend
//     took it; a refused friend request brings the add-friend button back with the error snack bar;
//     a refused block or unblock changes nothing.
// After every suspension the holder checks that it still exists before touching itself.
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "user_profile_page/models/profile.h"
#include "user_profile_page/models/profile_stats.h"
#include "utils/change_notifier.h"

class ProfileService;
class SharedPrefs;
class QWidget;

class ProfileProvider : public ChangeNotifier {
    Q_OBJECT
public:
    // Activity is fetched two months per request.
    static constexpr int kActivityMonthsPerRequest = 2;
    // The rating prompt: asked for after more than this many episodes, 3 to 16 days later.
    static constexpr qint64 kRatingEpisodeThreshold = 70;
    static constexpr int kRatingMinDays = 3;
    static constexpr int kRatingExtraDaysMax = 13;

    // Sends a friend request to a user; true when the backend took it. The friends feature's
    // service is installed here by the application's composition (the friends folder sits above
    // this one).
    using FriendRequestSender = std::function<QCoro::Task<bool>(qint64 friendId)>;
    static void setFriendRequestSender(FriendRequestSender sender);
    // A whole number from lo to hi, both included (tests install a seeded one).
    using RandomSource = std::function<int(int lo, int hi)>;

    // The own profile: from the stored signed-in user, or none.
    explicit ProfileProvider(QObject* parent = nullptr);
    // Another user's profile (the own one when `userId` is the stored user's).
    explicit ProfileProvider(qint64 userId, QObject* parent = nullptr);
    ~ProfileProvider() override;

    std::optional<Profile> profile;
    bool isLoading = true;
    bool notFound = false;
    std::optional<QList<LastUserComment>> lastComments;
    bool isLastCommentsLoading = false;
    std::optional<QList<GenrePenta>> genresPentagram;
    std::optional<QList<ScoreStat>> scoreStats;
    QList<UserActivity> userActivity; // newest first
    bool isActivityLoading = false;
    int loadedActivityMonths = 0;

    // The held profile's id, if any (the session compares it on sign-in).
    std::optional<qint64> profileId() const;
    // True unless the profile is the signed-in user's own (an absent profile counts as another's).
    bool isOtherProfile() const;
    // Another user's profile, someone signed in, and "isMyFriend" exactly false.
    bool canAddFriend() const;

    // The page-level load (see the header).
    QCoro::Task<void> fetchProfile(bool fresh = false);
    // Refetch without the loading state.
    QCoro::Task<void> reload();
    // Sign-out: forgets the profile and everything loaded for it.
    void clear();

    QCoro::Task<void> loadLastComments();
    QCoro::Task<void> loadGenresPentagram();
    QCoro::Task<void> loadScoreStats();
    // `count` months from `firstMonthBack` months ago, two per request, one request after another.
    QCoro::Task<void> loadUserActivity(int firstMonthBack, int count);

    QCoro::Task<void> addFriend();
    QCoro::Task<void> block();
    QCoro::Task<void> unblock();
    QCoro::Task<void> report();
    // "Пользователь «name» " + the profile link (shareUserHold: the link alone), copied to the
    // clipboard with the copied snack bar, then the analytics share event.
    void shareUser(QWidget* anchor = nullptr);
    void shareUserHold(QWidget* anchor = nullptr);
    void minusFriendsRequestCount();

    // The profile link: "https://" + the product's web host + "/profile/" + id.
    static QString profileLink(qint64 userId);
    // Fills the empty month `month` from the reply months: the first reply month with the same
    // month number gives each day its count; days outside the month are ignored.
    static void fillActivityWithData(UserActivity& month, const QList<UserActivity>& reply);

    // For tests: the store, the service's REST client and the random source.
    void setRandomSource(RandomSource random) { random_ = std::move(random); }
    void setServiceForTests(std::unique_ptr<ProfileService> service);

private:
    SharedPrefs& prefs() const;
    // Replaces the profile; a different user drops what was loaded for the previous one.
    void setProfile(Profile p);
    void resetLoaded();
    QCoro::Task<void> checkIfRatingCanBeAsked();
    void share(const QString& text);

    std::unique_ptr<ProfileService> service_;
    RandomSource random_;
    // Bumped whenever the held user changes: answers for an earlier user are dropped.
    quint64 userGeneration_ = 0;
};
