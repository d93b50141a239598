#pragma once
// A scroll view over one content widget (a page of ordinary widgets: a title page, a profile, a
// settings form). The content is as wide as the viewport and as tall as it asks to be
// (heightForWidth, else its size hint); it moves with the position, bouncing at both ends.
#include <QPointer>

#include "components/smooth_scroll/scroll_view_base.h"

class SmoothScrollArea : public ScrollViewBase {
    Q_OBJECT
public:
    explicit SmoothScrollArea(ScrollController* controller = nullptr, Qt::Orientation axis = Qt::Vertical,
                              QWidget* parent = nullptr);

    // Takes `content` (owned); the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // As large as the content (a vertical area placed in a bounded box shrinks to its content).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // For an area sized by the layout that holds it (a bounded box that shrinks to its content):
    // when the content's size changes, that layout is asked to size the area anew.
    void setSizedByContent(bool on) { sizedByContent_ = on; }

protected:
    void layoutContent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> content_;
    bool sizedByContent_ = false;
};
