#pragma once
// The catalogue screen ("/animes") and the teleported list ("/teleportedList").
//
// What the user sees: an app bar with the back control, the title, the search field and the
// filter icon (which opens the filter panel, docked on wide windows); below it the titles of the
// list holder: the sliding skeleton while a first page loads, "Ничего не найдено" when the list
// is empty, otherwise the grid or list of title cards (grid on windows of 768 and up, or when the
// user chose the grid). Each card sits in a scope with the list's own title holder, so a status
// changed on the title page shows on the card.
//
// Every opening reloads the first page in the next turn of the event loop (the catalogue keeps the
// app-wide list holder's filter; a teleported list loads with the filter it was given). A teleported
// list without "useFilter" has only the back control and the title.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/models/list_filter_base.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/providers/filter_provider.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "navigation/screen_spec.h"

class AnimeListSearchField;
class QStackedWidget;
class QLabel;
class ResponsiveScaffold;

class AnimeListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomSpace = 56;
    static constexpr int kAppBarHeight = 56;
    static constexpr int kMediumAppBarHeight = 112;

    // The catalogue: the app-wide list holder; `parameters` (route) fill its filter; `filterHolder`
    // is the phone shell's, or none (the page makes its own).
    AnimeListPage(const RouteParameters& parameters, FilterProvider* filterHolder = nullptr, QWidget* parent = nullptr);
    // A teleported list: `listHolder` none makes a holder owned by the page.
    AnimeListPage(QString title, ListFilterPtr filter, bool useFilter, AnimeListProvider* listHolder = nullptr,
                  QWidget* parent = nullptr);
    ~AnimeListPage() override;

    AnimeListProvider* listHolder() const { return list_; }
    FilterProvider* filterHolder() const { return filter_; }
    AnimeListSearchField* searchField() const { return search_; }
    QWidget* filterButton() const { return filterButton_; }
    QLabel* titleLabel() const { return title_; }
    ResponsiveAnimeListLayout* listLayout() const { return layout_; }
    ResponsiveAnimeListPlaceHolder* placeholder() const { return placeholder_; }
    QWidget* nothingFound() const { return nothingFound_; }
    QWidget* appBar() const { return appBar_; }
    // The body shown now: the placeholder, the banner or the list.
    QWidget* currentBody() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const QString& title, bool withSearch, bool bottomSpace);
    void refresh();
    void layoutAppBar();
    ResponsiveAnimeListLayout::Options listOptions() const;
    QWidget* gridCard(int index);
    QWidget* listCard(int index);
    bool rebind(QWidget* card, int index);

    QPointer<AnimeListProvider> list_;
    AnimeListProvider* ownedList_ = nullptr;
    QPointer<FilterProvider> filter_;
    bool ownsFilter_ = false;
    ResponsiveScaffold* scaffold_ = nullptr;
    QWidget* appBar_ = nullptr;
    QWidget* backButton_ = nullptr;
    QLabel* title_ = nullptr;
    AnimeListSearchField* search_ = nullptr;
    QWidget* filterButton_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    ResponsiveAnimeListLayout* layout_ = nullptr;
    int shownCount_ = -1;
    bool wasLoading_ = false;
};

// The catalogue's filter panel on a filter holder: "Фильтр" over a scrolling column of the sort
// buttons, the genre chips, the status and type switches, "Аниме из моего списка" (signed-in users
// only) and "Доступно к просмотру", with the clean and apply buttons below (enabled while the holder
// says so). The user lists' and the seasons' panels are the same panel with fewer sections.
class AnimeListEndDrawer : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The sort buttons, in their catalogue or user-list form.
        bool sortButtons = true;
        bool userListSort = false;
        // "Аниме из моего списка" (shown to signed-in users).
        bool myListSwitch = true;
        // A section above the genre chips (the season picker), taken over.
        QWidget* topSection = nullptr;
    };
    explicit AnimeListEndDrawer(FilterProvider* holder, QWidget* parent = nullptr);
    AnimeListEndDrawer(FilterProvider* holder, Options options, QWidget* parent = nullptr);
    QWidget* applyButton() const;
    QWidget* cleanButton() const;
    class FilterSortButtons* sortButtons() const { return sort_; }
    class GenresFilter* genresFilter() const { return genres_; }
    class FilterStatusTypesButtons* statusTypes() const { return statusTypes_; }

private:
    void refresh();
    QPointer<FilterProvider> holder_;
    class FilterSortButtons* sort_ = nullptr;
    class GenresFilter* genres_ = nullptr;
    class FilterStatusTypesButtons* statusTypes_ = nullptr;
    class FilterApplyButtons* buttons_ = nullptr;
    QPointer<class SwitchRow> myList_; // rebuilt when the session changes
    class SwitchRow* hasVideo_ = nullptr;
};
