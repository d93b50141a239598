/*
 * The application shell: it places the content navigator with or without a side bar, slides
 * between the two and keeps the window's title in step with the page shown. updateLayout() decides
 * from the window's width and GlobalNavigator's side-bar flag, and stores the result in wide_ and
 * sideShown_, which the arrow-key handling reads. An application-wide event filter catches keys,
 * the mouse's back button and title changes. createRoot() registers the navigator globally, builds
 * the shell around it and then pushes the first route.
 */
#include "navigation/navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQueue>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "navigation/global_navigator.h"
#include "navigation/main_nav_observer.h"
#include "navigation/main_screen.h"
#include "navigation/nav_session.h"
#include "navigation/routes.h"
#include "navigation/side_nav_bar.h"
#include "components/snack_bar.h"
#include "utils/async.h"
#include "utils/desktop/desktop_fullscreen_service.h"
#include "utils/notification_service.h"
#include "utils/size_extensions.h"


Navigation::Navigation(AppNavigator* content, QWidget* parent) : QWidget(parent), content_(content)
{
    setObjectName(QStringLiteral("Navigation"));
    contentScope_ = new QWidget(this);
    contentScope_->setObjectName(QStringLiteral("ContentScope"));
    auto* contentLayout = new QVBoxLayout(contentScope_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        // The scope becomes the navigator's parent and so owns it.
        content->setParent(contentScope_);
        contentLayout->addWidget(content);
    }
    sideScope_ = new QWidget(this);
    sideScope_->setObjectName(QStringLiteral("SideNavScope"));
    auto* sideLayout = new QVBoxLayout(sideScope_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideNavBar_ = new SideNavBar(sideScope_);
    sideLayout->addWidget(sideNavBar_);
    sideScope_->hide();

    messenger_ = new SnackBarMessenger(this);
    GlobalNavigator::instance().setMessenger(messenger_);
    fullscreenToggle_ = [] { spawn(DesktopFullscreenService::requestToggle()); };

    // Only notices from here may slide the content; the constructor and resizes pass false and
    // place it directly.
    connect(&GlobalNavigator::instance(), &ChangeNotifier::changed, this, [this] { updateLayout(true); });
    // The window's title is the title of the page the user is on.
    connect(&GlobalNavigator::instance(), &ChangeNotifier::changed, this, &Navigation::scheduleTitleSync);
    connect(&BottomBarNavigationProvider::instance(), &ChangeNotifier::changed, this, &Navigation::scheduleTitleSync);
    if (content)
        connect(content, &AppNavigator::stackChanged, this, &Navigation::scheduleTitleSync);
    // On the application, the filter sees events for widgets of every window, so the handlers
    // compare windows before acting. The destructor removes it again.
    qApp->installEventFilter(this);
    updateLayout(false);
    scheduleTitleSync();
}

QString Navigation::currentPageTitle() const
{
    // Down the navigators on screen: each one's top page, and in it (a nested navigator's pages
    // aside) the first widget on screen that carries a title. The innermost title wins.
    QString title;
    for (AppNavigator* nav = content_; nav;) {
        QWidget* page = nullptr;
        const QList<NavRoute*> routes = nav->routes();
        // From the top down, skipping pop-ups, so an open dialog leaves the page's title in place.
        for (auto it = routes.rbegin(); it != routes.rend() && !page; ++it)
            if (!(*it)->isPopup())
                page = (*it)->widget();
        // Set again only when the walk below meets a nested navigator; otherwise the outer loop
        // ends with this page.
        nav = nullptr;
        if (!page)
            break;
        QString own;
        QQueue<QWidget*> queue;
        queue.enqueue(page);
        // Breadth first, so a title near the page's root wins over a deeper one. The walk goes on
        // after a title is found, because a nested navigator may still turn up.
        while (!queue.isEmpty()) {
            QWidget* w = queue.dequeue();
            if (auto* nested = qobject_cast<AppNavigator*>(w); nested && w != page) {
                if (!nav)
                    nav = nested;
                continue;
            }
            if (own.isEmpty() && !w->windowTitle().isEmpty())
                own = w->windowTitle();
            // isHidden() looks at the child's own state and not at its ancestors'; child windows
            // such as dialogs are left out.
            for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!child->isHidden() && !child->isWindow())
                    queue.enqueue(child);
        }
        // An untitled inner page keeps the outer title: "Settings" outside and nothing inside
        // gives "Settings".
        if (!own.isEmpty())
            title = own;
    }
    return title.isEmpty() ? QString::fromLatin1(kApplicationTitle) : title;
}

void Navigation::scheduleTitleSync()
{
    // Several notices before the event loop runs again lead to one walk, made once the code that
    // raised them has returned.
    if (titleSyncPending_)
        return;
    titleSyncPending_ = true;
    QTimer::singleShot(0, this, [this] {
        titleSyncPending_ = false;
        if (QWidget* w = window())
            w->setWindowTitle(currentPageTitle());
    });
}

Navigation::~Navigation()
{
    qApp->removeEventFilter(this);
}

