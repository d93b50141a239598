#pragma once
// The news feed (app-lifetime): the signed-in user's feed items, newest first, and how many of
// them are unread since the item last seen ("last_user_feed_id_key").
//
// Policy:
// - Nobody signed in: no request; a load only clears the loading flag.
// - A failed or unreadable answer leaves the list absent (the empty-feed banner); the unread count
//   keeps its value.
// - Items sort by date, newest first; equal dates by id, the larger first. Ids are compared for
//   equality only.
// - Sign-out (userChanged with nobody signed in) clears the list and the unread count;
//   resetFeedCounter does nothing while nobody is signed in. Answers of loads started for another
//   account are dropped.
// Loads are not serialised: the last one of the current account to finish leaves its list.
#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

#include "home_page/models/user_feed.h"
#include "utils/change_notifier.h"

class FeedService;
class SharedPrefs;

class FeedProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int kBadgeMax = 99;

    explicit FeedProvider(QObject* parent = nullptr);
    explicit FeedProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~FeedProvider() override;

    const std::optional<QList<UserFeed>>& feed() const { return feed_; }
    int unreadCount() const { return unreadCount_; }
    bool isLoading() const { return loading_; }

    QCoro::Task<void> loadFeed();
    // Marks everything in the list as seen (stores the newest id).
    void resetFeedCounter();
    void userChanged();

    // Newest first; equal dates: the larger id first.
    static void sortFeed(QList<UserFeed>& items);
    // The unread count after a load: `previous` when the newest item is the stored one; else the
    // number of items before the stored one (all of them when it is absent from the list).
    static int unreadAfterLoad(const QList<UserFeed>& sorted, std::optional<qint64> lastSeenId, int previous);
    // The badge text: "" for 0, the count up to 99, "99" above.
    static QString badgeText(int unread);

private:
    SharedPrefs& prefs_;
    std::unique_ptr<FeedService> service_;
    std::optional<QList<UserFeed>> feed_;
    int unreadCount_ = 0;
    bool loading_ = false;
    quint64 userGeneration_ = 0;
};
