#pragma once
// The page of the root route "/". In a window narrower than 768 it is the phone shell: a nested
// navigator showing one tab page at a time, the bottom bar, the start and end drawers, horizontal
// swipes that open the drawers, and the back and exit rules. From 768 on it shows the home screen
// alone (the desktop shell navigates around it). It switches live when the window is resized
// across 768; the current tab lives in BottomBarNavigationProvider for the whole run.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "navigation/app_navigator.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/drawer_scaffold.h"
#include "utils/change_notifier.h"
#include "utils/clock.h"

// The tab state of the phone shell (app-lifetime: nestedNavigatorRiverpod).
class BottomBarNavigationProvider : public ChangeNotifier {
    Q_OBJECT
public:
    static BottomBarNavigationProvider& instance();

    // Order of the tabs, for slide directions.
    static const QStringList& tabOrder();

    QString currentTab() const { return currentTab_; }
    std::optional<QString> previousTab() const { return previousTab_; }
    AppNavigator* nestedNavigator() const { return nestedNavigator_; }
    DrawerScaffold* scaffold() const { return scaffold_; }
    void attach(AppNavigator* nestedNavigator, DrawerScaffold* scaffold);

    // Replaces the nested navigator's top page with the tab route of `routeKey`.
    void pushReplace(const QString& routeKey);
    // Sets the current tab, reports it to the Discord presence, notifies.
    void selectScreen(const QString& routeKey);
    // True on "/home"; otherwise switches to "/home" and answers false.
    bool canPop();
    void openDrawer();
    void closeDrawer();
    void openEndDrawer();
    void closeEndDrawer();
    void closeDrawers();
    bool isDrawerOpen() const;
    // Closes the drawers and makes the "/auth" tab the only nested page.
    void resetToAuth();
    // The nested navigator's route factory.
    std::unique_ptr<NavRoute> generateRoute(const RouteSettings& settings);

    // Forgets the tab state (tests).
    void resetForTests();

private:
    BottomBarNavigationProvider() = default;
    QString currentTab_ = QStringLiteral("/home");
    std::optional<QString> previousTab_;
    QPointer<AppNavigator> nestedNavigator_;
    QPointer<DrawerScaffold> scaffold_;
    std::vector<ClockTimerHandle> pending_;
};

// Finds the phone shell's tab state above a widget (present only inside the phone shell).
class BottomBarNavigationRiverpod {
public:
    static BottomBarNavigationProvider* maybeOf(const QWidget* widget);
    // Requires one (falls back to the app-lifetime instance).
    static BottomBarNavigationProvider& of(const QWidget* widget);
};

class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(QWidget* parent = nullptr);
    ~MainScreen() override;

    bool isPhoneShell() const { return phone_ != nullptr; }
    QWidget* homePage() const { return home_; }
    AppNavigator* nestedNavigator() const;
    DrawerScaffold* scaffold() const;
    BottomNavBar* bottomNavBar() const { return bottomBar_; }

    // A back press reaching the shell (what the root route's pop scope runs): `didPop` tells
    // whether it went through.
    void handleBackPress(bool didPop);
    // Whether a back press goes through now (exit armed, watch history not in remove mode).
    bool backPressGoesThrough() const;

    static constexpr int kSwipeThreshold = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateLayout();
    void buildPhoneShell();
    void buildWide();
    void updateDrawers();
    void registerPopScope();
    void onSessionChanged();

    QPointer<QWidget> phone_;
    QPointer<QWidget> home_;
    QPointer<BottomNavBar> bottomBar_;
    QString drawersTab_;
    QPointer<NavRoute> scopeRoute_;
    int scopeId_ = 0;
    bool started_ = false;
    bool listening_ = false;
    bool wasSignedIn_ = false;
    // Horizontal swipes over the shell.
    bool swipeOpened_ = false;
    bool tracking_ = false;
    bool dragging_ = false;
    QPoint pressPos_;
    QPoint lastPos_;
};
