#pragma once
// The profile's three statistics charts: the status pie (completed, plan to watch, banned, with the
// total in the middle), the genre radar and the score bars (10 down to 1), each hand-painted and
// growing in over 250 ms. Large windows show them side by side, medium ones wrap them, small ones
// put them in three tabs ("Статусы", "Жанры", "Оценки"). The radar and the bars ask the holder
// for their data when they are made; the pie reads the loaded profile.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class PagerView;
class ProfileProvider;
class TabController;
class ChartsTabBar;

namespace ChartPainters {
// The pie of `counts` (completed, planned, banned) at entrance `progress`.
void paintPie(QPainter& p, QSizeF canvas, const QList<qint64>& counts, qreal progress, const QColor& text);
// The radar of (label, weight) pairs.
void paintPentagram(QPainter& p, QSizeF canvas, const QList<QPair<QString, double>>& genres, qreal progress,
                    const QColor& accent, const QColor& label);
// The score bars of `counts` (row i is the score 10 − i).
void paintBars(QPainter& p, QSizeF canvas, const QList<qint64>& counts, qreal progress, const QColor& label,
               const QColor& highlight, const QColor& axis, const QColor& shadow);
} // namespace ChartPainters

// One chart with its entrance animation.
class ProfileChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Pie, Genres, Scores };
    static constexpr int kEntranceMs = 250;
    static constexpr int kBox = 300;
    static constexpr int kPieLabelRoom = 50;

    ProfileChart(Kind kind, ProfileProvider* holder, QWidget* parent = nullptr);
    qreal progress() const { return progress_; }
    // Whether the chart shows its placeholder icon (no data yet).
    bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QPointer<ProfileProvider> holder_;
    QVariantAnimation entrance_;
    qreal progress_ = 0;
};

// The heading above a chart on medium and large windows: the text (size 20, bold, the secondary
// text style) over a bar 4 high and at most 140 wide in the text's colour with its top corners
// rounded by 12, 16 below the text and 30 above the chart.
class ChartHeading : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kBarHeight = 4;
    static constexpr qreal kBarMaxWidth = 140;
    static constexpr qreal kBarRadius = 12;
    static constexpr int kGapAbove = 16;
    static constexpr int kGapBelow = 30;

    explicit ChartHeading(QString text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    // Where the bar is drawn.
    QRectF barRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The small windows' tab row "Статусы", "Жанры", "Оценки" (size 20, bold, the selected one in the
// accent colour) over an indicator 70 × 5 whose left edge stands at (width / 3) × (page + 0.5) − 35,
// page being the pages' position: it follows a swipe of the pages frame by frame and slides over
// 160 ms (ease) when the tab changes without a move of the pages. A tap on a label moves there.
class ChartsTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr qreal kIndicatorWidth = 70;
    static constexpr qreal kIndicatorHeight = 5;
    static constexpr qreal kIndicatorRadius = 10;
    static constexpr int kSlideMs = 160;

    ChartsTabBar(TabController* tabs, QStringList labels, QWidget* parent = nullptr);
    // The indicator's left edge now, and for a page position in a bar `width` wide.
    qreal indicatorLeft() const;
    static qreal indicatorLeftFor(qreal width, qreal page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setIndicatorPage(qreal page, bool animated);
    QPointer<TabController> tabs_;
    QStringList labels_;
    qreal indicatorPage_ = 0;
    QPointer<QVariantAnimation> slide_;
};

class ProfileStatsCharts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallTabHeight = 390;
    // Large windows: each chart's horizontal padding in the scrolling row.
    static constexpr int kRowPadding = 32;

    ProfileStatsCharts(ProfileProvider* holder, QWidget* parent = nullptr);
    void refresh();
    // Small windows: the tab chosen (0 … 2) and the pages' position (fractional while they move).
    int currentTab() const;
    double tabPosition() const;
    void setCurrentTab(int index);
    ChartsTabBar* tabBar() const;
    QList<ProfileChart*> charts() const { return charts_; }

private:
    QPointer<ProfileProvider> holder_;
    QList<ProfileChart*> charts_;
    TabController* tabs_ = nullptr;
    PagerView* pager_ = nullptr;
};

// The charts' skeleton while the profile loads: three 300 × 300 boxes with their headings and a
// dimmed placeholder icon each, laid out as the charts are (wide windows), or the three unselected
// tabs, an indicator 50 × 5 in the secondary text colour under the first (its left edge at
// width / 6 − 25) and the first box in an area 450 high (small windows).
class ProfileStatsChartsPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallAreaHeight = 450;
    static constexpr qreal kIndicatorWidth = 50;
    static constexpr qreal kIndicatorHeight = 5;

    explicit ProfileStatsChartsPlaceholder(QWidget* parent = nullptr);
    // Small windows: the indicator's rectangle inside the skeleton (empty on wider windows).
    QRectF indicatorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* tabs_ = nullptr;
};
