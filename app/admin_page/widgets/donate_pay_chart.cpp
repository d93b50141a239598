/*
 * Draws donation totals as a line chart whose points glide to new heights. setPoints records where
 * each point stands, stores the new data and runs move_ from 0 to 1; every step repaints. shownY
 * mixes the old and new totals by that progress, while pointPosition gives the settled place.
 * Labels, grid and line all scale to maxY of the new points, so only the line and its dots move.
 */
#include "admin_page/widgets/donate_pay_chart.h"

#include <QDate>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

namespace donate_pay_chart_detail {

const QColor kAxisBlue(0x21, 0x96, 0xF3);
constexpr int kGridLines = 4;
constexpr double kDotRadius = 4;

// Whole values lose their decimals and others keep one: 250 gives "250" and 62.5 gives "62.5". The
// tolerance absorbs floating-point error from the division into grid steps.
QString valueLabel(double v)
{
    if (std::abs(v - std::round(v)) < 1e-9)
        return QString::number(qint64(std::llround(v)));
    return QString::number(v, 'f', 1);
}

} // namespace donate_pay_chart_detail

DonatePayChart::DonatePayChart(QWidget* parent) : QWidget(parent), move_(new KitAnimationController(kAnimationMs, this, 1.0))
{
    setObjectName(QStringLiteral("DonatePayChart"));
    setFixedHeight(kHeight);
    connect(move_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void DonatePayChart::setPoints(const QList<Point>& points)
{
    // Must be read before points_ and move_ change, because shownY depends on both. A change in
    // mid-animation therefore continues from the visible height: a point halfway from 0 to 100
    // starts again at 50. Points are matched by index, not by day, and additional ones rise from
    // 0.
    QList<double> from;
    for (int i = 0; i < points.size(); ++i)
        from.append(i < points_.size() ? shownY(i) : 0.0);
    points_ = points;
    fromY_ = from;
    // Back to the start only after fromY_ is in place, so that a repaint begins at the old
    // heights.
    move_->setValue(0);
    KitMotion::animateWhileVisible(move_, this, 1, kAnimationMs, KitCurves::linear);
    update();
}

double DonatePayChart::maxY() const
{
    // Starting from 0 gives an empty chart a maximum of 0 and keeps the scale from going negative.
    double top = 0;
    for (const Point& p : points_)
        top = std::max(top, p.total);
    return top;
}

QStringList DonatePayChart::bottomLabels() const
{
    QStringList out;
    for (const Point& p : points_) {
        const QDate date = QDate::fromString(p.day, QStringLiteral("yyyy-MM-dd"));
        // An unreadable day adds an empty label instead of being skipped, since paintEvent looks
        // labels up by point index. "2024-03-07" gives "7".
        out.append(date.isValid() ? QString::number(date.day()) : QString());
    }
    return out;
}

QRectF DonatePayChart::plotRect() const
{
    // At least 1 × 1, so a very narrow widget never yields a plot of negative size.
    return QRectF(kLeftReserved, 10, std::max(1, width() - kLeftReserved - 12), std::max(1, height() - kBottomReserved - 10));
}

double DonatePayChart::shownY(int index) const
{
    const double to = points_.at(index).total;
    const double from = index < fromY_.size() ? fromY_.at(index) : to;
    // From 50 to 200 at progress 0.5 this is 125.
    return from + (to - from) * move_->value();
}

QPointF DonatePayChart::pointPosition(int index) const
{
    const QRectF plot = plotRect();
    const int n = int(points_.size());
    // One point sits in the middle; otherwise x runs from 0 to n − 1 across the plot.
    const double x = n <= 1 ? plot.center().x() : plot.left() + plot.width() * index / double(n - 1);
    // When all totals are zero the divisor becomes 1, which avoids dividing by zero and leaves the
    // points on the base line.
    const double top = maxY() > 0 ? maxY() : 1;
    // Widget y grows downwards, so heights are subtracted from the bottom edge.
    const double y = plot.bottom() - plot.height() * std::clamp(points_.at(index).total / top, 0.0, 1.0);
    return QPointF(x, y);
}

void DonatePayChart::paintEvent(QPaintEvent*)
{
    using namespace donate_pay_chart_detail;
    if (points_.isEmpty())
        return;
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const double top = maxY() > 0 ? maxY() : 1;

    // Grid, value labels and border.
    QColor grid = theme.outlineColor;
    grid.setAlphaF(0.5);
    QFont small = theme.bodyTextStyle.font();
    small.setPixelSize(12);
    p.setFont(small);
    // Runs to kGridLines inclusive, giving five lines with both edges. With a maximum of 250 the
    // labels are 0, 62.5, 125, 187.5 and 250.
    for (int i = 0; i <= kGridLines; ++i) {
        const double y = plot.bottom() - plot.height() * i / kGridLines;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(theme.mutedTextColor);
        p.drawText(QRectF(0, y - 8, kLeftReserved - 6, 16), Qt::AlignRight | Qt::AlignVCenter, valueLabel(top * i / kGridLines));
    }
    const QStringList labels = bottomLabels();
    QFont bold = small;
    bold.setBold(true);
    p.setFont(bold);
    for (int i = 0; i < points_.size(); ++i) {
        const double x = pointPosition(i).x();
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(kAxisBlue);
        p.drawText(QRectF(x - 20, plot.bottom() + 6, 40, kBottomReserved - 12), Qt::AlignHCenter | Qt::AlignTop, labels.at(i));
    }
    p.setPen(QPen(theme.outlineColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    // The line and its dots, moving from their previous heights.
    QPainterPath line;
    QList<QPointF> shown;
    for (int i = 0; i < points_.size(); ++i) {
        const QPointF settled = pointPosition(i);
        // The scale is already the new one, so an old height may exceed it and is held at the
        // upper edge. A point falling from 400 to 100 under a new maximum of 200 stays there until
        // two thirds of the way.
        const double y = plot.bottom() - plot.height() * std::clamp(shownY(i) / top, 0.0, 1.0);
        shown.append(QPointF(settled.x(), y));
        // A single point only moves the pen, so no line is drawn and its dot alone shows.
        if (i == 0)
            line.moveTo(shown.last());
        else
            line.lineTo(shown.last());
    }
    p.setPen(QPen(theme.accentColor, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.accentColor);
    for (const QPointF& point : shown)
        p.drawEllipse(point, kDotRadius, kDotRadius);
}
