// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The suggester's screen over the fake backend: the front card's drag rules (dead zones, locks,
// marks) at 1280 × 720, the card box and the stack insets, and the screen's load → rate → undo,
// with a failed rating that keeps the card at the front with the error snack bar; the overlay's
// overshoot, the gauge's fade and pulse and the undo button's fade on the manual clock.
#include <QtTest>

#include "catalogue_fixture.h"
#include "provider_container.h"
#include "suggester/providers/suggester_provider.h"
#include "suggester/screens/suggester_card_drag.h"
#include "suggester/screens/suggester_page.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/kit_icon_button.h"
#include "suggester/providers/stack_animation.h"
#include "utils/image_loader.h"

using catalogue_test::AnimationRow;
using catalogue_test::checkAnimationRows;
using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

class TestSuggesterScreen : public QObject {
    Q_OBJECT

private slots:
    void init() { f_ = std::make_unique<catalogue_test::Fixture>(); }
    void cleanup()
    {
        ImageLoader::shutdown();
        f_.reset();
    }

    void releaseAtTheThresholds_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("state"); // -1: springs back
        QTest::addColumn<int>("rating"); // -1: none
        const double h = 720;
        const double completeAt = 35 + h / 9.5;
        QTest::newRow("right 212 springs back") << QPointF(212, 0) << -1 << -1;
        QTest::newRow("right 213 plans") << QPointF(213, 0) << int(UserAnimeState::planToWatch) << -1;
        QTest::newRow("left 213 bans") << QPointF(-213, 0) << int(UserAnimeState::banned) << -1;
        QTest::newRow("down 140 skips") << QPointF(0, 140) << int(UserAnimeState::skip) << -1;
        QTest::newRow("down 139 springs back") << QPointF(0, 139) << -1 << -1;
        QTest::newRow("up at the completion point: mark 1") << QPointF(0, -completeAt - 0.01) << int(UserAnimeState::completed) << 1;
        QTest::newRow("up 9 steps further: mark 10") << QPointF(0, -completeAt - 9 * h / 50) << int(UserAnimeState::completed) << 10;
        QTest::newRow("up far beyond: still 10") << QPointF(0, -700) << int(UserAnimeState::completed) << 10;
        QTest::newRow("inside every dead zone") << QPointF(30, -30) << -1 << -1;
    }
    void releaseAtTheThresholds()
    {
        QFETCH(QPointF, offset);
        QFETCH(int, state);
        QFETCH(int, rating);
        SuggesterCardDrag drag(QSizeF(1280, 720));
        // Two moves: the lock is taken from the position after each.
        drag.update(offset / 2);
        drag.update(offset / 2);
        const SuggesterCardDrag::Release release = drag.release();
        if (state < 0) {
            QVERIFY(!release.state);
            QCOMPARE(release.target, QPointF(0, 0));
        } else {
            QCOMPARE(release.state, std::optional<UserAnimeState>(UserAnimeState(state)));
            QCOMPARE(release.rating, rating < 0 ? std::optional<qint64>() : std::optional<qint64>(rating));
        }
    }

    void locksFollowTheOrderAndLetGo()
    {
        SuggesterCardDrag drag(QSizeF(1280, 720));
        // A diagonal drag up and right: complete comes first in the order.
        drag.update(QPointF(120, -120));
        QCOMPARE(drag.lockedDirection(), std::optional<SuggesterDirection>(SuggesterDirection::up));
        QCOMPARE(drag.overlayStrength(SuggesterDirection::right), 0.0); // only the locked overlay shows
        // The gauge follows the upward lock with the mark.
        const double gauge = drag.update(QPointF(0, -100));
        QCOMPARE(gauge, drag.markValue());
        // Back below the lock's threshold: unlocked; the next move can lock plan.
        drag.update(QPointF(0, 220));
        QVERIFY(!drag.lockedDirection());
        drag.update(QPointF(5, 0));
        QCOMPARE(drag.lockedDirection(), std::optional<SuggesterDirection>(SuggesterDirection::right));
        // Rotation: a quarter radian at half a window to the right.
        drag.setPosition(QPointF(640, 0));
        QCOMPARE(drag.rotation(), 0.25);
    }

    void cardBoxAndStackInsets()
    {
        // Wide window: 0.8 × H high; tall: W / 1.2 wide; both at 25 : 39.
        QCOMPARE(suggesterCardBox(QSizeF(1280, 720)).height(), 0.8 * 720);
        QCOMPARE(suggesterCardBox(QSizeF(400, 800)).width(), 400 / 1.2);
        QCOMPARE(suggesterCardBox(QSizeF(400, 800)).height(), 400 / 1.2 * 39 / 25);
        // At rest card i is inset i × 13; card 1 moves up during 0 … 0.4, card 2 during 0.2 … 0.6.
        QCOMPARE(stackCardInset(2, 0.0, false, false), 26.0);
        QCOMPARE(stackCardInset(1, 0.4, true, false), 0.0);
        QCOMPARE(stackCardInset(2, 0.2, true, false), 26.0);
        QVERIFY(qAbs(stackCardInset(2, 0.6, true, false) - 13.0) < 1e-6);
        // The back card comes out into third place.
        QCOMPARE(backCardInsetAndRise(3, 0.0, false), QPointF(39, 0));
        const QPointF settled = backCardInsetAndRise(3, 1.0, false);
        QVERIFY(qAbs(settled.x() - 26) < 1e-6 && qAbs(settled.y() - 26) < 1e-6);
    }

    void loadRateAndUndo()
    {
        f_->signIn(7);
        f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(12, 1))));
        f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
        f_->backend().setAnswer("SkipAnime", FakeAnswer::withStatus(200));
        QWidget window;
        window.resize(1280, 720);
        auto* page = new SuggesterPage(&window);
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->frontCard() != nullptr && !page->holder()->isLoading; }));
        QCOMPARE(page->backCards().size(), 2);
        QVERIFY(!page->undoButton()->isVisible());
        const qint64 firstId = page->frontCard()->card()->anime->animeId;

        // A right swipe past the threshold plans the title; the next card comes to the front.
        SuggesterFirstCard* front = page->frontCard();
        front->dragStart();
        front->dragUpdate(QPointF(150, 0));
        front->dragUpdate(QPointF(100, 0));
        front->dragEnd();
        QVERIFY(waitUntil([&] { return f_->backend().count("UserAnimeList") == 1; }));
        QVERIFY(waitUntil([&] { return page->frontCard() && page->frontCard()->card()->anime->animeId != firstId; }));
        QVERIFY(waitUntil([&] { return page->undoButton()->isVisible(); }));
        QVERIFY(waitUntil([&] { return page->backCards().size() == 2; }));

        // Undo brings it back to the front.
        QTest::mouseClick(page->undoButton(), Qt::LeftButton, {}, page->undoButton()->rect().center());
        QVERIFY(waitUntil([&] { return page->frontCard() && page->frontCard()->card()->anime->animeId == firstId; }));
        QVERIFY(waitUntil([&] { return !page->frontCard()->isAnimating(); }));
        QCOMPARE(page->frontCard()->drag().position(), QPointF(0, 0)); // flew back in to its place
        // The undo removed the status on the server; its answer arrives before the test ends.
        QVERIFY(waitUntil([&] { return f_->backend().count("UserAnimeList") == 2; }));
        QVERIFY(waitUntil([&] { return !page->frontCard()->card()->anime->userState; }));
    }

    void aFailedRatingKeepsTheCardInPlace()
    {
        f_->signIn(7);
        f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(8, 1))));
        f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(500));
        QWidget window;
        window.resize(1280, 720);
        auto* page = new SuggesterPage(&window);
        page->resize(window.size());
        window.show();
        QVERIFY(waitUntil([&] { return page->frontCard() != nullptr && !page->holder()->isLoading; }));
        SuggesterFirstCard* front = page->frontCard();
        // Followed by a guard: the new front card may take the old one's address.
        const QPointer<SuggesterFirstCard> old = front;
        const qint64 id = front->card()->anime->animeId;
        front->dragStart();
        front->dragUpdate(QPointF(-300, 0));
        front->dragEnd();
        QVERIFY(waitUntil([&] { return f_->services().snackBars.size() == 1; }));
        QCOMPARE(f_->services().snackBars.first(), QStringLiteral("Что-то пошло не так"));
        QVERIFY(waitUntil([&] { return !old && page->frontCard(); }));
        QCOMPARE(page->frontCard()->card()->anime->animeId, id);
        QCOMPARE(page->frontCard()->drag().position(), QPointF(0, 0));
        QVERIFY(!page->undoButton()->isVisible());
    }

    void overlayGaugeAndUndoAnimate()
    {
        f_->signIn(7);
        f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(4, 1))));
        ScopedManualClock clock;
        QWidget window;
        window.resize(1280, 720);
        StackAnimation stack(SuggesterPage::kStackDurationMs);
        SuggesterProvider holder(&stack);
        auto* gauge = new MarkGauge(&holder, &window);
        auto card = std::make_shared<PredictedAnimeProvider>(Anime::fromJsonList(catalogue_test::title(1)), &holder);
        auto* front = new SuggesterFirstCard(card, &holder, std::nullopt, &window);
        front->setRestBox(QRect(400, 100, 300, 468));
        window.show();
        QCOMPARE(gauge->opacity(), 0.0);

        const double rise = SuggesterFirstCard::kCompletedOverlayScale - 1;
        const double pulse = MarkGauge::kPulseScale - 1;
        const std::vector<AnimationRow> rows{
            // Past the plan threshold: the plan column grows with an overshoot.
            {QStringLiteral("plan fires"), [&] { front->dragStart(); front->dragUpdate(QPointF(250, 0)); },
             SuggesterFirstCard::kOverlayScaleMs,
             {{QStringLiteral("plan column"), [&] { return front->overlayScale(SuggesterDirection::right); },
               [&](double t) { return 1 + rise * KitCurves::easeOutBack(t); }},
              {QStringLiteral("ban column"), [&] { return front->overlayScale(SuggesterDirection::left); }, [](double) { return 1.0; }}}},
            {QStringLiteral("back under it"), [&] { front->dragUpdate(QPointF(-100, 0)); }, SuggesterFirstCard::kOverlayScaleMs,
             {{QStringLiteral("plan column"), [&] { return front->overlayScale(SuggesterDirection::right); },
               [&](double t) { return SuggesterFirstCard::kCompletedOverlayScale - rise * KitCurves::easeOutBack(t); }}}},
            {QStringLiteral("mark 1 reached"), [&] { holder.setMarkGauge(1.0); }, MarkGauge::kPulseMs,
             {{QStringLiteral("pulse up"), [&] { return gauge->pulseScale(); }, [&](double t) { return 1 + pulse * KitCurves::ease(t); }}}},
            {QStringLiteral("mark 0"), [&] { holder.setMarkGauge(0.0); }, MarkGauge::kFadeMs,
             {{QStringLiteral("fade out"), [&] { return gauge->opacity(); }, [](double t) { return 1 - t; }}}},
            {QStringLiteral("mark 2 after 0"), [&] { holder.setMarkGauge(2.0); }, MarkGauge::kFadeMs,
             {{QStringLiteral("fade in"), [&] { return gauge->opacity(); }, [](double t) { return t; }}}},
        };
        checkAnimationRows(clock.clock(), rows);
        if (QTest::currentTestFailed())
            return;
        // The pulse came back down after its way up; a mark that never went back to 0 plays none.
        QCOMPARE(gauge->pulseScale(), 1.0);
        holder.setMarkGauge(1.0);
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(gauge->pulseScale(), 1.0);
        QCOMPARE(gauge->shownValue(), 1.0);

        // The undo button fades in while a rated card can come back, and out after.
        auto* page = new SuggesterPage(&window);
        page->resize(window.size());
        page->show();
        QVERIFY(waitUntil([&] { return page->frontCard() != nullptr && !page->holder()->isLoading; }));
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock->advance(FrameTicker::frameIntervalMs());
        QCOMPARE(page->undoOpacity(), 0.0);
        QVERIFY(!page->undoButton()->isVisible());
        const std::vector<AnimationRow> undoRows{
            {QStringLiteral("a card rated"),
             [&] {
                 page->holder()->lastRated = card;
                 page->holder()->notifyListeners();
             },
             SuggesterPage::kUndoFadeMs,
             {{QStringLiteral("opacity"), [&] { return page->undoOpacity(); }, [](double t) { return KitCurves::easeIn(t); }}}},
            {QStringLiteral("nothing to undo"),
             [&] {
                 page->holder()->lastRated = nullptr;
                 page->holder()->notifyListeners();
             },
             SuggesterPage::kUndoFadeMs,
             {{QStringLiteral("opacity"), [&] { return page->undoOpacity(); }, [](double t) { return 1 - KitCurves::easeIn(t); }}}},
        };
        checkAnimationRows(clock.clock(), undoRows);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!page->undoButton()->isVisible()); // gone: it takes no pointer either
    }

private:
    std::unique_ptr<catalogue_test::Fixture> f_;
};

QTEST_MAIN(TestSuggesterScreen)
#include "tst_suggester_screen.moc"
