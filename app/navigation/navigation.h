#pragma once
// The desktop shell around the root navigator, on every window width.
//
// Everywhere: F11 toggles full screen (whatever has focus; one key-down toggles once) and the
// mouse's back button closes the top page when the root navigator can pop (through the page's pop
// rules). From 768 wide it shows the side bar (70 px) left of the content, which slides to the
// left edge over 300 ms while the side bar is switched off (full-screen player, mini player);
// arrow keys hand focus between the two. Below 768 the root navigator fills the window and the
// phone shell navigates. It switches live when the window is resized across 768.
//
// The shell also carries the window's snack-bar messenger, and gives the window the title of the
// page the user is on.
//
//   Routes routes(SharedPrefs::instance());          // lives as long as the window
//   auto* shell = Navigation::createRoot(routes);      // root navigator at "/", observer, keys
//   host->setRootWidget(shell);
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "components/custom_app_focus.h"
#include "navigation/app_navigator.h"

class Routes;
class SideNavBar;
class SnackBarMessenger;
class QVariantAnimation;


class Navigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBarWidth = 70;
    static constexpr int kSlideMs = 300;

    // Wraps `content` (the root navigator; ownership taken).
    explicit Navigation(AppNavigator* content, QWidget* parent = nullptr);
    ~Navigation() override;

    // The whole root: a navigator over `routes` (which must outlive it) with the route observer,
    // registered with GlobalNavigator, showing route "/", inside a new Navigation.
    static Navigation* createRoot(const Routes& routes, QWidget* parent = nullptr);

    AppNavigator* content() const { return content_; }
    SideNavBar* sideNavBar() const { return sideNavBar_; }
    SnackBarMessenger* messenger() const { return messenger_; }
    // The focus scopes ("SideNavScope", "ContentScope").
    QWidget* sideNavScope() const { return sideScope_; }
    QWidget* contentScope() const { return contentScope_; }
    bool isWide() const { return wide_; }
    // Left edge of the content now (70 with the side bar, 0 without; animated).
    int contentLeft() const;

    // What F11 runs (the full-screen service's toggle by default).
    void setFullscreenToggle(std::function<void()> toggle) { fullscreenToggle_ = std::move(toggle); }

    // The window's title: the title of the page on top (the tab's page in the phone shell), set
    // by the page on itself; "V E L M O R A" for a page without one. Follows every change of
    // page and every page's own change of title, on the next turn of the event loop.
    static constexpr const char* kApplicationTitle = "V E L M O R A";
    QString currentPageTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateLayout(bool animate);
    bool handleKey(QObject* watched, QKeyEvent* event);
    static void focusFirstIn(QWidget* scope);
    void scheduleTitleSync();

    QPointer<AppNavigator> content_;
    QWidget* contentScope_ = nullptr;
    QWidget* sideScope_ = nullptr;
    SideNavBar* sideNavBar_ = nullptr;
    SnackBarMessenger* messenger_ = nullptr;
    QPointer<QVariantAnimation> slide_;
    qreal contentLeft_ = 0;
    bool wide_ = false;
    bool sideShown_ = false;
    bool titleSyncPending_ = false;
    std::function<void()> fullscreenToggle_;
};
