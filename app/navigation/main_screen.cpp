/*
 * Switches the root page between a phone shell with tabs and a bare home screen as the window
 * width changes, keeping the tab state in one object that outlives either layout. A tab change
 * starts as a replacement in the nested navigator, whose route factory is generateRoute(); that
 * prepares the page and schedules selectScreen(), which records the tab and notifies, and
 * MainScreen then swaps the drawers. Back presses arrive through a pop scope on the root route,
 * swipes through an application-wide event filter. A new shell has to be attached before
 * updateDrawers() can find its scaffold.
 */
#include "navigation/main_screen.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "navigation/bottom_nav_bar.h"
#include "navigation/drawer_scaffold.h"
#include "navigation/global_navigator.h"
#include "navigation/link_handler_service.h"
#include "navigation/nav_session.h"
#include "navigation/screen_registry.h"
#include "utils/async.h"
#include "utils/discord_activity_service.h"
#include "utils/notification_service.h"
#include "utils/size_extensions.h"

namespace main_screen_detail {
constexpr const char* kTabStateProperty = "velmoraBottomBarNavigation";
constexpr int kDragStartSlop = 8;

ScreenSpec tabSpec(RouteScreen screen, const QString& title = QString())
{
    ScreenSpec s;
    s.screen = screen;
    s.title = title;
    return s;
}
} // namespace main_screen_detail

// ---- BottomBarNavigationProvider -----------------------------------------------------------------

BottomBarNavigationProvider& BottomBarNavigationProvider::instance()
{
    // Allocated once and not deleted, so the current tab survives a switch of layout or a new
    // MainScreen.
    static BottomBarNavigationProvider* provider = new BottomBarNavigationProvider;
    return *provider;
}

const QStringList& BottomBarNavigationProvider::tabOrder()
{
    static const QStringList order = {QStringLiteral("/home"),      QStringLiteral("/animes"),
                                      QStringLiteral("/profile"),   QStringLiteral("/auth"),
                                      QStringLiteral("/lastWatch"), QStringLiteral("/downloads")};
    return order;
}

void BottomBarNavigationProvider::attach(AppNavigator* nestedNavigator, DrawerScaffold* scaffold)
{
    // Both are QPointers: after the shell's widgets are deleted they read as null, and the
    // navigation and drawer calls below do nothing.
    nestedNavigator_ = nestedNavigator;
    scaffold_ = scaffold;
}

void BottomBarNavigationProvider::pushReplace(const QString& routeKey)
{
    if (nestedNavigator_)
        nestedNavigator_->pushReplacementNamed(routeKey);
}

// Only records the tab and does not move the nested navigator; pushReplace() does that and leads
// back here through generateRoute(). Listeners are notified even when the tab is the same.
void BottomBarNavigationProvider::selectScreen(const QString& routeKey)
{
    currentTab_ = routeKey;
    spawn(DiscordActivityService::instance().showRoute(routeKey));
    notifyListeners();
}

bool BottomBarNavigationProvider::canPop()
{
    if (currentTab_ == QLatin1String("/home"))
        return true;
    // The current tab still reads as the old one when this returns, because generateRoute() delays
    // the selection.
    pushReplace(QStringLiteral("/home"));
    return false;
}

void BottomBarNavigationProvider::openDrawer()
{
    if (scaffold_)
        scaffold_->openDrawer();
}

void BottomBarNavigationProvider::closeDrawer()
{
    if (scaffold_)
        scaffold_->closeDrawer();
}

void BottomBarNavigationProvider::openEndDrawer()
{
    if (scaffold_)
        scaffold_->openEndDrawer();
}

void BottomBarNavigationProvider::closeEndDrawer()
{
    if (scaffold_)
        scaffold_->closeEndDrawer();
}

void BottomBarNavigationProvider::closeDrawers()
{
    if (!scaffold_)
        return;
    if (scaffold_->isDrawerOpen())
        scaffold_->closeDrawer();
    if (scaffold_->isEndDrawerOpen())
        scaffold_->closeEndDrawer();
}

