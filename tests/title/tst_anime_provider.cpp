// The title holder over the fake backend: description loads (found, not found, unreadable, late
// answers), following with its busy guard, unfollow with undo on an injected clock, list states
// (a completed state needs a mark), similar titles, sharing, and lifetime while requests run.
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "components/snack_bar_contents.h"
#include "navigation/global_navigator.h"
#include "components/snack_bar.h"
#include "title_fixture.h"
#include "utils/build_settings.h"

using namespace title_test;
using Snack = TitlePageServices::SnackBar;

namespace {

// Each arg() call fills the lowest marker still left, so the order must be id, name, favorite. A
// name that itself held a marker such as %3 would take the place of the flag. The flag is passed
// as text because JSON needs the words true and false.
QByteArray descriptionJson(qint64 id, const QString& russianName, bool favorite = false)
{
    return QStringLiteral(R"({"animeId":%1,"name":"n","russianName":"%2","kind":{"kindId":1},"rating":7,
        "episodes":12,"currentEpisodes":3,"memberCount":1,"animeVostId":0,"commentsCount":0,"anilibriId":0,
        "isLibriaFullHd":false,"isLicensed":false,"isFavorite":%3})")
        .arg(id)
        .arg(russianName)
        .arg(favorite ? "true" : "false")
        .toUtf8();
}

// Makes a holder around a title as it stands before its description loads. The name differs from
// the ones the tests send from the backend, which lets them tell the placeholder from a loaded
// title. Pass followed as true for tests that begin with an unfollow.
AnimeProviderPtr holderFor(qint64 id, bool followed = false)
{
    auto anime = Anime::forDescription(id);
    anime->russianName = QStringLiteral("Имя");
    anime->isFavorite = followed;
    return std::make_shared<AnimeProvider>(anime);
}

} // namespace

class TestAnimeProvider : public QObject {
    Q_OBJECT
private slots:
    void init() { fx_ = std::make_unique<Fixture>(); }
    // Destroying the fixture also unsets the global services pointer, which would otherwise point
    // at a recorder that is gone.
    void cleanup() { fx_.reset(); }

    void fetchDescriptionStartsDubsAndPlayer();
    void dubStartWithoutEpisodeStartsNoPlayer();
    void notFoundAndUnreadableAnswers();
    void lateDescriptionAnswerDoesNotWin();
    void followDoubleTapSendsOneRequest();
    void followFailureKeepsState();
    void unfollowThenUndo();
    void unfollowWindowRunsOut();
    void unfollowIgnoredWhileFollowRuns();
    void disposeDuringUndoKeepsUnfollowed();
    void setStatusRules();
    void removeStatusClearsMark();
    void similarTitles();
    void shareTexts();
    void holderDestroyedWhileRequestRuns();
    void scopeFindsNearestHolder();
    void messagesReachTheWindow();

private:
    std::unique_ptr<Fixture> fx_;
};

void TestAnimeProvider::fetchDescriptionStartsDubsAndPlayer()
{
    fx_->answer("GetDescription", descriptionJson(5, "Загружено", true));
    auto holder = holderFor(5);
    int changes = 0;
    connect(holder.get(), &ChangeNotifier::changed, this, [&] { ++changes; });
    AnimePtr dubsGot;
    int playerStarts = 0;
    // Returning an episode, even an empty one, is what lets the player start. The next test
    // returns a null pointer and expects no start.
    auto dubStart = [&](AnimePtr a) -> QCoro::Task<AnimeEpisodePtr> {
        dubsGot = a;
        co_return std::make_shared<AnimeEpisode>();
    };
    const AnimePtr result = run(holder->fetchDescription(dubStart, [&] { ++playerStarts; }));
    // The dub and player starts may still be under way when the fetchDescription task ends, so the
    // count is polled.
    QVERIFY(testsupport::waitUntil([&] { return playerStarts == 1; }));
    QCOMPARE(result->russianName, QStringLiteral("Загружено"));
    // The holder swaps its title object for the loaded one. A pointer taken from holder->anime
    // before the load would still show the placeholder.
    QCOMPARE(holder->anime, result);
    QCOMPARE(dubsGot, result);
    QVERIFY(holder->isLoaded && !holder->isLoading && !holder->isNotFound);
    QVERIFY(holder->anime->isFavorite);
    QCOMPARE(fx_->services.openedTitles, QList<qint64>{5});
    QCOMPARE(fx_->services.advertCounts, 1);
    // A lower bound, so further notifications during a load do not break the test.
    QVERIFY(changes >= 2); // loading, loaded
}

