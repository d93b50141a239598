/*
 * Turns canvas sizes, counts and weights into positions, lengths and colours for the pie, the
 * radar and the bars. Nothing is kept between calls, so the same input gives the same result on
 * every repaint. The pie's slices build on its radius, and the two bar colours on the shared
 * blend.
 */
#include "user_profile_page/widgets/charts/chart_geometry.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace ChartGeometry {

qreal pieRadius(QSizeF canvas)
{
    return canvas.height() / 2 / 1.5;
}

QList<PieSlice> pieSlices(QSizeF canvas, const QList<QPair<UserAnimeState, qint64>>& counts)
{
    // Negative counts weigh nothing here or in the sweep, which keeps each sweep between 0 and 2π.
    // Counts 3, 1, 0 give 3π/2, π/2 and 0; the empty slice still gets a label position.
    qint64 total = 0;
    for (const auto& c : counts)
        total += std::max<qint64>(0, c.second);
    if (total <= 0)
        return {};
    const QPointF centre(canvas.width() / 2, canvas.height() / 2);
    const qreal R = pieRadius(canvas);
    QList<PieSlice> out;
    qreal start = 0;
    for (const auto& [status, count] : counts) {
        PieSlice s;
        s.status = status;
        s.count = count;
        s.start = start;
        s.sweep = qreal(std::max<qint64>(0, count)) / qreal(total) * 2 * M_PI;
        const qreal mid = start + s.sweep / 2;
        s.inner = centre + QPointF(std::cos(mid), std::sin(mid)) * R;
        s.outer = centre + QPointF(std::cos(mid), std::sin(mid)) * (R + kPieLabelReach);
        out.append(s);
        start += s.sweep;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < out.size(); ++i) {
            QPointF& p = out[i].outer;
            for (int j = 0; j < out.size(); ++j) {
                if (j == i)
                    continue;
                const QPointF o = out[j].outer;
                if (o.y() - kLabelGapY < p.y() && p.y() < o.y() + kLabelGapY && o.x() - kLabelGapX < p.x() &&
                    p.x() < o.x() + kLabelGapX) {
                    // At equal heights the label goes up. A move of 50 clears the gap of 35 to
                    // that label but may land near another, which the second pass checks.
                    p.setY(p.y() > o.y() ? o.y() + kLabelMove : o.y() - kLabelMove);
                    break;
                }
            }
        }
    }
    return out;
}

qreal radarRadius(QSizeF canvas)
{
    return 0.96 * canvas.width() / 2;
}

QList<qreal> radarRadii(const QList<double>& weights, qreal rimRadius, qreal progress)
{
    double largest = 0;
    // An infinite weight would otherwise become the largest and shrink the finite ones to 0.
    for (double w : weights)
        if (std::isfinite(w))
            largest = std::max(largest, w);
    if (largest <= 0)
        return {};
    QList<qreal> out;
    for (double w : weights)
        out << (std::isfinite(w) ? std::max(0.0, w) : 0.0) / largest * rimRadius * progress * kRadarDataReach;
    return out;
}

qreal radarAngle(int i, int n)
{
    return n > 0 ? 2 * M_PI * i / n : 0;
}

bool radarLabelOnRight(int i, int n)
{
    // With five axes, 0, 1 and 4 count as right, 2 and 3 as left.
    return i <= n / 4.0 || i >= n / 1.25;
}

qreal barLength(qreal canvasWidth, qint64 count, qint64 largest)
{
    if (largest <= 0)
        return 0;
    return (canvasWidth - 60) * qreal(count) / qreal(largest);
}

QColor blend(const QColor& base, const QColor& over)
{
    const qreal a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + base.redF() * (1 - a), over.greenF() * a + base.greenF() * (1 - a),
                            over.blueF() * a + base.blueF() * (1 - a), base.alphaF() + a * (1 - base.alphaF()));
}

QColor barStartColor(const QColor& highlight, int row)
{
    QColor red(0xF4, 0x43, 0x36);
    // Row 9 gets alpha 207; the value stays within 255 up to row 11.
    red.setAlpha(int(std::lround(row * 0.09 * 255)));
    return blend(highlight, red);
}

QColor barEndColor(int row)
{
    QColor red(0xF4, 0x43, 0x36);
    red.setAlpha(int(std::lround(row * 0.05 * 255)));
    return blend(QColor(0xFF, 0xD5, 0x4F), red);
}

} // namespace ChartGeometry
