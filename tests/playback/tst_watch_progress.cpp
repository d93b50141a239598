// Watch progress against the fake backend: the samples at 50 % and 85 % of a 24-minute episode,
// the finished rule, positions not past the stored one, guests, downloaded episodes saved locally
// and synced only when online, concurrent triggers skipped, the one save when the page closes, and
// the save made before the players are replaced.
// The backend's "Episode" route checks the body's "userId" against the bearer token's user.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "downloads/providers/watch_offline_provider.h"
#include "last_watch/last_watched_provider.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/app_rating_provider.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/shared_prefs.h"
#include "utils/connectivity_provider.h"
#include "provider_container.h"

using namespace std::chrono_literals;
using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using testsupport::FakeAnswer;
using testsupport::RecordedRequest;
using Ms = std::chrono::milliseconds;

namespace tst_watch_progress_detail {
// The marks used below follow from this: half is 12:00 (720 s), 85 % is 20:24 (1224 s), and 80 %,
// the limit the finished rows sit around, is 19:12 (1152 s).
constexpr Ms kEpisode = 24min;

// "Episode" POST answered like the backend: 200 when the body's user is the token's user.
FakeAnswer episodeRoute(const RecordedRequest& r)
{
    if (r.verb != "POST")
        return FakeAnswer::withStatus(404);
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    // Both halves must match. toString() gives an empty string for a JSON number, so a "userId"
    // sent as 77 instead of "77" is answered 403 too.
    const bool sameUser = r.header("authorization") == "Bearer access" && body.value("userId").toString() == "77";
    return sameUser ? FakeAnswer::json(QByteArray("{}")) : FakeAnswer::withStatus(403);
}

// Selects by verb and not by the answer given, so a POST that was refused counts here as well.
QList<QJsonObject> savedBodies(const testsupport::FakeBackend& backend)
{
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(QStringLiteral("Episode")))
        if (r.verb == "POST")
            out << QJsonDocument::fromJson(r.body).object();
    return out;
}
} // namespace tst_watch_progress_detail
using namespace tst_watch_progress_detail;

