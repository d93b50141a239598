#pragma once
// The profile's three statistics charts: the status pie (completed, plan to watch, banned, with the
// total in the middle), the genre radar and the score bars (10 down to 1), each hand-painted and
// growing in over 250 ms. Large windows show them side by side, medium ones wrap them, small ones
// put them in three tabs ("Статусы", "Жанры", "Оценки"). The radar and the bars ask the holder
// for their data when they are made; the pie reads the loaded profile.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class ProfileProvider;
class QStackedLayout;
class QPushButton;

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

class ProfileStatsCharts : public QWidget {
    Q_OBJECT
public:
    ProfileStatsCharts(ProfileProvider* holder, QWidget* parent = nullptr);
    void refresh();
    // Small windows: the tab shown (0 … 2).
    int currentTab() const;
    void setCurrentTab(int index);
    QList<ProfileChart*> charts() const { return charts_; }

private:
    QPointer<ProfileProvider> holder_;
    QList<ProfileChart*> charts_;
    QStackedLayout* tabs_ = nullptr;
    QList<QPushButton*> tabButtons_;
};