void TestAnimeProvider::dubStartWithoutEpisodeStartsNoPlayer()
{
    fx_->answer("GetDescription", descriptionJson(5, "Т"));
    auto holder = holderFor(5);
    bool dubsRan = false;
    int playerStarts = 0;
    run(holder->fetchDescription(
        [&](AnimePtr) -> QCoro::Task<AnimeEpisodePtr> {
            dubsRan = true;
            co_return AnimeEpisodePtr();
        },
        [&] { ++playerStarts; }));
    QVERIFY(testsupport::waitUntil([&] { return dubsRan; }));
    // Gives a player start that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(playerStarts, 0);
}

void TestAnimeProvider::notFoundAndUnreadableAnswers()
{
    // An HTTP error, JSON whose id is text instead of a number, and a body that is not JSON must
    // all end in the same not-found state.
    for (const auto& answer : {testsupport::FakeAnswer::withStatus(404),
                               testsupport::FakeAnswer::json(QByteArray(R"({"animeId":"broken"})")),
                               testsupport::FakeAnswer::text("<html>")}) {
        fx_->backend->setAnswer("GetDescription", answer);
        // The recorder is shared by the three passes. Clearing it makes the advert count of 1
        // below apply to one pass, and shows that a failed load counts too.
        fx_->services.clear();
        auto holder = holderFor(9);
        bool dubsRan = false;
        run(holder->fetchDescription([&](AnimePtr) -> QCoro::Task<AnimeEpisodePtr> {
            dubsRan = true;
            co_return AnimeEpisodePtr();
        }));
        QVERIFY(holder->isNotFound);
        QVERIFY(!holder->isLoaded);
        QVERIFY(!holder->isLoading);
        QCOMPARE(holder->anime->animeId, 9); // the placeholder stays
        QCoreApplication::processEvents();
        QVERIFY(!dubsRan);
        QCOMPARE(fx_->services.advertCounts, 1);
    }
}

void TestAnimeProvider::lateDescriptionAnswerDoesNotWin()
{
    // The first request is answered last; the newer answer must stay.
    fx_->backend->enqueue("GetDescription", testsupport::FakeAnswer::json(descriptionJson(5, "Старый")).after(400));
    // Queued answers are handed out in order of arrival: the first request gets the old title
    // after 400 ms, the second gets the new one without a delay.
    fx_->backend->enqueue("GetDescription", testsupport::FakeAnswer::json(descriptionJson(5, "Новый")));
    auto holder = holderFor(5);
    // The flags are shared with the coroutines, because a failed check returns from this function
    // early and would leave references to locals dangling.
    auto firstDone = std::make_shared<bool>(false);
    auto secondDone = std::make_shared<bool>(false);
    auto dubsGot = std::make_shared<QString>();
    AnimeProvider::DubStart dubStart = [dubsGot](AnimePtr a) -> QCoro::Task<AnimeEpisodePtr> {
        *dubsGot = a->russianName;
        co_return AnimeEpisodePtr();
    };
    // The lambda captures nothing and takes all it needs as parameters. A coroutine frame copies
    // its parameters but not the captures, and this temporary lambda is gone once the statement
    // ends.
    spawn([](AnimeProviderPtr h, AnimeProvider::DubStart d, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await h->fetchDescription(d);
        *done = true;
    }(holder, dubStart, firstDone));
    // The first request must have reached the backend before the second is sent, or the two could
    // take each other's answers.
    QVERIFY(fx_->backend->waitForCount("GetDescription", 1));
    spawn([](AnimeProviderPtr h, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await h->reload(true);
        *done = true;
    }(holder, secondDone));
    QVERIFY(testsupport::waitUntil([&] { return *secondDone; }));
    QCOMPARE(holder->anime->russianName, QStringLiteral("Новый"));
    QVERIFY(!holder->isLoading); // the newest request has answered
    // By now the old answer has arrived as well. The checks that follow show that it neither
    // replaced the title nor changed the loading flags.
    QVERIFY(testsupport::waitUntil([&] { return *firstDone; }));
    QCOMPARE(holder->anime->russianName, QStringLiteral("Новый"));
    QVERIFY(holder->isLoaded && !holder->isLoading);
    // The page's first load still starts the dubs, with the title that is shown.
    QVERIFY(testsupport::waitUntil([&] { return !dubsGot->isEmpty(); }));
    QCOMPARE(*dubsGot, QStringLiteral("Новый"));
}

