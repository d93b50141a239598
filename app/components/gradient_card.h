#pragma once
// GradientCard: a card (corner radius 12, elevation 4 unless given, margin 2/2/6/2) filled with the
// top card gradient (stops 0 and 1) and outlined in the outline colour (2 pixels in the black
// theme, 0.5 otherwise), holding `child` with `padding`.
#include <QMargins>
#include <QWidget>

class GradientCard : public QWidget {
    Q_OBJECT
public:
    explicit GradientCard(QWidget* child, double elevation = 4, const QMargins& padding = QMargins(),
                          const QMargins& margin = QMargins(2, 2, 6, 2), QWidget* parent = nullptr);
    // Width of the outline in the current theme.
    static double borderWidth();
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    double elevation_;
    QMargins margin_;
};
