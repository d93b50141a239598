// The global navigator over a real root navigator and the real route table: stack operations and
// their results, the route observer (analytics, observed name, the 50 ms follow-up), dialogs and
// bottom sheets over their barrier, snack-bar placement and queueing, the 2 s exit rule on an
// injected clock, and the shared back control.
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include "components/app_back_button.h"
#include "nav_fixture.h"
#include "navigation/main_nav_observer.h"
#include "utils/analytics_client.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/discord_activity_service.h"

class TestGlobalNavigator : public QObject {
    Q_OBJECT

    std::unique_ptr<navtest::Session> session_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<Routes> routes_;
    std::unique_ptr<QWidget> window_;
    AppNavigator* nav_ = nullptr;
    SnackBarMessenger* messenger_ = nullptr;

    GlobalNavigator& global() { return GlobalNavigator::instance(); }
    void settle() { clock_->clock().advance(GlobalNavigator::kSelectDelayMs); }

private slots:
    void initTestCase()
    {
        AppNavigator::setTransitionDuration(0);
        SnackBarMessenger::setAnimationDuration(0);
        // Analytics events queue in memory (the capture host never answers; nothing is flushed on
        // the manual clock).
        BuildSettings::instance().analyticsHost = QStringLiteral("127.0.0.1:9");
        BuildSettings::instance().analyticsKey = QStringLiteral("test-key");
    }

    void init()
    {
        navtest::resetNavigationState();
        clock_ = std::make_unique<ScopedManualClock>();
        session_ = std::make_unique<navtest::Session>();
        routes_ = std::make_unique<Routes>(session_->prefs());
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        nav_ = new AppNavigator(QStringLiteral("root"), window_.get());
        nav_->setGeometry(0, 0, 1000, 700);
        nav_->setRouteFactory(routes_->factory());
        nav_->addObserver(std::make_shared<MainNavObserver>(global()));
        global().setNavigator(nav_);
        messenger_ = new SnackBarMessenger(window_.get());
        global().setMessenger(messenger_);
        nav_->pushNamed(QStringLiteral("/"));
        window_->show();
        settle();
    }

    void cleanup()
    {
        window_.reset();
        routes_.reset();
        session_.reset();
        navtest::resetNavigationState();
        clock_.reset();
    }

    void nothingWithoutNavigator()
    {
        global().resetForTests();
        QVERIFY(!global().showSnackBar(SnackBar::text(QStringLiteral("x"))));
        QVERIFY(!global().canPop());
        global().pop();
        global().popUntil(QStringLiteral("/"));
        QCOMPARE(nav_->depth(), 1);
        auto* dialog = new QLabel(QStringLiteral("d"));
        QPointer<QLabel> watch = dialog;
        QVERIFY(navtest::runTask([](QWidget* d) -> QCoro::Task<void> {
            const QVariant r = co_await GlobalNavigator::instance().openDialog(d);
            Q_UNUSED(r);
        }(dialog)));
        QVERIFY(!watch); // the dialog was not leaked
    }