void TestAnimeProvider::followDoubleTapSendsOneRequest()
{
    // The 100 ms delay keeps the first request open long enough for the second tap to fall within
    // it.
    fx_->backend->setAnswer("AddFavorite", testsupport::FakeAnswer::json(QByteArray("true")).after(100));
    auto holder = holderFor(5);
    spawn(holder->toggleFavorite());
    // The flag is already up when spawn returns, so the guard is set before the first suspension
    // and no second tap can slip in ahead of it.
    QVERIFY(holder->isFavoriteChanging);
    run(holder->toggleFavorite()); // ignored while the first runs
    QVERIFY(testsupport::waitUntil([&] { return !holder->isFavoriteChanging; }));
    QCOMPARE(fx_->backend->count("AddFavorite"), 1);
    QVERIFY(holder->anime->isFavorite);
    QCOMPARE(fx_->services.topics, QStringList{"+anime5"});
    QCOMPARE(fx_->services.snackBars, QList<Snack>{Snack::favoriteAdded});

    fx_->answer("DeleteFavorite", "true");
    run(holder->toggleFavorite());
    QVERIFY(!holder->anime->isFavorite);
    // Topics follow the backend's answer: one subscription for the follow, one unsubscription for
    // the unfollow, and nothing for the ignored tap.
    QCOMPARE(fx_->services.topics, (QStringList{"+anime5", "-anime5"}));
    QCOMPARE(fx_->services.snackBars.size(), 1); // no snack bar for unfollowing
}

void TestAnimeProvider::followFailureKeepsState()
{
    // With status 500 the title must stay unfollowed, the busy flag must drop so that a new tap
    // works, and no push topic may change.
    fx_->answer("AddFavorite", "{}", 500);
    auto holder = holderFor(5);
    run(holder->toggleFavorite());
    QVERIFY(!holder->anime->isFavorite);
    QVERIFY(!holder->isFavoriteChanging);
    QCOMPARE(fx_->services.snackBars, QList<Snack>{Snack::error});
    QVERIFY(fx_->services.topics.isEmpty());
}

void TestAnimeProvider::unfollowThenUndo()
{
    // Replaces real time for the undo countdown, so it moves only with advance(). It has to exist
    // before the unfollow starts the timer.
    ScopedManualClock clock;
    fx_->answer("DeleteFavorite", "true");
    fx_->answer("AddFavorite", "true");
    auto holder = holderFor(5, true);
    int unfollowed = 0;
    holder->onUnfollowed = [&] { ++unfollowed; };
    // The unfollow request goes out at once, not when the window closes. The countdown only limits
    // how long it can be taken back, and an undo therefore needs a request of its own.
    run(holder->startUnfollowWithUndo());
    QVERIFY(!holder->anime->isFavorite);
    QVERIFY(!holder->isUnfollowBusy);
    QCOMPARE(holder->undoSecondsLeft, 3);
    QVERIFY(holder->undoTimer);
    clock->advance(1000);
    QCOMPARE(holder->undoSecondsLeft, 2);
    run(holder->cancelUnfollow());
    QVERIFY(holder->anime->isFavorite);
    QVERIFY(!holder->undoTimer);
    QCOMPARE(holder->undoSecondsLeft, 0);
    QVERIFY(!holder->isUnfollowBusy && !holder->isFavoriteChanging);
    // Goes well past the 3 second window. A countdown that outlived the undo would call
    // onUnfollowed here.
    clock->advance(5000);
    QCOMPARE(unfollowed, 0);
    QCOMPARE(fx_->backend->count("DeleteFavorite"), 1);
    QCOMPARE(fx_->backend->count("AddFavorite"), 1);
    QCOMPARE(fx_->services.topics, (QStringList{"-anime5", "+anime5"}));
    QVERIFY(fx_->services.snackBars.isEmpty()); // undo shows no snack bar
}