Navigation* Navigation::createRoot(const Routes& routes, QWidget* parent)
{
    auto& global = GlobalNavigator::instance();
    auto* navigator = new AppNavigator(QStringLiteral("RootNavigator"));
    // Factory, observer and global registration all precede the first push, so that push can be
    // resolved by name and seen by the observer.
    navigator->setRouteFactory(routes.factory());
    navigator->addObserver(std::make_shared<MainNavObserver>(global));
    global.setNavigator(navigator);
    auto* shell = new Navigation(navigator, parent);
    navigator->pushNamed(QStringLiteral("/"));
    // Pages decided by the sign-in state are decided again when it changes.
    QObject::connect(&NavSession::instance(), &ChangeNotifier::changed, navigator, &AppNavigator::refreshRoutes);
    // Push-message taps open their routes here; the in-app notification dialog is the kit's.
    NotificationNavigation hooks;
    // Both hooks go through GlobalNavigator when called instead of capturing the navigator's
    // pointer.
    hooks.pushNamed = [](const QString& route) { spawn(GlobalNavigator::instance().pushNamed(route)); };
    hooks.currentRouteName = []() -> std::optional<QString> {
        if (AppNavigator* nav = GlobalNavigator::instance().navigator())
            return nav->currentRouteName();
        return std::nullopt;
    };
    NotificationService::setNavigation(std::move(hooks));
    return shell;
}

int Navigation::contentLeft() const
{
    return contentScope_->x();
}

void Navigation::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayout(false);
}

void Navigation::updateLayout(bool animate)
{
    // The window's width decides, not this widget's own.
    const bool wide = !SizeExtensions::isSm(qreal(window()->width()));
    const bool side = wide && GlobalNavigator::instance().showSideNavBar();
    const qreal target = side ? kSideBarWidth : 0;
    // Has to be worked out before the two members are overwritten just below.
    const bool changed = wide != wide_ || side != sideShown_;
    wide_ = wide;
    sideShown_ = side;

    sideScope_->setVisible(side);
    sideScope_->setGeometry(0, 0, kSideBarWidth, height());
    if (side)
        sideScope_->raise();

    // Moves the left edge and gives the content what remains: 120 in a shell 900 wide leaves 780.
    // contentLeft_ remembers the position for the next slide or resize.
    auto place = [this](qreal left) {
        contentLeft_ = left;
        contentScope_->setGeometry(int(left), 0, std::max(0, width() - int(left)), height());
    };
    // The content slides only when the side bar is switched on or off in a wide window.
    if (animate && changed && wide && AppNavigator::transitionDuration() > 0 && isVisible()) {
        // Two running slides would both place the content. The new one starts from contentLeft_,
        // so switching back halfway reverses from there without a jump.
        if (slide_)
            slide_->stop();
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(kSlideMs);
        anim->setEasingCurve(QEasingCurve::InOutCubic);
        anim->setStartValue(contentLeft_);
        anim->setEndValue(target);
        connect(anim, &QVariantAnimation::valueChanged, this, [place](const QVariant& v) { place(v.toReal()); });
        slide_ = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    if (slide_ && slide_->state() == QAbstractAnimation::Running && !changed) {
        // A slide is on its way to the same place: the content takes the new size at once, where
        // the slide has it now. A finished slide (it lives on until its deferred delete) moves
        // nothing any more, so it counts as none.
        place(contentLeft_);
        return;
    }
    // Covers a layout change that must not animate, such as a resize to a narrow window during a
    // slide: the content goes straight to its target.
    if (slide_)
        slide_->stop();
    place(target);
}

void Navigation::focusFirstIn(QWidget* scope)
{
    // The scope takes focus first, so focus leaves the other side even when no child below
    // qualifies.
    scope->setFocus(Qt::OtherFocusReason);
    // The focus chain is a ring through the whole window: widgets outside the scope are skipped,
    // and arriving back at the scope ends the search.
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (!scope->isAncestorOf(w))
            continue;
        // The policy test passes over widgets that take focus by click only.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool Navigation::handleKey(QObject* watched, QKeyEvent* event)
{
    if (event->key() == Qt::Key_F11) {
        // Auto-repeat is swallowed without toggling, so holding the key down switches full screen
        // once.
        if (!event->isAutoRepeat() && fullscreenToggle_)
            fullscreenToggle_();
        return true;
    }
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !wide_ || !watched->isWidgetType())
        return false;
    // Right leaves the side bar from whichever widget in it has focus, whereas Left below needs
    // the first item of a row; elsewhere in a row Left goes on to the focused widget.
    if (event->key() == Qt::Key_Right && sideScope_->isAncestorOf(focus)) {
        focusFirstIn(contentScope_);
        return true;
    }
    if (event->key() == Qt::Key_Left && sideShown_ && contentScope_->isAncestorOf(focus)
        && CustomAppFocus::isFirstInRow(focus)) {
        focusFirstIn(sideScope_);
        return true;
    }
    return false;
}

bool Navigation::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees events sent to QWindow and other non-widget objects.
    // Skipping those makes the cast below valid and leaves a key press to be handled at its
    // widget.
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (widget->window() == window())
            return handleKey(watched, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::BackButton && widget->window() == window()) {
            // The button is consumed even when there is nothing to pop, so the widget under the
            // cursor does not react to it.
            if (content_ && content_->canPop())
                content_->maybePop();
            return true;
        }
        break;
    }
    // Windows are excluded because scheduleTitleSync() sets the window's own title, which raises
    // this same event and would schedule another sync.
    case QEvent::WindowTitleChange:
        // A page named itself (its title after its load, say).
        if (!widget->isWindow())
            scheduleTitleSync();
        break;
    default:
        break;
    }
    return false;
}
