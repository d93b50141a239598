/*
 * Keeps the edited season filter and the page controller in step, in both directions. moveSeason,
 * setYear and setQuarter only move the controller, and pageListener then writes the new page into
 * the filter. applyFilter and resetFilter start from the filter and move the controller to it.
 */
#include "season_list_page/providers/season_filter_provider.h"

#include <cmath>

SeasonFilterProvider::SeasonFilterProvider(SeasonListFilterPtr f, ListProvider* listProvider, int first, int last,
                                           QObject* parent)
    : FilterProvider(f, listProvider, parent), firstYear(first), lastYear(last),
      controller(new PageController(Seasons::pageOf(first, f->year, f->quarter), this))
{
    connect(controller, &PageController::pageChanged, this, &SeasonFilterProvider::pageListener);
}

int SeasonFilterProvider::currentPage() const
{
    const auto page = controller->page();
    // Between two pages the position is fractional: going forward from 7, 7.8 still counts as 7,
    // while going back from 8 it already counts as 7.
    return page ? int(std::trunc(*page)) : 1;
}

bool SeasonFilterProvider::canMoveForward() const
{
    const SeasonListFilter& f = seasonFilter();
    // Tests the filter, not the controller; moveSeason itself has no limit check, so ask here
    // first.
    return !(f.year == lastYear && f.quarter == 4);
}

bool SeasonFilterProvider::canMoveBackward() const
{
    const SeasonListFilter& f = seasonFilter();
    return !(f.year == firstYear && f.quarter == 1);
}

const SeasonModel& SeasonFilterProvider::currentSeason() const
{
    return Seasons::forQuarter(seasonFilter().quarter);
}

void SeasonFilterProvider::moveSeason(int step)
{
    controller->animateToPage(currentPage() + step, kMoveDurationMs, PageController::easeIn());
}

void SeasonFilterProvider::setYear(int year)
{
    controller->jumpToPage(pageOf(year, seasonFilter().quarter));
}

void SeasonFilterProvider::setQuarter(int quarter)
{
    controller->animateToPage(pageOf(seasonFilter().year, quarter), kMoveDurationMs, PageController::easeIn());
}

void SeasonFilterProvider::applyFilter()
{
    FilterProvider::applyFilter();
    jumpToFilterPage();
}

void SeasonFilterProvider::resetFilter()
{
    filter = std::make_shared<SeasonListFilter>();
    FilterProvider::applyFilter();
    jumpToFilterPage();
}

void SeasonFilterProvider::jumpToFilterPage()
{
    const SeasonListFilter& f = seasonFilter();
    controller->jumpToPage(pageOf(f.year, f.quarter));
}

void SeasonFilterProvider::pageListener()
{
    const int page = currentPage();
    const int year = Seasons::yearOfPage(firstYear, page);
    const int quarter = Seasons::quarterOfPage(page);
    SeasonListFilter& f = seasonFilter();
    // The jump made by applyFilter or resetFilter lands on the filter's own season and ends here,
    // without another copy or notification.
    if (f.year == year && f.quarter == quarter)
        return;
    f.year = year;
    f.quarter = quarter;
    // A copy, so later edits of the filter leave the applied one unchanged.
    appliedFilter = filter->copy();
    notifyListeners();
}
