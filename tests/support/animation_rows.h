#pragma once
// A table check of frame-clock animations: each row makes one change and names the quantities it
// should move; the check reads them at mid-time and after the end on the manual clock.
#include <QString>
#include <functional>
#include <vector>

#include "utils/clock.h"

namespace testsupport {

// One animated quantity: what it reads and what it should be at time fraction t of its run.
// `durationMs` 0 means the row's; a longer or shorter run of the same change names its own.
struct AnimatedProbe {
    QString what;
    std::function<double()> value;
    std::function<double(double t)> expected;
    int durationMs = 0;
};

// A change that starts an animation of `durationMs`, read at mid-time and at the end.
struct AnimationRow {
    QString name;
    std::function<void()> start;
    int durationMs;
    std::vector<AnimatedProbe> probes;
};

// Runs each row on the manual clock (no other frame callback may be running at its start): the
// probes at the last frame before the row's mid-time and after the longest run's end; then lets
// every run end. Frames fall every FrameTicker::frameIntervalMs() after the start, so t is a whole
// number of frames over the probe's duration. Fails the current test on the first wrong value
// (check QTest::currentTestFailed() after it).
void checkAnimationRows(ManualClock& clock, const std::vector<AnimationRow>& rows);

} // namespace testsupport
