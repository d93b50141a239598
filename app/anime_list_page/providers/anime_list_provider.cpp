/*
 * Loads titles page by page in coroutines and wraps each title in an AnimeProvider of its own.
 * loadList raises generation_, and both loads compare the number they started with before they
 * touch the list. pendingLoads_ counts the first-page loads still waiting, and listeners are told
 * after each answer, failed ones included.
 */
#include "anime_list_page/providers/anime_list_provider.h"

#include <QPointer>

#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_list_page/services/anime_list_service.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/async.h"

namespace anime_list_provider_detail {
QList<AnimeProviderPtr> holdersOf(const QList<AnimePtr>& titles)
{
    QList<AnimeProviderPtr> holders;
    holders.reserve(titles.size());
    for (const AnimePtr& a : titles)
        holders.append(std::make_shared<AnimeProvider>(a));
    return holders;
}
} // namespace anime_list_provider_detail

AnimeListProvider::AnimeListProvider(QObject* parent)
    : ChangeNotifier(parent), filter(std::make_shared<AnimeListFilter>()),
      service_(std::make_unique<AnimeListService>())
{
    setScroll();
}

AnimeListProvider::~AnimeListProvider() = default;

QCoro::Task<void> AnimeListProvider::loadList(ListFilterPtr newFilter)
{
    if (newFilter)
        filter = std::move(newFilter);
    // The holder can be destroyed while the request runs, so no member may be touched after the
    // wait until this pointer is checked.
    QPointer<AnimeListProvider> self(this);
    const quint64 generation = ++generation_;
    ++pendingLoads_;
    isLoading = true;
    notifyListeners();
    skip = 0;

    auto answer = co_await service_->getAnimeList(take, 0, *filter);
    if (!self)
        co_return;
    if (answer && generation == generation_) {
        list = anime_list_provider_detail::holdersOf(*answer);
        // A new first page starts at the top, not at the offset the old list was left at.
        scrollController()->jumpTo(0);
    }
    // With two loads overlapping, the first answer takes the count from 2 to 1 and isLoading stays
    // true until the second returns.
    isLoading = --pendingLoads_ > 0;
    notifyListeners();
}

QCoro::Task<void> AnimeListProvider::loadMore()
{
    QPointer<AnimeListProvider> self(this);
    // Read, not raised: a next page does not cancel other loads. If this is 3 and loadList makes
    // it 4 meanwhile, the answer is dropped.
    const quint64 generation = generation_;
    auto answer = co_await service_->getAnimeList(take, skip, *filter);
    if (!self)
        co_return;
    if (answer && generation == generation_)
        list = list + anime_list_provider_detail::holdersOf(*answer);
    notifyListeners();
}

void AnimeListProvider::applyFilter(ListFilterPtr newFilter)
{
    // Must not be null: the loadList call below passes no filter and so reads this one.
    filter = std::move(newFilter);
    spawn(loadList());
}
