// The cast state over scripted clients and the real page holders (fake backend for progress
// saves): progress marks at 34/52/82 s of 100 s and the finished rule, the 5.9 s vs 6 s rules of
// starting and stopping, session reuse, out-of-order play/pause answers, failed starts, what the
// user sees for each failure, DLNA vs AirPlay disposal, discovery bookkeeping and late events.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "components/buttons/soft_button.h"
#include "components/dialogs/confirmation_dialog.h"
#include "components/fitted_text.h"
#include "components/kit_text.h"
#include "playback/player_fixture.h"
#include "provider_container.h"
#include "scripted_cast.h"
#include "support/fake_backend.h"
#include "support/nav_window.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/wake_lock.h"

using namespace std::chrono_literals;
using cast_test::ScriptedClient;
using cast_test::ScriptedSession;
using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;

namespace tst_cast_provider_detail {

// Accepts every save with an empty JSON object and answers all other verbs with 404, so reading
// the progress finds nothing stored.
FakeAnswer episodeRoute(const RecordedRequest& r)
{
    return r.verb == "POST" ? FakeAnswer::json(QByteArray("{}")) : FakeAnswer::withStatus(404);
}

// Lists the progress saves in the order they were sent. The backend records requests, not
// successes, so a save refused with status 500 is in the list as well.
QList<QJsonObject> savedBodies(const testsupport::FakeBackend& backend)
{
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(QStringLiteral("Episode")))
        if (r.verb == "POST")
            out << QJsonDocument::fromJson(r.body).object();
    return out;
}

// The texts of the labels the window shows (snack bars included).
QStringList shownTexts(QWidget* root)
{
    // Text is drawn by three widget classes, so each is searched in turn. Visibility is asked
    // relative to the root, which works even when the window itself is not on screen. A text may
    // occur more than once.
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty())
            out << l->text();
    for (auto* t : root->findChildren<FittedText*>())
        if (t->isVisibleTo(root))
            out << t->text();
    for (auto* t : root->findChildren<KitText*>())
        if (t->isVisibleTo(root))
            out << t->text();
    return out;
}

} // namespace tst_cast_provider_detail
using namespace tst_cast_provider_detail;

// Every test runs on a manual clock with a new window, fixture and cast state. Calls made by the
// cast state are read from the scripted sessions, saves from the fake backend, and messages to the
// user from the labels in the window.
class TstCastProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<testsupport::NavWindow> nav_;
    std::unique_ptr<CastProvider> cast_;
    // Both clients belong to cast_, so these pointers are good only as long as it exists, and
    // make() sets them anew. Disposing the cast state does not free the clients, which is why a
    // test can still read their counters afterwards.
    ScriptedClient* airPlay_ = nullptr;
    ScriptedClient* dlna_ = nullptr;
    AnimeEpisodePtr episode_;

    void make(FixtureOptions options = {})
    {
        // A test may call this a second time. The old cast state holds a raw pointer to the old
        // player and must go first, and the providers are reset while no fixture is using them.
        cast_.reset();
        f_.reset();
        resetProvidersForTests();
        f_ = std::make_unique<PlayerFixture>(options);
        f_->backend->setHandler(QStringLiteral("Episode"), episodeRoute);
        episode_ = f_->addEpisode(31, QStringLiteral("https://cdn.example/31-sd.mp4"),
                                  QStringLiteral("https://cdn.example/31-hd.mp4"));
        episode_->name = QStringLiteral("Серия 1");
        f_->makePlayer();
        CastProvider::ClientList clients;
        auto air = std::make_unique<ScriptedClient>(CastProtocol::airPlay);
        auto dlna = std::make_unique<ScriptedClient>(CastProtocol::dlna);
        airPlay_ = air.get();
        dlna_ = dlna.get();
        clients.push_back(std::move(air));
        clients.push_back(std::move(dlna));
        cast_ = std::make_unique<CastProvider>(f_->player.get(), std::move(clients));
    }

    // Starts a cast on `id` and waits until the start has ended.
    std::shared_ptr<ScriptedSession> castTo(const QString& id, CastProtocol protocol = CastProtocol::dlna,
                                            std::optional<CastProvider::Duration> start = std::nullopt,
                                            bool firstCast = true)
    {
        ScriptedClient* client = protocol == CastProtocol::dlna ? dlna_ : airPlay_;
        // Lets the return value tell a new session from an older one. If the start reuses a
        // session or fails before one is opened, the result is null. A start whose load fails
        // still returns its session, so a non-null result alone does not prove that the cast is
        // running.
        const auto before = client->sessions.size();
        if (!testsupport::run(cast_->startCasting(cast_test::device(id, protocol), episode_, PlayerType::internal,
                                                  start, EpisodeQuality::hd, firstCast)))
            return nullptr;
        return client->sessions.size() > before ? client->sessions.last() : nullptr;
    }

    bool waitForSaves(qsizetype n)
    {
        // n is the total since the fixture was built, not the number of new saves. Waiting for the
        // busy flag as well matters because the next status must find the previous save finished.
        return testsupport::waitUntil(
            [&] { return savedBodies(*f_->backend).size() == n && !cast_->isSavingProgress(); });
    }

