// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The suggester's screen over the fake backend: the front card's drag rules (dead zones, locks,
// marks) at 1280 × 720, the card box and the stack insets, and the screen's load → rate → undo,
// with a failed rating that keeps the card at the front with the error snack bar.
#include <QtTest>

#include "catalogue_fixture.h"
#include "provider_container.h"
#include "suggester/providers/suggester_provider.h"
#include "suggester/screens/suggester_card_drag.h"
#include "suggester/screens/suggester_page.h"
#include "components/buttons/kit_icon_button.h"
#include "utils/image_loader.h"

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
        const qint64 id = front->card()->anime->animeId;
        front->dragStart();
        front->dragUpdate(QPointF(-300, 0));
        front->dragEnd();
        QVERIFY(waitUntil([&] { return f_->services().snackBars.size() == 1; }));
        QCOMPARE(f_->services().snackBars.first(), QStringLiteral("Что-то пошло не так"));
        QVERIFY(waitUntil([&] { return page->frontCard() && page->frontCard() != front; }));
        QCOMPARE(page->frontCard()->card()->anime->animeId, id);
        QCOMPARE(page->frontCard()->drag().position(), QPointF(0, 0));
        QVERIFY(!page->undoButton()->isVisible());
    }

private:
    std::unique_ptr<catalogue_test::Fixture> f_;
};

QTEST_MAIN(TestSuggesterScreen)
#include "tst_suggester_screen.moc"