void TestAnimeProvider::unfollowWindowRunsOut()
{
    ScopedManualClock clock;
    fx_->answer("DeleteFavorite", "true");
    auto holder = holderFor(5, true);
    int unfollowed = 0;
    QList<int> shown;
    holder->onUnfollowed = [&] { ++unfollowed; };
    connect(holder.get(), &ChangeNotifier::changed, this, [&] { shown << holder->undoSecondsLeft; });
    run(holder->startUnfollowWithUndo());
    // Drops the values recorded while the request ran, so the list holds countdown ticks only.
    shown.clear();
    // One millisecond short of the first tick nothing may be announced. The next advance(1)
    // completes the second and takes the count from 3 to 2.
    clock->advance(999);
    QVERIFY(shown.isEmpty());
    clock->advance(1);
    clock->advance(1000);
    QCOMPARE(unfollowed, 0);
    clock->advance(1000);
    // One notification for each second, down to and including 0. onUnfollowed comes with the last
    // tick, as it was still uncalled after two seconds.
    QCOMPARE(shown, (QList<int>{2, 1, 0}));
    QCOMPARE(unfollowed, 1);
    QVERIFY(!holder->undoTimer);
    clock->advance(3000);
    QCOMPARE(unfollowed, 1);
    // Runs cancelUnfollow() after the window has closed and returns the follow state. It must
    // still be false, and no AddFavorite request may have been sent.
    QVERIFY(!run([](AnimeProviderPtr h) -> QCoro::Task<bool> {
        co_await h->cancelUnfollow(); // nothing to undo any more
        co_return h->anime->isFavorite;
    }(holder)));
    QCOMPARE(fx_->backend->count("AddFavorite"), 0);
}

void TestAnimeProvider::unfollowIgnoredWhileFollowRuns()
{
    fx_->backend->setAnswer("AddFavorite", testsupport::FakeAnswer::json(QByteArray("true")).after(100));
    auto holder = holderFor(5);
    spawn(holder->toggleFavorite());
    // Following and unfollowing exclude each other: while isFavoriteChanging is up this call ends
    // without a request and without starting a countdown.
    run(holder->startUnfollowWithUndo());
    QVERIFY(testsupport::waitUntil([&] { return !holder->isFavoriteChanging; }));
    QCOMPARE(fx_->backend->count("DeleteFavorite"), 0);
    QVERIFY(!holder->undoTimer);
}

void TestAnimeProvider::disposeDuringUndoKeepsUnfollowed()
{
    ScopedManualClock clock;
    fx_->answer("DeleteFavorite", "true");
    auto holder = holderFor(5, true);
    int unfollowed = 0;
    holder->onUnfollowed = [&] { ++unfollowed; };
    run(holder->startUnfollowWithUndo());
    // Disposal ends the countdown without the callback. The title stays unfollowed because the
    // backend had accepted that before the window opened.
    holder->dispose();
    clock->advance(5000);
    QCOMPARE(unfollowed, 0);
    QVERIFY(!holder->anime->isFavorite);
    QVERIFY(!holder->isUnfollowBusy);
}

