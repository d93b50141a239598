// The statistics charts and the activity grid as pure tables: pie labels after their de-overlap,
// radar radii (the largest weight at 0.8 R, all-zero weights drawing no data), bar lengths and
// colours, month layouts (weeks from Monday, leap February), pager slots and load triggers, and
// the day cell's size and alpha; plus a paint of each chart that must not fail on empty data.
#include <QPainter>
#include <QtTest>

#include "components/icons/app_icons.h"
#include "support/test_env.h"
#include "user_profile_page/widgets/activity/activity_layout.h"
#include "user_profile_page/widgets/charts/chart_geometry.h"
#include "user_profile_page/widgets/charts/profile_stats_charts.h"

using namespace ChartGeometry;

class TestProfileCharts : public QObject {
    Q_OBJECT

private slots:
    void pieLabelsAfterDeOverlap()
    {
        // 300 × 300: centre (150, 150), R = 100, labels 130 out.
        const QSizeF canvas(300, 300);
        QCOMPARE(pieRadius(canvas), 100.0);
        // A large completed share and two tiny ones whose labels sit next to each other at the end.
        const auto slices = pieSlices(canvas, {{UserAnimeState::completed, 98},
                                               {UserAnimeState::planToWatch, 1},
                                               {UserAnimeState::banned, 1}});
        QCOMPARE(slices.size(), 3);
        const qreal planMid = (98 + 0.5) / 100 * 2 * M_PI, banMid = (99 + 0.5) / 100 * 2 * M_PI;
        const QPointF planRaw(150 + std::cos(planMid) * 130, 150 + std::sin(planMid) * 130);
        const QPointF banRaw(150 + std::cos(banMid) * 130, 150 + std::sin(banMid) * 130);
        // The earlier label (plan) collides with ban and lies above it: it moves 50 above ban.
        QVERIFY(qAbs(slices[1].outer.y() - (banRaw.y() - 50)) < 1e-9);
        QCOMPARE(slices[1].outer.x(), planRaw.x());
        // Ban no longer collides and stays.
        QCOMPARE(slices[2].outer, banRaw);
        // Inner points keep the full sweep's middle on the rim.
        QVERIFY(qAbs(QLineF(QPointF(150, 150), slices[2].inner).length() - 100) < 1e-9);
    }