private slots:
    void init()
    {
        // The clock is installed first so that everything built after it runs on manual time. The
        // window stands before the cast state, which shows its messages there.
        clock_ = std::make_unique<ScopedManualClock>();
        nav_ = std::make_unique<testsupport::NavWindow>();
        make();
    }
    void cleanup()
    {
        // Saves still talking to the backend finish before the store and backend go away.
        QVERIFY(testsupport::waitForExchangesToEnd());
        // Taken down in the reverse order of construction: the cast state before the player it
        // points to, and the clock last.
        cast_.reset();
        f_.reset();
        nav_.reset();
        clock_.reset();
    }

    void startingLoadsAndPlaysTheEpisode()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        // Play is awaited separately, since the start can end before the session has answered the
        // command.
        QVERIFY(testsupport::waitUntil([&] { return cast_->isPlaying(); }));
        // The scripted session writes -1 for a missing start position. The comparison covers the
        // whole list, so an extra or reordered command would fail the test.
        QCOMPARE(s->calls, (QStringList{QStringLiteral("load https://cdn.example/31-hd.mp4 Серия 1 start=-1"),
                                        QStringLiteral("play")}));
        QVERIFY(cast_->device());
        QVERIFY(!cast_->isConnecting());
        QCOMPARE(cast_->quality(), EpisodeQuality::hd);
        QVERIFY(episode_->firstCastMark);
        QVERIFY(AppWakelockService::owners().contains(QStringLiteral("cast")));
    }

    void progressIsSavedOncePerMark()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        // Progress is counted in whole seconds: 33.9 s becomes 33, and 33 of 100 s is exactly 33
        // percent, which does not pass the first mark.
        s->pushStatus(33'900, 100'000); // 33 is not above 33.0
        s->pushStatus(34'000, std::nullopt); // no duration: shown, not saved
        QTest::qWait(20);
        QCOMPARE(savedBodies(*f_->backend).size(), 0);
        QCOMPARE(cast_->status()->position, 34s);

        // 34 of 100 s is above 33 percent, so the first mark is passed and one save goes out. Each
        // save is awaited before the next mark is pushed, so the saves cannot overlap.
        s->pushStatus(34'000, 100'000);
        QVERIFY(waitForSaves(1));
        s->pushStatus(40'000, 100'000); // same mark: nothing
        s->pushStatus(52'000, 100'000);
        QVERIFY(waitForSaves(2));
        // 82 s passes the third and last mark. This save is also the one that reports the episode
        // as finished.
        s->pushStatus(82'000, 100'000);
        QVERIFY(waitForSaves(3));
        const auto bodies = savedBodies(*f_->backend);
        QCOMPARE(bodies[0].value("stopped").toInt(), 34);
        QCOMPARE(bodies[0].value("length").toInt(), 100);
        QCOMPARE(bodies[0].value("hasFinished").toBool(), false);
        QCOMPARE(bodies[1].value("stopped").toInt(), 52);
        QCOMPARE(bodies[2].value("stopped").toInt(), 82);
        QCOMPARE(bodies[2].value("hasFinished").toBool(), true);
        // The episode object in memory takes over the saved position and the finished flag, so the
        // page can show them without asking the backend again.
        QCOMPARE(episode_->status->stopped, 82s);
        QVERIFY(episode_->status->hasFinished);

        // Seeking back does not lower the count; a position not past the stored one sends nothing.
        s->pushStatus(10'000, 100'000);
        QVERIFY(testsupport::run(cast_->addLastWatched()));
        QCOMPARE(savedBodies(*f_->backend).size(), 3);
    }

    void aStopAtEightySecondsIsNotFinished()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        s->pushStatus(80'000, 100'000); // marks 33 and 51 at once: one save
        QVERIFY(waitForSaves(1));
        QCOMPARE(savedBodies(*f_->backend).last().value("hasFinished").toBool(), false);
        // 80 percent is past 33 and 51 but does not reach the third mark, so the counter stands at
        // 2. Passing two marks in one step still sends a single request, and it carries
        // hasFinished as false.
        QCOMPARE(cast_->progressMarksReached(), 2);
    }

    void theBusyFlagIsClearedOnEveryPath()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        // A save that stops early (position 0) must not block later saves.
        s->pushStatus(0, 100'000);
        QVERIFY(testsupport::run(cast_->addLastWatched()));
        QVERIFY(!cast_->isSavingProgress());
        // A refused save too.
        f_->backend->setHandler(QStringLiteral("Episode"), [](const RecordedRequest&) { return FakeAnswer::withStatus(500); });
        s->pushStatus(40'000, 100'000);
        // The refused request counts as sent, so waiting for one save works here too. The episode
        // keeps its empty status, because a position is stored only after the backend has accepted
        // it.
        QVERIFY(waitForSaves(1));
        QVERIFY(!episode_->status);
        f_->backend->setHandler(QStringLiteral("Episode"), episodeRoute);
        // 60 s is past the mark at 51 that 40 s had not reached, so this status sends again. If
        // the refused save had left the busy flag set, the wait would run out.
        s->pushStatus(60'000, 100'000);
        QVERIFY(waitForSaves(2));
        QCOMPARE(episode_->status->stopped, 60s);
    }

    void aGuestSavesNothing()
    {
        // init() has already built a signed-in fixture, so everything is taken down and set up
        // again. The clock and window are reset before new ones are made: a plain assignment would
        // construct the new object while the old one still exists.
        QVERIFY(testsupport::waitForExchangesToEnd());
        cast_.reset();
        f_.reset();
        nav_.reset();
        clock_.reset();
        clock_ = std::make_unique<ScopedManualClock>();
        nav_ = std::make_unique<testsupport::NavWindow>();
        FixtureOptions o;
        o.signedIn = false;
        make(o);
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        s->pushStatus(90'000, 100'000);
        // The marks are counted for a guest as well, and 90 s passes all three. What is left out
        // is the request, so this line shows that the status arrived and the empty list below is
        // not just a status that got lost.
        QCOMPARE(cast_->progressMarksReached(), 3);
        QTest::qWait(30);
        QCOMPARE(savedBodies(*f_->backend).size(), 0);
    }

    void stoppingMovesTheInAppPlayerOnlyPastFiveSeconds_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<bool>("seeks");
        // The limit is compared in whole seconds: 5.9 s counts as 5 and is not past five, while 6
        // s is.
        QTest::newRow("5.9 s") << qint64(5'900) << false;
        QTest::newRow("6 s") << qint64(6'000) << true;
    }
    void stoppingMovesTheInAppPlayerOnlyPastFiveSeconds()
    {
        QFETCH(qint64, positionMs);
        QFETCH(bool, seeks);
        // The in-app player needs a live engine to receive the seek. Its calls from the setup are
        // then cleared, so that the count below covers only what the cast causes.
        QVERIFY(testsupport::run(f_->player->initializeController(false)));
        f_->engine().calls.clear();
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        // Without a duration no progress mark can be reached, so no save mixes with the stop being
        // tested.
        s->pushStatus(positionMs, std::nullopt);
        QVERIFY(testsupport::run(cast_->stopCasting()));
        // The session may be disposed after stopCasting() has already ended, so this is waited for
        // instead of checked directly.
        QVERIFY(testsupport::waitUntil([&] { return s->calls.contains(QStringLiteral("dispose")); }));
        QCOMPARE(f_->engine().count(QStringLiteral("seekTo 6000")), seeks ? 1 : 0);
        QVERIFY(s->calls.contains(QStringLiteral("pause")));
        QVERIFY(s->calls.contains(QStringLiteral("stop")));
        QVERIFY(!cast_->device());
        QVERIFY(!cast_->isPlaying());
        QVERIFY(!AppWakelockService::owners().contains(QStringLiteral("cast")));
    }

    void castingFromThePageStartsAtSixSecondsOrMore_data()
    {
        QTest::addColumn<qint64>("localMs");
        QTest::addColumn<qint64>("startMs");
        // The same limit in the other direction. At 5.9 s the cast gets no start position, written
        // as -1, and begins at the start; at 6 s the local position is handed over in full
        // milliseconds.
        QTest::newRow("5.9 s") << qint64(5'900) << qint64(-1);
        QTest::newRow("6 s") << qint64(6'000) << qint64(6'000);
    }
    void castingFromThePageStartsAtSixSecondsOrMore()
    {
        QFETCH(qint64, localMs);
        QFETCH(qint64, startMs);
        // Here the player is initialized as started, unlike in the stopping test, because the cast
        // takes its position from a playback in progress. The position is then set on the engine
        // directly, with no need to let time pass.
        QVERIFY(testsupport::run(f_->player->initializeController(true)));
        QVERIFY(f_->player->hasStarted());
        f_->engine().position.setValue(CastProvider::Duration(localMs));
        QVERIFY(testsupport::run(cast_->castCurrentPlayback(cast_test::device(QStringLiteral("tv")), episode_,
                                                            PlayerType::internal)));
        auto s = dlna_->sessions.last();
        QCOMPARE(s->calls.first(), QStringLiteral("load https://cdn.example/31-hd.mp4 Серия 1 start=%1").arg(startMs));
        // Casting the current playback puts the in-app player back to its state before the start,
        // so the episode does not play on both devices.
        QVERIFY(!f_->player->hasStarted());
        QVERIFY(!f_->player->isPlaying);
        QVERIFY(episode_->firstCastMark);
    }

    void aQualityChangeReusesTheSessionAnotherDeviceReplacesIt()
    {
        auto first = castTo(QStringLiteral("tv"));
        QVERIFY(first);
        // This becomes the resume position: the reload after the quality change must ask for
        // start=42000.
        first->pushStatus(42'000, 100'000);
        cast_->setQuality(EpisodeQuality::sd);
        // setQuality() returns before the reload has ended, so both the connecting flag and the
        // new quality are awaited. Checking only the flag could succeed before the reload had
        // begun.
        QVERIFY(testsupport::waitUntil([&] { return !cast_->isConnecting() && cast_->quality() == EpisodeQuality::sd; }));
        QCOMPARE(dlna_->sessions.size(), 1);
        QVERIFY(first->calls.contains(QStringLiteral("load https://cdn.example/31-sd.mp4 Серия 1 start=42000")));
        QVERIFY(!first->disposed);

        // A different device cannot use the open session. By the time this start has ended, the
        // old session must be disposed and a second one opened.
        auto second = castTo(QStringLiteral("kitchen"));
        QVERIFY(second);
        QVERIFY2(first->disposed, qPrintable(first->calls.join('|')));
        QCOMPARE(dlna_->sessions.size(), 2);
        QCOMPARE(cast_->device()->name(), QStringLiteral("kitchen"));
    }

    void onlyTheLaterCommandDecidesPlaying()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        QVERIFY(testsupport::waitUntil([&] { return cast_->isPlaying(); }));
        // From here on the session keeps each play or pause answer in held, in the order of the
        // commands, until the test completes it. This makes it possible to deliver answers out of
        // order.
        s->holdCommands = true;
        cast_->pause();
        cast_->play();
        QCOMPARE(s->held.size(), size_t(2));
        // The later command (play) answers first, the earlier (pause) last.
        s->held[1].second.complete(true);
        QVERIFY(cast_->isPlaying());
        // This answer belongs to the pause at index 0, which the later play has overtaken. If
        // every answer were applied as it came, the state would now wrongly switch to paused.
        s->held[0].second.complete(true);
        QVERIFY(cast_->isPlaying());

        cast_->pause();
        s->held[2].second.complete(false); // a failed command changes nothing
        QVERIFY(cast_->isPlaying());
    }

    void failedStartsLeaveNothingBehind_data()
    {
        // Kinds 0 to 2 fail in load(), after a session has been opened; kind 3 fails in connect(),
        // before there is one. The text column is what the user should read in the window.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown"); // empty: nothing
        QTest::newRow("ordinary load error") << 0 << QStringLiteral("Ошибка подключения");
        QTest::newRow("picker dismissed") << 1 << QString();
        QTest::newRow("failure without action") << 2 << QStringLiteral("Не удалось открыть выбор устройства AirPlay");
        QTest::newRow("connect error") << 3 << QStringLiteral("Ошибка подключения");
    }
    void failedStartsLeaveNothingBehind()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        std::exception_ptr error;
        if (kind == 0)
            error = std::make_exception_ptr(std::runtime_error("boom"));
        if (kind == 1)
            error = std::make_exception_ptr(CastConnectionCancelled());
        if (kind == 2)
            error = std::make_exception_ptr(
                CastPlaybackFailure(QStringLiteral("AirPlay"), QStringLiteral("Не удалось открыть выбор устройства AirPlay")));
        // For a connect error the client itself refuses. Otherwise the prepare hook plants the
        // load error in the session as the client creates it, since the test cannot reach that
        // session before the load begins.
        if (kind == 3)
            dlna_->connectError = std::make_exception_ptr(std::runtime_error("refused"));
        else
            dlna_->prepare = [error](ScriptedSession& s) { s.loadError = error; };
        castTo(QStringLiteral("tv"));
        QVERIFY(!cast_->device());
        QVERIFY(!cast_->session());
        QVERIFY(!cast_->isConnecting());
        QVERIFY(testsupport::waitUntil([] { return !AppWakelockService::owners().contains(QStringLiteral("cast")); }));
        // Gives a message time to appear. The silent row needs this too, or it would pass merely
        // by looking too early.
        QTest::qWait(20);
        const QStringList texts = shownTexts(&nav_->window);
        // Dismissing the picker is the user's own choice, so it must not be reported as a
        // connection error.
        if (shown.isEmpty()) {
            QVERIFY2(!texts.contains(QStringLiteral("Ошибка подключения")), qPrintable(texts.join('|')));
        } else {
            QVERIFY2(texts.contains(shown), qPrintable(texts.join('|')));
        }
        if (kind != 3)
            QVERIFY(dlna_->sessions.last()->calls.contains(QStringLiteral("stop"))); // the opened session is stopped
    }

    void noPlayableUrlIsSilentForTheInternalPlayer()
    {
        // The fixture gave the episode only these two links, so nothing playable is left. The
        // start then ends before any client is asked to connect, which the session count of 0
        // shows, and no message appears.
        episode_->sd.reset();
        episode_->hd.reset();
        castTo(QStringLiteral("tv"));
        QVERIFY(!cast_->device());
        QCOMPARE(dlna_->sessions.size(), 0);
        QTest::qWait(20);
        QVERIFY(!shownTexts(&nav_->window).contains(QStringLiteral("Ошибка подключения")));
    }

    void sessionErrorsAndEndsStopTheCast()
    {
        auto s = castTo(QStringLiteral("tv"));
        QVERIFY(s);
        // An error of an unknown type ends the cast and shows a general message, without the text
        // of the exception.
        s->pushError(std::make_exception_ptr(std::runtime_error("lost")));
        QVERIFY(testsupport::waitUntil([&] { return !cast_->device(); }));
        QVERIFY(testsupport::waitUntil([&] { return shownTexts(&nav_->window).contains(QStringLiteral("Трансляция прервана")); }));

        // The name is the same as before, but the broken session must not be reused: castTo()
        // returns non-null only if a new one was opened.
        auto again = castTo(QStringLiteral("tv"));
        QVERIFY(again);
        bool ran = false;
        // A playback failure that carries an action is shown as a dialog instead of a short
        // message, and the action runs only when its button is clicked.
        again->pushError(std::make_exception_ptr(CastPlaybackFailure(QStringLiteral("Только звук"), QStringLiteral("Только звук?"),
                                                                     QStringLiteral("Вернуть звук на iPhone"),
                                                                     [&ran] { ran = true; })));
        QVERIFY(testsupport::waitUntil([&] { return !cast_->device(); }));
        ConfirmationDialog* dialog = nullptr;
        QVERIFY(testsupport::waitUntil([&] {
            dialog = nav_->window.findChild<ConfirmationDialog*>();
            return dialog != nullptr;
        }));
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return ran; }));

        auto third = castTo(QStringLiteral("tv"));
        QVERIFY(third);
        // The session ends without an error, as when playback is closed on the device. The cast
        // state has to let go of the device here as well.
        third->endByItself();
        QVERIFY(testsupport::waitUntil([&] { return !cast_->device(); }));
    }

    void disposingStopsAnAirPlayCastButNotADlnaOne()
    {
        auto dlna = castTo(QStringLiteral("tv"));
        QVERIFY(dlna);
        dlna->pushStatus(40'000, 100'000);
        // The save is finished before the disposal, so the count of 1 further down can only grow
        // through a request sent after it.
        QVERIFY(waitForSaves(1));
        dlna->calls.clear();
        // Counts change signals from here on. Neither the disposal itself nor the late status and
        // play() may notify listeners, so the number has to stay 0.
        int notifications = 0;
        connect(cast_.get(), &ChangeNotifier::changed, this, [&] { ++notifications; });
        cast_->dispose();
        // The session is only released: there is no pause or stop among the calls, so the DLNA
        // device goes on playing without the app.
        QCOMPARE(dlna->calls, QStringList{QStringLiteral("dispose")});
        QCOMPARE(dlna_->disposals, 1);
        QCOMPARE(airPlay_->disposals, 1);
        dlna->pushStatus(90'000, 100'000); // after dispose: nothing
        cast_->play();
        QTest::qWait(30);
        QCOMPARE(notifications, 0);
        QCOMPARE(savedBodies(*f_->backend).size(), 1);

        QVERIFY(testsupport::waitForExchangesToEnd());
        // Builds a new fixture with a new backend, so saves are counted from 0 again and the
        // client pointers refer to new objects.
        make();
        auto air = castTo(QStringLiteral("AirPlay"), CastProtocol::airPlay);
        QVERIFY(air);
        // 20 s is below the first mark and sends nothing by itself. The save with stopped 20 that
        // is awaited below therefore comes from dispose(), which stores the last position before
        // the AirPlay cast ends.
        air->pushStatus(20'000, 100'000);
        cast_->dispose();
        QVERIFY(air->calls.contains(QStringLiteral("stop")));
        QVERIFY(testsupport::waitUntil([&] { return savedBodies(*f_->backend).size() == 1; }));
        QCOMPARE(savedBodies(*f_->backend).last().value("stopped").toInt(), 20);
        QVERIFY(!AppWakelockService::owners().contains(QStringLiteral("cast")));
    }

    void discoveryRunsOnceAndStopsAfterTwentySeconds()
    {
        dlna_->discoveryFails = true; // written as a debug line, swallowed
        // Keeps the AirPlay search open until the gate is completed, so the second start below
        // meets a discovery that is still running and must not begin another.
        airPlay_->holdDiscovery = true;
        cast_->startDiscoveryIfNeeded();
        cast_->startDiscoveryIfNeeded();
        QVERIFY(cast_->isDiscovering());
        QCOMPARE(airPlay_->starts, 1);
        airPlay_->emitDevices({cast_test::device(QStringLiteral("AirPlay"), CastProtocol::airPlay)});
        dlna_->emitDevices({cast_test::device(QStringLiteral("b")), cast_test::device(QStringLiteral("c"))});
        QCOMPARE(cast_->devices().size(), 3);
        // The AirPlay device comes first in the combined list, as its client does in the list
        // given to the cast state.
        QCOMPARE(cast_->devices().first()->protocol(), CastProtocol::airPlay);
        airPlay_->discoveryGate.complete();
        QVERIFY(testsupport::waitUntil([&] { return !cast_->isDiscovering(); }));
        // Manual time has not moved so far, so the whole delay is still ahead. Stepping to one
        // millisecond before the limit and then over it checks both sides without a real wait.
        clock_->clock().advance(CastProvider::kDiscoveryStopMs - 1);
        QCOMPARE(dlna_->stops, 0);
        clock_->clock().advance(1);
        QCOMPARE(dlna_->stops, 1);
        QCOMPARE(airPlay_->stops, 1);

        // The gate is switched off first, so that the refresh is not held up and run() can see it
        // end.
        airPlay_->holdDiscovery = false;
        QVERIFY(testsupport::run(cast_->refreshDevices()));
        QCOMPARE(airPlay_->starts, 2);

        cast_->setDevicesListVisible(true);
        cast_->setDevicesListVisible(true);
        cast_->setDevicesListVisible(false);
        cast_->setDevicesListVisible(false);
        cast_->setDevicesListVisible(false);
        // The cast state counts visible lists and tells the clients whether any is left. The count
        // goes 1, 2, 1, 0, 0, which gives true, true, true, false, false. The extra hide leaves it
        // at 0 instead of -1, so the next list shown would count as visible again.
        QCOMPARE(airPlay_->visibility, (QList<bool>{true, true, true, false, false}));
        QCOMPARE(cast_->visibleListCount(), 0);
    }

    void theScopeFindsTheStateAboveAWidget()
    {
        QWidget page;
        // The child sits two levels below the page, so the lookup has to climb past a widget that
        // has nothing attached. The page is on the stack and deletes both descendants.
        auto* child = new QWidget(new QWidget(&page));
        QCOMPARE(CastProviderScope::maybeOf(child), nullptr);
        CastProviderScope::attach(&page, cast_.get());
        QCOMPARE(CastProviderScope::maybeOf(child), cast_.get());
    }
};

QTEST_MAIN(TstCastProvider)
#include "tst_cast_provider.moc"