bool BottomBarNavigationProvider::isDrawerOpen() const
{
    return scaffold_ && (scaffold_->isDrawerOpen() || scaffold_->isEndDrawerOpen());
}

// The tab is set before the push, so the drawers can follow the notification below without waiting
// for the delayed selection. Without a nested navigator only the tab changes, and the next phone
// shell then opens on "/auth".
void BottomBarNavigationProvider::resetToAuth()
{
    closeDrawers();
    currentTab_ = QStringLiteral("/auth");
    // A predicate that is false for every route stops the removal nowhere, so no page is left to
    // go back to.
    if (nestedNavigator_)
        nestedNavigator_->pushNamedAndRemoveUntil(QStringLiteral("/auth"), [](const NavRoute&) { return false; });
    notifyListeners();
}

std::unique_ptr<NavRoute> BottomBarNavigationProvider::generateRoute(const RouteSettings& settings)
{
    using main_screen_detail::tabSpec;
    const QString name = settings.name.value_or(QString());
    // A bare "/" gives the home page without touching the tab state: no selection is scheduled and
    // previousTab_ stays as it was.
    if (name == QLatin1String("/")) {
        return std::make_unique<PageRoute>(settings, [](QWidget* context) {
            return ScreenRegistry::build(tabSpec(RouteScreen::HomePage), context);
        });
    }
    const QString key = RouteName::keyOf(settings.name);
    // currentTab_ still holds the tab being left, since the selection of the new one runs only
    // when the timer below fires. The slide direction further down relies on this.
    previousTab_ = currentTab_;
    std::erase_if(pending_, [](const ClockTimerHandle& t) { return !t || !t->isActive(); });
    pending_.push_back(Clock::instance().schedule(GlobalNavigator::kSelectDelayMs, this,
                                                  [this, key] { selectScreen(key); }));

    ScreenSpec spec;
    if (key == QLatin1String("/animes"))
        spec = tabSpec(RouteScreen::AnimeListPage, QStringLiteral("Аниме лист"));
    else if (key == QLatin1String("/profile"))
        spec = tabSpec(RouteScreen::ProfilePage); // the own profile: no user id
    else if (key == QLatin1String("/auth"))
        spec = tabSpec(RouteScreen::AuthPage);
    else if (key == QLatin1String("/lastWatch"))
        spec = tabSpec(RouteScreen::LastWatchPage);
    else if (key == QLatin1String("/downloads"))
        spec = tabSpec(RouteScreen::WatchOfflinePage, QStringLiteral("Загрузки"));
    else
        spec = tabSpec(RouteScreen::HomePage);

    // The spec is captured by value because the page is built from it later, when this call's
    // locals may be gone.
    auto route = std::make_unique<PageRoute>(settings, [spec](QWidget* context) {
        return ScreenRegistry::build(spec, context);
    });
    // Compares places in tabOrder(). From "/profile" (2) to "/animes" (1) the page slides in from
    // the left; from "/home" (0) to "/downloads" (5) it comes from the right. An unknown key has
    // index -1 and also comes from the right, as does the same tab again.
    const int from = tabOrder().indexOf(*previousTab_);
    const int to = tabOrder().indexOf(key);
    const bool fromLeft = from >= 0 && to >= 0 && to < from;
    route->setTransition(fromLeft ? RouteTransition::SlideFromLeft : RouteTransition::SlideFromRightTab);
    return route;
}

void BottomBarNavigationProvider::resetForTests()
{
    // A timer left running would select its tab after the reset and undo it.
    for (auto& t : pending_)
        if (t)
            t->cancel();
    pending_.clear();
    currentTab_ = QStringLiteral("/home");
    previousTab_.reset();
    nestedNavigator_ = nullptr;
    scaffold_ = nullptr;
}

// ---- BottomBarNavigationRiverpod -----------------------------------------------------------------

BottomBarNavigationProvider* BottomBarNavigationRiverpod::maybeOf(const QWidget* widget)
{
    // Starts at the widget itself and climbs to the top. A widget without the property yields an
    // invalid variant, which reads as false, so only the shell's own marker ends the search with a
    // result.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property(main_screen_detail::kTabStateProperty).toBool())
            return &BottomBarNavigationProvider::instance();
    return nullptr;
}

