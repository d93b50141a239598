// velmora-test: sources=catalogue_fixture.cpp timeout=300
// The suggester queue over the fake backend: loads and refills, the stack animation hand-over,
// one-step undo, failed ratings, double taps and the friend-suggestions setting.
#include <QCoroTask>
#include <QtTest>

#include "catalogue_fixture.h"
#include "suggester/providers/suggester_provider.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"

using catalogue_test::json;
using catalogue_test::titles;
using testsupport::FakeAnswer;
using testsupport::waitUntil;

namespace suggester_test {
QList<qint64> idsOf(const QList<PredictedAnimeProviderPtr>& cards)
{
    QList<qint64> ids;
    for (const auto& c : cards)
        ids.append(c->anime->animeId);
    return ids;
}

// The full description of title `id`, as the title page loads it.
QByteArray descriptionJson(qint64 id)
{
    return QStringLiteral("{\"animeId\":%1,\"name\":\"n\",\"russianName\":\"Описание\",\"kind\":{\"kindId\":1},"
                          "\"rating\":7,\"episodes\":12,\"currentEpisodes\":3,\"memberCount\":1,\"animeVostId\":0,"
                          "\"commentsCount\":0,\"anilibriId\":0,\"isLibriaFullHd\":false,\"isLicensed\":false,"
                          "\"isFavorite\":false}")
        .arg(id)
        .toUtf8();
}
} // namespace suggester_test

using suggester_test::idsOf;

class TestSuggester : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadRateRefillAndUndo();
    void skipUndoSendsNothing();
    void failedRatingStaysAtFront();
    void titlePageStatusMovesCard();
    void titlePageReloadDuringRatingShowsState();
    void toggleSettingDropsOldAnswers();

private:
    // Rates the front card and lets its animation run out.
    void rateFront(UserAnimeState state, std::optional<qint64> rating = std::nullopt);

    std::unique_ptr<catalogue_test::Fixture> f_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<StackAnimation> animation_;
    std::unique_ptr<SuggesterProvider> holder_;
};

void TestSuggester::init()
{
    f_ = std::make_unique<catalogue_test::Fixture>();
    f_->signIn(7);
    clock_ = std::make_unique<ScopedManualClock>();
    f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200));
    f_->backend().setAnswer("SkipAnime", FakeAnswer::withStatus(200));
    animation_ = std::make_unique<StackAnimation>(300);
    holder_ = std::make_unique<SuggesterProvider>(animation_.get());
}

void TestSuggester::cleanup()
{
    holder_.reset();
    animation_.reset();
    clock_.reset();
    f_.reset();
}

void TestSuggester::rateFront(UserAnimeState state, std::optional<qint64> rating)
{
    PredictedAnimeProviderPtr card = holder_->queue.first();
    QCoro::waitFor(card->setStatusWith(state, true, rating));
    (*clock_)->advance(320);
    QVERIFY(holder_->lastRated == card);
}

