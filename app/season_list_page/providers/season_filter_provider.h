#pragma once
// The season filter holder: the edited season filter kept in step with the page controller of the
// season pages (page p = year firstYear + p / 4, quarter p % 4 + 1).
#include "anime_list_page/providers/filter_provider.h"
#include "season_list_page/models/season_list_filter.h"
#include "season_list_page/models/season_model.h"
#include "components/pager/page_controller.h"

class SeasonFilterProvider : public FilterProvider {
    Q_OBJECT
public:
    static constexpr int kMoveDurationMs = 360;

    SeasonFilterProvider(SeasonListFilterPtr filter, ListProvider* listProvider, int firstYear, int lastYear,
                         QObject* parent = nullptr);

    const int firstYear;
    const int lastYear;
    // The page controller, starting on the page of the filter's year and quarter.
    PageController* const controller;

    SeasonListFilter& seasonFilter() const { return static_cast<SeasonListFilter&>(*filter); }
    // The current page: the controller's page truncated toward zero (1 without a page view).
    int currentPage() const;

    bool canMoveForward() const;
    bool canMoveBackward() const;
    const SeasonModel& currentSeason() const;

    // Animates to the current page plus `step` (+1 or -1), ease-in, 360 ms.
    void moveSeason(int step);
    // Jumps to the page of `year` and the edited quarter.
    void setYear(int year);
    // Animates to the page of the edited year and `quarter`, ease-in, 360 ms.
    void setQuarter(int quarter);

    // Applies as the base holder does, then jumps to the page of the edited year and quarter.
    void applyFilter() override;
    // A new current-season filter, applied as above.
    void resetFilter() override;

    // Runs on every page change: writes the page's year and quarter into the edited filter when
    // they differ (and takes an applied copy); the list holder is not called.
    void pageListener();

private:
    int pageOf(int year, int quarter) const { return Seasons::pageOf(firstYear, year, quarter); }
    void jumpToFilterPage();
};