BottomBarNavigationProvider& BottomBarNavigationRiverpod::of(const QWidget* widget)
{
    if (auto* p = maybeOf(widget))
        return *p;
    return BottomBarNavigationProvider::instance();
}

// ---- MainScreen ----------------------------------------------------------------------------------

MainScreen::MainScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Remembered so that onSessionChanged() can tell a sign-out from other session changes.
    wasSignedIn_ = NavSession::isSignedIn();
    connect(&NavSession::instance(), &ChangeNotifier::changed, this, &MainScreen::onSessionChanged);
    connect(&BottomBarNavigationProvider::instance(), &ChangeNotifier::changed, this, &MainScreen::updateDrawers);
    // Mouse events go to the child under the pointer, so swipes over the pages can be seen only
    // from a filter on the whole application.
    qApp->installEventFilter(this);
}

MainScreen::~MainScreen()
{
    qApp->removeEventFilter(this);
    // The route may be destroyed first, in which case the QPointer is null and there is no scope
    // to remove.
    if (scopeRoute_)
        scopeRoute_->removePopScope(scopeId_);
    // Balances the init() of the queued start in showEvent(); a screen destroyed before that ran
    // has no call to give back.
    if (listening_)
        LinkHandlerService::dispose();
}

AppNavigator* MainScreen::nestedNavigator() const
{
    return phone_ ? BottomBarNavigationProvider::instance().nestedNavigator() : nullptr;
}

DrawerScaffold* MainScreen::scaffold() const
{
    return phone_ ? BottomBarNavigationProvider::instance().scaffold() : nullptr;
}

void MainScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}

void MainScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateLayout();
    registerPopScope();
    if (!started_) {
        // Later shows must not call init() again: it counts its callers, while the destructor
        // calls dispose() only once.
        started_ = true;
        // After the first frame: deep links and the push message that launched the application.
        QPointer<MainScreen> self = this;
        QMetaObject::invokeMethod(this, [self] {
            if (!self || !self->isVisible())
                return;
            self->listening_ = true;
            spawn(LinkHandlerService::init());
            spawn(NotificationService::handleLaunchMessage());
        }, Qt::QueuedConnection);
    }
}

// Can be called on every resize, because each branch runs only when its layout is not there yet.
// Shrinking from 800 to 700 builds the phone shell once; going on to 650 changes nothing.
void MainScreen::updateLayout()
{
    const bool small = SizeExtensions::isSm(qreal(window()->width()));
    if (small && !phone_)
        buildPhoneShell();
    else if (!small && !home_)
        buildWide();
}

void MainScreen::buildWide()
{
    if (phone_) {
        layout()->removeWidget(phone_);
        phone_->hide();
        // Deletion waits for the event loop, since this may run inside an event handler. Hiding
        // the shell and clearing the pointer take it out of use at once.
        phone_->deleteLater();
        phone_ = nullptr;
    }
    bottomBar_ = nullptr;
    // The old navigator and scaffold live on until the deferred deletion, so their QPointers are
    // not null yet and have to be cleared by hand.
    BottomBarNavigationProvider::instance().attach(nullptr, nullptr);
    home_ = ScreenRegistry::build(main_screen_detail::tabSpec(RouteScreen::HomePage), this);
    home_->setParent(this);
    layout()->addWidget(home_);
    home_->show();
    // With phone_ null this removes the shell's back rules from the route.
    registerPopScope();
}

