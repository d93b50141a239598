#pragma once
// The frame of the friends screen.
//
//   FriendListSideBar        wide windows: four labelled tiles (the active tab's with an accent
//                            border and divider, moving there over 250 ms), "Друзья" (people, count of friends, lit on
//                            tab 1), "Запросы" (person with plus, count of received requests, lit on
//                            tab 2), "Исходящие" (location history, count of sent requests, lit on
//                            tab 0) and "Поиск друзей" (person search, pushes "/friendsFinder"). A
//                            counter is empty while the first load runs.
//   FriendListNavIconButton  one tab icon of the bottom bar: accent-coloured on its own tab (a tap
//                            then does nothing), default colour elsewhere (a tap moves to its tab);
//                            an optional counter at the icon's top right.
//   FriendListBottomBar      narrow windows: the bottom bar shell (56 high) with the three tab icons
//                            spread evenly (received requests with their count when there are any)
//                            and an accent indicator (40 wide, 10 margin each side) along the top
//                            edge, at (width − 60) / 2 × (activeTab + offset), eased over 160 ms.
//   FriendListAppbar         "Список друзей" at the leading edge on wide windows; on narrow ones the
//                            active tab's label with a framed count, which fades out while the tabs
//                            move (200 ms, ease-in) and back in with the new tab.
//
// "Narrow": the window's width less 200 (when above 200) is below 768.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppIcon;
class AppAppBar;
class BottomBarShell;
class FriendListTabProvider;
class FriendsListProvider;
class KitAnimationController;
class ProfileIconButton;
class QLabel;
class QVariantAnimation;
class TabController;

namespace FriendListFrame {
inline constexpr int kNarrowAllowance = 200;
inline constexpr int kMaxContentWidth = 1500;
inline constexpr int kLargeSideBarWidth = 400;
inline constexpr int kSideBarWidth = 340;
inline constexpr int kSideBarTop = 80;
bool isNarrow(double windowWidth);
// The tab's label on the narrow app bar ("Друзья" for an unknown tab).
QString tabLabel(int tab);
} // namespace FriendListFrame

class FriendListSideBar : public QWidget {
    Q_OBJECT
public:
    FriendListSideBar(FriendsListProvider* lists, FriendListTabProvider* tabs, TabController* controller,
                      QWidget* parent = nullptr);
    // The tiles' counter texts, in order (friends, received, sent).
    QStringList counters() const;
    ProfileIconButton* tile(int i) const { return tiles_.value(i); }
    // The lit tile (-1 when none).
    int litTile() const;

private:
    void refresh();
    QPointer<FriendsListProvider> lists_;
    QPointer<FriendListTabProvider> tabs_;
    QList<ProfileIconButton*> tiles_;
};

class FriendListNavIconButton : public QWidget {
    Q_OBJECT
public:
    FriendListNavIconButton(int tab, const QString& icon, double iconSize, TabController* controller,
                            QWidget* parent = nullptr);
    void setCounter(std::optional<QString> counter);
    std::optional<QString> counter() const { return counter_; }
    bool isCurrent() const;
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int tab_;
    QString icon_;
    double iconSize_;
    QPointer<TabController> controller_;
    std::optional<QString> counter_;
};

class FriendListBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIndicatorWidth = 40;
    static constexpr int kIndicatorMargin = 10;
    static constexpr int kIndicatorMs = 160;

    FriendListBottomBar(FriendsListProvider* lists, FriendListTabProvider* tabs, TabController* controller,
                        QWidget* parent = nullptr);
    // Left edge (margin included) of the indicator for a tab position in a bar `available` wide.
    static double indicatorLeft(double available, double position);
    FriendListNavIconButton* button(int tab) const { return buttons_.value(tab); }
    double indicatorX() const { return indicatorX_; }
    BottomBarShell* shell() const { return shell_; }
    void setBackdropSource(QWidget* source);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void moveIndicator();
    QPointer<FriendsListProvider> lists_;
    QPointer<FriendListTabProvider> tabs_;
    BottomBarShell* shell_ = nullptr;
    QList<FriendListNavIconButton*> buttons_;
    QWidget* indicator_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    double indicatorX_ = 0;
};

class FriendListAppbar : public QWidget {
    Q_OBJECT
public:
    FriendListAppbar(FriendsListProvider* lists, TabController* controller, QWidget* parent = nullptr);
    AppAppBar* bar() const { return bar_; }
    // What the title shows now ("Список друзей", or the tab label and its count).
    QString titleText() const;
    QString counterText() const;
    double titleOpacity() const { return titleOpacity_; }
    int preferredHeight() const;
    void setBackdropSource(QWidget* source);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void onAnimationTick();
    int countOf(int tab) const;
    QPointer<FriendsListProvider> lists_;
    QPointer<TabController> controller_;
    AppAppBar* bar_ = nullptr;
    QWidget* wideTitle_ = nullptr;
    QWidget* narrowTitle_ = nullptr;
    QLabel* tabLabel_ = nullptr;
    QLabel* counter_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    double titleOpacity_ = 1;
    double shownOpacity_ = 1;
    int shownTab_ = 1;
    bool listening_ = false;
};
