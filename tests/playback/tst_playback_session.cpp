// The playback session on a manual clock: overlapping loads, retries within the 30 s attempt
// budget, cancelled errors, the Kodik start (links fetched on play, cached links opening paused,
// failed and empty link answers), sources with every quality broken, the proxy rules of the
// AniLibria source, downloaded files, a mini-player request during a Kodik start, a Kodik engine
// failure (report, text, broken quality, retry), reload, the enhancement choice reaching the engine,
// and the production constants of every timer and budget.
#include <QtTest>

#include "anime_description_page/providers/player/video_player_playback_coordinator.h"
#include "anime_description_page/providers/player/video_player_progress_coordinator.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/desktop/desktop_mini_player_service.h"

using namespace std::chrono_literals;
using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using testsupport::FakeAnswer;
using testsupport::FakeKodikApi;
using Ms = std::chrono::milliseconds;

namespace tst_playback_session_detail {
const QString kHd = QStringLiteral("https://cdn.example/1/720.mp4");
// Plain http on purpose: the tests that open this link expect the engine to receive it as https.
const QString kSd = QStringLiteral("http://cdn.example/1/480.mp4");
const QString kKodikLink = QStringLiteral("//kodik.example/seria/1/abc/720p");
// The error class tests rate this text as a network error that leaves the source alive, so it
// triggers retries without marking a quality broken.
const QString kSlowFailure = QStringLiteral("TimeoutException after 0:00:20.000000: Future not completed");

// Searches the whole trail rather than the last line, because later steps of a load may add
// breadcrumbs of their own. The part before the first space is skipped before the prefix is
// compared.
bool breadcrumbStartsWith(const QString& prefix)
{
    for (const QString& line : CrashReporter::breadcrumbs())
        if (line.mid(line.indexOf(QLatin1Char(' ')) + 1).startsWith(prefix))
            return true;
    return false;
}
} // namespace tst_playback_session_detail
using namespace tst_playback_session_detail;

// Each test scripts the fake engine, starts a load, moves the manual clock if needed and then
// reads the player state and the engine's call log. Engine opens without a script succeed. The log
// writes flags as 0 or 1, so "autoplay=0" means the load opened paused.
class TestPlaybackSession : public QObject {
    Q_OBJECT

private:
    // Declared before the fixture so that member destruction, which runs in reverse order, also
    // removes the fixture first.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

