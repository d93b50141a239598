#pragma once
// The progress bar of the control sheet: a linear bar filled to the receiver's position (white on
// the theme's colour at 50 %), a white round thumb 13 across, and while the user drags, a time
// bubble above the thumb. Dragging (or a tap) sets a drag fraction from the pointer, limited to
// 0..1; releasing seeks the cast to the duration times that fraction.
#include <QPointer>
#include <QWidget>
#include <optional>

class CastProvider;

class CastProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kThumbDiameter = 13;
    static constexpr qreal kBarHeight = 4;
    static constexpr int kHeight = 44;

    explicit CastProgressIndicator(CastProvider* cast, QWidget* parent = nullptr);

    // The fraction shown: the drag fraction while dragging, else position / duration (0 without a
    // duration of at least 1 ms), at most 1.
    double fraction() const;
    std::optional<double> dragFraction() const { return dragFraction_; }
    // The bar's horizontal extent inside the widget.
    QRectF barRect() const;
    QString tooltipText() const;

    QSize sizeHint() const override { return QSize(200, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setDragFromX(qreal x);
    void seek();

    QPointer<CastProvider> cast_;
    std::optional<double> dragFraction_;
};
