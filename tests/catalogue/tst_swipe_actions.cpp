// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The slide-to-reveal list item and the status swipe actions of the title cards over the fake
// backend: open/close thresholds and flings, side extents, a real mouse drag that does not tap the
// card, closing when the list scrolls, the guest gate, the list and grid buttons and their captions
// after the backend answers, the mark panels (same mark sends nothing, 0 removes), the unfollow
// countdown on the injected clock, and the keyboard focus nodes of the cards.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_list_card.h"
#include "anime_list_page/widgets/anime_status_slidable.h"
#include "catalogue_fixture.h"
#include "components/custom_app_focus.h"
#include "components/custom_slidable.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "utils/clock.h"

using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace swipe_actions_test {

// Makes n star actions with an empty callback, captioned A0, A1 and so on. They have no parent
// here; callers pass the list straight into a CustomSlidable.
QList<QWidget*> tiles(int n)
{
    QList<QWidget*> out;
    for (int i = 0; i < n; ++i)
        out.append(new IconSlideAction(AppIcons::star(), QStringLiteral("A%1").arg(i), Qt::darkBlue, {}));
    return out;
}

// Each call parses the JSON into a new provider, so a test that needs another status edits the
// JSON before calling. Two widgets follow the same title only when they are given the same
// returned pointer.
AnimeProviderPtr holderOf(QJsonObject title)
{
    return std::make_shared<AnimeProvider>(Anime::fromJsonList(title));
}

// Reads the captions afresh in button order, so it can be polled inside waitUntil while an answer
// is on its way.
QStringList captions(const AnimeStatusSlidable& item)
{
    QStringList out;
    for (const SlidableActionButton* b : item.secondaryButtons())
        out.append(b->caption());
    return out;
}

} // namespace swipe_actions_test

using namespace swipe_actions_test;

