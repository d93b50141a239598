#pragma once
// The season catalogue: one page state per quarter, created when the page is first shown, all
// sharing the current season filter (each page with its own year and quarter).
#include <QHash>

#include "anime_list_page/providers/list_provider.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/providers/season_provider.h"
#include "utils/change_notifier.h"

class SeasonListProvider : public ChangeNotifier, public ListProvider {
    Q_OBJECT
public:
    // `firstYear`: the first catalogue year (page 0 is its winter).
    explicit SeasonListProvider(int firstYear, QObject* parent = nullptr);
    ~SeasonListProvider() override;

    const int firstYear;
    // The current filter (the current season at construction).
    SeasonListFilterPtr filter;

    // The page state of `page`, created (and started loading) on first request; an existing one is
    // returned as it is, with the filter it was made with.
    SeasonProviderPtr getSeason(int page);
    bool hasSeason(int page) const { return pages_.contains(page); }
    int seasonCount() const { return int(pages_.size()); }

    // Takes a season filter, disposes every page state and notifies; pages are made again, with
    // the new filter, as they are shown. Other filter kinds are ignored.
    void applyFilter(ListFilterPtr newFilter) override;
    QObject* listObject() override { return this; }

private:
    QHash<int, SeasonProviderPtr> pages_;
};
