/*
 * Fetches the update log page by page and tells its listeners when it changes. A full load
 * replaces the entries and a next-page load appends to them, both guarded by a shared generation
 * counter.
 */
#include "anime_logs_page/providers/anime_logs_provider.h"

#include <QPointer>

#include "anime_list_page/services/anime_list_service.h"

AnimeLogsProvider::AnimeLogsProvider(QObject* parent)
    : ChangeNotifier(parent), service_(std::make_unique<AnimeListService>())
{
    setScroll();
}

AnimeLogsProvider::~AnimeLogsProvider() = default;

QCoro::Task<void> AnimeLogsProvider::loadAnimeLastLogs()
{
    QPointer<AnimeLogsProvider> self(this);
    // A newer full load makes this number stale. With two overlapping loads, the first answer is
    // dropped and isLoading stays true until pendingLoads_ falls from 2 to 0.
    const quint64 generation = ++generation_;
    ++pendingLoads_;
    isLoading = true;
    skip = 0;
    notifyListeners();

    auto answer = co_await service_->getLatestLog(take, 0);
    if (!self)
        co_return;
    if (generation == generation_) {
        logs.clear();
        if (answer && !answer->isEmpty())
            logs = std::move(*answer);
    }
    isLoading = --pendingLoads_ > 0;
    notifyListeners();
}

QCoro::Task<void> AnimeLogsProvider::loadMore()
{
    QPointer<AnimeLogsProvider> self(this);
    const quint64 generation = generation_;
    auto answer = co_await service_->getLatestLog(take, skip);
    if (!self)
        co_return;
    if (answer && !answer->isEmpty() && generation == generation_)
        logs += *answer;
    isLoading = pendingLoads_ > 0;
    notifyListeners();
}
