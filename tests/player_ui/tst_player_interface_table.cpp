// The player interface state over operation sequences: after every step at most one slider is
// open, hidden controls hold no slider, at most one hide timer is pending; each row then checks
// the flags that are set at the end. Time is a ManualClock, so "wait" rows show the 3 s hide
// period and the extra period an open slider costs.
#include <QtTest>

#include "playback/player_fixture.h"
#include "utils/clock.h"

using playback_test::PlayerFixture;

// Rows drive this test as small scripts. apply turns each operation name into one call on the
// provider, the loop in sequences checks the shared rules after that call, and setFlags flattens
// the final state into a name list that is compared with the row's. The playing and enhances
// columns are written to the player before the first operation, because hiding and the enhancement
// panel depend on them. The last test follows one slider through its full timing and also counts
// change notifications, which the table does not.
class TestPlayerInterfaceTable : public QObject {
    Q_OBJECT

private:
    // Runs one named operation; false for an unknown name.
    static bool apply(PlayerInterfaceProvider& ui, ManualClock& clock, const QString& op)
    {
        // A trailing sign becomes the optional argument: "ui+" gives true, "ui-" gives false and a
        // bare "lock" gives no value. The difference matters, since "lock" and "lock+" end
        // differently under the settings panel.
        const auto arg = [&op]() -> std::optional<bool> {
            if (op.endsWith(u'+'))
                return true;
            if (op.endsWith(u'-'))
                return false;
            return std::nullopt;
        }();
        QString name = op;
        // The sign is cut only when one was found, so "settings+" is matched below as "settings".
        if (arg)
            name.chop(1);
        // A sign on an operation without an argument is dropped, so "hover+" would run as "hover".
        // A bare "enh" means open, because its call needs a definite bool. The digits after "wait"
        // are milliseconds: "wait2999" advances the clock by 2999, and text that is not a number
        // advances it by 0.
        if (name == u"ui")
            ui.togglePlayerInterface(arg);
        else if (name == u"hover")
            ui.showPlayerInterfaceOnPointerHover();
        else if (name == u"reset")
            ui.resetHideTimer();
        else if (name == u"speed")
            ui.toggleSpeedSlider(arg);
        else if (name == u"volume")
            ui.toggleVolumeSlider(arg);
        else if (name == u"closeSlider")
            ui.closeOpenSlider();
        else if (name == u"settings")
            ui.togglePlayerSettings(arg);
        else if (name == u"enh")
            ui.toggleAnimeEnhancementSettings(arg.value_or(true));
        else if (name == u"cast")
            ui.toggleCastMenu(arg);
        else if (name == u"dubs")
            ui.toggleDubsList(arg);
        else if (name == u"trailers")
            ui.toggleTrailersList(arg);
        else if (name == u"episodes")
            ui.toggleFullscreenEpisodesSelector(arg);
        else if (name == u"beforeEpisodeChange")
            ui.toggleEpisodesSelector();
        else if (name == u"lock")
            ui.toggleLock(arg);
        else if (name == u"close")
            ui.closeActiveOverlay(false);
        else if (name == u"closeAll")
            ui.closeActiveOverlay(true);
        else if (name.startsWith(u"wait"))
            clock.advance(name.mid(4).toLongLong());
        else
            return false;
        return true;
    }