void MainScreen::buildPhoneShell()
{
    if (home_) {
        layout()->removeWidget(home_);
        home_->hide();
        home_->deleteLater();
        home_ = nullptr;
    }
    auto& tabs = BottomBarNavigationProvider::instance();
    // The tab state holder sits outermost so that everything inside finds it.
    auto* shell = new QWidget(this);
    shell->setObjectName(QStringLiteral("PhoneShell"));
    shell->setProperty(main_screen_detail::kTabStateProperty, true);
    auto* shellLayout = new QVBoxLayout(shell);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new DrawerScaffold(shell);
    shellLayout->addWidget(scaffold);

    // The catalogue tab and its end drawer share the app-wide catalogue filter holder.
    if (const auto& attach = NavSession::shellSources().attachCatalogueFilter)
        attach(scaffold);
    auto* nested = new AppNavigator(QStringLiteral("NestedNav"), scaffold);
    // Capturing the provider by reference is fine for as long as the navigator lives, because the
    // provider is not destroyed.
    nested->setRouteFactory([&tabs](const RouteSettings& s) { return tabs.generateRoute(s); });
    scaffold->setBody(nested);
    bottomBar_ = new BottomNavBar(scaffold);
    bottomBar_->setBackdropSource(nested);
    scaffold->setBottomBar(bottomBar_);
    tabs.attach(nested, scaffold);

    phone_ = shell;
    layout()->addWidget(shell);
    shell->show();
    // The new scaffold has no drawers yet. If the tab were still remembered from an earlier shell,
    // updateDrawers() would return early and leave it without them.
    drawersTab_.clear();
    // The nested navigator starts at the current tab (shown at once, no slide).
    const int duration = AppNavigator::transitionDuration();
    // The duration is a static setting and not one of this navigator, so the old value is put back
    // right after the push.
    AppNavigator::setTransitionDuration(0);
    nested->pushNamed(tabs.currentTab());
    AppNavigator::setTransitionDuration(duration);
    updateDrawers();
    registerPopScope();
}

void MainScreen::updateDrawers()
{
    auto* scaffold = this->scaffold();
    if (!scaffold)
        return;
    const QString tab = BottomBarNavigationProvider::instance().currentTab();
    // The provider notifies on repeated selections too; without this check each one would rebuild
    // the drawers, even an open one.
    if (tab == drawersTab_)
        return;
    drawersTab_ = tab;
    if (tab == QLatin1String("/home")) {
        scaffold->setDrawer(ScreenRegistry::buildPart(ShellPart::MainDrawer, scaffold));
        scaffold->setEndDrawer(ScreenRegistry::buildPart(ShellPart::HomePageEndDrawer, scaffold));
    } else if (tab == QLatin1String("/animes")) {
        scaffold->setDrawer(nullptr);
        scaffold->setEndDrawer(ScreenRegistry::buildPart(ShellPart::AnimeListEndDrawer, scaffold));
    } else {
        scaffold->setDrawer(nullptr);
        scaffold->setEndDrawer(nullptr);
    }
}

void MainScreen::registerPopScope()
{
    NavRoute* route = NavRoute::of(this);
    // An old scope goes when the screen sits in another route or the phone shell is gone. Together
    // with the check below, this keeps at most one scope registered however often the method runs.
    if (scopeRoute_ && (scopeRoute_ != route || !phone_)) {
        scopeRoute_->removePopScope(scopeId_);
        scopeRoute_ = nullptr;
    }
    // The back rules hold in the phone shell only.
    if (!route || !phone_ || scopeRoute_)
        return;
    scopeRoute_ = route;
    QPointer<MainScreen> self = this;
    // The first callback answers whether the pop may happen, the second acts on the outcome. Both
    // hold the screen weakly, and a vanished screen or the wide layout lets the pop through.
    scopeId_ = route->addPopScope([self] { return !self || !self->phone_ || self->backPressGoesThrough(); },
                                  [self](bool didPop) {
                                      if (self && self->phone_)
                                          self->handleBackPress(didPop);
                                  });
}

bool MainScreen::backPressGoesThrough() const
{
    const auto& removeMode = NavSession::shellSources().historyRemoveMode;
    return GlobalNavigator::instance().exitArmed() && !(removeMode && removeMode());
}

