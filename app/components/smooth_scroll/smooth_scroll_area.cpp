/*
 * Places one content widget in the viewport, shifted back by the scroll position, and reports its
 * length to the base class as the content extent. Setting new content and a layout request from
 * the content both ask for a relayout, and layoutContent does the measuring from the axis and the
 * cross extent. The content is held by a QPointer, so a widget deleted elsewhere reads as null and
 * gives an extent of 0.
 */
#include "components/smooth_scroll/smooth_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <cmath>

SmoothScrollArea::SmoothScrollArea(ScrollController* controller, Qt::Orientation axis, QWidget* parent)
    : ScrollViewBase(controller, axis, parent)
{
}

void SmoothScrollArea::setContent(QWidget* content)
{
    // Setting the same widget again must not delete it. deleteLater leaves the old one alive until
    // the event loop runs, so this may be called from one of its own handlers.
    if (content_ && content_ != content)
        content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(viewport());
        watchForDrags(content);
        content->show();
    }
    relayout();
}

void SmoothScrollArea::layoutContent()
{
    ScrollPosition* pos = position();
    if (!pos)
        return;
    double extent = 0;
    if (content_) {
        const bool vertical = axis() == Qt::Vertical;
        const int cross = int(crossExtent());
        if (vertical)
            extent = content_->hasHeightForWidth() ? content_->heightForWidth(cross) : content_->sizeHint().height();
        else
            extent = content_->sizeHint().width();
        // The minimum is a floor: a hint of 300 with a minimum of 340 gives 340. Qt's -1 for "no
        // hint" becomes 0 in the next step.
        extent = std::max(extent, vertical ? double(content_->minimumSizeHint().height())
                                           : double(content_->minimumSizeHint().width()));
        extent = std::max(0.0, extent);
        const int offset = int(std::lround(pos->pixels()));
        // A position of 120.4 puts vertical content at y = -120, and an overscrolled -30 puts it
        // at y = 30.
        const QRect r = vertical ? QRect(0, -offset, cross, int(std::ceil(extent)))
                                 : QRect(-offset, 0, int(std::ceil(extent)), cross);
        if (content_->geometry() != r)
            content_->setGeometry(r);
    }
    setContentExtent(extent);
}

bool SmoothScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content's layout changed (rows added or removed): lay it out now and follow its new
    // extent in the same pass, instead of one event later through the viewport.
    if (event->type() == QEvent::LayoutRequest && watched == content_ && content_->layout() && content_->isVisible()) {
        content_->layout()->activate();
        relayout();
        if (sizedByContent_)
            updateGeometry();
    }
    return ScrollViewBase::eventFilter(watched, event);
}

QSize SmoothScrollArea::sizeHint() const
{
    return content_ ? content_->sizeHint() : QSize(0, 0);
}

bool SmoothScrollArea::hasHeightForWidth() const
{
    return axis() == Qt::Vertical && content_ && content_->hasHeightForWidth();
}

int SmoothScrollArea::heightForWidth(int width) const
{
    if (!content_)
        return 0;
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}
