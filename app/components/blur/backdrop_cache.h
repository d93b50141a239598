#pragma once
// What lies behind a widget, blurred once per change and kept. The owner asks for the image when
// it paints; the backdrop is grabbed again (outside of painting, at most once per frame) only
// after a change: the owner moved or was resized, a sibling beneath it moved, resized, appeared or
// went, a scroll view beneath it scrolled, the theme changed, or invalidate() was called (for
// content changes beneath it that none of these show). Repaints for any other reason reuse the
// cached image, so animations and hover effects elsewhere never blur again.
//
// The backdrop is the owner's parent's own painting plus the siblings stacked below the owner
// (each with its children), over the owner's rectangle.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

class BackdropCache : public QObject {
    Q_OBJECT
public:
    explicit BackdropCache(QWidget* owner);

    // The blurred backdrop for the current geometry (may be slightly stale until the next frame).
    const QImage& image() const { return image_; }
    void setSigma(double sigma);
    double sigma() const { return sigma_; }
    void invalidate();
    bool isDirty() const { return dirty_; }
    // How many times the backdrop has been blurred (diagnostics and tests).
    int blurCount() const { return blurCount_; }
    // Grabs and blurs now when dirty (also done by itself on the next turn of the event loop).
    void refreshNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchSiblings();
    void schedule();
    QImage grab() const;

    QPointer<QWidget> owner_;
    QPointer<QWidget> parent_;
    QImage image_;
    double sigma_ = 7;
    bool dirty_ = true;
    bool scheduled_ = false;
    bool grabbing_ = false;
    int blurCount_ = 0;
    QList<QPointer<QObject>> watched_;
};
