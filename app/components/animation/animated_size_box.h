#pragma once
// AnimatedSizeBox: holds one child and follows the child's height with an animation. When what the
// child shows changes its height (it asks for a new layout), the box's own height moves from the
// height it showed to the child's new one over `durationMs`, linearly, with the child standing at
// the box's top: the child takes its new height at once and the part below the box's edge is cut
// off while the box is the smaller. A change of the box's width (its parent resizing it), any
// change while the box cannot be seen and the heights it takes before it is first drawn after
// being shown take effect at once.
//
// The child fills the box's width; the box asks its layout for the height its child needs at a
// width (heightForWidth), or, while a change runs, for the height it shows now.
#include <QPointer>
#include <QWidget>

class KitAnimationController;

class AnimatedSizeBox : public QWidget {
    Q_OBJECT
public:
    AnimatedSizeBox(QWidget* child, qint64 durationMs, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The height the box shows now (between the old and the new height while a change runs).
    int shownHeight() const;
    bool isAnimating() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The child's height at `width`, within its minimum and maximum heights.
    int childHeight(int width) const;
    // Takes the child's current height: animated when only what it shows changed.
    void follow();
    void placeChild();

    QPointer<QWidget> child_;
    qint64 durationMs_;
    KitAnimationController* run_;
    int from_ = 0;
    int to_ = -1;          // the child's height at measuredWidth_ (-1: not measured yet)
    int measuredWidth_ = -1;
    // Drawn since it was last shown: until then it takes every height at once (its first layout).
    bool painted_ = false;
};
