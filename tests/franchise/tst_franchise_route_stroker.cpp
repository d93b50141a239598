// Route strokes laid strip by strip: the picture equals one stroke of the whole line (wavy and
// straight trunks across the view, a rounded corner, a line running back over itself, faded and
// wide pens, dashes, a painter offset into its window), long lines are stroked in strips, and a
// painter that scales strokes the line whole.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>
#include <cmath>

#include "anime_description_page/franchise/widgets/franchise_route_stroker.h"

namespace tst_franchise_route_stroker_detail {

constexpr QSize kView(1280, 720);

// One straight stretch of a route. continues is false on the first stretch of a run, so one list
// can hold several lines that must not be joined.
struct Piece {
    QPointF from;
    QPointF to;
    bool continues;
};

FranchiseStrokeRuns runsOf(const QList<Piece>& pieces)
{
    FranchiseStrokeRuns runs;
    for (const Piece& p : pieces)
        runs.add(p.from, p.to, p.continues);
    return runs;
}

// A polyline through `points` as joined pieces.
QList<Piece> line(const QList<QPointF>& points)
{
    QList<Piece> pieces;
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        pieces.append(Piece{points[i], points[i + 1], i > 0});
    return pieces;
}

// Runs from x = -20 to x = 1300, past both sides of the 1280 wide view, so both line ends fall
// outside the clip. The phase grows by 0.05 per step, so steps sets the bend as well as the
// density: 40 steps cover 2 radians, 300 cover 15.
QList<QPointF> wave(double y, double amplitude, int steps)
{
    QList<QPointF> points;
    for (int i = 0; i <= steps; ++i)
        points.append(QPointF(-20 + i * 1320.0 / steps, y + amplitude * std::sin(i * 0.05)));
    return points;
}

// A horizontal run that turns down through a rounded corner (7 points) and falls to the bottom.
QList<QPointF> corner()
{
    QList<QPointF> points{{30, 200}, {600, 200}};
    for (int i = 1; i <= 7; ++i) {
        // Steps of 11.25 degrees. The angles 0 and 90 are left out because they would repeat (600,
        // 200) and (612, 212), which the list gets anyway.
        const double a = i * M_PI / 2 / 8;
        points.append(QPointF(600 + 12 * std::sin(a), 212 - 12 * std::cos(a)));
    }
    points.append({612, 212});
    points.append({612, 700});
    return points;
}

// Reads points and joined in parallel. An unjoined point opens a new subpath, so separate runs get
// no line between them in the reference picture.
QPainterPath pathOf(const FranchiseStrokeRuns& runs)
{
    QPainterPath path;
    for (std::size_t k = 0; k < runs.points.size(); ++k) {
        if (runs.joined[k])
            path.lineTo(runs.points[k]);
        else
            path.moveTo(runs.points[k]);
    }
    return path;
}

QImage background(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 42, 54));
    return image;
}

// Takes the worst single channel of the worst pixel, not an average, so one bad pixel is enough to
// show. Both images must have the same size, as b is read at a's coordinates.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

