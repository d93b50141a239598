/*
 * Loads the signed-in user's feed, sorts it and keeps the unread count in step with the last seen
 * id in the preferences. loadFeed must sort before it counts, because both unreadAfterLoad and
 * resetFeedCounter take the first item as the newest. userChanged raises a generation number that
 * makes loads still waiting drop their answers.
 */
#include "home_page/providers/feed_provider.h"

#include <QPointer>
#include <algorithm>

#include "home_page/services/feed_service.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"

FeedProvider::FeedProvider(QObject* parent) : FeedProvider(SharedPrefs::instance(), parent) {}

FeedProvider::FeedProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<FeedService>())
{
}

FeedProvider::~FeedProvider() = default;

void FeedProvider::sortFeed(QList<UserFeed>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const UserFeed& a, const UserFeed& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.id > b.id;
    });
}

// With sorted ids 9, 7, 5, a last seen id of 5 gives 2, while 4 or none gives 3. A last seen id of
// 9, or an empty list, returns `previous`.
int FeedProvider::unreadAfterLoad(const QList<UserFeed>& sorted, std::optional<qint64> lastSeenId, int previous)
{
    if (sorted.isEmpty() || (lastSeenId && sorted.first().id == *lastSeenId))
        return previous;
    if (lastSeenId) {
        for (int i = 0; i < sorted.size(); ++i) {
            if (sorted[i].id == *lastSeenId)
                return i;
        }
    }
    return int(sorted.size());
}

QString FeedProvider::badgeText(int unread)
{
    if (unread <= 0)
        return QString();
    return QString::number(std::min(unread, kBadgeMax));
}

QCoro::Task<void> FeedProvider::loadFeed()
{
    QPointer<FeedProvider> self(this);
    const auto user = prefs_.user();
    if (!user) {
        loading_ = false;
        notifyListeners();
        co_return;
    }
    const quint64 generation = userGeneration_;
    loading_ = true;
    notifyListeners();

    std::optional<QList<UserFeed>> answer = co_await service_->getUserFeed(user->userId);
    // `self` is tested first because the members are gone if the provider died during the wait. A
    // dropped load leaves the loading flag alone, as userChanged has already cleared it and a
    // newer load may have set it.
    if (!self || generation != userGeneration_)
        co_return;
    feed_ = std::move(answer);
    if (feed_) {
        sortFeed(*feed_);
        unreadCount_ = unreadAfterLoad(*feed_, prefs_.lastUserFeedId(), unreadCount_);
    }
    loading_ = false;
    notifyListeners();
}

void FeedProvider::resetFeedCounter()
{
    if (!prefs_.user() || !feed_ || feed_->isEmpty() || unreadCount_ == 0)
        return;
    spawn(prefs_.setLastUserFeedId(feed_->first().id));
    unreadCount_ = 0;
    notifyListeners();
}

void FeedProvider::userChanged()
{
    // Nothing of the previous account stays; a new user's feed comes with the session's reload.
    ++userGeneration_;
    feed_.reset();
    unreadCount_ = 0;
    loading_ = false;
    notifyListeners();
}
