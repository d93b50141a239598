#pragma once
// The catalogue list (and each teleported list): the titles of the current filter, one title
// holder per title, loaded page by page (100 a page).
//
// A first page that is applied puts the list back at its top.
// Only the newest load is applied: a first-page answer that arrives after a newer load was started,
// or a next-page answer that arrives after the list was reloaded, is dropped.
#include <QCoroTask>
#include <QList>
#include <memory>

#include "anime_description_page/models/anime.h"
#include "anime_list_page/providers/list_provider.h"
#include "components/infinite_scroll.h"
#include "utils/change_notifier.h"

class AnimeListService;

class AnimeListProvider : public ChangeNotifier, public ListProvider, public InfiniteScroll {
    Q_OBJECT
public:
    explicit AnimeListProvider(QObject* parent = nullptr);
    ~AnimeListProvider() override;

    // The current filter (a default catalogue filter at construction).
    ListFilterPtr filter;
    QList<AnimeProviderPtr> list;
    bool isLoading = false;

    int length() const override { return int(list.size()); }

    // Loads the first page; `newFilter`, when given, becomes the filter first.
    QCoro::Task<void> loadList(ListFilterPtr newFilter = nullptr);
    // Loads `take` titles from `skip` and appends them (the paging rule advances `skip` first).
    QCoro::Task<void> loadMore() override;
    // Sets the filter and starts loadList without waiting.
    void applyFilter(ListFilterPtr newFilter) override;
    QObject* listObject() override { return this; }

private:
    std::unique_ptr<AnimeListService> service_;
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
};
