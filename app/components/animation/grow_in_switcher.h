#pragma once
// GrowInSwitcher: shows one child at a time (or nothing: an empty box of height 0) and switches
// between them over `durationMs`. The new child grows in: it is laid out at its own height at the
// switcher's top edge and the switcher's height grows from 0 to that height, cutting off what lies
// below. The child it replaces stays as it was, laid under the new one at the top, until the switch
// is over; then it is deleted. While both are there the switcher is as tall as the taller of the
// leaving child and the growing part of the new one.
//
// The switcher owns its children. A switch while the switcher cannot be seen, and clear(), take
// effect at once.
#include <QPointer>
#include <QWidget>

class KitAnimationController;

class GrowInSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit GrowInSwitcher(qint64 durationMs, QWidget* parent = nullptr);

    // Switches to `child` (taken over; null: nothing).
    void setChild(QWidget* child);
    // Drops every child at once, without a switch.
    void clear();
    QWidget* child() const { return child_; }
    // The child being replaced, while a switch runs.
    QWidget* leaving() const { return leaving_; }
    bool isSwitching() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static int naturalHeight(const QWidget* w, int width);
    void place();
    void finish();

    qint64 durationMs_;
    KitAnimationController* grow_;
    QPointer<QWidget> child_;
    QPointer<QWidget> leaving_;
};
