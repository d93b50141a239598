#pragma once
// BlurredMaterial: the translucent surface of bars and sheets: clips to `borderRadius` (none when
// absent), shows what lies behind it blurred (Gaussian of `blur`), and lays the theme's background
// colour at `opacity` over it (changes of that colour animate over 200 ms), holding `child`. The
// application's bars and sheets use opacity 0.75 and blur 7. The blur is computed once per change
// of what lies behind (BackdropCache), never per frame.
#include <QWidget>
#include <optional>

class BackdropCache;
class KitAnimationController;

class BlurredMaterial : public QWidget {
    Q_OBJECT
public:
    BlurredMaterial(QWidget* child, std::optional<double> borderRadius = std::nullopt, double opacity = 0.75,
                    double blur = 7, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    BackdropCache* backdrop() const { return backdrop_; }
    double opacity() const { return opacity_; }
    QColor tintColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* child_;
    std::optional<double> radius_;
    double opacity_;
    BackdropCache* backdrop_;
    KitAnimationController* colorAnim_;
    QColor fromColor_;
    QColor toColor_;
};