void TestAnimeProvider::setStatusRules()
{
    // A general answer for whatever method is called, so a request sent by mistake would succeed
    // and show in totalCount().
    fx_->backend->setFallback(testsupport::FakeAnswer::json(QByteArray("true")));
    auto holder = holderFor(5);

    // Completed without a mark would be stored as a ban: nothing is sent, the call fails.
    run(holder->setStatus(UserAnimeState::completed));
    // A mark of 0 counts as no mark, just like leaving it out. Both calls therefore end in an
    // error message, giving the two expected below.
    run(holder->setStatus(UserAnimeState::completed, 0));
    QCOMPARE(fx_->backend->totalCount(), 0);
    QVERIFY(!holder->anime->userState);
    QCOMPARE(fx_->services.snackBars, (QList<Snack>{Snack::error, Snack::error}));
    QVERIFY(!holder->isStatusChanging);

    // This state cannot be set from here either: the request count stays at 0.
    run(holder->setStatus(UserAnimeState::suggested));
    QCOMPARE(fx_->backend->totalCount(), 0);

    run(holder->setStatus(UserAnimeState::completed, 8));
    QCOMPARE(holder->anime->userState, UserAnimeState::completed);
    QCOMPARE(holder->anime->userRating, 8);
    // The user id comes from the signed-in user of the fixture, and the mark travels as rating.
    // The order of the items is compared too.
    QCOMPARE(queryOf(fx_->backend->requests("UserAnimeList").last()),
             (QStringList{"userId=77", "animeId=5", "rating=8", "willWatch=false"}));

    run(holder->setStatus(UserAnimeState::planToWatch));
    QCOMPARE(holder->anime->userState, UserAnimeState::planToWatch);
    // The mark belongs to the completed state, so moving to another state drops the 8 set above.
    QVERIFY(!holder->anime->userRating);

    fx_->backend->setFallback(testsupport::FakeAnswer::withStatus(500));
    fx_->services.clear();
    run(holder->setStatus(UserAnimeState::banned));
    // The failed change leaves the state set by the last successful one.
    QCOMPARE(holder->anime->userState, UserAnimeState::planToWatch);
    QCOMPARE(fx_->services.snackBars, QList<Snack>{Snack::error});

    // A second tap while a change runs is ignored.
    fx_->backend->setFallback(testsupport::FakeAnswer::json(QByteArray("true")).after(100));
    // Earlier requests are forgotten, so the total of 1 below covers just the two taps.
    fx_->backend->clearRequests();
    spawn(holder->setStatus(UserAnimeState::banned));
    run(holder->setStatus(UserAnimeState::completed, 3));
    QVERIFY(testsupport::waitUntil([&] { return !holder->isStatusChanging; }));
    QCOMPARE(fx_->backend->totalCount(), 1);
    // The ignored tap asked for completed with a mark of 3. Nothing of it may appear once the
    // first change has finished.
    QCOMPARE(holder->anime->userState, UserAnimeState::banned);
}

void TestAnimeProvider::removeStatusClearsMark()
{
    fx_->answer("UserAnimeList", "true");
    auto holder = holderFor(5);
    holder->anime->userState = UserAnimeState::completed;
    holder->anime->userRating = 9;
    run(holder->removeStatus());
    // Setting and removing a state use the same method name, so only the verb tells them apart.
    QCOMPARE(fx_->backend->requests("UserAnimeList").first().verb, QByteArray("DELETE"));
    QVERIFY(!holder->anime->userState);
    QVERIFY(!holder->anime->userRating);
}

void TestAnimeProvider::similarTitles()
{
    fx_->answer("Similar", "[" + shortTitleJson(6) + "," + shortTitleJson(7) + "]");
    auto holder = holderFor(5);
    run(holder->loadSimilar());
    QCOMPARE(holder->similarAnimes.size(), 2);
    // Each similar title comes wrapped in a holder of its own, in the order of the answer.
    QCOMPARE(holder->similarAnimes.at(1)->anime->animeId, 7);
    QVERIFY(!holder->isSimilarLoading);
    fx_->answer("Similar", "[]", 500);
    // A failed reload empties the list instead of keeping the two titles from before, and still
    // ends the loading state.
    run(holder->loadSimilar());
    QVERIFY(holder->similarAnimes.isEmpty());
    QVERIFY(!holder->isSimilarLoading);
}

void TestAnimeProvider::shareTexts()
{
    BuildSettings::instance().webHost = QStringLiteral("web.example");
    auto holder = holderFor(5);
    holder->shareAnime();
    // The plain share copies a sentence with the name and link, while the hold variant copies the
    // link alone. Both are reported to analytics in the same way.
    holder->shareAnimeHold();
    QCOMPARE(fx_->services.clipboard,
             (QStringList{"Советую аниме «Имя» https://web.example/anime/5", "https://web.example/anime/5"}));
    QCOMPARE(fx_->services.snackBars, (QList<Snack>{Snack::copiedToClipboard, Snack::copiedToClipboard}));
    QCOMPARE(fx_->services.shares, (QStringList{"anime|5|Имя", "anime|5|Имя"}));
}