QPen penOf(QColor color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace tst_franchise_route_stroker_detail
using namespace tst_franchise_route_stroker_detail;

class TestFranchiseRouteStroker : public QObject {
    Q_OBJECT

private slots:
    void stripsGiveThePictureOfOneStroke_data()
    {
        QTest::addColumn<QList<Piece>>("pieces");
        QTest::addColumn<QPen>("pen");
        QTest::addColumn<QPoint>("offset"); // where the view sits in the painted image
        QTest::addColumn<bool>("stripped");

        // Slightly translucent, so a spot painted twice comes out different from one painted once.
        const QColor blue(110, 170, 255, 242);
        QTest::newRow("wavy trunk across the view") << line(wave(300, 20, 100)) << penOf(blue, 2.0) << QPoint() << true;
        QTest::newRow("gently bent trunk, wide pen") << line(wave(400, 4, 40)) << penOf(blue, 2.6) << QPoint() << true;
        QTest::newRow("faded thin-wide pen") << line(wave(500, 60, 300)) << penOf(QColor(255, 140, 90, 70), 1.2) << QPoint()
                                             << true;
        QTest::newRow("rounded corner") << line(corner()) << penOf(blue, 2.2) << QPoint() << true;
        QList<Piece> crossing = line(wave(300, 80, 60));
        QList<Piece> back = line({{1250, 250}, {700, 330}, {40, 260}});
        // The appended run has to start unjoined, or it would be tied to the wave's end at x =
        // 1300.
        back.first().continues = false;
        crossing.append(back);
        QTest::newRow("two runs crossing") << crossing << penOf(QColor(120, 230, 160, 180), 2.0) << QPoint() << true;
        QList<Piece> dashes;
        // Each dash is 6 long with a gap of 4.4, and none continues the one before. The two dash
        // rows share this geometry, so only the pen width, 1.5 against 0.84, separates their
        // expected results.
        for (int i = 0; i < 120; ++i)
            dashes.append(Piece{QPointF(10 + i * 10.4, 600 + i * 0.3), QPointF(16 + i * 10.4, 600 + i * 0.3), false});
        QTest::newRow("wide dashes") << dashes << penOf(blue, 1.5) << QPoint() << true;
        QTest::newRow("thin dashes") << dashes << penOf(blue, 0.84) << QPoint() << false;
        QTest::newRow("view offset in its window") << line(wave(300, 20, 100)) << penOf(blue, 2.0) << QPoint(37, 21) << true;
        const double shortSpan = FranchiseRouteStroker::kMinStripped - 8;
        QTest::newRow("short line") << line({{100, 100}, {100 + shortSpan / 2, 110}, {100 + shortSpan, 140}}) << penOf(blue, 2.0)
                                    << QPoint() << false;
    }
    // Strokes the same runs once as a single path and once through the stroker, then compares the
    // two images, so no stored picture is needed.
    void stripsGiveThePictureOfOneStroke()
    {
        QFETCH(QList<Piece>, pieces);
        QFETCH(QPen, pen);
        QFETCH(QPoint, offset);
        QFETCH(bool, stripped);
        const FranchiseStrokeRuns runs = runsOf(pieces);
        // Leaves a margin as wide as the offset on every side: an offset of (37, 21) gives a
        // canvas of 1354 × 762.
        const QSize canvas = kView + QSize(offset.x(), offset.y()) * 2;

        QImage whole = background(canvas);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            // Set before the translate, so the rectangle is in image coordinates; after it, the
            // offset would count twice.
            p.setClipRect(QRect(offset, kView));
            p.translate(offset);
            p.setPen(pen);
            p.drawPath(pathOf(runs));
        }
        QImage strips = background(canvas);
        FranchiseRouteStroker stroker;
        int laid = 0;
        for (int round = 0; round < 2; ++round) { // the second stroke reuses the buffers
            // A fresh background each round, since translucent strokes would otherwise add up.
            // Only the second round's picture and return value are checked.
            strips = background(canvas);
            QPainter p(&strips);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipRect(QRect(offset, kView));
            p.translate(offset);
            laid = stroker.stroke(p, runs, pen, kView);
        }
        QCOMPARE(laid > 0, stripped);
        const int worst = largestDifference(whole, strips);
        // With the alpha 70 pen, a fully covered pixel's red goes from 40 to about 99 when painted
        // once and 142 when painted twice, far beyond this tolerance.
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("differs by %1").arg(worst)));
    }

    // The wave has the same shape and pen width as the first data row, which expects strips; here
    // the scale calls for a return of 0. Only that value is checked, not the picture.
    void scaledPainterStrokesTheLineWhole()
    {
        const FranchiseStrokeRuns runs = runsOf(line(wave(150, 20, 100)));
        QImage image = background(kView);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(0.5, 0.5);
        FranchiseRouteStroker stroker;
        QCOMPARE(stroker.stroke(p, runs, penOf(Qt::white, 2.0), kView), 0);
    }
};

QTEST_MAIN(TestFranchiseRouteStroker)
#include "tst_franchise_route_stroker.moc"