// Each press takes the first step that applies: close the drawers, leave remove mode on "/home",
// go to "/home", and last ask GlobalNavigator about leaving. With a drawer open on "/profile", the
// first press closes it, the second switches to "/home" and the third reaches onWillPop(). The
// first two steps come before the didPop check, so they also apply to a press that went through.
void MainScreen::handleBackPress(bool didPop)
{
    auto& tabs = BottomBarNavigationProvider::instance();
    const NavSession::ShellSources& sources = NavSession::shellSources();
    if (tabs.isDrawerOpen()) {
        tabs.closeDrawers();
        return;
    }
    const bool removeMode = sources.historyRemoveMode && sources.toggleHistoryRemoveMode && sources.historyRemoveMode();
    if (removeMode && tabs.currentTab() == QLatin1String("/home")) {
        sources.toggleHistoryRemoveMode();
        return;
    }
    if (didPop)
        return;
    if (tabs.currentTab() != QLatin1String("/home"))
        tabs.canPop();
    else
        spawn(GlobalNavigator::instance().onWillPop());
}

void MainScreen::onSessionChanged()
{
    const bool signedIn = NavSession::isSignedIn();
    // Only the step from signed in to signed out counts. The remembered state is updated before
    // the early return, so a later sign-in prepares the next sign-out.
    const bool signedOut = wasSignedIn_ && !signedIn;
    wasSignedIn_ = signedIn;
    if (!signedOut)
        return;
    QPointer<MainScreen> self = this;
    // Queued so that the navigator is rebuilt after the current notification has finished, and
    // only if the screen is still alive and visible by then.
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->isVisible())
            BottomBarNavigationProvider::instance().resetToAuth();
    }, Qt::QueuedConnection);
}

// Watches left-button drags and opens a drawer on a quick horizontal one. It returns false on
// every path, so the widgets below still receive all their mouse events.
bool MainScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (!phone_ || !watched->isWidgetType())
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    auto* me = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // An ignored press travels up to the parents: only its first sight inside the shell counts.
        if (me->button() != Qt::LeftButton || !phone_->isAncestorOf(target))
            return false;
        if (tracking_ && me->globalPosition().toPoint() == pressPos_ && !dragging_)
            return false;
        tracking_ = false;
        // Horizontal scrollers and sliders keep their own drags.
        for (QWidget* w = target; w && w != phone_; w = w->parentWidget()) {
            if (qobject_cast<QAbstractSlider*>(w))
                return false;
            // A scroll area counts only when it can really move sideways; a swipe may start on a
            // purely vertical list.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->horizontalScrollBar()->maximum() > 0)
                return false;
        }
        if (auto* scaffold = this->scaffold(); scaffold && (scaffold->isDrawerOpen() || scaffold->isEndDrawerOpen()))
            return false;
        tracking_ = true;
        swipeOpened_ = false;
        lastPos_ = me->globalPosition().toPoint();
        pressPos_ = lastPos_;
        dragging_ = false;
        return false;
    }
    if (!tracking_)
        return false;
    if (type == QEvent::MouseButtonRelease) {
        tracking_ = false;
        dragging_ = false;
        swipeOpened_ = false;
        return false;
    }
    const QPoint pos = me->globalPosition().toPoint();
    if (!dragging_) {
        const QPoint moved = pos - pressPos_;
        // Needs more than 8 pixels sideways and more sideways than vertical movement. From
        // (100,100), a move to (110,103) starts a drag, while (102,110) or (109,109) ends the
        // tracking until the next press. The event that starts the drag opens nothing itself.
        if (std::abs(moved.x()) > main_screen_detail::kDragStartSlop && std::abs(moved.x()) > std::abs(moved.y())) {
            dragging_ = true; // drag start: the flag is clear
            swipeOpened_ = false;
        } else if (std::abs(moved.y()) > main_screen_detail::kDragStartSlop) {
            tracking_ = false;
        }
        lastPos_ = pos;
        return false;
    }
    // The distance since the previous event, not since the press, so speed decides: a step of 8
    // pixels opens a drawer, while a slow drag in steps of 3 does not, however long it gets.
    const int dx = pos.x() - lastPos_.x();
    lastPos_ = pos;
    // One drag opens at most one drawer, even when it turns back.
    if (!swipeOpened_) {
        auto& tabs = BottomBarNavigationProvider::instance();
        if (dx > kSwipeThreshold) {
            tabs.openDrawer();
            swipeOpened_ = true;
        } else if (dx < -kSwipeThreshold) {
            tabs.openEndDrawer();
            swipeOpened_ = true;
        }
    }
    return false;
}
