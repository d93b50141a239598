#include "last_watch/last_watched_provider.h"

QCoro::Task<void> LastWatchedProvider::loadLastWatchedAnime()
{
    ++loadRuns_;
    notifyListeners();
    co_return;
}

QCoro::Task<void> LastWatchedProvider::reload()
{
    ++reloadRuns_;
    co_return;
}

void LastWatchedProvider::toggleRemoveMode()
{
    removeMode_ = !removeMode_;
    notifyListeners();
}
