#pragma once
// An indeterminate circular progress indicator in the accent colour, drawn at `opacity` (1 unless set,
// for a component that fades it in or out itself).
#include <QWidget>

class KitAnimationController;

class KitCircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit KitCircularProgress(double diameter = 36, QWidget* parent = nullptr);
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    KitAnimationController* spin_;
    double opacity_ = 1.0;
};
