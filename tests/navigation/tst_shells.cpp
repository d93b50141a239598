// The desktop and phone shells as a user meets them: the side bar from 768 and the phone shell
// below, switching live on resize; the content following a resize that comes around the side bar's
// slide; F11 and the mouse back button; side-bar entries, selection and sign-in rules; arrow-key
// focus hand-off; the phone shell's tabs, indicator, drawers, swipes, back and exit rules and
// sign-out; the window's title following the page on top; and the responsive scaffold's docked
// panel at 1400 / 1401.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVariantAnimation>

#include "components/app_back_button.h"
#include "admin_page/providers/app_on_review_status_provider.h"
#include "last_watch/last_watched_provider.h"
#include "nav_fixture.h"
#include "navigation/bottom_nav_bar.h"
#include "navigation/drawer_scaffold.h"
#include "navigation/navigation.h"
#include "navigation/responsive_scaffold.h"
#include "navigation/screen_registry.h"
#include "navigation/side_nav_bar.h"
#include "support/fake_backend.h"
#include "support/test_ca.h"
#include "utils/api_host_resolver.h"
#include "utils/clock.h"
#include "utils/connectivity_provider.h"
#include "provider_container.h"

class TestShells : public QObject {
    Q_OBJECT

    std::unique_ptr<navtest::Session> session_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<Navigation> shell_;

    GlobalNavigator& global() { return GlobalNavigator::instance(); }
    AppNavigator* root() { return shell_->content(); }
    void settle() { clock_->clock().advance(GlobalNavigator::kSelectDelayMs); }
    BottomBarNavigationProvider& tabs() { return BottomBarNavigationProvider::instance(); }

    void open(int width, int height)
    {
        shell_.reset(Navigation::createRoot(*routes_));
        shell_->resize(width, height);
        shell_->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell_.get()));
        settle();
    }
    MainScreen* mainScreen()
    {
        return root()->routes().first()->widget()->findChild<MainScreen*>();
    }
    void press(QWidget* w, Qt::MouseButton button, QPoint at = QPoint(5, 5))
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &r);
    }
    // A held back press of the phone shell, as the root navigator delivers it.
    void backPress() { root()->maybePop(); }

