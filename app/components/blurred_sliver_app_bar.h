#pragma once
// BlurredSliverAppBar: the collapsing header of the dubs tab (a pinned list header from 200 down to
// 56 high; see LazyListView::setPinnedHeader). From its current height h it computes
// t = clamp(50 − (h − topInset − 56), 0, 50) / 50 (0 while more than 50 above the collapsed
// height, 1 when collapsed) and draws the background colour at 0.75 t over what lies behind,
// blurred by 10 t (cached per change), under `leading` and the centred title.
#include <QWidget>

class BackdropCache;
class KitText;

class BlurredSliverAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCollapsedHeight = 56;
    static constexpr double kExpandedHeight = 200;

    BlurredSliverAppBar(QWidget* leading, const QString& title, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);

    // t for a bar `height` high.
    static double collapseFraction(double height, double topInset = 0);
    double tintOpacity() const;
    double blurSigma() const;
    BackdropCache* backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTitle();
    QWidget* leading_;
    KitText* title_;
    BackdropCache* backdrop_;
};
