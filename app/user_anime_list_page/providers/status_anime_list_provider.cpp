/*
 * Fetches one tab's titles through the list service and wraps each in a holder. The full load, the
 * next page and the reload are coroutines that may overlap, so each notes generation_ before it
 * waits and applies its answer only if the number still holds; loadList() and reload() raise it,
 * loadMore() just reads it. After each wait a QPointer is checked first, because the tab can be
 * destroyed meanwhile. An empty answer leaves the list as it was, and listeners are notified
 * either way.
 */
#include "user_anime_list_page/providers/status_anime_list_provider.h"

#include <QPointer>
#include <algorithm>

#include "anime_list_page/services/anime_list_service.h"
#include "user_anime_list_page/providers/my_anime_provider.h"

namespace status_anime_list_provider_detail {
QString stateValueName(UserAnimeState state)
{
    switch (state) {
    case UserAnimeState::completed: return QStringLiteral("completed");
    case UserAnimeState::planToWatch: return QStringLiteral("planToWatch");
    case UserAnimeState::banned: return QStringLiteral("banned");
    case UserAnimeState::suggested: return QStringLiteral("suggested");
    case UserAnimeState::skip: return QStringLiteral("skip");
    }
    return QString();
}
} // namespace status_anime_list_provider_detail

QString StatusAnimeListProvider::keyFor(UserAnimeState state, const ListFilterBase& filter)
{
    QString key = QStringLiteral("UserAnimeState.") + status_anime_list_provider_detail::stateValueName(state);
    if (filter.otherUserId)
        key += QString::number(*filter.otherUserId);
    return key;
}

// The filter has to be non-null: keyFor() reads it before it is moved into the member, an order
// set by the declaration of key ahead of filter. The key then stays fixed, even if loadList()
// brings another filter.
StatusAnimeListProvider::StatusAnimeListProvider(ListFilterPtr f, UserAnimeState s, ReloadStateList reloadStateList,
                                                 QObject* parent)
    : ChangeNotifier(parent), key(keyFor(s, *f)), state(s), filter(std::move(f)),
      reloadStateList_(std::move(reloadStateList)), service_(std::make_unique<AnimeListService>())
{
    setScroll();
}

StatusAnimeListProvider::~StatusAnimeListProvider() = default;

QList<AnimeProviderPtr> StatusAnimeListProvider::holdersOf(const QList<AnimePtr>& titles)
{
    QList<AnimeProviderPtr> holders;
    holders.reserve(titles.size());
    const bool ownLists = !filter->otherUserId;
    // Holders are shared and can outlive the tab, so the callback does nothing once the tab is
    // gone.
    QPointer<StatusAnimeListProvider> self(this);
    for (const AnimePtr& a : titles) {
        if (!ownLists) {
            holders.append(std::make_shared<AnimeProvider>(a));
            continue;
        }
        auto remove = [self](MyAnimeProvider* holder) {
            if (self)
                self->removeHolder(holder);
        };
        holders.append(std::make_shared<MyAnimeProvider>(a, remove, reloadStateList_));
    }
    return holders;
}

void StatusAnimeListProvider::removeHolder(const AnimeProvider* holder)
{
    // Matched by address, so a holder that a reload has already replaced is not found and nothing
    // is notified.
    const auto it = std::find_if(list.begin(), list.end(), [holder](const AnimeProviderPtr& h) { return h.get() == holder; });
    if (it == list.end())
        return;
    // Removal may drop the last reference of the holder; keep it until the listeners have run.
    AnimeProviderPtr keep = *it;
    list.erase(it);
    notifyListeners();
}

QCoro::Task<void> StatusAnimeListProvider::loadList(ListFilterPtr newFilter)
{
    if (newFilter)
        filter = std::move(newFilter);
    QPointer<StatusAnimeListProvider> self(this);
    const quint64 generation = ++generation_;
    ++pendingLoads_;
    isLoading = true;
    notifyListeners();
    skip = 0;

    auto answer = co_await service_->getAnimeList(take, 0, *filter, state);
    if (!self)
        co_return;
    if (answer && generation == generation_)
        list = holdersOf(*answer);
    // With two loads under way, the first to finish takes the count from 2 to 1 and the flag stays
    // set; the second takes it to 0 and clears it.
    isLoading = --pendingLoads_ > 0;
    notifyListeners();
}

QCoro::Task<void> StatusAnimeListProvider::loadMore()
{
    QPointer<StatusAnimeListProvider> self(this);
    const quint64 generation = generation_;
    auto answer = co_await service_->getAnimeList(take, skip, *filter, state);
    if (!self)
        co_return;
    if (answer && generation == generation_)
        list += holdersOf(*answer);
    notifyListeners();
}

QCoro::Task<void> StatusAnimeListProvider::reload()
{
    QPointer<StatusAnimeListProvider> self(this);
    const quint64 generation = ++generation_;
    // With 100 a page, 40 loaded titles ask for 100 and 250 ask for 250.
    const int count = std::max(take, length());
    auto answer = co_await service_->getAnimeList(count, 0, *filter, state);
    if (!self)
        co_return;
    if (answer && generation == generation_)
        list = holdersOf(*answer);
    notifyListeners();
}
