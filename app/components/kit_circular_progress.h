#pragma once
// An indeterminate circular progress indicator in the accent colour.
#include <QWidget>

class KitAnimationController;

class KitCircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit KitCircularProgress(double diameter = 36, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    KitAnimationController* spin_;
};
