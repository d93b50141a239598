#include "home_page/providers/feed_provider.h"

QCoro::Task<void> FeedProvider::loadFeed()
{
    ++loadRuns_;
    loading_ = false;
    notifyListeners();
    co_return;
}

void FeedProvider::resetFeedCounter()
{
    if (unreadCount_ == 0)
        return;
    unreadCount_ = 0;
    notifyListeners();
}
