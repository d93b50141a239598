#pragma once
// KitNavigator: what the kit's components need of the app's navigation, without knowing it: push a
// route by name, go home, close the route a dialog sits in, read whether only one page is open and
// whether the phone bottom bar is shown.
//
// The navigation layer installs the operations: the app-wide navigator its own when it is first
// made (setShell), the navigator widget the route operations when the first one is made
// (setRoutes). Until then the kit sees no navigation: a push does nothing; one page is open, the
// route "/" with its bottom bar of 56; no route holds a widget (a dialog is closed, not
// dismissible). The instance exists from its first use and relays the app-wide navigator's
// notifications, so a component made before the navigator still follows it.
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

class KitNavigator : public QObject {
    Q_OBJECT
public:
    // The app-wide navigator.
    struct Shell {
        // Pushes the named route (the push completes on its own).
        std::function<void(const QString& routeName, const QVariant& arguments)> pushNamed;
        // Replaces the top root route with the route "/".
        std::function<void()> pushHome;
        // Pushes the named route and removes every other route.
        std::function<void(const QString& routeName)> pushNamedAndRemoveUntil;
        std::function<bool()> onlyOnePage;
        std::function<bool()> hasBottomBar;
        std::function<qreal()> bottomBarHeight;
    };
    // The routes and navigators around widgets.
    struct Routes {
        // The nearest navigator above `widget` pops its top route, unless `widget` sits in a route
        // that is leaving or lies under another (nothing closes then); false when there is none.
        std::function<bool(const QWidget* widget)> popNearest;
        // A phone shell's tabs are above `widget`.
        std::function<bool(const QWidget* widget)> isInPhoneShell;
        // The route holding `widget` is a dialog route that a tap on its barrier dismisses.
        std::function<bool(const QWidget* widget)> isBarrierDismissible;
        // The route holding `widget` is gone or no longer active.
        std::function<bool(const QWidget* widget)> isRouteClosed;
        // Pops the route holding `widget` with `result` when it is the current one, through the
        // app-wide navigator when it is the root's; false when it is not current.
        std::function<bool(const QWidget* widget, const QVariant& result)> closeRoute;
    };

    static KitNavigator& instance();
    void setShell(Shell shell) { shell_ = std::move(shell); }
    void setRoutes(Routes routes) { routes_ = std::move(routes); }

    void pushNamed(const QString& routeName, const QVariant& arguments = QVariant()) const;
    void pushHome() const;
    void pushNamedAndRemoveUntil(const QString& routeName) const;
    bool onlyOnePage() const;
    bool hasBottomBar() const;
    qreal bottomBarHeight() const;

    bool popNearest(const QWidget* widget) const;
    bool isInPhoneShell(const QWidget* widget) const;
    bool isBarrierDismissible(const QWidget* widget) const;
    bool isRouteClosed(const QWidget* widget) const;
    bool closeRoute(const QWidget* widget, const QVariant& result) const;

    static constexpr qreal kDefaultBottomBarHeight = 56.0;

signals:
    // The app-wide navigator notified (route, side bar, heights).
    void changed();
    void onlyOnePageChanged(bool onlyOnePage);

private:
    KitNavigator() = default;
    Shell shell_;
    Routes routes_;
};
