// The franchise legend's chips through real clicks on a manual clock: hiding a kind dims its chip
// from 1 to 0.35 over 150 ms (linearly) and strikes its label from the middle of the run on;
// showing it again runs back, from wherever a run had got to; a chip seen for the first time takes
// its look at once.
#include <QSet>
#include <QtTest>

#include "anime_description_page/franchise/widgets/franchise_legend.h"
#include "components/animation/kit_animation.h"
#include "franchise_fixture.h"
#include "utils/clock.h"

using namespace franchise_fixture;
using T = FranchiseRelationType;

class TestFranchiseLegend : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedManualClock> clock_;
    FranchiseGraph graph_;
    QSet<T> hidden_;
    std::unique_ptr<FranchiseLegend> legend_;

    // The legend wired the way the franchise page wires it: a tap toggles the kind and the page
    // hands the legend its new state.
    void refresh()
    {
        legend_->setState(&graph_, hidden_, false, [this](T t) {
            if (!hidden_.remove(t))
                hidden_.insert(t);
            refresh();
        }, [] {});
    }
    const FranchiseLegend::Chip& chip(T type) const
    {
        for (const auto& c : legend_->chips()) {
            if (c.type == type)
                return c;
        }
        qFatal("no chip");
    }
    void clickChip(T type) { QTest::mouseClick(legend_.get(), Qt::LeftButton, {}, chip(type).rect.center().toPoint()); }
    // Moves the clock on by `n` frames of the kit's ticker; the time since the click goes to `at`.
    void frames(qint64& at, int n)
    {
        const qint64 step = FrameTicker::frameIntervalMs();
        (*clock_)->advance(step * n);
        at += step * n;
    }
    static double dimmedAfter(qint64 ms) { return 1 - (1 - FranchiseLegend::kHiddenOpacity) * double(ms) / 150.0; }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        graph_ = graphOf({{1, 0}, {2, 1, T::sequel, 2001}, {3, 1, T::sideStory, 2002}}, 1);
        hidden_ = {T::sideStory};
        legend_ = std::make_unique<FranchiseLegend>();
        legend_->resize(600, 40);
        refresh();
        legend_->show();
    }
    void cleanup()
    {
        legend_.reset();
        clock_.reset();
    }

    void aChipSeenFirstTakesItsLookAtOnce()
    {
        QCOMPARE(chip(T::sideStory).opacity(), FranchiseLegend::kHiddenOpacity);
        QVERIFY(chip(T::sideStory).struckThrough());
        QCOMPARE(chip(T::sequel).opacity(), 1.0);
        QVERIFY(!chip(T::sequel).struckThrough());
    }

    void hidingAKindDimsAndStrikesOver150ms()
    {
        qint64 at = 0;
        clickChip(T::sequel);
        QVERIFY(hidden_.contains(T::sequel));
        QVERIFY(chip(T::sequel).hidden);
        QCOMPARE(chip(T::sequel).opacity(), 1.0); // nothing jumps on the click
        frames(at, 3);
        QVERIFY(at < 75);
        QVERIFY(qAbs(chip(T::sequel).opacity() - dimmedAfter(at)) < 1e-9);
        QVERIFY(!chip(T::sequel).struckThrough());
        frames(at, 2);
        QVERIFY(at >= 75 && at < 150);
        QVERIFY(qAbs(chip(T::sequel).opacity() - dimmedAfter(at)) < 1e-9);
        QVERIFY(chip(T::sequel).struckThrough());
        frames(at, 5);
        QVERIFY(at >= 150);
        QCOMPARE(chip(T::sequel).opacity(), FranchiseLegend::kHiddenOpacity);
        // The other chip did not move, and nothing ticks any more.
        QCOMPARE(chip(T::sideStory).opacity(), FranchiseLegend::kHiddenOpacity);
        QCOMPARE((*clock_)->pendingTimers(), 0);
    }

    void showingAgainMidWayRunsBackFromThere()
    {
        qint64 at = 0;
        clickChip(T::sideStory); // shown again: 0.35 → 1
        frames(at, 4);
        const double mid = chip(T::sideStory).opacity();
        QVERIFY(mid > 0.35 && mid < 1.0);
        clickChip(T::sideStory); // hidden again before the end
        QVERIFY(qAbs(chip(T::sideStory).opacity() - mid) < 1e-9); // from where it got to
        frames(at, 2);
        QVERIFY(chip(T::sideStory).opacity() < mid);
        frames(at, 10);
        QCOMPARE(chip(T::sideStory).opacity(), FranchiseLegend::kHiddenOpacity);
        QVERIFY(chip(T::sideStory).struckThrough());
    }
};

QTEST_MAIN(TestFranchiseLegend)
#include "tst_franchise_legend.moc"
