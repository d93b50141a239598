#pragma once
// The release calendar ("/calendar"): for each day of the week the titles whose episodes come out
// that day, seven day pages (Monday first) opening on today.
//
// What the user sees: the app bar "Календарь" with a strip of the full day names below it on
// medium and large windows, or a bottom bar of short day names on small ones; the skeleton while
// the week loads, "Ничего не найдено" while there is no week (or the first load failed), otherwise
// one page per day with that day's title cards ("Ничего не найдено" on a day without titles, also a
// day the answer does not name). Every visit reloads the week; pulling a day down reloads nothing.
#include <QPointer>
#include <QWidget>

#include "utils/clock.h"

class KitAnimationController;
class CalendarProvider;
class PagerView;
class QStackedWidget;
class ResponsiveAnimeListPlaceHolder;
class SmoothScrollController;
class TabController;
class TitleListBody;

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDays = 7;
    static constexpr int kBottomPadding = 56;

    // `holder` none: the app-wide calendar.
    explicit CalendarPage(CalendarProvider* holder = nullptr, QWidget* parent = nullptr);
    ~CalendarPage() override;

    // The week's day keys and names, in tab order.
    static QString dayKey(int index);
    static QString fullName(int index);
    static QString shortName(int index);
    // The tab of today (local time, process clock): Monday 0 … Sunday 6.
    static int todayIndex();

    TabController* tabs() const { return tabs_; }
    PagerView* pager() const { return pager_; }
    QWidget* currentBody() const;
    QWidget* placeholder() const;
    QWidget* nothingFound() const { return nothingFound_; }
    TitleListBody* dayPage(int index) const;
    class CalendarAppBar* dayStrip() const { return strip_; }
    class CalendarBottomBar* dayBar() const { return dayBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QWidget* buildDay(int index);
    void layoutBars();

    QPointer<CalendarProvider> holder_;
    TabController* tabs_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ResponsiveAnimeListPlaceHolder* placeholder_ = nullptr;
    QWidget* nothingFound_ = nullptr;
    PagerView* pager_ = nullptr;
    class AppAppBar* appBar_ = nullptr;
    class CalendarAppBar* strip_ = nullptr;
    class CalendarBottomBar* dayBar_ = nullptr;
    QWidget* dayBarShell_ = nullptr;
    QList<SmoothScrollController*> scrolls_;
    bool wasLoading_ = false;
};

// Selecting a day from either bar: nothing when `index` is current and no change is under way,
// otherwise the tabs animate there.
void selectCalendarDay(TabController* tabs, int index);

// The strip of full day names (medium and large windows), centred when it fits, else scrolled so
// that the selected day sits in the middle.
class CalendarAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kTabPadding = 12;
    static constexpr int kRowPadding = 20;
    static constexpr int kIndicatorHeight = 4;
    static constexpr double kIndicatorStart = 32.5;
    static constexpr int kScrollMs = 300;

    explicit CalendarAppBar(TabController* tabs, QWidget* parent = nullptr);
    // Widths of the seven names (16, semi-bold) and their sum plus 24 each.
    const QList<double>& textWidths() const { return widths_; }
    double totalWidth() const { return total_; }
    // Whether the row fits (then centred) or scrolls.
    bool scrolls() const { return width() < total_ + 2 * kRowPadding; }
    double scrollOffset() const { return offset_; }
    double maxScrollExtent() const;
    // The indicator's left edge in the row (before centring or scrolling).
    double indicatorLeft() const;
    // The scroll that centres `index` on a screen `screenWidth` wide, clamped to the extent.
    double scrollTargetFor(int index, double screenWidth) const;
    int selectedIndex() const { return selected_; }
    QRectF tabRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void followSelection(bool animated = true);
    void scrollFrame();
    double rowLeft() const;
    QPointer<TabController> tabs_;
    double scrollFrom_ = 0;
    double scrollTo_ = 0;
    qint64 scrollStartMs_ = 0;
    ClockTimerHandle scrollFrame_;
    QList<double> widths_;
    double total_ = 0;
    double offset_ = 0;
    int selected_ = 0;
};

// The bottom bar of short day names (small windows) with an indicator that follows a swipe; its
// moves are eased over 300 ms.
class CalendarBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabWidth = 40;
    static constexpr int kIndicatorHeight = 4;
    static constexpr int kIndicatorMoveMs = 300;

    explicit CalendarBottomBar(TabController* tabs, QWidget* parent = nullptr);
    // The indicator's left edge for a screen `screenWidth` wide, selected index and animation value.
    static double indicatorLeft(double screenWidth, int index, double animationValue, int controllerIndex);
    double indicatorLeftNow() const;
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double screenWidth() const;
    void follow();
    // The indicator's place in tabs (the selected index plus the swipe's offset), eased.
    double target() const;
    QPointer<TabController> tabs_;
    int selected_ = 0;
    KitAnimationController* position_ = nullptr;
    double positionTarget_ = 0;
};


// Sets the screen builder of "/calendar".
void registerCalendarScreens();
