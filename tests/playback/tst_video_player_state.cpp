// The video player state of a title page: what a fresh state reports, the enhancement preset it
// reads back, the buffering indicator, display scaling by speed, the end-of-episode controls rule,
// taps in the middle and at the sides, the mini-player request, the reset-status result, and a
// page closed while a load is still opening.
#include <QSignalSpy>
#include <QtTest>

#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/desktop/desktop_mini_player_service.h"

using namespace std::chrono_literals;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

// Drives the provider through a fixture whose engine is scripted: a test sets position, duration
// or buffered range directly and reads back what the provider and the interface state make of it.
class TestVideoPlayerState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

    // An episode opened and playing at `position` of a 24-minute episode.
    VideoPlayerProvider& playingAt(Ms position)
    {
        f_->addEpisode(1, QStringLiteral("https://cdn.example/1/480.mp4"), QStringLiteral("https://cdn.example/1/720.mp4"));
        auto& p = f_->makePlayer();
        // QVERIFY returns from the function it stands in, without a value, so it needs a void
        // lambda inside this one. A failure here is recorded, but the lines below still run.
        [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
        // Set directly on the engine, as a playback tick would, and not through a seek.
        f_->engine().position.setValue(position);
        return p;
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // The fixture is destroyed before the clock that its timers may depend on.
        f_.reset();
        clock_.reset();
    }

    void aNewStateReportsNothingLoaded()
    {
        auto& p = f_->makePlayer();
        QVERIFY(!p.isInitialized());
        QCOMPARE(p.currentPosition(), Ms(0));
        QCOMPARE(p.duration(), Ms(0));
        QVERIFY(!p.isBuffering());
        QVERIFY(p.errorText.isEmpty());
        QCOMPARE(p.animeEnhancementPreset, QStringLiteral("anime-balanced"));
        QVERIFY(p.animeEnhancementAvailable);
        QVERIFY(!p.animeEnhancementEnabled);
        // Making the provider must not touch the engine at all.
        QCOMPARE(f_->engine().calls, QStringList{});
    }

    void theStoredPresetIsNormalisedAndWrittenBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("maximum") << "anime-maximum" << "anime-maximum";
        // The comparison respects case, so this spelling counts as unknown and falls back to the
        // balanced preset.
        QTest::newRow("maximum in other case") << "Anime-Maximum" << "anime-balanced";
        QTest::newRow("unknown") << "sharp" << "anime-balanced";
    }
    void theStoredPresetIsNormalisedAndWrittenBack()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Stored before the player is made, because the provider reads the preset when it is
        // created. A task that gives no result counts as a failed write.
        QVERIFY(testsupport::run(SharedPrefs::instance().setAnimeEnhancementPreset(stored)).value_or(false));
        auto& p = f_->makePlayer();
        QCOMPARE(p.animeEnhancementPreset, expected);
        // The write back happens on its own after creation, so the stored value is awaited.
        QVERIFY(testsupport::waitUntil([&] { return SharedPrefs::instance().animeEnhancementPreset() == expected; }));
    }

    void bufferingFollowsTheBufferedRange_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<double>("buffered");
        QTest::addColumn<bool>("buffering");
        QTest::newRow("not started") << false << qint64(0) << qint64(0) << 0.0 << false;
        // Started with no known length: the video is still loading, which counts as buffering.
        QTest::newRow("no duration yet") << true << qint64(0) << qint64(0) << 0.0 << true;
        // 95 000 of 100 000 ms leaves 5 s. That close to the end it is not buffering, even with
        // nothing buffered.
        QTest::newRow("last 5 s") << true << qint64(100'000) << qint64(95'000) << 0.0 << false;
        // Half of 100 000 ms is buffered up to 50 000, which is 40 s ahead of the position.
        QTest::newRow("buffered well ahead") << true << qint64(100'000) << qint64(10'000) << 0.5 << false;
        // The same 50 000 ms lies just 200 ms ahead of 49 800, too little to play on.
        QTest::newRow("buffered 200 ms ahead only") << true << qint64(100'000) << qint64(49'800) << 0.5 << true;
        QTest::newRow("nothing buffered") << true << qint64(100'000) << qint64(10'000) << 0.0 << true;
    }
    void bufferingFollowsTheBufferedRange()
    {
        QFETCH(bool, started);
        QFETCH(qint64, durationMs);
        QFETCH(qint64, positionMs);
        QFETCH(double, buffered);
        QFETCH(bool, buffering);
        auto& p = f_->makePlayer();
        auto& e = f_->engine();
        // A row without a duration leaves the engine at its initial value instead of setting zero.
        if (durationMs > 0)
            e.duration.setValue(Ms(durationMs));
        e.position.setValue(Ms(positionMs));
        e.bufferedFraction.setValue(buffered);
        p.setHasStarted(started);
        QCOMPARE(p.isBuffering(), buffering);
    }

    void displayTimesScaleWithTheSpeed_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("shownMs");
        // 90 000 ms divided by 1.5 is 60 000: the shown length is the time it takes to watch at
        // that speed.
        QTest::newRow("1.5x") << qint64(90'000) << 1.5 << qint64(60'000);
        QTest::newRow("2x, 24 min") << qint64(1'440'000) << 2.0 << qint64(720'000);
        // 1000 divided by 3 is 333.3, shown as 333.
        QTest::newRow("rounded to ms") << qint64(1'000) << 3.0 << qint64(333);
        // Zero, NaN and infinity cannot be used as divisors here, so the duration comes back
        // unscaled.
        QTest::newRow("speed 0") << qint64(90'000) << 0.0 << qint64(90'000);
        QTest::newRow("speed NaN") << qint64(90'000) << std::nan("") << qint64(90'000);
        QTest::newRow("speed infinite") << qint64(90'000) << std::numeric_limits<double>::infinity() << qint64(90'000);
        QTest::newRow("zero duration") << qint64(0) << 2.0 << qint64(0);
    }
    void displayTimesScaleWithTheSpeed()
    {
        QFETCH(qint64, durationMs);
        QFETCH(double, speed);
        QFETCH(qint64, shownMs);
        QCOMPARE(VideoPlayerProvider::scaleDurationForPlaybackSpeed(Ms(durationMs), speed), Ms(shownMs));
        auto& p = f_->makePlayer();
        // Written straight to the field, so that even the unusable speeds reach displayDuration.
        p.playbackSpeed = speed;
        if (durationMs > 0)
            f_->engine().duration.setValue(Ms(durationMs));
        QCOMPARE(p.displayDuration(), Ms(shownMs));
    }

    void theControlsAppearForTheLastTenSecondsAndReArm()
    {
        auto& p = playingAt(0ms);
        auto* ui = f_->ui.get();
        // Hidden first, as otherwise the controls appearing could not be told from controls that
        // were still there.
        ui->togglePlayerInterface(false);
        const Ms total = Ms(24 * 60 * 1000);
        f_->engine().position.setValue(total - 15s);
        QVERIFY(!ui->showPlayerInterface);
        QVERIFY(!p.endControlsShown);

        // Exactly 10 s before the end already counts. No hide timer runs, so the controls stay
        // until something hides them.
        f_->engine().position.setValue(total - 10s);
        QVERIFY(ui->showPlayerInterface);
        QVERIFY(!ui->hasHideTimer());
        QVERIFY(p.endControlsShown);

        ui->togglePlayerInterface(false);
        f_->engine().position.setValue(total - 9s);
        QVERIFY(!ui->showPlayerInterface); // shown once per arming
        // Going back to 21 s before the end arms the rule again, and the jump to the last 5 s
        // shows the controls a second time.
        f_->engine().position.setValue(total - 21s);
        QVERIFY(!p.endControlsShown);
        f_->engine().position.setValue(total - 5s);
        QVERIFY(ui->showPlayerInterface);
    }

    void aMiddleTapClosesFirstThenTogglesPlayback()
    {
        auto& p = playingAt(60s);
        auto* ui = f_->ui.get();
        ui->togglePlayerSettings(true);
        // With an overlay open the tap is spent on closing it and playback goes on; the same holds
        // for the volume slider below.
        p.onPlayerMiddleAreaTap();
        QVERIFY(!ui->showPlayerSettings);
        QVERIFY(f_->engine().playing.value());

        ui->toggleVolumeSlider(true);
        p.onPlayerMiddleAreaTap();
        QVERIFY(!ui->showVolumeSlider);
        QVERIFY(f_->engine().playing.value());

        // Nothing is left to close and the controls are visible, so this tap pauses.
        p.onPlayerMiddleAreaTap();
        QVERIFY(!f_->engine().playing.value());
        QVERIFY(ui->showPlayerInterface);

        ui->togglePlayerInterface(false);
        // With the controls hidden while paused, the tap brings them back and does not resume
        // playback.
        p.onPlayerMiddleAreaTap();
        QVERIFY(ui->showPlayerInterface);
        QVERIFY(!f_->engine().playing.value());
    }

    void aMiddleTapOnALockedPlayerWithoutGesturesOnlyTogglesTheControls()
    {
        auto& p = playingAt(60s);
        auto* ui = f_->ui.get();
        // Set before locking; with gestures off in a locked player the tap hides the controls but
        // cannot pause.
        ui->gesturesInLockedPlayer = false;
        ui->toggleLock(true);
        p.onPlayerMiddleAreaTap();
        QVERIFY(!ui->showPlayerInterface);
        QVERIFY(f_->engine().playing.value());
    }

    void aSideTapClosesAnOverlayButNotTheDubList()
    {
        auto& p = playingAt(60s);
        auto* ui = f_->ui.get();
        ui->toggleCastMenu(true);
        // The tap closes the cast menu and does nothing more, so the controls stay visible.
        p.onPlayerSideAreaTap();
        QVERIFY(!ui->showCastMenu);
        QVERIFY(ui->showPlayerInterface);
        ui->toggleDubsList(true);
        // The dub list is not closed by a side tap. The tap goes on to the controls instead and
        // hides them.
        p.onPlayerSideAreaTap();
        QVERIFY(ui->showDubsList);
        QVERIFY(!ui->showPlayerInterface);
    }

    void theMiniPlayerOpensOncePlaying()
    {
        auto& p = playingAt(60s);
        // The count is shared by the whole program and earlier tests may have raised it, so only
        // the difference matters.
        const int before = DesktopMiniPlayerService::enterRequests();
        p.requestPip();
        QCOMPARE(DesktopMiniPlayerService::enterRequests(), before + 1);

        p.pause();
        QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));
        auto& e = f_->engine();
        // Cleared so that the single "play" counted below can come only from the request.
        e.calls.clear();
        // Paused: the request plays first and opens the mini player on the tick that reports playing.
        p.requestPip();
        QCOMPARE(e.count("play"), 1);
        QCOMPARE(DesktopMiniPlayerService::enterRequests(), before + 2);
        QVERIFY(!p.pipRequested);
    }

    void aSecondMiniPlayerRequestWaitsForTheFirst()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1/720.mp4"));
        auto& p = f_->makePlayer();
        // The hold is set up before the request, so the open it starts stays unfinished until the
        // test releases it.
        auto hold = f_->engine().scriptHold();
        p.requestPip();
        QVERIFY(p.pipRequested);
        QCOMPARE(f_->engine().count("initialize"), 1);
        // A request is already pending, so this one starts no second open.
        p.requestPip();
        QCOMPARE(f_->engine().count("initialize"), 1);
        const int before = DesktopMiniPlayerService::enterRequests();
        hold.complete(std::nullopt);
        QVERIFY(p.isInitialized());
        // The engine started playing while the start was finishing: the next tick opens it.
        f_->engine().position.setValue(1s);
        QCOMPARE(DesktopMiniPlayerService::enterRequests(), before + 1);
        QVERIFY(!p.pipRequested);
    }

    void onlyABooleanResetClearsTheStatus_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("reset true") << QVariantMap{{"reset", true}} << true;
        QTest::newRow("reset true with season") << QVariantMap{{"reset", true}, {"season", true}} << true;
        QTest::newRow("reset false") << QVariantMap{{"reset", false}} << false;
        // QVariant would turn both this text and the number 1 into true, so the type has to be
        // checked and not just the converted value.
        QTest::newRow("reset as text") << QVariantMap{{"reset", "true"}} << false;
        QTest::newRow("reset as number") << QVariantMap{{"reset", 1}} << false;
        QTest::newRow("season only") << QVariantMap{{"season", true}} << false;
        QTest::newRow("dismissed") << QVariantMap{} << false;
    }
    void onlyABooleanResetClearsTheStatus()
    {
        QFETCH(QVariantMap, result);
        QFETCH(bool, cleared);
        auto current = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1/720.mp4"));
        // A watched status to begin with, so that clearing it can be seen.
        current->status = AnimeEpisodeStatus{true, 600s, 1440s, QDateTime()};
        auto& p = f_->makePlayer();
        // Created after the player, so notifications from its setup are not counted.
        QSignalSpy changed(&p, &ChangeNotifier::changed);
        // The list item's own copy of the same episode.
        auto copy = std::make_shared<AnimeEpisode>(*current);
        p.applyEpisodeStatusReset(result, copy);
        // The provider's episode and the copy are separate objects. Both must lose the status, or
        // the list would go on showing the old one.
        QCOMPARE(!current->status.has_value(), cleared);
        QCOMPARE(!copy->status.has_value(), cleared);
        // One notification covers both objects, and an ignored result sends none.
        QCOMPARE(changed.count(), cleared ? 1 : 0);
    }

    void closingThePageDuringALoadChangesNothingLater()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1/720.mp4"));
        auto& p = f_->makePlayer();
        auto hold = f_->engine().scriptHold();
        // Started without waiting, because the load cannot end while the hold is in place. The
        // player is a parameter, so it lives in the coroutine frame after the temporary lambda is
        // gone.
        auto load = testsupport::start(
            [](VideoPlayerProvider* player) -> QCoro::Task<bool> {
                co_await player->initializeController(true);
                // Gives the load a result, so the test can see that it has ended.
                co_return true;
            }(&p));
        QCOMPARE(f_->engine().count("initialize"), 1);
        // The page closes while the engine's open is still pending.
        p.dispose();
        // Created after dispose, so only what the late end of the load sends is counted.
        QSignalSpy changed(&p, &ChangeNotifier::changed);
        // The open now succeeds too late: the load has to run to its end without marking the
        // player as initialized, setting an error or notifying anyone.
        hold.complete(std::nullopt);
        QVERIFY(testsupport::waitUntil([&] { return load->has_value(); }));
        QVERIFY(!p.isMarkedInitialized);
        QVERIFY(p.errorText.isEmpty());
        QCOMPARE(changed.count(), 0);
        // The engine is released once and not again by the load that ended after the page closed;
        // the release may come a little later, so it is awaited.
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().disposeCount == 1; }));
    }
};

QTEST_MAIN(TestVideoPlayerState)
#include "tst_video_player_state.moc"