// The tests call drag, tap and release methods directly, except the mouse test, which sends real
// events. Releases and backend answers finish later, so results are polled with waitUntil, while
// checks made straight after a call pin down what must already hold at that moment.
class TestSwipeActions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The old fixture has to be gone before the new one is built. With the assignment alone,
        // make_unique would construct the new fixture first and the old one would be destroyed
        // after it.
        f_.reset();
        f_ = std::make_unique<catalogue_test::Fixture>();
        f_->signIn(7);
        // Status changes succeed unless a test sets another answer for the same name, as the PLAN
        // test does to delay it.
        f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
    }

    // Distance and speed are varied separately: the slow rows fix the limit at half of the side,
    // and the 10 % and 90 % rows show that a flick faster than 2500 overrides the distance in
    // either direction. The row at exactly 2500 falls back to the distance, and 10 % closes.
    void releaseOpensOrCloses_data()
    {
        QTest::addColumn<double>("fraction"); // of the side's extent, signed: + drags right
        QTest::addColumn<double>("velocity");
        QTest::addColumn<bool>("opens");
        QTest::newRow("49 % slow closes") << -0.49 << 0.0 << false;
        QTest::newRow("50 % slow opens") << -0.50 << 0.0 << true;
        QTest::newRow("small drag, fast flick with it opens") << -0.1 << -2600.0 << true;
        QTest::newRow("2500 exactly is not fast") << -0.1 << -2500.0 << false;
        QTest::newRow("wide drag, fast flick against it closes") << -0.9 << 2600.0 << false;
        QTest::newRow("primary side at 50 % opens") << 0.5 << 0.0 << true;
    }
    void releaseOpensOrCloses()
    {
        QFETCH(double, fraction);
        QFETCH(double, velocity);
        QFETCH(bool, opens);
        CustomSlidable item(tiles(1), new QWidget, tiles(2));
        item.resize(400, 100);
        item.show();
        // Each action takes a quarter of the width unless extents are given, so the single primary
        // action spans 100 px and the two secondary ones 200 px. The 49 % row therefore drags by
        // -98 px and the 50 % row by -100 px.
        const double sideWidth = 400 * (fraction > 0 ? 0.25 : 0.5);
        item.dragStart();
        item.dragUpdate(fraction * sideWidth);
        QCOMPARE(item.actionType(), fraction > 0 ? SlideActionType::primary : SlideActionType::secondary);
        item.dragEnd(velocity);
        // The release starts an animation, so the open state and the content's position are read
        // only after the movement ends.
        QVERIFY(waitUntil([&] { return !item.isMoving(); }));
        QCOMPARE(item.isOpen(), opens);
        if (opens) // the content moved aside by the side's width
            QCOMPARE(item.child()->x(), int(fraction > 0 ? sideWidth : -sideWidth));
        else
            QCOMPARE(item.child()->x(), 0);
    }

    void sideExtentsAndSidesWithoutActions()
    {
        // The second value is the width ratio of one action and the third an explicit extent for
        // the secondary side. Only the ratio is given here, so one primary action takes 0.6 × 500
        // = 300 px.
        CustomSlidable item(tiles(1), new QWidget, {}, SlidableExtents{std::nullopt, 0.6, std::nullopt});
        item.resize(500, 100);
        item.show();
        item.dragStart();
        // Deliberately further than the side's 300 px, to show that the content is held at the
        // edge.
        item.dragUpdate(400);
        QCOMPARE(item.totalActionsExtent(), 0.6);
        QCOMPARE(item.primaryActions().first()->width(), 300); // one action, ratio 0.6
        QCOMPARE(item.child()->x(), 300);                      // the content stops at the side's width
        item.dragEnd(0);
        QVERIFY(waitUntil([&] { return item.isOpen(); }));
        // Dragging back across the resting point towards the side with no actions shows nothing.
        item.dragStart();
        // From the open position at 300 px this leads to -300, well into the secondary side. That
        // side has no actions, so the content stays at 0 instead of uncovering an empty strip.
        item.dragUpdate(-600);
        QCOMPARE(item.actionType(), SlideActionType::secondary);
        QVERIFY(!item.showsActions());
        QCOMPARE(item.child()->x(), 0);
        // Faster than the 2500 limit and in the direction of the drag, which would open a side
        // that has actions.
        item.dragEnd(-3000);
        QVERIFY(waitUntil([&] { return !item.isMoving(); }));
        QVERIFY(item.isClosed());

        // Three actions at ratio 0.6 would add up to 1.8 times the width; the explicit 0.4
        // replaces that sum.
        CustomSlidable explicitSide({}, new QWidget, tiles(3), SlidableExtents{std::nullopt, 0.6, 0.4});
        explicitSide.resize(500, 100);
        explicitSide.dragStart();
        // A few pixels are enough: the drag only has to turn the item to its secondary side, whose
        // extent is then read.
        explicitSide.dragUpdate(-10);
        QCOMPARE(explicitSide.totalActionsExtent(), 0.4); // an explicit extent wins over the ratio
    }

    void mouseDragOpensWithoutTappingAndEmptyItemsIgnoreDrags()
    {
        QWidget window;
        window.resize(400, 200);
        // Both buttons add to this one counter, so it must still be 0 after the first gesture and
        // exactly 1 after the second.
        int clicks = 0;
        auto* content = new QPushButton(QStringLiteral("card"));
        connect(content, &QPushButton::clicked, this, [&] { ++clicks; });
        auto* item = new CustomSlidable({}, content, tiles(2), {}, &window);
        item->setGeometry(0, 0, 400, 100);
        auto* plainContent = new QPushButton(QStringLiteral("plain"));
        connect(plainContent, &QPushButton::clicked, this, [&] { ++clicks; });
        auto* plain = new CustomSlidable({}, plainContent, {}, {}, &window);
        plain->setGeometry(0, 100, 400, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(content, Qt::LeftButton, {}, QPoint(300, 50));
        // The pointer goes from 300 to 120 in small steps, 180 px in all, which is past half of
        // the 200 px that two actions take. The y of 52 keeps the drag slightly off a straight
        // line.
        for (int x = 290; x >= 120; x -= 10)
            QTest::mouseMove(content, QPoint(x, 52));
        // The release point is still inside the button, where a plain QPushButton would report a
        // click. The count staying at 0 shows that the slidable took the gesture over.
        QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(120, 52));
        QVERIFY(waitUntil([&] { return item->isOpen(); }));
        QCOMPARE(clicks, 0); // the drag did not press the card

        QTest::mousePress(plainContent, Qt::LeftButton, {}, QPoint(300, 50));
        for (int x = 290; x >= 120; x -= 10)
            QTest::mouseMove(plainContent, QPoint(x, 52));
        // The pointer returns to where it was pressed before the release, so the button sees an
        // ordinary click despite the movement in between.
        QTest::mouseRelease(plainContent, Qt::LeftButton, {}, QPoint(300, 50));
        QCOMPARE(plain->child()->x(), 0);
        QCOMPARE(clicks, 1); // no gesture handling: the content took the press as a click
    }

    void closingActionAndScrollingListCloseTheItem()
    {
        // Declared before the list so that it outlives it: locals are destroyed in reverse order.
        ScrollController controller;
        LazyListView list(&controller);
        list.resize(400, 300);
        // A guarded pointer, because the list manages the rows it builds and may drop one while
        // scrolling. It becomes null then, and the waits test it before using it.
        QPointer<CustomSlidable> item;
        int taps = 0;
        list.setItemExtent(100);
        // Only row 0 is a slidable; the others are blank widgets that make the list long enough to
        // scroll, 30 × 100 px in a 300 px view.
        list.setItemBuilder([&](int i) -> QWidget* {
            if (i != 0)
                return new QWidget;
            auto* action = new IconSlideAction(AppIcons::star(), QStringLiteral("Tap"), Qt::white, [&] { ++taps; });
            item = new CustomSlidable({}, new QWidget, {action});
            return item;
        });
        list.setItemCount(30);
        list.show();
        QVERIFY(waitUntil([&] { return item && item->isVisible(); }));
        item->open();
        QVERIFY(waitUntil([&] { return item->isOpen(); }));
        // The cast is unchecked and relies on the builder above having put an IconSlideAction
        // there. The callback runs within the call, so the tap is counted at once, while the
        // closing is animated and has to be awaited.
        static_cast<ClosableSlideAction*>(item->secondaryActions().first())->handleTap();
        QCOMPARE(taps, 1);
        QVERIFY(waitUntil([&] { return item->isClosed(); }));

        item->open();
        QVERIFY(waitUntil([&] { return item->isOpen(); }));
        // Scrolling by 50 px leaves half of row 0 in view, so the item has to close because of the
        // scroll and not because its row left the screen.
        controller.animateTo(50, 300);
        QVERIFY(waitUntil([&] { return item && item->isClosed(); }));
        QVERIFY(IconSlideAction::isLight(Qt::white) && !IconSlideAction::isLight(QColor(0x5E35B1)));
    }

    void guestsGetThePlainCard()
    {
        // Signing out comes before the cards are built, since init() signs a user in and the gate
        // is checked right after construction.
        f_->signOut();
        auto holder = holderOf(catalogue_test::title(1));
        AnimeStatusSlidable list(new AnimeListCard(holder, {}));
        AnimeCardSlidable grid(new AnimeGridCard(holder, {}));
        QVERIFY(!list.isActive() && !list.slidable()->reactsToDrags());
        QVERIFY(!grid.isActive() && !grid.slidable()->reactsToDrags());
    }

    void listButtonsFollowTheBackend()
    {
        QJsonObject banned = catalogue_test::title(3);
        // The status is put into the JSON, so the buttons have to show UNBAN from the first build
        // without any change notification.
        banned[QStringLiteral("userState")] = QStringLiteral("banned");
        auto holder = holderOf(banned);
        AnimeStatusSlidable item(new AnimeListCard(holder, {}));
        item.resize(500, 142);
        item.show();
        QCOMPARE(captions(item), (QStringList{QStringLiteral("UNBAN"), QStringLiteral("PLAN")}));
        QCOMPARE(item.slidable()->primaryActions().size(), 1);
        QCOMPARE(item.secondaryExtent(), AnimeStatusSlidable::kNarrowExtent);

        // PLAN: nothing changes before the answer; then the item closes and offers BAN and UNPLAN.
        f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200).after(150));
        item.slidable()->open();
        QVERIFY(waitUntil([&] { return item.slidable()->isOpen(); }));
        // Index 1 is PLAN, as the caption check above established.
        item.secondaryButtons()[1]->handleTap();
        // The answer is held back for 150 ms, so this check straight after the tap would fail if
        // the caption changed before the server agreed.
        QCOMPARE(captions(item).last(), QStringLiteral("PLAN"));
        // One status replaces the other: planning a banned title lifts the ban, so BAN is offered
        // again next to UNPLAN.
        QVERIFY(waitUntil([&] { return captions(item) == QStringList{QStringLiteral("BAN"), QStringLiteral("UNPLAN")}; }));
        QVERIFY(waitUntil([&] { return item.slidable()->isClosed(); }));
        const auto sent = f_->backend().requests("UserAnimeList").last();
        QCOMPARE(sent.verb, QByteArray("PUT"));
        QCOMPARE(sent.query("willWatch"), QStringLiteral("true"));
        QCOMPARE(holder->anime->userState, UserAnimeState::planToWatch);
    }

    void markPanelSendsOnlyAChangedMark()
    {
        QJsonObject completed = catalogue_test::title(4);
        completed[QStringLiteral("userState")] = QStringLiteral("completed");
        completed[QStringLiteral("userRating")] = 7;
        auto holder = holderOf(completed);
        AnimeStatusSlidable item(new AnimeListCard(holder, {}));
        item.resize(500, 142);
        item.show();
        CopmpleteActionButton* panel = item.markPanel();
        QCOMPARE(panel->shownMark(), 7);
        item.slidable()->open();
        QVERIFY(waitUntil([&] { return item.slidable()->isOpen(); }));

        // Dragging only updates the label, and the fraction is cut off, not rounded: 8.6 shows 8.
        panel->sliderDragging(8.6);
        QCOMPARE(panel->valueLabel()->text(), QStringLiteral("8"));
        // 7.4 becomes 7, which equals the title's mark, so this release counts as no change
        // although the label had shown 8 in between.
        panel->sliderReleased(7.4); // back to the title's mark
        // Lets work queued by the release run before the requests are counted.
        QCoreApplication::processEvents();
        QCOMPARE(f_->backend().count("UserAnimeList"), 0);
        QVERIFY(item.slidable()->isOpen());

        panel->sliderReleased(9);
        QVERIFY(waitUntil([&] { return holder->anime->userRating == 9; }));
        QCOMPARE(f_->backend().requests("UserAnimeList").last().query("rating"), QStringLiteral("9"));
        // A saved mark closes the item, unlike the unchanged one above, which left it open.
        QVERIFY(waitUntil([&] { return item.slidable()->isClosed(); }));
        // The title's own mark is what a later release is compared with: 7 can be set again.
        panel->sliderReleased(7);
        QVERIFY(waitUntil([&] { return holder->anime->userRating == 7; }));

        // 0 removes the status; no completed status with mark 0 is sent.
        panel->sliderReleased(0);
        QVERIFY(waitUntil([&] { return !holder->anime->userState.has_value(); }));
        QCOMPARE(f_->backend().requests("UserAnimeList").last().verb, QByteArray("DELETE"));
    }

    // Differs from the list item in two ways: the tapped button turns into its own UNDO, and the
    // side stays open after the answer so that UNDO can be reached.
    void gridButtonsTurnIntoUndoAndStayOpen()
    {
        auto holder = holderOf(catalogue_test::title(5));
        AnimeCardSlidable item(new AnimeGridCard(holder, {}));
        item.resize(220, 350);
        item.show();
        QCOMPARE(item.planButton()->label(), QStringLiteral("PLAN"));
        // isVisibleTo asks about the button's own state relative to the item, independent of
        // whether the window is on screen. The title is not followed, so there is nothing to
        // unfollow.
        QVERIFY(!item.unfollowButton()->isVisibleTo(&item));
        item.slidable()->open();
        QVERIFY(waitUntil([&] { return item.slidable()->isOpen(); }));
        item.planButton()->tap();
        QVERIFY(waitUntil([&] { return item.planButton()->label() == QStringLiteral("UNDO"); }));
        QVERIFY(item.slidable()->isOpen());
        // The same button now takes the status back, which goes out as a DELETE and leaves the
        // title without any status.
        item.planButton()->tap();
        QVERIFY(waitUntil([&] { return item.planButton()->label() == QStringLiteral("PLAN"); }));
        QCOMPARE(f_->backend().requests("UserAnimeList").last().verb, QByteArray("DELETE"));
        QVERIFY(!holder->anime->userState);
    }

    void unfollowCountsDownOnTheClock()
    {
        // Installed before the countdown starts, so that the seconds pass only through advance()
        // and the test does not wait in real time.
        ScopedManualClock clock;
        f_->backend().setAnswer("DeleteFavorite", FakeAnswer::withStatus(200));
        f_->backend().setAnswer("AddFavorite", FakeAnswer::withStatus(200));
        QJsonObject followed = catalogue_test::title(6);
        auto holder = holderOf(followed);
        holder->anime->isFavorite = true;
        // The first option asks for the unfollow button at all times. The second item, built
        // without options on the same holder, shows the button only while an undo is pending.
        AnimeStatusSlidable favourite(new AnimeListCard(holder, {}), AnimeStatusSlidable::Options{true, false, nullptr});
        AnimeStatusSlidable plain(new AnimeListCard(holder, {}));
        QCOMPARE(captions(favourite).last(), QStringLiteral("ОТПИСКА"));
        QCOMPARE(favourite.secondaryExtent(), AnimeStatusSlidable::kWideExtent);
        QCOMPARE(plain.secondaryExtent(), AnimeStatusSlidable::kNarrowExtent);

        // The countdown begins at 3 once the backend has confirmed the removal; each 1000 ms on
        // the clock takes one off, giving 2 and then 1.
        favourite.secondaryButtons().last()->handleTap();
        QVERIFY(waitUntil([&] { return captions(favourite).last() == QStringLiteral("Отмена 3"); }));
        QVERIFY(!holder->anime->isFavorite);
        // A list that did not ask for the button shows it while the undo is pending, and widens.
        QCOMPARE(captions(plain).last(), QStringLiteral("Отмена 3"));
        QCOMPARE(plain.secondaryExtent(), AnimeStatusSlidable::kWideExtent);
        clock->advance(1000);
        QVERIFY(waitUntil([&] { return captions(favourite).last() == QStringLiteral("Отмена 2"); }));
        clock->advance(1000);
        QVERIFY(waitUntil([&] { return captions(favourite).last() == QStringLiteral("Отмена 1"); }));
        favourite.secondaryButtons().last()->handleTap(); // undo in the last second
        // All three are awaited because the title being followed again does not by itself mean
        // that the timer is gone and the request has finished.
        QVERIFY(waitUntil([&] { return holder->anime->isFavorite && !holder->undoTimer && !holder->isUnfollowBusy; }));
        QCOMPARE(captions(favourite).last(), QStringLiteral("ОТПИСКА"));
        QCOMPARE(captions(plain), (QStringList{QStringLiteral("BAN"), QStringLiteral("PLAN")}));
        QCOMPARE(plain.secondaryExtent(), AnimeStatusSlidable::kNarrowExtent);
        QCOMPARE(f_->backend().count("AddFavorite"), 1);
    }

    void focusNodesKeepTheirFirstPlace()
    {
        CustomAppFocus wrapper(3, false);
        QObject owner;
        CustomAppFocusNode* node = wrapper.node(&owner);
        // The node was already created for owner with index 3, so the update must not replace it;
        // its label still reads index=3 and rowStart=false afterwards.
        wrapper.update(0, true); // rebuilt with another index: the node stays
        QCOMPARE(wrapper.node(&owner), node);
        QCOMPARE(node->debugLabel(), QStringLiteral("CustomAppFocusNode(index=3,rowStart=false)"));

        auto holder = holderOf(catalogue_test::title(8));
        AnimeGridCardOptions first;
        AnimeGridCard card0(holder, first);
        AnimeGridCardOptions second;
        second.index = 5; // first of its row on screen, but not the list's first
        AnimeGridCard card5(holder, second);
        // Being first follows from the node's place and options, not from where the card appears
        // on screen.
        QVERIFY(CustomAppFocus::isFirstInRow(&card0));
        QVERIFY(!CustomAppFocus::isFirstInRow(&card5));
        // A recycled card takes the node of its new place.
        card5.setOptions(first);
        // Unlike wrapper.update() above, setOptions() moves the card to a new place, so index 5
        // gives way to index 0.
        QCOMPARE(card5.focusNode()->index(), 0);
        QVERIFY(CustomAppFocus::isFirstInRow(&card5));
    }

private:
    std::unique_ptr<catalogue_test::Fixture> f_;
};

QTEST_MAIN(TestSwipeActions)
#include "tst_swipe_actions.moc"
