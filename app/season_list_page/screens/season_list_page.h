#pragma once
// The season catalogue ("/seasons"): the titles of one season at a time, paged quarter by quarter
// from the winter of the first catalogue year to the autumn of the last.
//
// What the user sees: on small windows a one-row app bar (back, search, filter) and a bottom bar
// with the back arrow, the season's icon, "ЗИМА 2024" and the forward arrow; on wider windows a
// two-row app bar (back, "Аниме сезоны", filter; below, the season switch with its chevrons, the
// four season buttons and the year list, and the search field). Each page shows the skeleton
// while its titles load, "Ничего не найдено" when there are none, else the title cards. A page
// loads when first shown and keeps its titles (and list position) while the user pages back and
// forth, until a filter is applied. The pager ends at the last year's autumn.
//
// Opening applies the filter in the next turn of the event loop (dropping cached pages and jumping
// to the filter's season). When the catalogue's years change the filter holder and pages are made
// anew over the new season list.
#include <QPointer>
#include <QWidget>
#include <array>

#include "season_list_page/models/season_list_filter.h"
#include "navigation/screen_spec.h"

class KitAnimationController;
class AnimeListSearchField;
class CustomDropdown;
class PagerView;
class SeasonFilterProvider;
class SeasonListProvider;
class TitleListBody;

class SeasonListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 56;
    static constexpr int kMediumAppBarHeight = 112;

    SeasonListPage(QString title, SeasonListFilterPtr initialFilter, QWidget* parent = nullptr);
    ~SeasonListPage() override;

    // The route's filter: today's season, or the one the route's parameters name.
    static SeasonListFilterPtr filterFor(const ScreenSpec& spec);
    // Pages from the first year's winter to the last year's autumn.
    static int pageCount(int firstYear, int lastYear) { return (lastYear - firstYear + 1) * 4; }

    SeasonFilterProvider* filterHolder() const { return filter_; }
    PagerView* pager() const { return pager_; }
    QWidget* appBar() const { return appBar_; }
    AnimeListSearchField* searchField() const { return search_; }
    class SeasonSwitch* seasonSwitch() const { return switch_; }
    class SeasonListBottomBar* bottomBar() const { return bottomBar_; }
    class FilterSeasonSwitch* drawerSeasonSwitch() const { return drawerSwitch_; }
    // The page of `page` when it exists.
    TitleListBody* seasonPage(int page) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildPage(int page);
    void layoutAppBar();

    QString title_;
    SeasonListFilterPtr filterValue_;
    QPointer<SeasonListProvider> list_;
    SeasonFilterProvider* filter_ = nullptr;
    QWidget* content_ = nullptr;
    PagerView* pager_ = nullptr;
    QWidget* appBar_ = nullptr;
    QWidget* backButton_ = nullptr;
    QWidget* titleLabel_ = nullptr;
    QWidget* filterButton_ = nullptr;
    AnimeListSearchField* search_ = nullptr;
    class SeasonSwitch* switch_ = nullptr;
    class SeasonListBottomBar* bottomBar_ = nullptr;
    class FilterSeasonSwitch* drawerSwitch_ = nullptr;
};

// The accent borders of the four season buttons of a switch: the current quarter's comes in and the
// others go over 260 ms (ease-in) while the switch is shown; a hidden switch jumps.
class SeasonButtonBorders {
public:
    static constexpr int kBorderMs = 260;
    SeasonButtonBorders(QWidget* owner, int quarter);
    // Follows the current quarter (1 … 4).
    void select(int quarter);
    // 0 … 1: how far the border of `quarter` has come in.
    double progress(int quarter) const;

private:
    QWidget* owner_;
    int selected_;
    std::array<KitAnimationController*, 4> borders_{};
};

// The wide app bar's season switch: back chevron, the four season buttons, the season's name with
// the year list, forward chevron.
class SeasonSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChevron = 32;
    static constexpr int kButton = 40;
    static constexpr int kButtonGap = 8;
    static constexpr int kBoxGap = 12;
    static constexpr int kNameSlot = 64;
    static constexpr int kYearWidth = 112;

    explicit SeasonSwitch(SeasonFilterProvider* holder, QWidget* parent = nullptr);
    QRect backRect() const;
    QRect forwardRect() const;
    QRect buttonRect(int quarter) const;
    CustomDropdown* yearList() const { return years_; }
    QSize sizeHint() const override;
    double borderProgress(int quarter) const { return borders_.progress(quarter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    QRect boxRect() const;
    QPointer<SeasonFilterProvider> holder_;
    CustomDropdown* years_ = nullptr;
    SeasonButtonBorders borders_;
};

// The small windows' bottom bar: back arrow, the season's icon and "ЛЕТО 2024", forward arrow.
class SeasonListBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSlot = 30;
    static constexpr int kLabelWidth = 120;
    static constexpr int kArrow = 40;

    explicit SeasonListBottomBar(SeasonFilterProvider* holder, QWidget* parent = nullptr);
    // The season's name in capitals (from the edited filter) and the applied filter's year.
    QString labelText() const;
    QRect backRect() const;
    QRect forwardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<SeasonFilterProvider> holder_;
};

// The filter panel's season picker (small windows): edits the filter's year and quarter without
// moving the pages; Apply then moves there.
class FilterSeasonSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowGap = 12;
    static constexpr int kButton = 40;

    explicit FilterSeasonSwitch(SeasonFilterProvider* holder, QWidget* parent = nullptr);
    QRect buttonRect(int quarter) const;
    CustomDropdown* yearList() const { return years_; }
    QSize sizeHint() const override;
    double borderProgress(int quarter) const { return borders_.progress(quarter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QPointer<SeasonFilterProvider> holder_;
    CustomDropdown* years_ = nullptr;
    SeasonButtonBorders borders_;
};

// Sets the screen builder of "/seasons".
void registerSeasonScreens();