void TestAnimeProvider::holderDestroyedWhileRequestRuns()
{
    fx_->backend->setFallback(testsupport::FakeAnswer::json(QByteArray("true")).after(150));
    fx_->backend->setAnswer("GetDescription", testsupport::FakeAnswer::json(descriptionJson(5, "Т")).after(150));
    {
        // The block holds the test's only reference. Each of the four tasks is suspended on an
        // answer delayed by 150 ms when that reference is dropped.
        auto holder = holderFor(5);
        spawn(holder->toggleFavorite());
        spawn(holder->setStatus(UserAnimeState::planToWatch));
        spawn(holder->fetchDescription());
        spawn(holder->loadSimilar());
    } // the last reference goes away while four requests run
    // The requests still reach the backend, since losing the holder does not call them back.
    for (const char* method : {"GetDescription", "Similar", "AddFavorite", "UserAnimeList"})
        QVERIFY(fx_->backend->waitForCount(method, 1));
    // A request sent after them and answered later than them: when it is back, so are they.
    fx_->backend->enqueue("DeleteFavorite", testsupport::FakeAnswer::json(QByteArray("true")).after(300));
    // This holder starts as followed, so its toggle sends DeleteFavorite, which none of the four
    // requests above use. At 300 ms its answer comes after theirs.
    auto live = holderFor(6, true);
    run(live->toggleFavorite());
    QVERIFY(!live->anime->isFavorite);
    // A "+anime5" here would mean that the follow request acted for a holder that no longer
    // exists.
    QCOMPARE(fx_->services.topics, QStringList{"-anime6"}); // nothing from the dead holder
}

void TestAnimeProvider::scopeFindsNearestHolder()
{
    // Parents are declared before their children. Locals are destroyed in reverse, so each child
    // leaves its parent before the parent goes.
    QObject page;
    QObject card(&page);
    QObject button(&card);
    QVERIFY(!AnimeProviderScope::maybeOf(&button));
    auto pageHolder = holderFor(1);
    auto cardHolder = holderFor(2);
    AnimeProviderScope::attach(&page, pageHolder);
    // The search goes up the parent chain: the button and the card have no scope yet, so the
    // page's holder is found.
    QCOMPARE(AnimeProviderScope::maybeOf(&button), pageHolder);
    AnimeProviderScope* scope = AnimeProviderScope::attach(&card, cardHolder);
    // The card is nearer to the button than the page, so its holder now hides the page's.
    QCOMPARE(AnimeProviderScope::of(&button), cardHolder);
    QSignalSpy spy(scope, &AnimeProviderScope::holderChanged);
    AnimeProviderScope::attach(&card, cardHolder); // same object: no change
    QCOMPARE(spy.count(), 0);
    // Attaching to an object that already has a scope changes that scope's holder, which is why
    // the spy on the earlier pointer sees the signal.
    AnimeProviderScope::attach(&card, pageHolder);
    QCOMPARE(spy.count(), 1);
    // The scope shares the holder: it outlives the caller's reference.
    std::weak_ptr<AnimeProvider> weak = cardHolder;
    // The previous attach left the page's holder on the card, so the card's own must go back
    // before the last outside reference is dropped. The weak pointer does not keep it alive.
    AnimeProviderScope::attach(&card, cardHolder);
    cardHolder.reset();
    QVERIFY(!weak.expired());
}

void TestAnimeProvider::messagesReachTheWindow()
{
    // Without a stand-in, the holders' messages go to the window's snack bars.
    TitlePageServices::setInstance(nullptr);
    // With no animation time the bars need not be waited for while they slide in or out.
    SnackBarMessenger::setAnimationDuration(0);
    QWidget window;
    window.resize(800, 600);
    SnackBarMessenger messenger(&window);
    GlobalNavigator::instance().setMessenger(&messenger);
    window.show();

    fx_->answer("AddFavorite", "{}", 500);
    auto holder = holderFor(5);
    run(holder->toggleFavorite());
    // current() can be null or have no widget yet, so both are polled before the bar's content is
    // searched.
    QVERIFY(testsupport::waitUntil([&] { return messenger.current() && messenger.current()->widget(); }));
    QVERIFY(messenger.current()->widget()->findChild<ErrorSnackBar*>());

    fx_->answer("AddFavorite", "true");
    // Removes the error bar first, so that the wait below ends on the new message and not on the
    // old one.
    messenger.clearSnackBars();
    run(holder->toggleFavorite());
    QVERIFY(testsupport::waitUntil([&] { return messenger.current() && messenger.current()->widget(); }));
    QVERIFY(messenger.current()->widget()->findChild<FavoriteAddedSnackBar*>());
    // The navigator was given the address of a local messenger, so it has to let go before this
    // function returns.
    GlobalNavigator::instance().setMessenger(nullptr);
}

// The last test shows real widgets, which need the QApplication this macro creates. The guiless
// variant would not be enough.
QTEST_MAIN(TestAnimeProvider)
#include "tst_anime_provider.moc"