// Each test starts from init()'s fixture with the route above installed; tests for guests or
// downloads build another with makeFixture(). Time-driven steps go through the manual clock, while
// network answers are awaited with waitForSaves() or waitUntil().
class TestWatchProgress : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

    void makeFixture(FixtureOptions options)
    {
        // The old fixture has to go before the providers are reset and the new one is built.
        // Assigning the new pointer alone would construct the second fixture while the first still
        // lived.
        f_.reset();
        resetProvidersForTests();
        f_ = std::make_unique<PlayerFixture>(options);
        f_->backend->setHandler(QStringLiteral("Episode"), episodeRoute);
    }

    VideoPlayerProvider& playing()
    {
        auto e = f_->addEpisode(31, std::nullopt, QStringLiteral("https://cdn.example/31.mp4"));
        if (f_->dubs->playerType == PlayerType::localFile)
            f_->dubs->localEpisodePaths.insert(e->id, QStringLiteral("/downloads/31.mp4"));
        auto& p = f_->makePlayer();
        // QVERIFY leaves its function with a plain return, which a function returning a reference
        // cannot do; the lambda gives it a void function to leave. After a failure the test is
        // marked failed, but this helper runs on.
        [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
        if (!p.hasStarted()) // downloaded files open paused
            [&] { QVERIFY(testsupport::run(p.play())); }();
        [&] { QVERIFY(p.isInitialized() && p.hasStarted()); }();
        return p;
    }

    // One sampler period with the engine at `position`.
    void tickAt(Ms position)
    {
        // The position is set first because advancing the clock is what makes the sample due; the
        // other way round the sample would see the previous position.
        f_->engine().position.setValue(position);
        clock_->clock().advance(VideoPlayerProgressCoordinator::kSampleIntervalMs);
    }

    // Waits for exactly n POSTs, so one save too many fails as well as one too few. The in-flight
    // count must also be zero: a request is recorded before its answer is applied, and checks of
    // the episode's status would otherwise run too early. The count is static, so it can still be
    // asked after the player is gone.
    bool waitForSaves(int n)
    {
        return testsupport::waitUntil([&] {
            return savedBodies(*f_->backend).size() == n && VideoPlayerProgressCoordinator::savesInFlight() == 0;
        });
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        makeFixture({});
    }
    void cleanup()
    {
        f_.reset();
        clock_.reset();
        resetProvidersForTests();
    }

    void samplesSaveAtHalfAndAt85Percent()
    {
        auto& p = playing();
        // One second below half, 719 of 720 s: no save. The next tick lands on 720 s exactly, and
        // the mark counts as reached at equality.
        tickAt(11min + 59s);
        QVERIFY(waitForSaves(0));
        tickAt(12min);
        QVERIFY(waitForSaves(1));
        // Raw bytes are compared, so key order, the quoted user id and whole seconds are part of
        // the expectation: 12 min gives 720 and 24 min gives 1440. At 720 s the episode is still
        // under the finished limit.
        QCOMPARE(f_->backend->requests(QStringLiteral("Episode")).first().body,
                 QByteArray(R"({"episodeId":31,"userId":"77","hasFinished":false,"stopped":720,"length":1440})"));
        QCOMPARE(p.currentEpisode()->status->stopped, Ms(12min));

        // 1223 s and 1223.5 s are both under 85 % (1224 s), so the half second must not be rounded
        // up into the mark.
        tickAt(20min + 23s);
        tickAt(20min + 23s + 500ms);
        QVERIFY(waitForSaves(1));
        tickAt(20min + 24s);
        QVERIFY(waitForSaves(2));
        QCOMPARE(savedBodies(*f_->backend).last().value("hasFinished").toBool(), true);
        tickAt(23min);
        QVERIFY(waitForSaves(2)); // both marks of this load are used
    }

    void theFinishedRuleComparesWholeSeconds_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<bool>("finished");
        QTest::newRow("19:13 of 24:00") << qint64(1'153'000) << true;
        // Comparing milliseconds would say finished here, since 1152.999 is more than 1152. Cut to
        // whole seconds it is 1152 of 1440, exactly 80 %, and that limit has to be exceeded, not
        // just met.
        QTest::newRow("19:12.999 of 24:00") << qint64(1'152'999) << false;
        QTest::newRow("19:12 of 24:00") << qint64(1'152'000) << false;
    }
    void theFinishedRuleComparesWholeSeconds()
    {
        QFETCH(qint64, positionMs);
        QFETCH(bool, finished);
        QCOMPARE(VideoPlayerProgressCoordinator::isFinished({kEpisode, Ms(positionMs)}), finished);
    }

    void aFinishedSaveLeadsToTheRatingPrompt()
    {
        auto& p = playing();
        f_->engine().position.setValue(19min + 13s);
        QVERIFY(testsupport::run(p.addLastWatched()));
        QCOMPARE(savedBodies(*f_->backend).last().value("hasFinished").toBool(), true);
        QVERIFY(p.currentEpisode()->status->hasFinished);
        // A user whose rating step is over gets the chat invitation.
        BuildSettings::instance().telegramChatUrl = QStringLiteral("https://chat.invalid/join");
        QVERIFY(testsupport::run(SharedPrefs::instance().setRatingAsked(true)));
        QVERIFY(!providers().appRatingProvider()->telegramBannerRaised());
        clock_->clock().advance(VideoPlayerProgressCoordinator::kRatingBannerDelayMs);
        QVERIFY(testsupport::waitUntil([] { return providers().appRatingProvider()->telegramBannerRaised(); }));
        // BuildSettings is a process-wide object that the fixture does not own, so the link is
        // taken out again for the tests that follow.
        BuildSettings::instance().telegramChatUrl.clear();
        QVERIFY(SharedPrefs::instance().adPersonalizationReady());
    }

    void aPositionNotPastTheStoredOneIsNotSent()
    {
        auto& p = playing();
        // Stands for progress stored earlier, at 600 s. A save at 600 s sends nothing; one at 601
        // s is posted.
        p.currentEpisode()->status = AnimeEpisodeStatus{false, 600s, kEpisode, QDateTime()};
        f_->engine().position.setValue(600s);
        const int reloads = f_->backend->count("LatestWatch");
        QVERIFY(testsupport::run(p.addLastWatched()));
        QVERIFY(waitForSaves(0));
        // The history is reloaded even though nothing was posted, once the delay has passed.
        clock_->clock().advance(VideoPlayerProgressCoordinator::kHistoryReloadDelayMs);
        QVERIFY(testsupport::waitUntil([&] { return f_->backend->count("LatestWatch") == reloads + 1; }));

        f_->engine().position.setValue(601s);
        QVERIFY(testsupport::run(p.addLastWatched()));
        QVERIFY(waitForSaves(1));
        QCOMPARE(p.currentEpisode()->status->stopped, Ms(601s));
    }

    void aRefusedSaveKeepsTheStatus()
    {
        auto& p = playing();
        f_->backend->setHandler(QStringLiteral("Episode"), [](const RecordedRequest&) { return FakeAnswer::withStatus(500); });
        f_->engine().position.setValue(100s);
        // run() is expected to succeed: a 500 answer ends the save without an error reaching the
        // caller.
        QVERIFY(testsupport::run(p.addLastWatched()));
        QVERIFY(!p.currentEpisode()->status);
    }

    // The history is asked again a second after any save, also after one that failed (the
    // backend may have stored it all the same).
    void theHistoryIsReloadedAfterAFailedSave_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("status 500") << 0;
        QTest::newRow("connection reset before the request") << 1;
        QTest::newRow("connection reset after the request") << 2;
    }
    void theHistoryIsReloadedAfterAFailedSave()
    {
        QFETCH(int, failure);
        auto& p = playing();
        f_->backend->setHandler(QStringLiteral("Episode"), [failure](const RecordedRequest&) {
            return failure == 0   ? FakeAnswer::withStatus(500)
                   : failure == 1 ? FakeAnswer::resetBeforeRequest()
                                  : FakeAnswer::resetAfterRequest();
        });
        f_->engine().position.setValue(100s);
        const int reloads = f_->backend->count("LatestWatch");
        testsupport::run(p.addLastWatched()); // a transport failure may end it with an error
        // The result of run() is ignored above, so the in-flight count tells when the save is
        // really over.
        QVERIFY(testsupport::waitUntil([] { return VideoPlayerProgressCoordinator::savesInFlight() == 0; }));
        QCOMPARE(f_->backend->count(QStringLiteral("Episode")), 1);
        QVERIFY(!p.currentEpisode()->status);
        // Stops one millisecond short of the delay to show that the reload is not early; the
        // single millisecond after it makes the reload due.
        clock_->clock().advance(VideoPlayerProgressCoordinator::kHistoryReloadDelayMs - 1);
        QCOMPARE(f_->backend->count("LatestWatch"), reloads);
        clock_->clock().advance(1);
        QVERIFY(testsupport::waitUntil([&] { return f_->backend->count("LatestWatch") > reloads; }));
    }

    void aGuestSendsNothing()
    {
        // The first option is the signed-in flag. Three triggers follow: a tick past the half
        // mark, a direct save and the teardown. None of them may reach the route, whatever the
        // verb.
        makeFixture({false, PlayerType::internal, AnimeDubProviderType::kodik});
        auto& p = playing();
        tickAt(13min);
        f_->engine().position.setValue(14min);
        QVERIFY(testsupport::run(p.addLastWatched()));
        QVERIFY(testsupport::run(p.disposePlayers()));
        QCOMPARE(f_->backend->count(QStringLiteral("Episode")), 0);
    }

    void aDownloadedEpisodeIsSavedLocallyEvenForAGuest()
    {
        makeFixture({false, PlayerType::localFile, AnimeDubProviderType::kodik});
        auto& p = playing();
        f_->engine().position.setValue(5min);
        auto* offline = providers().watchOfflineRiverpod();
        const int saves = offline->localSaveRuns();
        const int syncs = offline->syncRuns();
        QVERIFY(testsupport::run(p.addLastWatched()));
        QCOMPARE(offline->localSaveRuns(), saves + 1);
        QCOMPARE(offline->syncRuns(), syncs); // a guest syncs nothing
        QCOMPARE(p.currentEpisode()->status->stopped, Ms(5min));
        QCOMPARE(f_->backend->count(QStringLiteral("Episode")), 0);
    }

    void aDownloadedEpisodeSyncsOnlyWhenOnline()
    {
        makeFixture({true, PlayerType::localFile, AnimeDubProviderType::kodik});
        auto& p = playing();
        auto* offline = providers().watchOfflineRiverpod();
        auto* connectivity = providers().connectivityRiverpod();
        QVERIFY(testsupport::run(connectivity->checkConnection(ConnectionKinds{})));
        // Losing the connection is reported only after this delay, so the check of isConnected()
        // below needs the step.
        clock_->clock().advance(ConnectivityProvider::kDisconnectDelayMs);
        QVERIFY(!connectivity->isConnected());
        const int syncs = offline->syncRuns();
        f_->engine().position.setValue(5min);
        QVERIFY(testsupport::run(p.addLastWatched()));
        QCOMPARE(offline->syncRuns(), syncs);

        QVERIFY(testsupport::run(connectivity->checkConnection(ConnectionKinds{ConnectionKind::wifi})));
        QVERIFY(testsupport::waitUntil([&] { return connectivity->isConnected() && connectivity->isServerReachable(); }));
        f_->engine().position.setValue(6min);
        QVERIFY(testsupport::run(p.addLastWatched()));
        QCOMPARE(offline->syncRuns(), syncs + 1);
    }

    void aSecondTriggerDuringASaveIsSkipped()
    {
        auto& p = playing();
        f_->backend->setHandler(QStringLiteral("Episode"), [](const RecordedRequest& r) {
            FakeAnswer a = episodeRoute(r);
            // Keeps the first save open long enough for the second trigger to fall inside it.
            a.delayMs = 300;
            return a;
        });
        f_->engine().position.setValue(3min);
        // The player is passed as an argument because a coroutine copies its parameters into its
        // frame, whereas captures would live in the lambda object, which is gone after this
        // statement.
        auto first = testsupport::start([](VideoPlayerProvider* player) -> QCoro::Task<bool> {
            co_await player->addLastWatched();
            co_return true;
        }(&p));
        QVERIFY(p.isSavingProgress);
        auto previous = p.currentEpisode();
        auto next = f_->addEpisode(32, std::nullopt, QStringLiteral("https://cdn.example/32.mp4"));
        f_->dubs->currentEpisode = next;
        p.newEpisodeNotifier(previous); // its save is skipped; the new load still starts
        QVERIFY(testsupport::waitUntil([&] { return first->has_value(); }));
        QVERIFY(!p.isSavingProgress);
        QVERIFY(waitForSaves(1));
        QCOMPARE(f_->engine().lastSource, QStringLiteral("https://cdn.example/32.mp4"));
    }

    // Tearing the players down for a signed-in user saves the progress first, from the engine that
    // played, and only then replaces the engine.
    void disposingThePlayersSavesBeforeTheEngineIsReplaced()
    {
        auto& p = playing();
        f_->engine().position.setValue(12min);
        f_->backend->setHandler(QStringLiteral("Episode"), [](const RecordedRequest& r) {
            FakeAnswer a = episodeRoute(r);
            return a.after(200); // the save is still under way while the test looks
        });
        auto done = testsupport::start([](VideoPlayerProvider* player) -> QCoro::Task<bool> {
            co_await player->disposePlayers();
            co_return true;
        }(&p));
        QVERIFY(testsupport::waitUntil([&] { return savedBodies(*f_->backend).size() == 1; }));
        // The request has arrived but is not yet answered: at this point no second engine may
        // exist, and the first must not be disposed.
        QCOMPARE(f_->engines.engines().size(), size_t(1));
        QVERIFY(!f_->engines.engines().front()->disposed);
        QVERIFY(testsupport::waitUntil([&] { return done->has_value(); }));
        QCOMPARE(savedBodies(*f_->backend).first().value("stopped").toInt(), 720);
        QCOMPARE(f_->engines.engines().size(), size_t(2));
        // The old engine stays in the list, so front() is the one that played. Its disposal is
        // awaited separately and need not be complete when disposePlayers() ends.
        QVERIFY(testsupport::waitUntil([&] { return f_->engines.engines().front()->disposed; }));
        QCOMPARE(p.currentEpisode()->status->stopped, Ms(12min));
    }

    void closingThePageSavesOnce()
    {
        playing();
        // No clock step follows, so the sampler has no part in this and the one POST comes from
        // closing the page: 12:30 is 750 s.
        f_->engine().position.setValue(12min + 30s);
        f_->player.reset(); // the page goes away at once; its save goes on
        QVERIFY(waitForSaves(1));
        QCOMPARE(savedBodies(*f_->backend).first().value("stopped").toInt(), 750);
    }
};

QTEST_MAIN(TestWatchProgress)
#include "tst_watch_progress.moc"
