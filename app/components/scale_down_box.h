#pragma once
// ScaleDownBox: shows one child at its natural size (its size hint) when that fits, centred; when
// it does not, scales it down uniformly (aspect kept) to the largest size that fits, centred. It
// never scales up. Its own size hint is the child's natural size and it can shrink to nothing, so
// a layout hands it whatever room there is.
//
// While it fits, the child is an ordinary child widget at its natural size. While scaled, the
// child stays in place as a child of the box (found by findChild, keeps its focus, fonts and
// palette) at its natural size, but the box paints it: the child is rendered once into a cached
// image through a scaling painter, and rendered again only after the child or one of its
// descendants repaints, changes size, visibility, palette, font or style. The child's own
// on-screen painting is held back, and mouse presses, moves, releases and double clicks on the
// box are mapped back into the child and delivered to the widget under them (the widget that
// took a press gets the moves and the release, as with a real mouse grab). Keyboard input reaches
// the child as usual.
//
// Children should paint their own background (no autoFillBackground / opaque paint events), as
// the kit's widgets do: a background Qt fills itself would show at the natural size.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class ScaleDownBox : public QWidget {
    Q_OBJECT
public:
    // Where a child of size `natural` goes in a box of size `box`.
    struct Fit {
        double scale = 1.0; // ≤ 1
        QRectF rect;        // the child's drawn rectangle, in box coordinates
    };
    static Fit fit(QSize natural, QSize box);

    explicit ScaleDownBox(QWidget* child = nullptr, QWidget* parent = nullptr);

    // Takes `child` (the previous one is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The child's natural size: its size hint within its minimum and maximum sizes.
    QSize naturalSize() const;
    // True while the child is drawn smaller than its natural size.
    bool isScaled() const { return scaled_; }
    double scale() const { return fit_.scale; }
    // The rectangle the child is drawn in, in box coordinates.
    QRectF contentRect() const { return fit_.rect; }
    // A point or rectangle in the child's coordinates, as drawn in the box.
    QPointF mapFromContent(QPointF childPos) const;
    QRectF mapFromContent(const QRectF& childRect) const;
    // How often the child was rendered for a scaled drawing (the cache's misses).
    int renderCount() const { return renderCount_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void watchTree(QWidget* widget);
    void placeChild();
    void setScaled(bool scaled);
    void invalidate();
    void renderCache();
    void forward(QMouseEvent* event);

    QPointer<QWidget> child_;
    Fit fit_;
    bool scaled_ = false;
    bool childWasTransparent_ = false;
    bool childHeldPropagation_ = false;
    QPixmap cache_;
    bool cacheValid_ = false;
    bool rendering_ = false;
    bool renderedThisPass_ = false;
    int renderCount_ = 0;
    // Mouse forwarding: the widget that took the last press, and the last one an event reached.
    QPointer<QWidget> grabber_;
    QPointer<QWidget> lastReceiver_;
    bool forwarding_ = false;
};
