// The shared pager and tab controller: only the pages near the position exist (unless a page stays
// alive), moves run on the injected clock, the tab index follows animated moves and settled drags,
// and the fractional value follows every frame.
#include <QLabel>
#include <QtTest>

#include "components/pager/page_controller.h"
#include "components/pager/pager_view.h"
#include "components/pager/tab_controller.h"
#include "utils/clock.h"

class TestPager : public QObject {
    Q_OBJECT

private slots:
    void onlyPagesNearThePositionExist()
    {
        ScopedManualClock clock;
        PageController controller(200);
        int built = 0;
        PagerView view(&controller, 440, [&](int page) {
            ++built;
            return new QLabel(QString::number(page));
        });
        view.resize(400, 300);
        view.show();
        QCOMPARE(view.builtPages(), (QList<int>{199, 200, 201}));
        QVERIFY(view.pageWidget(200)->isVisible());
        QVERIFY(!view.pageWidget(201)->isVisible());
        QCOMPARE(view.pageWidget(200)->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(view.pageWidget(201)->x(), 400);

        // A jump far away builds only the new neighbourhood; pages past the ends never exist.
        controller.jumpToPage(439);
        QCOMPARE(view.builtPages(), (QList<int>{438, 439}));
        controller.jumpToPage(0);
        QCOMPARE(view.builtPages(), (QList<int>{0, 1}));

        // Mid-drag between 0 and 1 both are placed by the fraction.
        controller.setPage(0.25);
        QCOMPARE(view.pageWidget(0)->x(), -100);
        QCOMPARE(view.pageWidget(1)->x(), 300);
        QCOMPARE(built, 3 + 2 + 2);
    }

    void aKeptAlivePageSurvivesMovingAway()
    {
        ScopedManualClock clock;
        PageController controller(0);
        QPointer<QWidget> first;
        PagerView view(&controller, 10, [&](int page) {
            auto* w = new QWidget;
            if (page == 0) {
                PagerView::setKeepAlive(w, true);
                first = w;
            }
            return w;
        });
        view.resize(300, 200);
        controller.jumpToPage(5);
        QVERIFY(first);
        QCOMPARE(view.pageWidget(0), first.data());
        QCOMPARE(view.builtPages(), (QList<int>{0, 4, 5, 6}));
        controller.jumpToPage(0);
        QCOMPARE(view.pageWidget(0), first.data()); // not built again
    }

    void tabIndexFollowsAnimatedMovesAndSettledDrags()
    {
        ScopedManualClock clock;
        TabController tabs(3, 1);
        QCOMPARE(tabs.index(), 1);
        PagerView view(tabs.pageController(), 3, [](int) { return new QWidget; });
        view.resize(300, 200);
        QCOMPARE(tabs.animationValue(), 1.0);

        int indexChanges = 0;
        int ticks = 0;
        connect(&tabs, &TabController::indexChanged, this, [&] { ++indexChanges; });
        connect(&tabs, &TabController::animationTick, this, [&] { ++ticks; });

        // The index changes at once; the value moves over the animation.
        tabs.animateTo(2);
        QCOMPARE(tabs.index(), 2);
        QCOMPARE(tabs.previousIndex(), 1);
        QVERIFY(tabs.indexIsChanging());
        clock->advance(TabController::kAnimationMs / 2);
        QVERIFY(tabs.animationValue() > 1.0 && tabs.animationValue() < 2.0);
        clock->advance(TabController::kAnimationMs);
        QCOMPARE(tabs.animationValue(), 2.0);
        QVERIFY(!tabs.indexIsChanging());
        QCOMPARE(indexChanges, 1);
        QVERIFY(ticks > 2);

        // Asking for the current tab again does nothing.
        tabs.animateTo(2);
        QVERIFY(!tabs.indexIsChanging());
        QCOMPARE(indexChanges, 1);

        // A drag changes the index only when it settles on a whole page.
        tabs.pageController()->setPage(1.5);
        QCOMPARE(tabs.index(), 2);
        QCOMPARE(tabs.animationValue(), 1.5);
        tabs.pageController()->setPage(0);
        QCOMPARE(tabs.index(), 0);
        QCOMPARE(indexChanges, 2);
    }

    void horizontalSwipeTurnsOnePage()
    {
        ScopedManualClock clock;
        PageController controller(3);
        PagerView view(&controller, 5, [](int) { return new QWidget; });
        view.resize(300, 200);
        const QPointF at(150, 100);
        // A third of the width turns the page; vertical wheel events pass.
        QWheelEvent small(at, at, QPoint(-60, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &small);
        QVERIFY(!controller.isAnimating());
        QWheelEvent more(at, at, QPoint(-60, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &more);
        clock->advance(PagerView::kSettleMs + 20);
        QCOMPARE(*controller.page(), 4.0);
        // At the last page nothing moves further.
        for (int i = 0; i < 2; ++i) {
            QWheelEvent again(at, at, QPoint(-60, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &again);
        }
        clock->advance(PagerView::kSettleMs + 20);
        QCOMPARE(*controller.page(), 4.0);
    }
};

QTEST_MAIN(TestPager)
#include "tst_pager.moc"
