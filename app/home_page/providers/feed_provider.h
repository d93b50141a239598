#pragma once
// The news feed holder. The feed arrives with the home and feed subsystem; until then the feed is
// empty, nothing is unread and loadFeed only clears its loading flag.
#include <QCoroTask>

#include "utils/change_notifier.h"

class FeedProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FeedProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    QCoro::Task<void> loadFeed();
    void resetFeedCounter();
    int unreadCount() const { return unreadCount_; }
    bool isLoading() const { return loading_; }
    int loadRuns() const { return loadRuns_; }

private:
    int unreadCount_ = 0;
    bool loading_ = false;
    int loadRuns_ = 0;
};