private slots:
    void initTestCase()
    {
        AppNavigator::setTransitionDuration(0);
        SnackBarMessenger::setAnimationDuration(0);
        testsupport::trustTestCa();
    }

    void init()
    {
        navtest::resetNavigationState();
        resetProvidersForTests();
        clock_ = std::make_unique<ScopedManualClock>();
        session_ = std::make_unique<navtest::Session>();
        routes_ = std::make_unique<Routes>(session_->prefs());
    }

    void cleanup()
    {
        shell_.reset();
        routes_.reset();
        session_.reset();
        navtest::resetNavigationState();
        clock_.reset();
    }

    void switchesAt768()
    {
        open(767, 600);
        QVERIFY(!shell_->isWide());
        QVERIFY(!shell_->sideNavBar()->isVisible());
        QCOMPARE(shell_->contentLeft(), 0);
        QVERIFY(mainScreen()->isPhoneShell());
        tabs().pushReplace(QStringLiteral("/animes"));
        settle();

        shell_->resize(768, 600);
        QVERIFY(shell_->isWide());
        QVERIFY(shell_->sideNavBar()->isVisible());
        QCOMPARE(shell_->contentLeft(), 70);
        QCOMPARE(root()->width(), 768 - 70);
        QVERIFY(!mainScreen()->isPhoneShell());
        QVERIFY(mainScreen()->homePage());

        // Back below 768: the shell returns at the remembered tab.
        shell_->resize(767, 600);
        QVERIFY(!shell_->sideNavBar()->isVisible());
        QVERIFY(mainScreen()->isPhoneShell());
        QCOMPARE(navtest::routeNames(*mainScreen()->nestedNavigator()), QStringList({"/animes"}));

        // The player hides the side bar: the content starts at the left edge.
        shell_->resize(1280, 720);
        global().setShowSideNavBar(false);
        QVERIFY(!shell_->sideNavBar()->isVisible());
        QCOMPARE(shell_->contentLeft(), 0);
        global().setShowSideNavBar(true);
        QCOMPARE(shell_->contentLeft(), 70);
    }

    // The player hides the side bar and the window then grows to full screen: the content fills
    // the grown window whether the new size comes while the bar slides away or together with the
    // slide's last step (as the window system's resize can under load).
    void contentFollowsAResizeAroundTheSideBarSlide_data()
    {
        QTest::addColumn<bool>("atTheLastStep");
        QTest::newRow("during the slide") << false;
        QTest::newRow("at its last step") << true;
    }
    void contentFollowsAResizeAroundTheSideBarSlide()
    {
        QFETCH(bool, atTheLastStep);
        open(1280, 720);
        QCOMPARE(shell_->contentLeft(), 70);
        AppNavigator::setTransitionDuration(200);
        global().setShowSideNavBar(false);
        AppNavigator::setTransitionDuration(0);
        if (atTheLastStep) {
            // The window's resize arrives with the slide's last step, before its animation is gone.
            auto* slide = shell_->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(slide);
            connect(slide, &QAbstractAnimation::finished, shell_.get(), [this] { shell_->resize(1920, 1080); });
        } else {
            shell_->resize(1920, 1080);
        }
        QTRY_COMPARE(shell_->contentLeft(), 0);
        QTest::qWait(Navigation::kSlideMs + 100);
        QCOMPARE(shell_->size(), QSize(1920, 1080));
        QCOMPARE(root()->size(), QSize(1920, 1080));
    }

    void f11AndMouseBack()
    {
        open(1280, 720);
        int toggles = 0;
        shell_->setFullscreenToggle([&] { ++toggles; });
        auto* field = new QLineEdit(root()->topRoute()->widget());
        field->show();
        field->setFocus();
        QTest::keyPress(field, Qt::Key_F11);
        QTest::keyRelease(field, Qt::Key_F11);
        QCOMPARE(toggles, 1);
        QCOMPARE(field->text(), QString());

        // The main screen cannot pop: the back button does nothing; on a pushed page it closes it.
        press(root()->topRoute()->widget(), Qt::BackButton);
        QCOMPARE(root()->depth(), 1);
        spawn(global().pushNamed(QStringLiteral("/settings")));
        press(root()->topRoute()->widget(), Qt::BackButton);
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/"}));
    }

    // The window's title is the title of the page on top, as the page names itself: the
    // catalogue from the side bar, a title page over it, the mouse's back button back to the
    // catalogue; in the phone shell the tab's page, and the home tab's plain "V E L M O R A".
    void windowTitleFollowsThePageOnTop()
    {
        const auto titled = [](const QString& title) {
            return [title](const ScreenSpec& spec, QWidget*) -> QWidget* {
                auto* page = new PlaceholderPage(spec);
                page->setWindowTitle(title);
                return page;
            };
        };
        ScreenRegistry::setBuilder(RouteScreen::AnimeListPage, titled(QStringLiteral("V E L M O R A - ANIMES")));
        ScreenRegistry::setBuilder(RouteScreen::AnimeDescriptionPage, titled(QStringLiteral("V E L M O R A - Тайтл 5")));
        auto clear = qScopeGuard([] {
            ScreenRegistry::clearBuilder(RouteScreen::AnimeListPage);
            ScreenRegistry::clearBuilder(RouteScreen::AnimeDescriptionPage);
        });
        open(1280, 720);
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A"));
        SideNavEntry* catalogue = shell_->sideNavBar()->entry(QStringLiteral("Полный список"));
        QTest::mouseClick(catalogue, Qt::LeftButton, {}, catalogue->rect().center());
        settle();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/animes"}));
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A - ANIMES"));
        spawn(global().pushNamed(QStringLiteral("/anime/5")));
        settle();
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A - Тайтл 5"));
        press(root()->topRoute()->widget(), Qt::BackButton);
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/animes"}));
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A - ANIMES"));

        global().pushNamedAndRemoveUntil(QStringLiteral("/"));
        settle();
        shell_->resize(410, 800);
        BottomNavBar* bar = mainScreen()->bottomNavBar();
        QVERIFY(bar);
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A"));
        QWidget* tab = bar->button(QStringLiteral("catalogue"));
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        settle();
        QCOMPARE(tabs().currentTab(), QStringLiteral("/animes"));
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A - ANIMES"));
        tab = bar->button(QStringLiteral("home"));
        QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
        settle();
        QTRY_COMPARE(shell_->windowTitle(), QStringLiteral("V E L M O R A"));
    }

    void sideBarEntries()
    {
        open(1280, 720);
        SideNavBar* bar = shell_->sideNavBar();
        QVERIFY(bar->entry(QStringLiteral("Главная"))->isSelected());
        QCOMPARE(bar->logoSize(), 55.0);

        // Signed out: own list and suggester dimmed, sign-in instead of the avatar.
        auto* myList = qobject_cast<SideNavButton*>(bar->entry(QStringLiteral("Мой аниме лист")));
        auto* suggester = qobject_cast<SideNavButton*>(bar->entry(QStringLiteral("Подбор")));
        QVERIFY(!myList->isActive());
        QVERIFY(!suggester->isActive());
        QCOMPARE(myList->iconOpacity(), 0.3);
        myList->tap();
        QCOMPARE(root()->depth(), 1);
        QVERIFY(bar->entry(QStringLiteral("Авторизация")));
        QVERIFY(!bar->entry(QStringLiteral("Профиль")));

        // Push entries push; tapping the current one does nothing.
        bar->entry(QStringLiteral("Аниме сезоны"))->tap();
        settle();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/", "/seasons"}));
        QVERIFY(bar->entry(QStringLiteral("Аниме сезоны"))->isSelected());
        QVERIFY(!bar->entry(QStringLiteral("Главная"))->isSelected());
        bar->entry(QStringLiteral("Аниме сезоны"))->tap();
        QCOMPARE(root()->depth(), 2);
        // Clear entries leave their page alone on the stack.
        spawn(global().pushNamed(QStringLiteral("/settings")));
        settle();
        bar->entry(QStringLiteral("Полный список"))->tap();
        settle();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/animes"}));
        QCOMPARE(bar->logoSize(), 45.0);

        // Signed in as 17: the avatar, the own list of user 17.
        session_->signIn(17);
        QVERIFY(bar->entry(QStringLiteral("Профиль")));
        QVERIFY(!bar->entry(QStringLiteral("Авторизация")));
        myList->tap();
        settle();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/myAnimeList/17"}));

        // Another user's profile: the entry is not selected and opens the own profile.
        spawn(global().pushNamed(QStringLiteral("/profile/42")));
        settle();
        SideNavEntry* profile = bar->entry(QStringLiteral("Профиль"));
        QVERIFY(!profile->isSelected());
        profile->tap();
        settle();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/profile"}));
        QVERIFY(profile->isSelected());
        profile->tap(); // the own profile is current: nothing
        QCOMPARE(root()->depth(), 1);
        // A non-administrator's long press does nothing.
        profile->longPress();
        QCOMPARE(navtest::routeNames(*root()), QStringList({"/profile"}));
    }

    void ownProfileRoute_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("own");
        QTest::newRow("own") << "/profile" << "/profile" << true;
        QTest::newRow("own id") << "/profile/17" << "/profile" << true;
        QTest::newRow("other id") << "/profile/42" << "/profile" << false;
        QTest::newRow("text id") << "/profile/x" << "/profile" << false;
        QTest::newRow("unparsable") << "/profile/%zz" << "/profile" << true;
        QTest::newRow("other key") << "/profile/17" << "/anime" << false;
    }
    void ownProfileRoute()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QTEST(SideNavBar::isOwnProfileRoute(name, key, 17), "own");
    }

    void arrowKeyHandOff()
    {
        open(1280, 720);
        QWidget* page = root()->topRoute()->widget();
        auto* first = new QPushButton(QStringLiteral("first"), page);
        auto* second = new QPushButton(QStringLiteral("second"), page);
        CustomAppFocus::setFirstInRow(first, true);
        first->show();
        second->show();
        second->setFocus();
        QTest::keyClick(second, Qt::Key_Left); // not the first card of its row
        QVERIFY(shell_->contentScope()->isAncestorOf(QApplication::focusWidget()));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Left);
        QVERIFY(shell_->sideNavScope()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(shell_->contentScope()->isAncestorOf(QApplication::focusWidget()));
    }

    void phoneTabsAndIndicator()
    {
        open(410, 800);
        MainScreen* main = mainScreen();
        BottomNavBar* bar = main->bottomNavBar();
        QVERIFY(bar);
        QCOMPARE(bar->buttonNames(), QStringList({"home", "catalogue", "auth", "lastWatch"}));
        bar->button(QStringLiteral("catalogue"))->tap();
        settle();
        QCOMPARE(tabs().currentTab(), QStringLiteral("/animes"));
        QCOMPARE(bar->indicatorTarget(), 115.0);
        QCOMPARE(BottomNavBar::indicatorLeft(410, 1, true), 160.0);
        QCOMPARE(BottomNavBar::indicatorLeft(410, 1, false), 115.0);
        // The nested stack does not grow.
        QCOMPARE(main->nestedNavigator()->depth(), 1);

        // Slide directions follow the tab order.
        tabs().pushReplace(QStringLiteral("/home"));
        QCOMPARE(main->nestedNavigator()->topRoute()->transition(), RouteTransition::SlideFromLeft);
        settle();
        tabs().pushReplace(QStringLiteral("/lastWatch"));
        QCOMPARE(main->nestedNavigator()->topRoute()->transition(), RouteTransition::SlideFromRightTab);
        settle();

        // Losing the connection swaps the history button for downloads; review mode hides it.
        spawn(providers().connectivityRiverpod()->checkConnection(ConnectionKinds{ConnectionKind::none}));
        clock_->clock().advance(ConnectivityProvider::kDisconnectDelayMs);
        QVERIFY(!providers().connectivityRiverpod()->isConnected());
        QCOMPARE(bar->buttonNames(), QStringList({"home", "catalogue", "auth", "downloads"}));
        QCOMPARE(tabs().currentTab(), QStringLiteral("/lastWatch"));
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        ApiHostResolver::instance().resetForTests();
        backend.setAnswer(QStringLiteral("IsOnCheck"), testsupport::FakeAnswer::text("true"));
        QVERIFY(navtest::runTask(providers().appOnReviewStatusRiverpod()->checkStatus()));
        QVERIFY(NavSession::isReviewMode());
        QCOMPARE(bar->buttonNames(), QStringList({"home", "catalogue", "auth"}));

        // A selected button ignores taps.
        const int before = main->nestedNavigator()->depth();
        bar->button(QStringLiteral("home"))->tap();
        settle();
        bar->button(QStringLiteral("home"))->tap();
        QCOMPARE(main->nestedNavigator()->depth(), before);
    }

    void phoneBackAndExit()
    {
        open(400, 800);
        MainScreen* main = mainScreen();
        bool exited = false;
        connect(root(), &AppNavigator::exitRequested, this, [&] { exited = true; });
        tabs().pushReplace(QStringLiteral("/animes"));
        settle();

        // Back on the catalogue tab: home, without a snack bar.
        backPress();
        settle();
        QCOMPARE(tabs().currentTab(), QStringLiteral("/home"));
        QVERIFY(!shell_->messenger()->current());
        // Back on home: the exit snack bar, armed; a third press within 2 s goes through.
        backPress();
        QVERIFY(global().exitArmed());
        QVERIFY(shell_->messenger()->current());
        QVERIFY(!exited);
        clock_->clock().advance(1000);
        backPress();
        QVERIFY(exited);
        clock_->clock().advance(1000);
        QVERIFY(!global().exitArmed());

        // With the end drawer open, back closes it and changes nothing else.
        exited = false;
        tabs().openEndDrawer();
        QVERIFY(main->scaffold()->isEndDrawerOpen());
        backPress();
        QVERIFY(!main->scaffold()->isEndDrawerOpen());
        QVERIFY(!global().exitArmed());
        QCOMPARE(tabs().currentTab(), QStringLiteral("/home"));

        // Remove mode of the watch history: back leaves it on home and never exits.
        LastWatchedProvider* history = providers().lastWatchedProvider();
        history->toggleRemoveMode();
        QVERIFY(history->removeMode());
        backPress();
        QVERIFY(!history->removeMode());
        QVERIFY(!global().exitArmed());
        history->toggleRemoveMode();
        tabs().pushReplace(QStringLiteral("/animes"));
        settle();
        backPress(); // another tab in remove mode: home
        settle();
        QCOMPARE(tabs().currentTab(), QStringLiteral("/home"));
        QVERIFY(history->removeMode());
        history->toggleRemoveMode();
        QVERIFY(!exited);
    }

    void phoneSwipesOpenDrawers()
    {
        open(400, 800);
        MainScreen* main = mainScreen();
        QWidget* page = main->nestedNavigator()->topRoute()->widget();
        const QPoint start(200, 400);
        QTest::mousePress(page, Qt::LeftButton, {}, start);
        QMouseEvent move1(QEvent::MouseMove, start + QPoint(10, 0), page->mapToGlobal(start + QPoint(10, 0)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move1);
        QMouseEvent small(QEvent::MouseMove, start + QPoint(14, 0), page->mapToGlobal(start + QPoint(14, 0)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &small); // 4 px: nothing
        QVERIFY(!main->scaffold()->isDrawerOpen());
        QMouseEvent big(QEvent::MouseMove, start + QPoint(24, 0), page->mapToGlobal(start + QPoint(24, 0)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &big); // 10 px to the right: the start drawer
        QVERIFY(main->scaffold()->isDrawerOpen());
        QTest::mouseRelease(page, Qt::LeftButton, {}, start + QPoint(24, 0));
        tabs().closeDrawers();
        QVERIFY(!tabs().isDrawerOpen());

        QTest::mousePress(page, Qt::LeftButton, {}, start);
        for (int dx : {-10, -20}) {
            QMouseEvent m(QEvent::MouseMove, start + QPoint(dx, 0), page->mapToGlobal(start + QPoint(dx, 0)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(page, &m);
        }
        QVERIFY(main->scaffold()->isEndDrawerOpen());
        QTest::mouseRelease(page, Qt::LeftButton, {}, start + QPoint(-20, 0));
    }

    void signOutResetsToAuth()
    {
        session_->signIn(17);
        open(400, 800);
        MainScreen* main = mainScreen();
        tabs().pushReplace(QStringLiteral("/profile"));
        settle();
        main->nestedNavigator()->pushNamed(QStringLiteral("/lastWatch"));
        settle();
        session_->signOut();
        QTRY_COMPARE(tabs().currentTab(), QStringLiteral("/auth"));
        QCOMPARE(navtest::routeNames(*main->nestedNavigator()), QStringList({"/auth"}));
        QCOMPARE(main->bottomNavBar()->buttonNames().at(2), QStringLiteral("auth"));
    }

    void dockedPanel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("docked");
        QTest::newRow("1400") << 1400 << false;
        QTest::newRow("1401") << 1401 << true;
    }
    void dockedPanel()
    {
        QFETCH(int, width);
        QFETCH(bool, docked);
        QWidget window;
        window.resize(width, 700);
        auto* drawer = new AppEndDrawer(new QLabel(QStringLiteral("Фильтры")));
        auto* scaffold = new ResponsiveScaffold(AppAppBar::withTitle(QStringLiteral("Аниме лист")), new QWidget, drawer,
                                                nullptr, &window);
        scaffold->setGeometry(0, 0, width, 700);
        window.show();
        QCOMPARE(scaffold->isDocked(), docked);
        QCOMPARE(scaffold->slotWidth(), docked ? 356 : 0); // the preference is absent: open
        QVERIFY(scaffold->showDrawer());
        if (!docked) {
            // Smaller windows: the drawer slides in over the page; the stored choice stays.
            scaffold->toggleEndDrawer();
            QVERIFY(scaffold->scaffold()->isEndDrawerOpen());
            QVERIFY(session_->prefs().filterDrawerOpen());
            return;
        }
        QCOMPARE(drawer->width(), 356);
        QCOMPARE(scaffold->scaffold()->width(), width - 356);
        scaffold->toggleEndDrawer();
        QCOMPARE(scaffold->slotWidth(), 0);
        QCOMPARE(drawer->width(), 356); // covered, not squeezed
        QVERIFY(!session_->prefs().filterDrawerOpen());
        // The next screen with a panel starts closed.
        auto* next = new ResponsiveScaffold(nullptr, new QWidget, new AppEndDrawer(new QLabel), nullptr, &window);
        next->setGeometry(0, 0, width, 700);
        next->show();
        QCOMPARE(next->slotWidth(), 0);
        // A screen without an end drawer shows no slot.
        auto* plain = new ResponsiveScaffold(nullptr, new QWidget, nullptr, nullptr, &window);
        plain->setGeometry(0, 0, width, 700);
        QVERIFY(!plain->isDocked());
    }

    void appBarHeight()
    {
        auto* bottom = new QWidget;
        bottom->setFixedHeight(48);
        AppAppBar bar(nullptr, new QLabel(QStringLiteral("x")), {}, Qt::AlignCenter, bottom);
        QCOMPARE(bar.preferredHeight(), 104);
        AppAppBar plain(nullptr, nullptr);
        QCOMPARE(plain.preferredHeight(), 56);
        QVERIFY(qobject_cast<AppBackButton*>(plain.leading()));
    }
};

QTEST_MAIN(TestShells)
#include "tst_shells.moc"
