// Playback controls: seek steps and their badge sum, clamping to the engine's or the web player's
// duration, the speed cycle and the hold speed, the volume cycle and steps, the picture fit, the
// 400 ms write of speed and volume (also on close), and stored values read back as defaults when
// they are out of range.
#include <QtTest>

#include "anime_description_page/providers/player/video_player_playback_coordinator.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using namespace std::chrono_literals;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

class TestPlaybackControls : public QObject {
    Q_OBJECT

private:
    // Declared before the fixture so that it is also destroyed after it: the player is built and
    // torn down while the manual clock is in place.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

    VideoPlayerProvider& opened()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1/720.mp4"));
        auto& p = f_->makePlayer();
        // QVERIFY returns from the enclosing function without a value, which a function returning
        // a reference can't do, hence the lambda. A failure is recorded, but the caller still gets
        // the player and runs on.
        [&] { QVERIFY(testsupport::run(p.initializeController())); }();
        return p;
    }

    // The stored values once every pending write has landed.
    std::pair<double, double> stored()
    {
        // Leaves the manual clock alone: a change still waiting out its 400 ms is not written, and
        // the old values come back. The checks made before the delay ends depend on this.
        testsupport::run(SharedPrefs::instance().whenWritten());
        return {SharedPrefs::instance().playerPlaybackSpeed(), SharedPrefs::instance().playerVolume()};
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // The fixture goes first, while its clock still exists.
        f_.reset();
        clock_.reset();
    }

    void seekStepsSumUntilTheDirectionChanges()
    {
        auto& p = opened();
        f_->engine().position.setValue(60s);
        p.seekForward(10);
        QCOMPARE(p.seekOffsetSeconds, 10);
        p.seekForward(10);
        QCOMPARE(p.seekOffsetSeconds, 20);
        p.seekForward(-10);
        QCOMPARE(p.seekOffsetSeconds, -10);
        // Each step counts from the previous target: 60 + 10 + 10 - 10 gives 70 s. Counting from
        // the starting position would give 50 s. Only the badge starts over when the direction
        // changes.
        QCOMPARE(f_->engine().calls.filter("seekTo").last(), QStringLiteral("seekTo 70000"));
        clock_->clock().advance(VideoPlayerPlaybackCoordinator::kSeekBadgeMs);
        QCOMPARE(p.seekOffsetSeconds, 0);
    }

    void seeksAreClampedToTheKnownDuration_data()
    {
        // A duration of 0 means unknown, and the test then leaves it unset. With neither duration
        // known there is no upper limit, so 9,000,000 ms passes through unchanged.
        QTest::addColumn<qint64>("engineDurationMs");
        QTest::addColumn<qint64>("webDurationMs");
        QTest::addColumn<qint64>("targetMs");
        QTest::addColumn<qint64>("seekMs");
        QTest::newRow("past the end") << qint64(100'000) << qint64(0) << qint64(150'000) << qint64(100'000);
        QTest::newRow("before the start") << qint64(100'000) << qint64(0) << qint64(-5'000) << qint64(0);
        QTest::newRow("no duration, far ahead") << qint64(0) << qint64(0) << qint64(9'000'000) << qint64(9'000'000);
        QTest::newRow("web player duration") << qint64(0) << qint64(50'000) << qint64(60'000) << qint64(50'000);
    }
    void seeksAreClampedToTheKnownDuration()
    {
        QFETCH(qint64, engineDurationMs);
        QFETCH(qint64, webDurationMs);
        QFETCH(qint64, targetMs);
        QFETCH(qint64, seekMs);
        auto& p = f_->makePlayer();
        if (engineDurationMs)
            f_->engine().duration.setValue(Ms(engineDurationMs));
        if (webDurationMs)
            p.webPlayerDuration = Ms(webDurationMs);
        QVERIFY(testsupport::run(p.seekTo(Ms(targetMs))));
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("seekTo %1").arg(seekMs));
    }

    void aStepBackNearTheStartSeeksToZero()
    {
        auto& p = opened();
        // 3 s - 10 s would be -7 s; the target stops at 0.
        f_->engine().position.setValue(3s);
        p.seekForward(-10);
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("seekTo 0"));
    }

    void theSpeedCycleAndTheHoldSpeed()
    {
        auto& p = opened();
        // Starts from 1.0, wraps from 2.0 to 0.75 and ends where it began.
        const QList<double> cycle{1.25, 1.5, 1.75, 2.0, 0.75, 1.0};
        for (double expected : cycle) {
            p.togglePlaybackSpeed();
            QCOMPARE(p.playbackSpeed, expected);
            QCOMPARE(f_->engine().rate, expected);
        }
        // A speed outside the cycle goes to 1.0, not to the next higher step, 1.25.
        p.setPlaybackSpeed(1.1);
        p.togglePlaybackSpeed();
        QCOMPARE(p.playbackSpeed, 1.0);

        p.setPlaybackSpeed(1.25);
        // The hold speed multiplies the chosen one, 1.25 * 2.0 = 2.5, and reaches only the engine.
        // The chosen speed stays 1.25, so that is what releasing restores and what gets stored.
        p.setTempPlaybackSpeed(2.0);
        QCOMPARE(f_->engine().rate, 2.5);
        QCOMPARE(p.playbackSpeed, 1.25);
        p.setTempPlaybackSpeed(std::nullopt);
        QCOMPARE(f_->engine().rate, 1.25);
        clock_->clock().advance(VideoPlayerPlaybackCoordinator::kPersistDelayMs);
        QCOMPARE(stored().first, 1.25);
    }

    void volumeToggleAndSteps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("toggled");
        QTest::addColumn<double>("up");
        QTest::addColumn<double>("down");
        // The levels are 0, 0.5 and 1. The toggle moves up through them and wraps to 0, while a
        // value between levels goes straight to 0. Steps go to the nearest level on their side, so
        // 0.7 gives 1.0 or 0.5, and they stop at the ends.
        QTest::newRow("muted") << 0.0 << 0.5 << 0.5 << 0.0;
        QTest::newRow("half") << 0.5 << 1.0 << 1.0 << 0.0;
        QTest::newRow("full") << 1.0 << 0.0 << 1.0 << 0.5;
        QTest::newRow("0.3") << 0.3 << 0.0 << 0.5 << 0.0;
        QTest::newRow("0.7") << 0.7 << 0.0 << 1.0 << 0.5;
    }
    void volumeToggleAndSteps()
    {
        QFETCH(double, from);
        QFETCH(double, toggled);
        QFETCH(double, up);
        QFETCH(double, down);
        auto& p = opened();
        // Sets both the engine's and the preferred volume, since each action changes them and the
        // next must start from the same value.
        const auto reset = [&] {
            f_->engine().volume.setValue(from);
            p.preferredVolume = from;
        };
        reset();
        p.toggleVolume();
        QCOMPARE(p.preferredVolume, toggled);
        QCOMPARE(f_->engine().volume.value(), toggled);
        reset();
        p.adjustVolumeStep(1);
        QCOMPARE(p.preferredVolume, up);
        reset();
        // The argument 0 means one step down, not no step.
        p.adjustVolumeStep(0);
        QCOMPARE(p.preferredVolume, down);
        p.setVolume(7.0);
        QCOMPARE(p.preferredVolume, 1.0);
    }

    void theFitCyclesAndIsStoredAtOnce()
    {
        auto& p = opened();
        QCOMPARE(p.stretchMode, 1);
        p.toggleStretch();
        QCOMPARE(p.stretchMode, 2);
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("setResize %1").arg(int(ResizeMode::fill)));
        p.toggleStretch();
        QCOMPARE(p.stretchMode, 3);
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("setResize %1").arg(int(ResizeMode::cover)));
        p.toggleStretch();
        QCOMPARE(p.stretchMode, 1);
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("setResize %1").arg(int(ResizeMode::contain)));
        // The clock is never advanced here, so the fit can't be waiting for the delay that speed
        // and volume have.
        testsupport::run(SharedPrefs::instance().whenWritten());
        QCOMPARE(SharedPrefs::instance().stretchVideo(), 1);
    }

    void changesAreWrittenOnce400MsAfterTheLast()
    {
        auto& p = opened();
        p.setVolume(0.2);
        clock_->clock().advance(300);
        p.setVolume(0.3);
        clock_->clock().advance(300);
        p.setPlaybackSpeed(1.5);
        // 600 ms after the first change nothing is written, because each change restarts the one
        // delay that speed and volume share. The last change came at 600 ms, so the write is due
        // at 1000 ms: still absent at 999, then both values land together.
        QCOMPARE(stored(), std::make_pair(1.0, 1.0));
        clock_->clock().advance(399);
        QCOMPARE(stored(), std::make_pair(1.0, 1.0));
        clock_->clock().advance(1);
        QCOMPARE(stored(), std::make_pair(1.5, 0.3));
    }

    void closingThePageWritesAPendingChange()
    {
        auto& p = opened();
        p.setVolume(0.4);
        clock_->clock().advance(100);
        // Only 100 of the 400 ms have passed and the clock doesn't move again, so the write has to
        // come from dispose itself.
        p.dispose();
        QCOMPARE(stored().second, 0.4);
    }

    void storedValuesOutOfRangeReadAsDefaults_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("stretch");
        QTest::addColumn<double>("readSpeed");
        QTest::addColumn<double>("readVolume");
        QTest::addColumn<int>("readStretch");
        // Volume is clamped to its nearer bound, 4.0 to 1.0 and -1.0 to 0.0. An out-of-range speed
        // becomes 1.0 instead, even when too slow, and a fit outside 1 to 3 becomes 1. NaN reads
        // as 1.0 for both.
        QTest::newRow("in range") << 1.75 << 0.25 << 3 << 1.75 << 0.25 << 3;
        QTest::newRow("too fast, too loud, unknown fit") << 8.0 << 4.0 << 7 << 1.0 << 1.0 << 1;
        QTest::newRow("too slow, negative, zero fit") << 0.1 << -1.0 << 0 << 1.0 << 0.0 << 1;
        QTest::newRow("not finite") << std::nan("") << std::nan("") << -2 << 1.0 << 1.0 << 1;
    }
    void storedValuesOutOfRangeReadAsDefaults()
    {
        QFETCH(double, speed);
        QFETCH(double, volume);
        QFETCH(int, stretch);
        QFETCH(double, readSpeed);
        QFETCH(double, readVolume);
        QFETCH(int, readStretch);
        auto& prefs = SharedPrefs::instance();
        testsupport::run(prefs.setPlayerPlaybackSpeed(speed));
        testsupport::run(prefs.setPlayerVolume(volume));
        testsupport::run(prefs.setStretchVideo(stretch));
        // Made only after the three writes have finished; its fields are checked without
        // initializeController, so they must be filled by then.
        auto& p = f_->makePlayer();
        QCOMPARE(p.playbackSpeed, readSpeed);
        QCOMPARE(p.preferredVolume, readVolume);
        QCOMPARE(p.stretchMode, readStretch);
    }
};

QTEST_MAIN(TestPlaybackControls)
#include "tst_playback_controls.moc"