    // The order of the add calls is part of the comparison, because string lists compare element
    // by element. Expected lists must follow it rather than the order of opening: dubs opened
    // before trailers is still written "trailers", "dubs". A flag added in the middle changes what
    // the rows have to list.
    static QStringList setFlags(const PlayerInterfaceProvider& ui)
    {
        QStringList out;
        const auto add = [&out](bool on, const char* name) {
            if (on)
                out << QString::fromLatin1(name);
        };
        add(ui.showPlayerInterface, "controls");
        add(ui.isLocked, "locked");
        add(ui.showPlayerSettings, "settings");
        add(ui.showTrailersList, "trailers");
        add(ui.showCastMenu, "cast");
        add(ui.showAnimeEnhancementSettings, "enh");
        add(ui.showDubsList, "dubs");
        add(ui.showFullscreenEpisodesSelector, "episodes");
        add(ui.showSpeedSlider, "speed");
        add(ui.showVolumeSlider, "volume");
        add(ui.hasHideTimer(), "timer");
        return out;
    }

private slots:
    void sequences_data()
    {
        // Each row streams its values in this column order, and the types must match the QFETCH
        // types in sequences.
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("episodes");
        QTest::addColumn<bool>("enhances");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;
        const L shown{"controls"};
        const L shownTimer{"controls", "timer"};

        QTest::newRow("new holder: controls up, no timer") << false << 3 << false << L{} << shown;
        // A reset while paused arms nothing, so even 10 s later the controls are up and "timer" is
        // absent.
        QTest::newRow("paused: no hide") << false << 3 << false << L{"reset", "wait10000"} << shown;
        // This row and the next bracket the edge: at 2999 ms the timer is still pending, at 3000
        // ms controls and timer are both gone.
        QTest::newRow("playing: hides after 3 s") << true << 3 << false << L{"reset", "wait2999"} << shownTimer;
        QTest::newRow("playing: hidden at 3 s") << true << 3 << false << L{"reset", "wait3000"} << L{};
        // At 3000 ms the expiry closes the speed slider instead of the controls and arms the timer
        // again, hence "timer" without "speed".
        QTest::newRow("slider costs one more period")
            << true << 3 << false << L{"reset", "speed", "wait3000"} << shownTimer;
        QTest::newRow("slider: hidden after the second period")
            << true << 3 << false << L{"reset", "volume", "wait3000", "wait3000"} << L{};
        // The first deadline is 3000 ms. Opening the slider at 2000 moves it to 5000, so at 4000
        // slider and controls are both still there.
        QTest::newRow("slider toggles restart the period")
            << true << 3 << false << L{"reset", "wait2000", "speed", "wait2000"} << L{"controls", "speed", "timer"};
        // There is no "reset" here, yet a timer is expected: opening a slider during playback arms
        // it.
        QTest::newRow("sliders exclude each other") << true << 3 << false << L{"speed", "volume"}
                                                    << L{"controls", "volume", "timer"};
        QTest::newRow("hiding closes the slider; showing shows none")
            << true << 3 << false << L{"volume", "ui-", "ui+"} << shownTimer;
        QTest::newRow("closeOpenSlider") << false << 3 << false << L{"speed", "closeSlider"} << shown;
        // Hovering at 2500 ms moves the deadline from 3000 to 5500, and the row ends at 5000.
        QTest::newRow("hover restarts the period")
            << true << 3 << false << L{"reset", "wait2500", "hover", "wait2500"} << shownTimer;
        QTest::newRow("hover shows hidden controls") << true << 3 << false << L{"ui-", "hover"} << shownTimer;
        // Opening settings comes last and must cancel the timer that "speed+" armed; the 10 s wait
        // would otherwise hide the controls.
        QTest::newRow("settings: closes every other overlay, no timer")
            << true << 3 << true << L{"cast+", "dubs+", "episodes+", "speed+", "settings+", "wait10000"}
            << L{"controls", "settings"};
        QTest::newRow("settings shows hidden controls") << true << 3 << false << L{"ui-", "settings+"}
                                                        << L{"controls", "settings"};
        // Closing the panel does not arm the timer by itself, so the wait changes nothing.
        QTest::newRow("settings closed: controls stay until the next restart")
            << true << 3 << false << L{"settings+", "settings-", "wait10000"} << shown;
        QTest::newRow("enhancement opens the settings panel")
            << true << 3 << true << L{"cast+", "dubs+", "volume+", "enh+"} << L{"controls", "settings", "enh"};
        // The refusal leaves the settings panel shut as well, and no timer is armed although the
        // video plays.
        QTest::newRow("enhancement refused without an engine that enhances")
            << true << 3 << false << L{"enh+"} << shown;
        QTest::newRow("closing settings closes enhancement") << true << 3 << true << L{"enh+", "settings-"}
                                                             << L{"controls"};
        QTest::newRow("cast keeps settings, closes enhancement and selector")
            << false << 3 << true << L{"enh+", "cast+"} << L{"controls", "settings", "cast"};
        QTest::newRow("cast closes the episode selector") << false << 3 << false << L{"episodes+", "cast+"}
                                                          << L{"controls", "cast"};
        QTest::newRow("dub and trailer lists live side by side")
            << false << 3 << true << L{"enh+", "episodes+", "dubs+", "trailers+"} << L{"controls", "trailers", "dubs"};
        // The dub list is gone at the end too, so the call closes it even when there is no
        // selector to open.
        QTest::newRow("one-episode list never opens the selector")
            << false << 1 << false << L{"dubs+", "episodes+"} << shown;
        // Opening the selector cancels the timer that "reset" had armed.
        QTest::newRow("selector holds the controls up") << true << 3 << false << L{"reset", "episodes+", "wait10000"}
                                                        << L{"controls", "episodes"};
        QTest::newRow("closing the selector restarts the period")
            << true << 3 << false << L{"episodes+", "episodes-", "wait3000"} << L{};
        QTest::newRow("before an episode change") << false << 3 << false << L{"dubs+", "episodes+", "beforeEpisodeChange"}
                                                  << shown;
        QTest::newRow("lock with controls shown") << false << 3 << false << L{"lock"} << L{"controls", "locked"};
        // With hidden controls a bare "lock" is spent on showing them; the row after this one
        // needs a second call to lock.
        QTest::newRow("lock with controls hidden only shows them")
            << false << 3 << false << L{"ui-", "lock"} << shown;
        QTest::newRow("second lock then locks") << false << 3 << false << L{"ui-", "lock", "lock"}
                                                << L{"controls", "locked"};
        // A bare "lock" is ignored while settings are open, but the explicit value in the next row
        // gets through.
        QTest::newRow("lock under the settings panel changes nothing")
            << false << 3 << false << L{"settings+", "lock"} << L{"controls", "settings"};
        QTest::newRow("lock with a value always applies") << false << 3 << false << L{"settings+", "lock+"}
                                                          << L{"controls", "locked", "settings"};
        // One call closes one overlay: the cast menu goes and the dub list stays.
        QTest::newRow("close: the cast menu before the dub list")
            << false << 3 << false << L{"dubs+", "cast+", "close"} << L{"controls", "dubs"};
        // "close" passes false and leaves the dub list alone; "closeAll" passes true and reaches
        // it.
        QTest::newRow("close: dub list only when asked") << false << 3 << false << L{"dubs+", "close"}
                                                         << L{"controls", "dubs"};
        QTest::newRow("closeAll: dub list") << false << 3 << false << L{"dubs+", "closeAll"} << shown;
        QTest::newRow("close: the selector last") << false << 3 << false << L{"episodes+", "close"} << shown;
    }

