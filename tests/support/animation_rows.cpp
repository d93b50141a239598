/*
 * Drives the rows one after another over a shared frame ticker: start the change, step the manual
 * clock to a frame before the middle, compare, step past the longest run, compare again, then let
 * the ticker empty. The next row depends on that last step, because it fails if a run is still
 * active. QVERIFY2 returns from the function on a mismatch, so later rows are then skipped.
 */
#include "support/animation_rows.h"

#include <QtTest>
#include <algorithm>

#include "components/animation/kit_animation.h"

namespace testsupport {

void checkAnimationRows(ManualClock& clock, const std::vector<AnimationRow>& rows)
{
    const qint64 frame = FrameTicker::frameIntervalMs();
    for (const AnimationRow& row : rows) {
        QVERIFY2(FrameTicker::instance().activeCount() == 0, qPrintable(row.name + QStringLiteral(": a run left over")));
        row.start();
        // Integer division rounds down to a whole frame: with 16 ms frames, 250 ms gives 125 / 16
        // * 16 = 112.
        const qint64 mid = row.durationMs / 2 / frame * frame;
        qint64 longest = row.durationMs;
        for (const AnimatedProbe& probe : row.probes)
            longest = std::max<qint64>(longest, probe.durationMs);
        clock.advance(mid);
        for (const AnimatedProbe& probe : row.probes) {
            const QString what = row.name + QStringLiteral(" / ") + probe.what;
            // A probe shorter than the elapsed time is capped at its end: 112 ms into a 100 ms run
            // gives 1.0, not 1.12.
            const double t = std::min(1.0, double(mid) / (probe.durationMs > 0 ? probe.durationMs : row.durationMs));
            QVERIFY2(qAbs(probe.value() - probe.expected(t)) < 1e-6,
                     qPrintable(QStringLiteral("%1 at mid-time: %2, expected %3").arg(what).arg(probe.value()).arg(probe.expected(t))));
        }
        clock.advance(longest - mid + frame);
        for (const AnimatedProbe& probe : row.probes) {
            const QString what = row.name + QStringLiteral(" / ") + probe.what;
            QVERIFY2(qAbs(probe.value() - probe.expected(1.0)) < 1e-9,
                     qPrintable(QStringLiteral("%1 at the end: %2, expected %3").arg(what).arg(probe.value()).arg(probe.expected(1.0))));
        }
        // Longer runs started by the same change end before the next row.
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(frame);
    }
}

} // namespace testsupport
