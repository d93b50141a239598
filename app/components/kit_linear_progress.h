#pragma once
// An indeterminate linear progress bar: a segment of the accent colour running over a faint track.
#include <QWidget>

class KitAnimationController;

class KitLinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit KitLinearProgress(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(120, 4); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    KitAnimationController* run_;
};