    void sequences()
    {
        QFETCH(bool, playing);
        QFETCH(int, episodes);
        QFETCH(bool, enhances);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, expected);

        // The clock is declared before the fixture so that timers made by the player and its
        // interface run on it, and so that it is destroyed after them.
        ScopedManualClock clock;
        PlayerFixture f;
        for (int i = 0; i < episodes; ++i)
            f.addEpisode(i + 1, std::nullopt, QStringLiteral("https://cdn.example/%1.mp4").arg(i + 1));
        auto& player = f.makePlayer();
        player.isPlaying = playing;
        player.animeEnhancementAvailable = enhances;
        // Timers already pending once the player exists are the baseline. Subtracting them leaves
        // the ones the operations add.
        const int otherTimers = clock->pendingTimers();
        PlayerInterfaceProvider& ui = *f.ui;

        for (const QString& op : ops) {
            QVERIFY2(apply(ui, clock.clock(), op), qPrintable(op));
            QVERIFY2(!(ui.showSpeedSlider && ui.showVolumeSlider), qPrintable(op));
            // Reads as an implication: if a slider is open, the controls must be shown.
            QVERIFY2(ui.showPlayerInterface || !(ui.showSpeedSlider || ui.showVolumeSlider), qPrintable(op));
            // Waits are left out because moving the clock can also fire timers counted in the
            // baseline.
            if (!op.startsWith(u"wait"))
                QVERIFY2(clock->pendingTimers() - otherTimers <= 1, qPrintable(op));
            // Beside the settings panel, the cast menu and the enhancement panel replace each
            // other.
            if (ui.showPlayerSettings)
                QVERIFY2(!ui.showCastMenu || !ui.showAnimeEnhancementSettings, qPrintable(op));
        }
        QCOMPARE(setFlags(ui), expected);
    }

    void theSliderPeriodIsExactlyThreeSeconds()
    {
        ScopedManualClock clock;
        PlayerFixture f;
        f.addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& player = f.makePlayer();
        player.isPlaying = true;
        PlayerInterfaceProvider& ui = *f.ui;
        // The spy is connected before the slider opens, so that the opening is the first of the
        // counted changes.
        QSignalSpy changes(&ui, &ChangeNotifier::changed);
        ui.toggleSpeedSlider(true);
        // Traced from the opening at 0 ms: at 3000 the slider closes and the timer restarts, at
        // 5999 the controls are still up, at 6000 they hide.
        clock->advance(PlayerInterfaceProvider::kHideControlsMs);
        QVERIFY(!ui.showSpeedSlider);
        QVERIFY(ui.showPlayerInterface);
        clock->advance(PlayerInterfaceProvider::kHideControlsMs - 1);
        QVERIFY(ui.showPlayerInterface);
        clock->advance(1);
        QVERIFY(!ui.showPlayerInterface);
        // Hiding must not arm another timer, or hidden controls would keep waking the provider.
        QVERIFY(!ui.hasHideTimer());
        QCOMPARE(changes.count(), 3); // opened, slider closed, controls hidden
    }
};

QTEST_MAIN(TestPlayerInterfaceTable)
#include "tst_player_interface_table.moc"
