/*
 * Keeps one loading state per season page and hands it out by page number; a new filter drops them
 * all, so the next getSeason builds from it.
 */
#include "season_list_page/providers/season_list_provider.h"

#include "season_list_page/models/season_model.h"
#include "utils/async.h"

SeasonListProvider::SeasonListProvider(int first, QObject* parent)
    : ChangeNotifier(parent), firstYear(first), filter(std::make_shared<SeasonListFilter>())
{
}

SeasonListProvider::~SeasonListProvider()
{
    // Disposed explicitly because a caller of getSeason may still share ownership of a page state
    // after the hash is gone.
    for (const SeasonProviderPtr& p : std::as_const(pages_))
        p->dispose();
}

SeasonProviderPtr SeasonListProvider::getSeason(int page)
{
    if (const auto it = pages_.constFind(page); it != pages_.constEnd())
        return *it;
    auto pageFilter = std::static_pointer_cast<SeasonListFilter>(filter->copy());
    pageFilter->year = Seasons::yearOfPage(firstYear, page);
    pageFilter->quarter = Seasons::quarterOfPage(page);
    auto state = std::make_shared<SeasonProvider>(std::move(pageFilter));
    // Stored before the load starts, so a read of the same page during it finds this state.
    pages_.insert(page, state);
    spawn(state->loadAnimeList());
    return state;
}

void SeasonListProvider::applyFilter(ListFilterPtr newFilter)
{
    auto season = std::dynamic_pointer_cast<SeasonListFilter>(newFilter);
    // A null filter fails the cast too and leaves the pages as they are.
    if (!season)
        return;
    filter = std::move(season);
    for (const SeasonProviderPtr& p : std::as_const(pages_))
        p->dispose();
    pages_.clear();
    notifyListeners();
}