    // Each label carries its status's icon, its box's top-left corner at (ox − 4, oy − 25) right of
    // the centre and (ox − 16, oy − 25) left of it.
    void pieLabelsCarryTheStatusIcons()
    {
        const QSizeF canvas(300, 300);
        const QList<qint64> counts{50, 30, 20};
        QImage pie(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
        pie.fill(Qt::transparent);
        {
            QPainter p(&pie);
            ChartPainters::paintPie(p, canvas, counts, 1.0, Qt::white);
        }
        const auto slices = pieSlices(canvas, {{UserAnimeState::completed, 50},
                                               {UserAnimeState::planToWatch, 30},
                                               {UserAnimeState::banned, 20}});
        bool sawLeft = false, sawRight = false;
        for (const PieSlice& s : slices) {
            const bool right = s.outer.x() > 150;
            (right ? sawRight : sawLeft) = true;
            const QRectF box(s.outer + (right ? kPieIconOffsetRight : kPieIconOffsetLeft), QSizeF(kPieIconSize, kPieIconSize));
            QImage icon(canvas.toSize(), QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            {
                QPainter p(&icon);
                p.setRenderHint(QPainter::Antialiasing);
                AppIcons::paint(p, box, AppIcons::userAnimeState(s.status), stateColor(s.status));
            }
            int inked = 0, differing = 0;
            for (int y = int(box.top()); y < int(box.bottom()); ++y)
                for (int x = int(box.left()); x < int(box.right()); ++x) {
                    const QRgb want = icon.pixel(x, y);
                    if (qAlpha(want) > 200) {
                        ++inked;
                        if (qAbs(qRed(pie.pixel(x, y)) - qRed(want)) + qAbs(qGreen(pie.pixel(x, y)) - qGreen(want)) +
                                qAbs(qBlue(pie.pixel(x, y)) - qBlue(want)) > 60)
                            ++differing;
                    }
                }
            QVERIFY2(inked > 20, qPrintable(stateString(s.status)));
            QVERIFY2(differing <= inked / 10, qPrintable(QStringLiteral("%1: %2 of %3 icon pixels differ")
                                                              .arg(stateString(s.status)).arg(differing).arg(inked)));
        }
        QVERIFY(sawLeft && sawRight);
    }

    // On small windows the charts sit in tabs; tapping a label moves the pages there and the
    // indicator slides with them, ending under the label.
    void chartTabIndicatorSlides()
    {
        QWidget window;
        window.resize(400, 800);
        auto* charts = new ProfileStatsCharts(nullptr, &window);
        charts->setGeometry(0, 0, 400, 600);
        window.show();
        ChartsTabBar* bar = charts->tabBar();
        QVERIFY(bar);
        QVERIFY(testsupport::waitUntil([&] { return bar->width() > 0; }));
        QCOMPARE(bar->indicatorLeft(), ChartsTabBar::indicatorLeftFor(bar->width(), 0));
        const qreal start = ChartsTabBar::indicatorLeftFor(bar->width(), 0);
        const qreal end = ChartsTabBar::indicatorLeftFor(bar->width(), 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 5 / 6, bar->height() / 2));
        QCOMPARE(charts->currentTab(), 2);
        // Not in one jump: right after the tap the pages and the indicator are still where they were.
        QVERIFY(charts->tabPosition() < 2.0);
        QVERIFY(qAbs(bar->indicatorLeft() - start) < end - start);
        // On the way, the indicator goes with the pages (how many steps are seen depends on the load).
        QList<QPair<qreal, qreal>> seen;
        QVERIFY(testsupport::waitUntil([&] {
            seen.append({charts->tabPosition(), bar->indicatorLeft()});
            return charts->tabPosition() == 2.0;
        }, 3000));
        QVERIFY(testsupport::waitUntil([&] { return qAbs(bar->indicatorLeft() - end) < 0.5; }));
        for (const auto& [position, left] : seen) {
            if (position > 0.2 && position < 1.8)
                QVERIFY2(left > start && left < end, qPrintable(QStringLiteral("%1 at %2").arg(left).arg(position)));
        }
    }

    void pieZeroCounts()
    {
        const QSizeF canvas(300, 300);
        QVERIFY(pieSlices(canvas, {{UserAnimeState::completed, 0}, {UserAnimeState::planToWatch, 0}, {UserAnimeState::banned, 0}})
                    .isEmpty());
        // A zero count still gets its label, at the boundary angle.
        const auto slices = pieSlices(canvas, {{UserAnimeState::completed, 1}, {UserAnimeState::planToWatch, 0}, {UserAnimeState::banned, 1}});
        QCOMPARE(slices.size(), 3);
        QCOMPARE(slices[1].sweep, 0.0);
        QCOMPARE(slices[1].start, M_PI);
    }

    void radarRadiiTable_data()
    {
        QTest::addColumn<QList<double>>("weights");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<QList<qreal>>("radii");
        QTest::newRow("largest at 0.8 R") << QList<double>{4, 2, 1} << 1.0 << QList<qreal>{80, 40, 20};
        QTest::newRow("half way") << QList<double>{4, 2} << 0.5 << QList<qreal>{40, 20};
        QTest::newRow("all zero") << QList<double>{0, 0, 0} << 1.0 << QList<qreal>{};
        QTest::newRow("empty") << QList<double>{} << 1.0 << QList<qreal>{};
    }
    void radarRadiiTable()
    {
        QFETCH(QList<double>, weights);
        QFETCH(qreal, progress);
        QFETCH(QList<qreal>, radii);
        QCOMPARE(radarRadii(weights, 100, progress), radii);
    }

    void radarAxesAndLabelSides()
    {
        QCOMPARE(radarRadius(QSizeF(280, 280)), 0.96 * 140);
        QCOMPARE(radarAngle(1, 4), M_PI / 2);
        // With 5 genres: axes 0 and 1 (≤ 1.25) and 4 (≥ 4) on the right, 2 and 3 on the left.
        QList<bool> right;
        for (int i = 0; i < 5; ++i)
            right << radarLabelOnRight(i, 5);
        QCOMPARE(right, (QList<bool>{true, true, false, false, true}));
    }

    void barsTable()
    {
        QCOMPARE(barLength(300, 5, 10), 120.0);
        QCOMPARE(barLength(300, 10, 10), 240.0);
        QCOMPARE(barLength(300, 0, 0), 0.0);
        QCOMPARE(barRowTop(0), 45.5);
        QCOMPARE(barRowTop(9), 270.5);
        const QColor highlight(0xFF, 0xC1, 0x07);
        QCOMPARE(barStartColor(highlight, 0).rgb(), highlight.rgb());
        QCOMPARE(barEndColor(0).rgb(), QColor(0xFF, 0xD5, 0x4F).rgb());
        // Row 9: red at alpha round(0.81 × 255) = 207 over the highlight; round(0.45 × 255) = 115 over amber.
        const QColor start = barStartColor(highlight, 9);
        QVERIFY(qAbs(start.green() - (0x43 * 207 + 0xC1 * 48) / 255) <= 1);
        const QColor end = barEndColor(9);
        QVERIFY(qAbs(end.blue() - (0x36 * 115 + 0x4F * 140) / 255) <= 1);
        QVERIFY(start.green() < barStartColor(highlight, 4).green()); // lower scores are redder
    }

    void paintingEmptyDataDoesNotFail()
    {
        QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        ChartPainters::paintPie(p, QSizeF(300, 300), {0, 0, 0}, 1, Qt::white);
        ChartPainters::paintPentagram(p, QSizeF(300, 300), {{"Драма", 0}, {"Меха", 0}}, 1, Qt::yellow, Qt::white);
        ChartPainters::paintPentagram(p, QSizeF(300, 300), {}, 1, Qt::yellow, Qt::white);
        ChartPainters::paintBars(p, QSizeF(300, 300), {}, 1, Qt::white, Qt::yellow, Qt::gray, Qt::black);
        ChartPainters::paintBars(p, QSizeF(300, 300), {0, 0, 0}, 1, Qt::white, Qt::yellow, Qt::gray, Qt::black);
        p.end();
        // The grey disc of a profile without titles.
        QCOMPARE(img.pixelColor(150, 150 + 60).rgb(), QColor(0x42, 0x42, 0x42).rgb());
    }

    void monthLayouts_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("trailing");
        QTest::newRow("June 2026 starts Monday") << 2026 << 6 << 0 << 30 << 5;
        QTest::newRow("May 2026 ends Sunday") << 2026 << 5 << 4 << 31 << 0;
        QTest::newRow("February 2024 leap") << 2024 << 2 << 3 << 29 << 3;
        QTest::newRow("February 2026") << 2026 << 2 << 6 << 28 << 1;
    }
    void monthLayouts()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, leading);
        QFETCH(int, days);
        QFETCH(int, trailing);
        const auto m = ActivityLayout::monthLayout(year, month);
        QCOMPARE(m.leadingFillers, leading);
        QCOMPARE(m.days, days);
        QCOMPARE(m.trailingFillers, trailing);
        QCOMPARE((m.leadingFillers + m.days + m.trailingFillers) % 7, 0);
    }

    void pagerSlotsAndLoads()
    {
        using namespace ActivityLayout;
        QCOMPARE(monthsPerPage(500), 1);
        QCOMPARE(monthsPerPage(1000), 2);
        QCOMPARE(monthsPerPage(1500), 3);
        QCOMPARE(monthsPerLoad(500), 2);
        QCOMPARE(monthsPerLoad(1500), 3);
        // Large: page 0 shows months 2, 1, 0 left to right; page 1 shows 5, 4, 3.
        QCOMPARE((QList<int>{monthIndex(0, 0, 3), monthIndex(0, 1, 3), monthIndex(0, 2, 3)}), (QList<int>{2, 1, 0}));
        QCOMPARE(monthIndex(1, 0, 3), 5);
        // Small: two months loaded; page 1 shows the loaded previous month, page 2 loads the next batch.
        QVERIFY(!pageStartsLoad(1, 1, 2, false));
        QVERIFY(pageStartsLoad(2, 1, 2, false));
        QVERIFY(!pageStartsLoad(2, 1, 2, true));
        QCOMPARE(monthWidth(310, 1), 300.0);
        QCOMPARE(cellSize(300), 260.0 / 7);
    }

    void cellLevels()
    {
        using namespace ActivityLayout;
        const qreal s = 70;
        // One episode: inner square 0.6 × 1/8 of the cell; tapped it fades to alpha 0.25.
        QCOMPARE(innerSide(s, 1, 0), 0.6 * s / 8);
        QCOMPARE(fillAlpha(1, 0), 1.0);
        QCOMPARE(fillAlpha(1, 1), 0.25);
        // Eight or more: the largest square.
        QCOMPARE(innerSide(s, 8, 0), 0.6 * s);
        QCOMPARE(innerSide(s, 20, 0), 0.6 * s);
        QCOMPARE(innerSide(s, 8, 1), 0.8 * s - 1);
        QVERIFY(displayLevel(8) > 0.7);
        // No episodes: no fill at rest, and none while enlarged.
        QCOMPARE(innerSide(s, 0, 0), 0.0);
        QCOMPARE(fillAlpha(0, 1), 0.0);
        QCOMPARE(fillAlpha(0, 0), 0.0);
    }
};

QTEST_MAIN(TestProfileCharts)
#include "tst_profile_charts.moc"
