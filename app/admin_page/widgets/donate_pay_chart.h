#pragma once
// The donation page's line chart: one point per day (x = the day's index from 0, y = its total),
// joined by a 3-pixel line with a dot on every point. The left axis shows value labels (50 pixels
// reserved), the bottom axis the day of the month of each point's date, blue and bold (40 pixels
// reserved); top and right show nothing; a grid and a border are drawn. A change of the points
// animates over 150 ms, linearly. Painted here: the charts library would be mapped at every
// start-up for a page only administrators open.
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class KitAnimationController;

class DonatePayChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 300;
    static constexpr int kLeftReserved = 50;
    static constexpr int kBottomReserved = 40;
    static constexpr double kLineWidth = 3;
    static constexpr int kAnimationMs = 150;

    struct Point {
        QString day; // "yyyy-MM-dd"
        double total = 0;
    };

    explicit DonatePayChart(QWidget* parent = nullptr);
    void setPoints(const QList<Point>& points);
    const QList<Point>& points() const { return points_; }
    // The y axis runs from 0 to this (the largest total).
    double maxY() const;
    // The bottom labels: the day of the month of each point's date.
    QStringList bottomLabels() const;
    // Where point `index` is drawn when the animation has settled.
    QPointF pointPosition(int index) const;
    QRectF plotRect() const;
    QSize sizeHint() const override { return QSize(400, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double shownY(int index) const;
    QList<Point> points_;
    QList<double> fromY_;
    KitAnimationController* move_;
};
