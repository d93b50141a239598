// The player interface state as the player drives it: the 3 s hide timer only while playing, an
// open slider costing one more period, panels that hold the controls up, the lock toggle, the
// one-episode selector, closing one overlay at a time, and the scrub preview.
#include <QSignalSpy>
#include <QtTest>

#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using namespace std::chrono_literals;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

class TestPlayerInterface : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

    PlayerInterfaceProvider& ui() { return *f_->ui; }
    // Timers that fall due fire within this call, so the tests check the interface state right
    // after it, without waiting on an event loop.
    void advance(qint64 ms) { clock_->clock().advance(ms); }

    // Adds two episodes because the episode selector refuses a list of one, then starts playback,
    // which the hide timer needs in order to run.
    void startPlaying()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        f_->addEpisode(2, std::nullopt, QStringLiteral("https://cdn.example/2.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        QVERIFY(p.isPlaying);
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        f_.reset();
        clock_.reset();
    }

    void theControlsHideThreeSecondsIntoPlayback()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(ui().showPlayerInterface);
        advance(10'000);
        QVERIFY(ui().showPlayerInterface); // nothing plays: no timer
        QVERIFY(testsupport::run(p.initializeController(true)));
        // Checks both sides of the limit: one millisecond short of the period the controls are
        // still up, and the next millisecond hides them.
        advance(PlayerInterfaceProvider::kHideControlsMs - 1);
        QVERIFY(ui().showPlayerInterface);
        advance(1);
        QVERIFY(!ui().showPlayerInterface);
    }

    void anOpenSliderCostsOneMorePeriod()
    {
        startPlaying();
        // The first period that runs out closes only the slider and begins another one; the
        // controls go when that second period ends.
        ui().toggleVolumeSlider(true);
        advance(PlayerInterfaceProvider::kHideControlsMs);
        QVERIFY(!ui().showVolumeSlider);
        QVERIFY(ui().showPlayerInterface);
        advance(PlayerInterfaceProvider::kHideControlsMs);
        QVERIFY(!ui().showPlayerInterface);
    }

    void hidingTheControlsClosesTheSliders()
    {
        startPlaying();
        ui().toggleSpeedSlider(true);
        ui().toggleVolumeSlider(true);
        QVERIFY(!ui().showSpeedSlider); // one slider at a time
        ui().togglePlayerInterface(false);
        QVERIFY(!ui().showVolumeSlider);
        ui().togglePlayerInterface(true);
        // Showing the controls again must not bring back a slider that was open when they were
        // hidden.
        QVERIFY(!ui().showVolumeSlider && !ui().showSpeedSlider);
    }

    void theSettingsPanelHoldsTheControlsUp()
    {
        startPlaying();
        ui().togglePlayerSettings(true);
        QVERIFY(!ui().hasHideTimer());
        // Restarting the timer while the panel is open has no effect, so the 10 s that follow pass
        // without hiding anything.
        ui().resetHideTimer();
        advance(10'000);
        QVERIFY(ui().showPlayerInterface);
        // Closing the panel does not start the timer by itself, so the controls outlast another 10
        // s.
        ui().togglePlayerSettings(false);
        advance(10'000);
        QVERIFY(ui().showPlayerInterface); // until the next restart
    }

    void theLockToggle()
    {
        startPlaying();
        ui().togglePlayerInterface(false);
        // With the controls hidden the first toggle only brings them back and leaves the lock off;
        // it takes a second toggle, with the controls visible, to lock.
        ui().toggleLock();
        QVERIFY(ui().showPlayerInterface);
        QVERIFY(!ui().isLocked);
        ui().toggleLock();
        QVERIFY(ui().isLocked);
        ui().toggleLock(false);
        ui().togglePlayerSettings(true);
        // While the settings panel is open the toggle is ignored, so the player stays unlocked.
        ui().toggleLock();
        QVERIFY(!ui().isLocked);
    }

    void aOneEpisodeListNeverOpensTheSelector()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        f_->makePlayer();
        ui().toggleDubsList(true);
        // The spy is made after the dubs list was opened, so it counts only what the selector call
        // raises.
        QSignalSpy changed(&ui(), &ChangeNotifier::changed);
        ui().toggleFullscreenEpisodesSelector();
        QVERIFY(!ui().showFullscreenEpisodesSelector);
        QVERIFY(!ui().showDubsList);
        // The refused selector still closes the dubs list, and that change is announced once.
        QCOMPARE(changed.count(), 1);
    }

    void closingOverlaysOneAtATime()
    {
        startPlaying();
        ui().toggleDubsList(true);
        ui().showPlayerSettings = true; // both open, as a screen may leave them
        QVERIFY(ui().closeActiveOverlay());
        QVERIFY(!ui().showPlayerSettings);
        QVERIFY(ui().showDubsList);
        // Without an argument the dubs list is not treated as something to close: the call returns
        // false and leaves it open. Passing true includes it.
        QVERIFY(!ui().closeActiveOverlay());
        QVERIFY(ui().closeActiveOverlay(true));
        QVERIFY(!ui().showDubsList);
    }

    void enhancementSettingsNeedAnEngineThatEnhances()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(p.canConfigureAnimeEnhancement());
        ui().toggleAnimeEnhancementSettings(true);
        // Opening the enhancement settings opens the player settings panel with them.
        QVERIFY(ui().showAnimeEnhancementSettings && ui().showPlayerSettings);
        p.animeEnhancementAvailable = false;
        // Once enhancement is unavailable, a request to open closes the settings that were still
        // showing.
        ui().toggleAnimeEnhancementSettings(true);
        QVERIFY(!ui().showAnimeEnhancementSettings);
        QSignalSpy changed(&ui(), &ChangeNotifier::changed);
        // Refused again, but now nothing is open, so nothing changes and no notification may be
        // sent.
        ui().toggleAnimeEnhancementSettings(true);
        QCOMPARE(changed.count(), 0);
    }

    void theScrubPreview()
    {
        f_->makePlayer();
        QSignalSpy changed(&ui(), &ChangeNotifier::changed);
        // A scrub past the beginning is clamped, so -5 ms is stored as 0. The update to 0 that
        // follows equals the stored value and is not announced, which leaves one notification for
        // the two calls.
        ui().updateScrubPreview(Ms(-5));
        QCOMPARE(ui().scrubPreviewPosition, std::optional(Ms(0)));
        ui().updateScrubPreview(Ms(0));
        QCOMPARE(changed.count(), 1);
        ui().clearScrubPreview();
        QVERIFY(!ui().isScrubPreviewActive && !ui().scrubPreviewPosition);
    }

    void theDubStateClosesOverlaysThroughItsHooks()
    {
        startPlaying();
        // A second dub state, separate from the fixture's and tied to the same interface only
        // through its hooks, so any overlay that closes below was closed by them.
        DubsProvider dubs(5, dubsPlayerInterfaceHooks(&ui()));
        dubs.episodes = f_->dubs->episodes;
        dubs.currentEpisode = dubs.episodes.first();
        dubs.currentStudio = f_->dubs->currentStudio;
        ui().toggleDubsList(true);
        // Set directly, so that both overlays are open together when resetDub runs.
        ui().showFullscreenEpisodesSelector = true;
        dubs.resetDub();
        QVERIFY(!ui().showDubsList);
        QVERIFY(!ui().showFullscreenEpisodesSelector);
        // From here on ui() must not be called, as it dereferences the pointer just cleared. The
        // last resetDub passes by not touching the destroyed interface.
        f_->ui.reset(); // hooks of a page that is gone do nothing
        dubs.resetDub();
    }

    void linksAreSetOnce()
    {
        f_->makePlayer();
        // makePlayer has already linked the interface, so a second link is refused even though it
        // passes the fixture's own dub state.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ui().setDubsProvider(f_->dubs.get()));
        PlayerInterfaceProvider unlinked;
        // An interface that was never linked throws when its timer is restarted, so a forgotten
        // link shows at once.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, unlinked.resetHideTimer());
    }
};

QTEST_MAIN(TestPlayerInterface)
#include "tst_player_interface.moc"
