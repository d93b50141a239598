#pragma once
// A user's lists ("/myAnimeList"): three tabs of titles by list state, completed, plan to watch and
// banned, swiped as pages; the screen opens on plan to watch.
//
// What the user sees: on small windows a one-row app bar (back, search, filter) and a bottom bar of
// the three state buttons with a sliding indicator; on wider windows a two-row app bar (back, "Аниме
// лист пользователя", filter; below, the state switch and the search field). Each tab shows the
// skeleton while it loads, "Ничего не найдено" when empty, else the title cards with their swipe
// actions. The filter panel (sort in its user-list form, genres, status and type, "Доступно к
// просмотру") applies to all three tabs. The list holders are app-wide: lists and scroll positions
// outlive the screen. Opening the screen applies its filter in the next turn of the event loop.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>

#include "anime_description_page/models/list_filter_base.h"
#include "navigation/screen_spec.h"

class AnimeListSearchField;
class FilterProvider;
class KitAnimationController;
class PagerView;
class TabController;
class TitleListBody;
class UserAnimeListProvider;
class UserStateSwitch;
class UserAnimeListBottomNavBar;

class UserAnimeListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialTab = 1;
    static constexpr int kAppBarHeight = 56;
    static constexpr int kMediumAppBarHeight = 112;
    // Skeleton cards of a tab that is loading.
    static constexpr int kSkeletonItems = 10;

    explicit UserAnimeListPage(ListFilterPtr initialFilter, QWidget* parent = nullptr);
    ~UserAnimeListPage() override;

    // The route's filter: sort "latest", user-list and from-my-list flags, the other user's id when
    // the route names one, then the route's parameters.
    static ListFilterPtr filterFor(const ScreenSpec& spec);

    TabController* tabs() const { return tabs_; }
    FilterProvider* filterHolder() const { return filter_; }
    PagerView* pager() const { return pager_; }
    QWidget* appBar() const { return appBar_; }
    UserStateSwitch* stateSwitch() const { return switch_; }
    UserAnimeListBottomNavBar* bottomBar() const { return bottomBar_; }
    AnimeListSearchField* searchField() const { return search_; }
    // The body of tab `index` when its page exists.
    TitleListBody* tabBody(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTab(int index);
    void layoutAppBar();

    QPointer<UserAnimeListProvider> list_;
    TabController* tabs_ = nullptr;
    FilterProvider* filter_ = nullptr;
    PagerView* pager_ = nullptr;
    QWidget* appBar_ = nullptr;
    QWidget* backButton_ = nullptr;
    QWidget* title_ = nullptr;
    QWidget* filterButton_ = nullptr;
    AnimeListSearchField* search_ = nullptr;
    UserStateSwitch* switch_ = nullptr;
    UserAnimeListBottomNavBar* bottomBar_ = nullptr;
};

// Three square state buttons (completed, plan, banned) and the current tab's label; the current
// tab's button has an accent border and no tap action, another animates the tabs to its tab. The
// border comes and goes over 260 ms (ease-in).
class UserStateSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeadingGap = 56;
    static constexpr int kButton = 40;
    static constexpr int kButtonGap = 8;
    static constexpr int kLabelGap = 20;
    static constexpr int kLabelMinWidth = 110;
    static constexpr qreal kCorner = 14;
    static constexpr qreal kBorderWidth = 2;
    static constexpr int kBorderMs = 260;

    explicit UserStateSwitch(TabController* tabs, QWidget* parent = nullptr);
    int selectedIndex() const { return selected_; }
    // How far button `index`'s accent border has come in (0: none, 1: full).
    double borderProgress(int index) const;
    QString labelText() const;
    QRect buttonRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<TabController> tabs_;
    int selected_ = 0;
    std::array<KitAnimationController*, 3> borders_{};
};

// The small windows' bottom bar (on the bottom bar shell): three state icons in equal slots, the
// current one with a soft shadow and no tap action, and above them an indicator that follows the
// tabs' fractional position (eased over 160 ms) in the current tab's colour (changed over 360 ms).
class UserAnimeListBottomNavBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndicatorWidth = 50;
    static constexpr int kIndicatorHeight = 4;
    static constexpr qreal kIconSize = 26;
    static constexpr int kIndicatorMoveMs = 160;
    static constexpr int kIndicatorColorMs = 360;

    explicit UserAnimeListBottomNavBar(TabController* tabs, QWidget* parent = nullptr);
    // The tab position the indicator stands at now (it follows the tabs' position with a lag).
    double indicatorValue() const;
    // The indicator's colour now.
    QColor indicatorColorNow() const;
    // The indicator's left edge for window width `windowWidth` and tab position `value` (0 … 2).
    static double indicatorLeft(double windowWidth, double value);
    // Completed, plan to watch and banned for tabs 0 … 2; orange otherwise.
    static QColor indicatorColor(int index);
    // The tap area of tab `index`, in this widget.
    QRect buttonRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    QPointer<TabController> tabs_;
    KitAnimationController* position_ = nullptr;
    double positionTarget_ = 0;
    KitAnimationController* colorChange_ = nullptr;
    QColor colorFrom_;
    QColor colorTo_;
};

// Sets the screen builder of "/myAnimeList".
void registerUserAnimeListScreens();