    void makeFixture(FixtureOptions options)
    {
        // The old fixture must be gone before the new one is built; make_unique alone would
        // construct the second while the first still lives.
        f_.reset();
        f_ = std::make_unique<PlayerFixture>(options);
        // The site settings belong to a process-wide object, so they are written again for every
        // fixture, before the test makes its player. The header and host checks below depend on
        // these three values.
        BuildSettings::instance().kodikPlayerSite = QStringLiteral("https://kodik-player.example");
        BuildSettings::instance().anilibriaSite = QStringLiteral("anilibria.example");
        BuildSettings::instance().anilibriaCdnHost = QStringLiteral("cache.anilibria.example");
    }

private slots:
    // The clock is installed first so that the fixture is built under manual time. Tests that need
    // other options call makeFixture again and keep the same clock.
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        makeFixture({});
    }
    void cleanup()
    {
        // Reverse of init: the player and its engine go while the manual clock is still in place.
        f_.reset();
        clock_.reset();
    }

    void productionConstants()
    {
        // Other tests use these constants by name, for example budget + 1, and would still pass
        // after a change. The literal numbers here are what catches one.
        QCOMPARE(VideoPlayerSessionCoordinator::kAttemptBudgetMs, 30'000);
        QCOMPARE(VideoPlayerSessionCoordinator::kMaxRetries, 3);
        QCOMPARE(VideoPlayerSessionCoordinator::kEnginePreferenceTimeoutMs, 2'000);
        QCOMPARE(VideoPlayerProgressCoordinator::kSampleIntervalMs, 5'000);
        QCOMPARE(VideoPlayerProgressCoordinator::kHalfDoneRatio, 0.5);
        QCOMPARE(VideoPlayerProgressCoordinator::kThirdDoneRatio, 0.85);
        // The finished ratio lies between the two above it: for 1000 s of video the three marks
        // are at 500 s, 800 s and 850 s.
        QCOMPARE(VideoPlayerProgressCoordinator::kFinishedRatio, 0.8);
        QCOMPARE(VideoPlayerProgressCoordinator::kRatingBannerDelayMs, 500);
        QCOMPARE(VideoPlayerProgressCoordinator::kHistoryReloadDelayMs, 1'000);
        QCOMPARE(VideoPlayerPlaybackCoordinator::kPersistDelayMs, 400);
        QCOMPARE(VideoPlayerPlaybackCoordinator::kSeekBadgeMs, 1'500);
        QCOMPARE(PlayerInterfaceProvider::kHideControlsMs, 3'000);
        QCOMPARE(VideoPlayerProvider::kEndControlsLeadMs, 10'000);
        QCOMPARE(VideoPlayerProvider::kEndControlsRearmMs, 20'000);
        QCOMPARE(VideoPlayerProvider::kBufferingTailMs, 5'000);
        QCOMPARE(VideoPlayerProvider::kBufferedSlackMs, 200);
    }

    void aStartOpensTheChosenSourceOverHttps()
    {
        // Only SD is available and its link is plain http, so one start shows both the quality
        // choice and the switch to https.
        f_->addEpisode(1, kSd, std::nullopt);
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController()));
        // The engine is cleared before anything else is asked of it, so nothing from an earlier
        // source carries over.
        QCOMPARE(f_->engine().calls.first(), QStringLiteral("resetData"));
        QCOMPARE(f_->engine().lastSource, QStringLiteral("https://cdn.example/1/480.mp4"));
        QVERIFY(p.isInitialized());
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::sd));
        QVERIFY(f_->engine().calls.contains(QStringLiteral("initialize autoplay=0 start=0 source=https://cdn.example/1/480.mp4 local=0 proxy=0")));
        QVERIFY(f_->engine().calls.contains(QStringLiteral("setRate 1")));
        QVERIFY(p.progress().isProgressWatcherRunning());
    }

    void aSupersededLoadChangesNothingWhenItEnds_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("late success") << false;
        QTest::newRow("late failure") << true;
    }
    void aSupersededLoadChangesNothingWhenItEnds()
    {
        QFETCH(bool, firstFails);
        f_->addEpisode(1, std::nullopt, kHd);
        auto& p = f_->makePlayer();
        // Each hold keeps one engine open pending until it is completed by hand. Holds are used in
        // the order they were scripted, so "first" belongs to the older load.
        auto first = f_->engine().scriptHold();
        auto second = f_->engine().scriptHold();
        // Spawned rather than awaited: awaiting the first load would block on its hold, and the
        // two could never overlap.
        spawn(p.initializeController(true));
        spawn(p.initializeController(true));
        QCOMPARE(f_->engine().count("initialize"), 2);
        // A codec error marks the source dead when it belongs to the current load. Here it arrives
        // for the replaced one, so the checks below expect no broken flag, no error text and no
        // retry.
        if (firstFails)
            first.complete(std::optional(QStringLiteral("Could not open codec h264")));
        else
            first.complete(std::nullopt);
        QVERIFY(!p.isMarkedInitialized);
        QVERIFY(p.errorText.isEmpty());
        QCOMPARE(p.session().retryCount, 0);
        QVERIFY(!f_->dubs->currentEpisode->hdBroken);
        second.complete(std::nullopt);
        QVERIFY(p.isInitialized());
        // Still two opens: the late failure of the older load did not start a third one.
        QCOMPARE(f_->engine().count("initialize"), 2);
    }

    void fourFailuresWithinTheBudgetEndWithTheLastMessage()
    {
        f_->addEpisode(1, std::nullopt, kHd);
        auto& p = f_->makePlayer();
        // One first open plus kMaxRetries (3) makes four. The number at the end of each text shows
        // which failure is on screen when the player gives up.
        for (int i = 1; i <= 4; ++i)
            f_->engine().scriptFailure(kSlowFailure + QStringLiteral(" #%1").arg(i));
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(f_->engine().count("initialize"), 4);
        QCOMPARE(p.errorText, kSlowFailure + QStringLiteral(" #4"));
        // The counter returns to 0 after giving up, so the next start gets its full set of
        // retries.
        QCOMPARE(p.session().retryCount, 0);
        QVERIFY(!p.isInitialized());
        QVERIFY(!f_->dubs->currentEpisode->hdBroken); // time-outs do not mark the source dead
    }

    void aFailureAfterTheBudgetStartsNoRetry_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a message") << kSlowFailure << kSlowFailure;
        // An empty engine message would leave the screen with no explanation, so a general text
        // takes its place.
        QTest::newRow("empty message") << QString() << QStringLiteral("Не удалось запустить видео");
    }
    void aFailureAfterTheBudgetStartsNoRetry()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        f_->addEpisode(1, std::nullopt, kHd);
        auto& p = f_->makePlayer();
        // The open stays pending so that the clock can move while the attempt is still running.
        auto hold = f_->engine().scriptHold();
        spawn(p.initializeController(true));
        // One millisecond past the budget, 30001 ms. The failure that follows would be retried
        // inside the budget, as the test above shows; here the spent time alone stops it.
        clock_->clock().advance(VideoPlayerSessionCoordinator::kAttemptBudgetMs + 1);
        hold.complete(std::optional(message));
        QCOMPARE(f_->engine().count("initialize"), 1);
        QCOMPARE(p.errorText, shown);
        QCOMPARE(p.session().retryCount, 0);
        // attempts=0 because the budget ran out during the first open, before a retry was counted.
        QVERIFY(breadcrumbStartsWith(QStringLiteral("player_attempt_budget_exhausted attempts=0")));
    }

    void aCancelledOpenShowsNothingAndStartsNoRetry_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("backend source") << false;
        QTest::newRow("downloaded file") << true;
    }
    void aCancelledOpenShowsNothingAndStartsNoRetry()
    {
        QFETCH(bool, downloaded);
        // The local-file player takes its own path through the start, so the cancelled case is
        // checked on both. The downloaded episode has no link, only a file path stored under its
        // id.
        if (downloaded)
            makeFixture({true, PlayerType::localFile, AnimeDubProviderType::kodik});
        auto e = f_->addEpisode(1, std::nullopt, downloaded ? std::nullopt : std::optional<QString>(kHd));
        if (downloaded)
            f_->dubs->localEpisodePaths.insert(e->id, QStringLiteral("/downloads/title/1.mp4"));
        auto& p = f_->makePlayer();
        f_->engine().scriptFailure(QStringLiteral("MediaKit open cancelled: superseded"));
        QVERIFY(testsupport::run(p.initializeController(true)));
        // A retry put on a timer would not show up at once. Moving the clock by a minute gives it
        // the chance to fire before the opens are counted.
        clock_->clock().advance(60000);
        QCOMPARE(f_->engine().count("initialize"), 1);
        QVERIFY(p.errorText.isEmpty());
        QCOMPARE(p.session().retryCount, 0);
        // The breadcrumb is the only trace of a cancelled open, and its reason ends with the
        // player type that was starting.
        QVERIFY(breadcrumbStartsWith(QStringLiteral("player_open_cancelled reason=initializeController::%1 error=")
                                         .arg(downloaded ? QStringLiteral("localFile") : QStringLiteral("internal"))));
    }

    void aDeadSourceIsMarkedAndTheRetryStepsDown()
    {
        f_->addEpisode(1, kSd, kHd);
        auto& p = f_->makePlayer();
        // Only the first open is scripted to fail. The 404 marks HD as broken, the retry therefore
        // picks SD, and that open succeeds, which also leaves no error text behind.
        f_->engine().scriptFailure(QStringLiteral("failed to open https://cdn.example/1/720.mp4: HTTP error 404"));
        QVERIFY(testsupport::run(p.initializeController(true)));
        QVERIFY(f_->dubs->currentEpisode->hdBroken);
        QVERIFY(p.isInitialized());
        QCOMPARE(f_->engine().lastSource, QStringLiteral("https://cdn.example/1/480.mp4"));
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::sd));
        QVERIFY(p.errorText.isEmpty());
    }

    void everyQualityBrokenStartsNothing()
    {
        auto e = f_->addEpisode(1, std::nullopt, kHd);
        // HD is the only quality with a link, so breaking it leaves nothing to open.
        e->hdBroken = true;
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(f_->engine().count("initialize"), 0);
        // The start itself sets the SD and FHD flags, although neither had a link. With the three
        // flags set, isEpisodeBroken answers true.
        QVERIFY(e->sdBroken && e->hdBroken && e->fhdBroken);
        QVERIFY(e->isEpisodeBroken());
    }

    void onlyTheAniLibriaSourceIsProxied_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<bool>("proxied");
        QTest::newRow("AniLibria") << int(AnimeDubProviderType::anilibira) << true;
        QTest::newRow("Kodik studio from the backend") << int(AnimeDubProviderType::kodik) << false;
    }
    void onlyTheAniLibriaSourceIsProxied()
    {
        QFETCH(int, provider);
        QFETCH(bool, proxied);
        // The same player type and the same link are used in both rows; the dub provider alone
        // decides whether the proxy is on.
        makeFixture({true, PlayerType::internal, AnimeDubProviderType(provider)});
        f_->addEpisode(1, std::nullopt, kHd);
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        const HlsProxyPolicy& policy = f_->engine().lastOptions.hlsProxyPolicy;
        QCOMPARE(policy.enabled, proxied);
        if (!proxied) {
            // The whole policy is compared, so a leftover host, header or time-out in a disabled
            // policy fails too.
            QCOMPARE(policy, HlsProxyPolicy::disabled());
            return;
        }
        // The list comes from the CDN host set in makeFixture. It also limits the redirect retries
        // checked at the end of this test.
        QCOMPARE(policy.allowedHosts, QSet<QString>{"cache.anilibria.example"});
        QCOMPARE(policy.segmentAttempts, 3);
        QCOMPARE(policy.segmentTimeout, Ms(3000));
        // Both headers are built from the bare site name "anilibria.example": Origin has no
        // trailing slash, Referer has one.
        QCOMPARE(policy.requestHeaders.value("Origin"), QStringLiteral("https://anilibria.example"));
        QCOMPARE(policy.requestHeaders.value("Referer"), QStringLiteral("https://anilibria.example/"));
        // After a redirect the Origin is the literal text "null", not an absent header, while the
        // Referer stays the same.
        QCOMPARE(policy.redirectHeaders.value("Origin"), QStringLiteral("null"));
        QCOMPARE(policy.redirectHeaders.value("Referer"), QStringLiteral("https://anilibria.example/"));
        // QUrl lowercases the host while parsing, so the spelling in capitals still matches the
        // allowed host. A host outside the list gets no redirect retry.
        QVERIFY(policy.allowsSegmentRedirectRetry(QUrl("https://CACHE.anilibria.example/s/1.ts")));
        QVERIFY(!policy.allowsSegmentRedirectRetry(QUrl("https://other.example/s/1.ts")));
    }

    void aDownloadedEpisodeOpensPausedFromItsFile()
    {
        makeFixture({true, PlayerType::localFile, AnimeDubProviderType::kodik});
        auto e = f_->addEpisode(1, std::nullopt, std::nullopt);
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        // No path is known for the episode yet: the load ends with a message and never reaches the
        // engine.
        QCOMPARE(p.errorText, QStringLiteral("Файл эпизода не найден"));
        QCOMPARE(f_->engine().count("initialize"), 0);

        f_->dubs->localEpisodePaths.insert(e->id, QStringLiteral("/downloads/title/1.mp4"));
        // The second load must clear the earlier message and pass the path through as it is, with
        // local=1 and without autoplay.
        QVERIFY(testsupport::run(p.initializeController(true)));
        QVERIFY(f_->engine().calls.contains(QStringLiteral("initialize autoplay=0 start=0 source=/downloads/title/1.mp4 local=1 proxy=0")));
        QVERIFY(p.isInitialized());
        QVERIFY(p.errorText.isEmpty());
    }

    void kodikLinksAreFetchedWhenTheUserPlays()
    {
        makeFixture({true, PlayerType::internalKodik, AnimeDubProviderType::kodik});
        f_->addEpisode(1, std::nullopt, kKodikLink);
        auto& p = f_->makePlayer();
        // Opening the page only prepares the player: no link request and no engine open happen
        // until the user presses play.
        QVERIFY(testsupport::run(p.initializeController()));
        QCOMPARE(f_->kodik->linkRequestCount(), 0);
        QVERIFY(!p.kodikLinksReady);
        QCOMPARE(f_->engine().count("initialize"), 0);

        // This stands for the play press. It hands over the position kept by the prepared start,
        // and the open that follows uses autoplay=1.
        QVERIFY(testsupport::run(p.initKodikInternal(std::nullopt, p.pendingKodikStartPosition)));
        QCOMPARE(f_->kodik->linkRequestCount(), 1);
        QVERIFY(p.kodikLinksReady);
        QVERIFY(!p.isLoadingKodikLinks);
        auto& e = f_->engine();
        QVERIFY2(e.lastSource.startsWith(QStringLiteral("https://")), qPrintable(e.lastSource));
        QVERIFY(e.calls.filter(QStringLiteral("initialize autoplay=1")).size() == 1);
        // Built from kodikPlayerSite, again with a trailing slash in the referer and none in the
        // origin.
        QCOMPARE(e.lastOptions.headers.value("referer"), QStringLiteral("https://kodik-player.example/"));
        QCOMPARE(e.lastOptions.headers.value("origin"), QStringLiteral("https://kodik-player.example"));
        QVERIFY(p.isInitialized());
        QVERIFY(p.hasStarted());
        // The fetched links are kept on the episode, which is what lets a later start take the
        // cached path tested next.
        QVERIFY(!f_->dubs->currentEpisode->kodikLinks.isEmpty());
    }

    void cachedKodikLinksOpenPaused()
    {
        makeFixture({true, PlayerType::internalKodik, AnimeDubProviderType::kodik});
        auto ep = f_->addEpisode(1, std::nullopt, kKodikLink);
        // Links already on the episode make the request unnecessary, so the player can open at
        // once, but paused, since nobody has pressed play.
        ep->kodikLinks = {KodikVideoLink(QStringLiteral("720"), QStringLiteral("https://cdn.kodik.example/720.m3u8"))};
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController()));
        // The open may finish after initializeController has returned, so the test waits for the
        // state instead of checking it straight away.
        QVERIFY(testsupport::waitUntil([&] { return p.isInitialized(); }));
        QCOMPARE(f_->kodik->linkRequestCount(), 0);
        QVERIFY(f_->engine().calls.contains(
            QStringLiteral("initialize autoplay=0 start=0 source=https://cdn.kodik.example/720.m3u8 local=0 proxy=0")));
    }

    void badKodikAnswersBreakTheEpisode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        // A body that cannot be parsed gives the connection text even with status 200. The next
        // row parses but holds no links and gives the source text.
        QTest::newRow("answer is not JSON") << QByteArray("<html>") << 200 << QStringLiteral("Не удалось подключиться к источнику");
        QTest::newRow("no links") << QByteArray("{}") << 404 << QStringLiteral("Ошибка источника");
    }
    void badKodikAnswersBreakTheEpisode()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, shown);
        makeFixture({true, PlayerType::internalKodik, AnimeDubProviderType::kodik});
        auto ep = f_->addEpisode(1, std::nullopt, kKodikLink);
        f_->kodik->setLinksAnswer(FakeAnswer::json(body, status));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initKodikInternal(true)));
        QCOMPARE(p.errorText, shown);
        // The links for every quality come from one answer, so a bad answer breaks all three flags
        // and not only the chosen quality.
        QVERIFY(ep->sdBroken && ep->hdBroken && ep->fhdBroken);
        QCOMPARE(f_->engine().count("initialize"), 0);
        QVERIFY(!p.isLoadingKodikLinks);
    }

    // An engine that fails to open a Kodik stream: the failure is reported, its text shown, the
    // quality marked broken when the source looks dead, and the start retried (one step down).
    void aKodikEngineFailureIsReportedMarkedAndRetried_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("dead");
        QTest::addColumn<QString>("crumb");
        // In the expected crumb the colon after the address is gone: the shortened URL runs up to
        // the next space and takes the colon with it.
        QTest::newRow("source gone") << QStringLiteral("failed to open https://cdn.kodik.example/480.m3u8: HTTP error 404")
                                     << true
                                     << QStringLiteral("player_source_error kind=sourceBroken reason=initKodikInternal::engine "
                                                       "error=failed to open <url:cdn.kodik.example> HTTP error 404");
        QTest::newRow("slow network") << kSlowFailure << false
                                      << QStringLiteral("player_source_error kind=transientNetwork reason=initKodikInternal::engine "
                                                        "error=") + kSlowFailure;
    }
    void aKodikEngineFailureIsReportedMarkedAndRetried()
    {
        QFETCH(QString, failure);
        QFETCH(bool, dead);
        QFETCH(QString, crumb);
        makeFixture({true, PlayerType::internalKodik, AnimeDubProviderType::kodik});
        auto ep = f_->addEpisode(1, std::nullopt, kKodikLink);
        // The better of the two links plays the HD part and the other the SD part: 480 is opened
        // first, and 360 is the step down.
        ep->kodikLinks = {KodikVideoLink(QStringLiteral("480"), QStringLiteral("https://cdn.kodik.example/480.m3u8")),
                          KodikVideoLink(QStringLiteral("360"), QStringLiteral("https://cdn.kodik.example/360.m3u8"))};
        auto& p = f_->makePlayer();
        auto& e = f_->engine();
        e.scriptFailure(failure);
        // The second open is held so that the retry count and its source can be read while the
        // retry is still running.
        auto retry = e.scriptHold();
        // The text is shown until the retry's load starts (it clears it): watch what screens see.
        QStringList shown;
        QObject::connect(&p, &ChangeNotifier::changed, &p, [&] {
            if (!p.errorText.isEmpty() && !shown.contains(p.errorText))
                shown << p.errorText;
        });
        QVERIFY(testsupport::run(p.initKodikInternal(true)));
        QVERIFY2(breadcrumbStartsWith(crumb), qPrintable(CrashReporter::breadcrumbs().join('\n')));
        // Exactly one text was ever shown, and it is the engine's own message rather than a
        // general one.
        QCOMPARE(shown, QStringList{failure});
        QCOMPARE(ep->hdBroken, dead);
        QVERIFY(!ep->sdBroken && !ep->fhdBroken);
        // The retry runs: down to SD when HD is broken, HD again otherwise.
        QVERIFY(testsupport::waitUntil([&] { return e.count("initialize") == 2; }));
        QCOMPARE(p.session().retryCount, 1);
        // A dead 480 link sends the retry to 360. A slow network leaves HD unmarked, so the same
        // 480 link is tried again.
        QCOMPARE(e.lastSource, dead ? QStringLiteral("https://cdn.kodik.example/360.m3u8")
                                    : QStringLiteral("https://cdn.kodik.example/480.m3u8"));
        retry.complete(std::nullopt);
        QVERIFY(testsupport::waitUntil([&] { return p.isInitialized(); }));
    }

    // "Reload" (the broken-episode view's button) clears the broken flags and the error text and
    // loads again.
    void reloadClearsTheBrokenFlagsAndLoadsAgain()
    {
        auto e = f_->addEpisode(1, kSd, kHd);
        auto& p = f_->makePlayer();
        e->sdBroken = e->hdBroken = e->fhdBroken = true;
        p.errorText = QStringLiteral("Ошибка источника");
        // Shows first that the broken flags alone keep the engine from opening, so the open after
        // reload must come from clearing them.
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(f_->engine().count("initialize"), 0);
        QVERIFY(testsupport::run(p.reload()));
        QVERIFY(!e->sdBroken && !e->hdBroken && !e->fhdBroken);
        QVERIFY(p.errorText.isEmpty());
        QCOMPARE(f_->engine().count("initialize"), 1);
        // With the flags cleared the choice starts from the best quality again, HD and not SD.
        QCOMPARE(f_->engine().lastSource, kHd);
        QVERIFY(p.isInitialized());
    }

    // The picture enhancement switch and preset reach the engine: the stored choice at every load
    // (preset first), later changes at once.
    void enhancementChoiceReachesTheEngine()
    {
        // Stored before the player is made, because the check right after makePlayer expects the
        // choice to be loaded already.
        QCoro::waitFor(SharedPrefs::instance().setAnimeEnhancementEnabled(true));
        QCoro::waitFor(SharedPrefs::instance().setAnimeEnhancementPreset(QStringLiteral("anime-maximum")));
        f_->addEpisode(1, std::nullopt, kHd);
        auto& p = f_->makePlayer();
        QVERIFY(p.animeEnhancementEnabled);
        QVERIFY(testsupport::run(p.initializeController(true)));
        auto& e = f_->engine();
        // Preset, then switch, each time the choice is applied (the engine's set-up and the load).
        const QStringList enhancement = e.calls.filter(QStringLiteral("setAnimeEnhancement"));
        // The filter text is a prefix of both call names, so it catches switch and preset calls
        // alike. An odd count would mean that one was sent without the other.
        QVERIFY(!enhancement.isEmpty() && enhancement.size() % 2 == 0);
        for (qsizetype i = 0; i < enhancement.size(); i += 2)
            QCOMPARE(enhancement.mid(i, 2), (QStringList{QStringLiteral("setAnimeEnhancementPreset anime-maximum"),
                                                         QStringLiteral("setAnimeEnhancement 1")}));
        QVERIFY(testsupport::run(p.setAnimeEnhancementEnabled(false)));
        QCOMPARE(e.calls.filter(QStringLiteral("setAnimeEnhancement")).last(), QStringLiteral("setAnimeEnhancement 0"));
        QVERIFY(testsupport::run(p.setAnimeEnhancementPreset(QStringLiteral("anime-balanced"))));
        QCOMPARE(e.calls.filter(QStringLiteral("setAnimeEnhancementPreset")).last(),
                 QStringLiteral("setAnimeEnhancementPreset anime-balanced"));
        // Changing the switch on the player also writes it to the stored settings, so the next
        // player starts with it off.
        QVERIFY(!SharedPrefs::instance().animeEnhancementEnabled());
    }

    void aMiniPlayerRequestDuringAKodikStartPlaysItAtOnce()
    {
        makeFixture({true, PlayerType::internalKodik, AnimeDubProviderType::kodik});
        f_->addEpisode(1, std::nullopt, kKodikLink);
        auto& p = f_->makePlayer();
        // The player is passed as a parameter, not captured: parameters are copied into the
        // coroutine frame, while captures would die with the temporary lambda at the first
        // suspension.
        auto start = testsupport::start([](VideoPlayerProvider* player) -> QCoro::Task<bool> {
            co_await player->initKodikInternal(false);
            co_return true;
        }(&p));
        // The start has already run up to its link request, so the mini-player request below
        // arrives in the middle of it.
        QVERIFY(p.isLoadingKodikLinks);
        // The counter is shared by the whole process, so only its increase is compared.
        const int before = DesktopMiniPlayerService::enterRequests();
        p.requestPip();
        // While the links load there is no picture to move, so the request is only remembered
        // until the start has finished.
        QVERIFY(p.pipRequested);
        QVERIFY(testsupport::waitUntil([&] { return start->has_value(); }));
        QCOMPARE(f_->kodik->linkRequestCount(), 1);
        // The start was called with false, yet the video ends up playing: the waiting request
        // overrides it.
        QVERIFY(f_->engine().playing.value());
        QCOMPARE(DesktopMiniPlayerService::enterRequests(), before + 1);
        // The flag is cleared once the request is served, so it causes one entry only and does not
        // repeat on a later start.
        QVERIFY(!p.pipRequested);
    }
};

QTEST_MAIN(TestPlaybackSession)
#include "tst_playback_session.moc"
