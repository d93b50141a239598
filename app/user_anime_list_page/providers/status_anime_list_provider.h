#pragma once
// One tab of a user's lists: the titles in one list state (completed, plan to watch or banned),
// loaded page by page (100 a page) with the list state added to the catalogue request.
//
// On the signed-in user's own lists each title gets a MyAnimeProvider whose status changes move it
// between tabs; on another user's lists a plain title holder. Only the newest full load or reload
// is applied; a next page that arrives after one of them is dropped.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/list_filter_base.h"
#include "components/infinite_scroll.h"
#include "utils/change_notifier.h"
#include "utils/user_anime_state.h"

class AnimeListService;

class StatusAnimeListProvider : public ChangeNotifier, public InfiniteScroll {
    Q_OBJECT
public:
    using ReloadStateList = std::function<void(UserAnimeState state)>;

    StatusAnimeListProvider(ListFilterPtr filter, UserAnimeState state, ReloadStateList reloadStateList,
                            QObject* parent = nullptr);
    ~StatusAnimeListProvider() override;

    // Storage key of the tab's scroll position: the state's text form and the owner's id (nothing
    // for the own lists), e.g. "UserAnimeState.completed42".
    const QString key;
    const UserAnimeState state;
    ListFilterPtr filter;
    QList<AnimeProviderPtr> list;
    bool isLoading = false;

    int length() const override { return int(list.size()); }

    // Loads the first page; `newFilter`, when given, becomes the filter first.
    QCoro::Task<void> loadList(ListFilterPtr newFilter = nullptr);
    // Appends `take` titles from `skip` (the paging rule advances `skip` first).
    QCoro::Task<void> loadMore() override;
    // Loads again from 0 as many titles as are loaded now (at least `take`); no loading flag.
    QCoro::Task<void> reload();

    // Removes a title holder from the tab (a MyAnimeProvider whose title changed state).
    void removeHolder(const AnimeProvider* holder);

    static QString keyFor(UserAnimeState state, const ListFilterBase& filter);

private:
    QList<AnimeProviderPtr> holdersOf(const QList<AnimePtr>& titles);

    ReloadStateList reloadStateList_;
    std::unique_ptr<AnimeListService> service_;
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
};
using StatusAnimeListProviderPtr = std::shared_ptr<StatusAnimeListProvider>;
