#pragma once
// The one app-wide handle on the root navigator and on the root snack-bar messenger.
//
// Code anywhere (state holders, services, screens) navigates by route name, shows snack bars,
// dialogs and bottom sheets through GlobalNavigator::instance(). The shells read from it which
// route is current, whether the desktop side bar is shown, how tall the phone bottom bar is and
// whether a back press may leave the application. It notifies (changed()) when those change.
//
// Every operation whose navigator or messenger does not exist yet does nothing and returns
// nothing. openDialog and openModalBottomSheet need the root navigator: without one they log and
// complete at once with no result.
#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

#include "navigation/app_navigator.h"
#include "components/snack_bar.h"
#include "utils/change_notifier.h"

class GlobalNavigator : public ChangeNotifier {
    Q_OBJECT
public:
    static GlobalNavigator& instance();

    // Route keys of the pages that show a bottom bar, in order.
    static const QStringList& bottomBarRouteKeys();
    static constexpr qint64 kExitWindowMs = 2000;
    static constexpr qint64 kSelectDelayMs = 50;

    // ---- the two keys ----
    AppNavigator* navigator() const { return navigator_; }
    void setNavigator(AppNavigator* navigator);
    SnackBarMessenger* messenger() const { return messenger_; }
    void setMessenger(SnackBarMessenger* messenger);

    // ---- state read by the shells ----
    QString currentRouteKey() const { return currentRouteKey_; }
    QString observedRouteName() const { return observedRouteName_; }
    void setObservedRouteName(const QString& name) { observedRouteName_ = name; }
    bool showSideNavBar() const { return showSideNavBar_; }
    // Stores the flag and notifies.
    void setShowSideNavBar(bool show);
    bool exitArmed() const { return exitArmed_; }
    std::optional<qint64> lastBackPressMs() const { return lastBackPressMs_; }
    qreal bottomBarHeight() const { return bottomBarHeight_; }
    // Stores the height when it differs from the stored one by more than 0.5; does not notify.
    void setBottomBarHeight(qreal height);
    bool onlyOnePage() const { return onlyOnePage_; }
    bool hasBottomBar() const;

    // ---- navigation ----
    // Pushes the named route; completes when the pushed page is closed (its result is dropped).
    QCoro::Task<void> pushNamed(QString routeName, QVariant arguments = QVariant());
    // Pushes a ready route (full-screen viewers, sign-in web views, …).
    QCoro::Task<void> push(std::unique_ptr<NavRoute> route);
    // Replaces the top root route with the route "/".
    QCoro::Task<void> pushReplace();
    // Pushes the named route and removes every other route: the new page becomes the only one.
    void pushNamedAndRemoveUntil(const QString& routeName);
    // Pops until the top route's name is `routeName` or "/", or the top route is the first one.
    void popUntil(const QString& routeName);
    void pop(const QVariant& result = QVariant());
    bool canPop() const;

    // ---- messages and pop-ups ----
    // Shows `bar` floating 12 from the window's sides, above the phone bottom bar; returns its
    // controller, or null when there is no messenger (nor navigator) yet.
    SnackBarController* showSnackBar(SnackBar bar);
    // Bottom margin of a snack bar: above the bottom bar when the current route has one.
    static qreal snackBarBottomMargin(bool hasBottomBar, qreal bottomBarHeight, qreal bottomSystemInset);
    // The part of the window covered by system bars at the bottom (0 on the desktop).
    void setBottomSystemInset(qreal inset) { bottomSystemInset_ = inset; }
    qreal bottomSystemInset() const { return bottomSystemInset_; }

    // Shows `dialog` (ownership taken) modally above the root navigator; completes with the value
    // the dialog was popped with.
    QCoro::Task<QVariant> openDialog(QWidget* dialog, bool barrierDismissible = true);
    QCoro::Task<QVariant> openModalBottomSheet(QColor backgroundColor, BottomSheetRoute::Builder builder,
                                               bool enableDrag = true, bool isDismissible = true);

    // ---- shell bookkeeping ----
    // Sets the current route key and the single-page flag from the root navigator; notifies.
    void selectScreen(const QString& routeKey);
    // The exit rule of the phone shell: a first back press arms the exit for 2 s and shows the
    // exit snack bar; a press within those 2 s finds it armed. Completes when the window closes.
    QCoro::Task<void> onWillPop();

    // Forgets every state (tests): keys, route key, flags, heights.
    void resetForTests();

signals:
    void onlyOnePageChanged(bool onlyOnePage);

private:
    GlobalNavigator() = default;
    void setOnlyOnePage(bool value);

    QPointer<AppNavigator> navigator_;
    QPointer<SnackBarMessenger> messenger_;
    QString currentRouteKey_ = QStringLiteral("/");
    QString observedRouteName_ = QStringLiteral("/");
    bool showSideNavBar_ = true;
    bool exitArmed_ = false;
    std::optional<qint64> lastBackPressMs_;
    qreal bottomBarHeight_ = 56.0;
    qreal bottomSystemInset_ = 0.0;
    bool onlyOnePage_ = true;
};