    void pushNamedCompletesOnPop()
    {
        bool done = false;
        spawn([](bool* d) -> QCoro::Task<void> {
            co_await GlobalNavigator::instance().pushNamed(QStringLiteral("/settings"));
            *d = true;
        }(&done));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/", "/settings"}));
        QVERIFY(global().canPop());
        QCoreApplication::processEvents();
        QVERIFY(!done);
        global().pop(42);
        QVERIFY(testsupport::waitUntil([&] { return done; }));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));
        // The last route is never popped.
        global().pop();
        QCOMPARE(nav_->depth(), 1);
    }

    void stackOperations()
    {
        spawn(global().pushNamed(QStringLiteral("/downloads")));
        spawn(global().pushNamed(Screens::watchOfflineFolderRoute("A", "B")));
        spawn(global().pushNamed(QStringLiteral("/offlinePlayer")));
        QCOMPARE(nav_->depth(), 4);
        global().popUntil(QStringLiteral("/downloads"));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/", "/downloads"}));

        spawn(global().pushNamed(QStringLiteral("/settings")));
        spawn(global().pushNamed(QStringLiteral("/help")));
        global().popUntil(QStringLiteral("/calendar")); // not on the stack: stops at "/"
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));

        spawn(global().pushNamed(QStringLiteral("/settings")));
        global().pushNamedAndRemoveUntil(QStringLiteral("/profile"));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/profile"}));
        QVERIFY(!global().canPop());

        spawn(global().pushReplace());
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));
        // Removed and replaced routes leave the screen: only the top page stays visible.
        QTRY_COMPARE(nav_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    void observerReports()
    {
        QVERIFY(navtest::runTask(PostHogClient::ensureInitialized()));
        const int before = PostHogClient::queueLength();
        spawn(global().pushNamed(QStringLiteral("/anime/1")));
        QCOMPARE(global().observedRouteName(), QStringLiteral("/anime/1"));
        // The current route key and the single-page flag follow 50 ms later.
        QCOMPARE(global().currentRouteKey(), QStringLiteral("/"));
        QVERIFY(global().onlyOnePage());
        clock_->clock().advance(49);
        QCOMPARE(global().currentRouteKey(), QStringLiteral("/"));
        clock_->clock().advance(1);
        QCOMPARE(global().currentRouteKey(), QStringLiteral("/anime"));
        QVERIFY(!global().onlyOnePage());
        QCOMPARE(DiscordActivityService::instance().lastActivity()->details, QStringLiteral("Страница аниме"));

        spawn(global().pushNamed(QStringLiteral("/anime/2")));
        settle();
        QCOMPARE(global().observedRouteName(), QStringLiteral("/anime/2"));
        QCOMPARE(PostHogClient::queueLength() - before, 1); // "/anime" twice is one screen

        // A dialog is no page: nothing changes; closing it reports the page below again.
        spawn([]() -> QCoro::Task<void> { co_await GlobalNavigator::instance().openDialog(new QLabel("d")); }());
        settle();
        QCOMPARE(global().currentRouteKey(), QStringLiteral("/anime"));
        QCOMPARE(global().observedRouteName(), QStringLiteral("/anime/2"));
        global().pop();
        settle();
        QCOMPARE(global().observedRouteName(), QStringLiteral("/anime/2"));
        QCOMPARE(PostHogClient::queueLength() - before, 1);

        global().popUntil(QStringLiteral("/"));
        settle();
        QCOMPARE(global().observedRouteName(), QStringLiteral("/"));
        QCOMPARE(global().currentRouteKey(), QStringLiteral("/"));
        QVERIFY(global().onlyOnePage());
        QCOMPARE(PostHogClient::queueLength() - before, 2);
    }

    void dialogs()
    {
        // The result of the dialog is the value it was popped with.
        QVariant result;
        bool done = false;
        auto* content = new QLabel(QStringLiteral("Вопрос"));
        content->setFixedSize(200, 100);
        spawn([](QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
            *r = co_await GlobalNavigator::instance().openDialog(c);
            *d = true;
        }(content, &result, &done));
        QVERIFY(content->isVisible());
        QCOMPARE(content->geometry(), QRect(400, 300, 200, 100)); // centred
        global().pop(QStringLiteral("yes"));
        QVERIFY(testsupport::waitUntil([&] { return done; }));
        QCOMPARE(result.toString(), QStringLiteral("yes"));

        // A tap on the barrier closes a dismissible dialog, Escape too; not a fixed one.
        spawn(global().openDialog(new QLabel(QStringLiteral("a"))));
        QWidget* layer = nav_->topRoute()->widget();
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(nav_->depth(), 1);
        spawn(global().openDialog(new QLabel(QStringLiteral("b"))));
        QTest::keyClick(nav_->topRoute()->widget(), Qt::Key_Escape);
        QCOMPARE(nav_->depth(), 1);
        auto* inside = new QLabel(QStringLiteral("c"));
        inside->setFixedSize(100, 100);
        spawn(global().openDialog(inside, false));
        layer = nav_->topRoute()->widget();
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(layer, Qt::Key_Escape);
        QCOMPARE(nav_->depth(), 2);
        global().pop();

        // Bottom sheet: at most 460 wide, centred at the bottom.
        spawn(global().openModalBottomSheet(Qt::darkGray, [](QWidget* parent) {
            auto* l = new QLabel(QStringLiteral("sheet"), parent);
            l->setFixedHeight(120);
            return l;
        }));
        auto* sheet = static_cast<BottomSheetRoute*>(nav_->topRoute())->sheet();
        QCOMPARE(sheet->width(), 460);
        QCOMPARE(sheet->geometry().bottom(), 699);
        QCOMPARE(sheet->x(), (1000 - 460) / 2);
        global().pop();
        QCOMPARE(nav_->depth(), 1);
    }

    void snackBarMargin_data()
    {
        QTest::addColumn<bool>("hasBar");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("margin");
        QTest::newRow("above the bar") << true << 80.0 << 34.0 << 54.0;
        QTest::newRow("inset taller than the bar") << true << 80.0 << 100.0 << 8.0;
        QTest::newRow("no bottom bar") << false << 80.0 << 0.0 << 8.0;
    }
    void snackBarMargin()
    {
        QFETCH(bool, hasBar);
        QFETCH(qreal, height);
        QFETCH(qreal, inset);
        QTEST(GlobalNavigator::snackBarBottomMargin(hasBar, height, inset), "margin");
    }

    void bottomBarHeight()
    {
        global().setBottomBarHeight(56.4);
        QCOMPARE(global().bottomBarHeight(), 56.0);
        global().setBottomBarHeight(57.0);
        QCOMPARE(global().bottomBarHeight(), 57.0);
    }

    void snackBarPlacementAndQueue()
    {
        // On "/" (a bottom-bar key) the bar floats above the measured bottom bar.
        global().setBottomBarHeight(80);
        SnackBar bar = SnackBar::text(QStringLiteral("Скопированно"), 1500);
        QPointer<SnackBarController> first = global().showSnackBar(bar);
        QVERIFY(first && first->isShown());
        const QRect g = first->widget()->geometry();
        QCOMPARE(g.left(), 12);
        QCOMPARE(g.right(), 1000 - 12 - 1);
        QCOMPARE(window_->height() - g.bottom() - 1, 88);

        // Shown twice in a row: the second waits, then shows as a new bar for its own 1.5 s.
        QPointer<SnackBarController> second = global().showSnackBar(bar);
        QVERIFY(second && !second->isShown());
        clock_->clock().advance(1499);
        QVERIFY(first && first->isShown());
        clock_->clock().advance(1);
        QVERIFY(second->isShown());
        QVERIFY(first.isNull() || !first->isShown());
        clock_->clock().advance(1499);
        QVERIFY(second->isShown());
        clock_->clock().advance(1);
        QVERIFY(second.isNull() || !second->isShown());
        QVERIFY(!messenger_->current());

        // A bar with an action stays until it is acted on.
        bool pressed = false;
        SnackBar withAction = SnackBar::text(QStringLiteral("Новый ответ"), 10000);
        withAction.action = SnackBarAction{QStringLiteral("Обновить"), [&] { pressed = true; }};
        QPointer<SnackBarController> action = global().showSnackBar(withAction);
        clock_->clock().advance(60000);
        QVERIFY(action && action->isShown());
        auto* button = action->widget()->findChild<QAbstractButton*>(QStringLiteral("SnackBarAction"));
        QVERIFY(button);
        button->click();
        QVERIFY(pressed);
        QVERIFY(action.isNull() || !action->isShown());

        // Off the bottom-bar keys the margin is 8.
        spawn(global().pushNamed(QStringLiteral("/settings")));
        settle();
        QPointer<SnackBarController> plain = global().showSnackBar(bar);
        QCOMPARE(window_->height() - plain->widget()->geometry().bottom() - 1, 8);
    }

    void exitRule()
    {
        spawn(global().onWillPop());
        QVERIFY(global().exitArmed());
        QVERIFY(messenger_->current());
        auto* label = messenger_->current()->widget()->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Еще раз чтобы выйти"));
        const auto armedAt = global().lastBackPressMs();

        // 1.5 s later the exit is armed: the press changes nothing.
        clock_->clock().advance(1500);
        spawn(global().onWillPop());
        QCOMPARE(global().lastBackPressMs(), armedAt);
        QVERIFY(global().exitArmed());
        // Exactly 2 s after arming the window closes, and a press then does not re-arm.
        clock_->clock().advance(500);
        QVERIFY(!global().exitArmed());
        spawn(global().onWillPop());
        QVERIFY(!global().exitArmed());
        // Past 2 s it arms again.
        clock_->clock().advance(1);
        spawn(global().onWillPop());
        QVERIFY(global().exitArmed());
        QVERIFY(global().lastBackPressMs() != armedAt);
        clock_->clock().advance(2000);
        QVERIFY(!global().exitArmed());
    }

    // With transitions on: pages slide in and out and settle, and a swipe from the left edge
    // closes the top page.
    void transitionsAndEdgeSwipe()
    {
        AppNavigator::setTransitionDuration(120);
        auto restore = qScopeGuard([] { AppNavigator::setTransitionDuration(0); });
        QWidget* mainPage = nav_->topRoute()->widget();
        spawn(global().pushNamed(QStringLiteral("/settings")));
        QVERIFY(nav_->isAnimating());
        QVERIFY(mainPage->isVisible()); // still seen under the page coming in
        QVERIFY(testsupport::waitUntil([&] { return !nav_->isAnimating(); }));
        QWidget* settings = nav_->topRoute()->widget();
        QCOMPARE(settings->geometry(), nav_->rect());
        QVERIFY(!mainPage->isVisible());

        QPointer<QWidget> leaving = settings;
        const QPoint start(5, 300);
        QTest::mousePress(settings, Qt::LeftButton, {}, start);
        for (int x = 25; x <= 725; x += 100) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), settings->mapToGlobal(QPointF(x, 300)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(settings, &move);
        }
        QVERIFY(settings->x() > 600);
        QVERIFY(mainPage->isVisible());
        QTest::mouseRelease(settings, Qt::LeftButton, {}, QPoint(725 - settings->x(), 300));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));
        QVERIFY(testsupport::waitUntil([&] { return leaving.isNull(); }));
        QCOMPARE(mainPage->geometry(), nav_->rect());

        // A short swipe springs back.
        spawn(global().pushNamed(QStringLiteral("/help")));
        QVERIFY(testsupport::waitUntil([&] { return !nav_->isAnimating(); }));
        QWidget* help = nav_->topRoute()->widget();
        QTest::mousePress(help, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(120, 300), help->mapToGlobal(QPointF(120, 300)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(help, &move);
        QTest::qWait(50); // a slow release: no fling
        QTest::mouseRelease(help, Qt::LeftButton, {}, QPoint(120 - help->x(), 300));
        QVERIFY(testsupport::waitUntil([&] { return !nav_->isAnimating(); }));
        QCOMPARE(nav_->depth(), 2);
        QCOMPARE(help->geometry(), nav_->rect());
    }

    // A second press on the back button of a page that is already leaving (its slide-out still
    // runs) closes nothing more: the page below it stays and shows.
    void backPressOnALeavingPageClosesNothingMore()
    {
        AppNavigator::setTransitionDuration(400);
        auto restore = qScopeGuard([] { AppNavigator::setTransitionDuration(0); });
        window_->resize(600, 700);
        for (const char* route : {"/help", "/help"}) {
            spawn(global().pushNamed(QString::fromLatin1(route)));
            QVERIFY(testsupport::waitUntil([&] { return !nav_->isAnimating(); }));
            settle();
        }
        QWidget* below = nav_->routes().at(1)->widget();
        QPointer<AppBackButton> back = nav_->topRoute()->widget()->findChild<AppBackButton*>();
        QVERIFY(back && back->mode() == AppBackButton::Mode::Back);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(nav_->isAnimating());
        QVERIFY(back && back->isVisible()); // still sliding out
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !nav_->isAnimating(); }));
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/", "/help"}));
        QVERIFY(below->isVisible());
        QCOMPARE(below->geometry(), nav_->rect());
    }

    void backButton()
    {
        // The only page of a wide window: hidden. Below 768 outside the phone shell: home.
        auto* button = new AppBackButton(nav_->topRoute()->widget());
        button->show();
        QCOMPARE(button->mode(), AppBackButton::Mode::Hidden);
        window_->resize(600, 700);
        QTRY_COMPARE(button->mode(), AppBackButton::Mode::Home);
        window_->resize(1000, 700);
        QTRY_COMPARE(button->mode(), AppBackButton::Mode::Hidden);

        // With two pages it closes the page it sits in.
        spawn(global().pushNamed(QStringLiteral("/help")));
        settle();
        auto* onHelp = nav_->topRoute()->widget()->findChild<AppBackButton*>();
        QVERIFY(onHelp);
        QCOMPARE(onHelp->mode(), AppBackButton::Mode::Back);
        onHelp->click();
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));

        // The home icon replaces the only page with "/".
        global().pushNamedAndRemoveUntil(QStringLiteral("/help"));
        settle();
        window_->resize(600, 700);
        auto* home = nav_->topRoute()->widget()->findChild<AppBackButton*>();
        QTRY_COMPARE(home->mode(), AppBackButton::Mode::Home);
        home->click();
        QCOMPARE(navtest::routeNames(*nav_), QStringList({"/"}));
    }
};

QTEST_MAIN(TestGlobalNavigator)
#include "tst_global_navigator.moc"