void TestSuggester::loadRateRefillAndUndo()
{
    f_->backend().enqueue("Prediction", FakeAnswer::json(json(titles(7, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    QVERIFY(!holder_->isLoading);
    QCOMPARE(holder_->queue.size(), 7);
    auto first = f_->backend().requests("Prediction").first();
    QCOMPARE(first.query("skip"), QStringLiteral("0"));
    QCOMPARE(first.query("suggestions"), QStringLiteral("true"));

    // With 7 queued an animated rating starts no refill (the rated card still counts).
    const quint64 key = holder_->cardKey;
    rateFront(UserAnimeState::completed, 8);
    QCOMPARE(holder_->queue.size(), 6);
    QVERIFY(holder_->cardKey != key);
    QCOMPARE(holder_->markGauge(), -1.0);
    QCOMPARE(animation_->value(), 0.0);
    QCOMPARE(f_->backend().count("Prediction"), 1);
    QCOMPARE(f_->backend().requests("UserAnimeList").first().query("rating"), QStringLiteral("8"));

    // With 6 it does; the refill drops titles already queued.
    f_->backend().enqueue("Prediction", FakeAnswer::json(json(titles(4, 6)))); // 6, 7 queued; 8, 9 new
    rateFront(UserAnimeState::planToWatch);
    QVERIFY(f_->backend().waitForCount("Prediction", 2));
    QCOMPARE(f_->backend().requests("Prediction").last().query("skip"), QStringLiteral("6"));
    QVERIFY(waitUntil([&] { return holder_->queue.size() == 7; }));
    QCOMPARE(idsOf(holder_->queue), (QList<qint64>{3, 4, 5, 6, 7, 8, 9}));

    // Undo brings the plan-to-watch card back and deletes its status; a second undo does nothing.
    f_->backend().clearRequests();
    holder_->undo();
    QCOMPARE(holder_->queue.first()->anime->animeId, 2);
    QVERIFY(holder_->isUndoing);
    QVERIFY(!holder_->lastRated);
    (*clock_)->advance(320);
    QVERIFY(!holder_->isUndoing);
    QCOMPARE(holder_->queue.first()->anime->animeId, 2); // the undo animation pops nothing
    QVERIFY(f_->backend().waitForCount("UserAnimeList", 1));
    const auto del = f_->backend().requests("UserAnimeList").first();
    QCOMPARE(del.verb, QByteArray("DELETE"));
    QCOMPARE(del.query("animeId"), QStringLiteral("2"));
    QVERIFY(waitUntil([&] { return !holder_->queue.first()->anime->userState; }));
    holder_->undo();
    QCOMPARE(holder_->queue.size(), 8);
}

void TestSuggester::skipUndoSendsNothing()
{
    f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(10, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    rateFront(UserAnimeState::skip);
    QCOMPARE(f_->backend().requests("SkipAnime").first().verb, QByteArray("POST"));
    QCOMPARE(f_->backend().requests("SkipAnime").first().body, QByteArray("null"));
    holder_->undo();
    (*clock_)->advance(320);
    QCOMPARE(holder_->queue.first()->anime->animeId, 1);
    QTest::qWait(50);
    QCOMPARE(f_->backend().count("UserAnimeList"), 0);
}

void TestSuggester::failedRatingStaysAtFront()
{
    f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(10, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    rateFront(UserAnimeState::banned); // card 1 is the undo card now
    PredictedAnimeProviderPtr previous = holder_->lastRated;

    f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(500).after(100));
    PredictedAnimeProviderPtr card = holder_->queue.first();
    const quint64 key = holder_->cardKey;
    spawn(card->setStatusWith(UserAnimeState::completed, true, 9));
    spawn(card->setStatusWith(UserAnimeState::completed, true, 9)); // a double tap is ignored
    QVERIFY(waitUntil([&] { return !card->isStatusChanging; }));
    (*clock_)->advance(320);
    QCOMPARE(f_->backend().count("UserAnimeList"), 2); // the ban, then one failed rating
    QCOMPARE(f_->services().snackBars, QStringList{QStringLiteral("Что-то пошло не так")});
    QVERIFY(holder_->queue.first() == card); // still the front card
    QVERIFY(holder_->cardKey != key);        // built again with fresh drag state
    QVERIFY(holder_->lastRated == previous); // not the undo card
    QCOMPARE(card->anime->userState, std::nullopt);
}

void TestSuggester::titlePageStatusMovesCard()
{
    f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(10, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    AnimeProviderPtr page = holder_->queue.first(); // the title page's holder
    QCoro::waitFor(page->setStatus(UserAnimeState::planToWatch));
    QCOMPARE(holder_->queue.first()->anime->animeId, 2); // popped at once, no animation
    QVERIFY(holder_->lastRated.get() == page.get());
    QCOMPARE(animation_->status(), StackAnimation::Status::dismissed);

    QCoro::waitFor(page->removeStatus());
    QCOMPARE(holder_->queue.first()->anime->animeId, 1); // back at the front
    QVERIFY(!holder_->lastRated);
    QVERIFY(f_->backend().waitForCount("UserAnimeList", 2));
    QCOMPARE(f_->backend().requests("UserAnimeList").last().verb, QByteArray("DELETE"));
}

void TestSuggester::titlePageReloadDuringRatingShowsState()
{
    // The title page reloads the card's description while its rating is on the way: the title
    // shown afterwards carries the new state and mark as well.
    f_->backend().setAnswer("Prediction", FakeAnswer::json(json(titles(10, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    PredictedAnimeProviderPtr card = holder_->queue.first();
    const AnimePtr before = card->anime;
    f_->backend().setAnswer("GetDescription", FakeAnswer::json(suggester_test::descriptionJson(1)));
    f_->backend().setAnswer("UserAnimeList", FakeAnswer::withStatus(200).after(300));
    spawn(card->setStatusWith(UserAnimeState::completed, false, 8));
    QCoro::waitFor(card->reload(true));
    QVERIFY(card->anime != before);
    QVERIFY(card->isStatusChanging);
    QVERIFY(waitUntil([&] { return !card->isStatusChanging; }));
    for (const AnimePtr& a : {before, card->anime}) {
        QCOMPARE(a->userState, UserAnimeState::completed);
        QCOMPARE(a->userRating, 8);
    }
    QVERIFY(holder_->lastRated == card);
}

void TestSuggester::toggleSettingDropsOldAnswers()
{
    f_->backend().enqueue("Prediction", FakeAnswer::json(json(titles(6, 1))));
    QCoro::waitFor(holder_->loadPredictions());
    // A refill still on its way when the setting is switched.
    f_->backend().enqueue("Prediction", FakeAnswer::json(json(titles(3, 50))).after(300));
    f_->backend().enqueue("Prediction", FakeAnswer::json(json(titles(2, 90))));
    spawn(holder_->loadMore());
    QVERIFY(f_->backend().waitForCount("Prediction", 2));

    holder_->toggleShowFriendSuggestions();
    QVERIFY(!holder_->showFriendSuggestions);
    QVERIFY(holder_->isLoading);
    QVERIFY(holder_->queue.isEmpty());
    QCOMPARE(SharedPrefs::instance().showFriendSuggestions(), false);
    QVERIFY(waitUntil([&] { return !holder_->isLoading; }));
    const auto load = f_->backend().requests("Prediction").last();
    QCOMPARE(load.query("skip"), QStringLiteral("0"));
    QCOMPARE(load.query("suggestions"), QStringLiteral("false"));
    QTest::qWait(500); // the old refill arrives and is dropped
    QCOMPARE(idsOf(holder_->queue), (QList<qint64>{90, 91}));

    // A new holder reads the stored setting.
    SuggesterProvider other(nullptr);
    QVERIFY(!other.showFriendSuggestions);
}

QTEST_GUILESS_MAIN(TestSuggester)
#include "tst_suggester.moc"
