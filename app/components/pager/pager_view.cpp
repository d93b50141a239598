/*
 * Shows the pages around a controller's position, creating and deleting their widgets as it moves.
 * Everything that can change the picture (the controller's signal, a resize, a new page count, a
 * rebuild) ends in sync(), which compares the existing widgets with the wanted ones and then
 * places them. Wheel input does not move pages itself: it asks the controller to animate, and the
 * resulting signals come back to sync(). The view holds one attachment to the controller from
 * construction to destruction.
 */
#include "components/pager/pager_view.h"

#include <QResizeEvent>
#include <QSet>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "components/pager/page_controller.h"

namespace pager_view_detail {

// Dynamic property set on the page widget by setKeepAlive and read by sync() when it decides what
// to delete.
const char* const kKeepAliveProperty = "velmoraPagerKeepAlive";

} // namespace pager_view_detail

PagerView::PagerView(PageController* controller, int pageCount, Builder builder, QWidget* parent)
    : PagerView(controller, pageCount, std::move(builder), Qt::Horizontal, parent)
{
}

PagerView::PagerView(PageController* controller, int pageCount, Builder builder, Qt::Orientation orientation,
                     QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
    , pageCount_(std::max(0, pageCount))
    , builder_(std::move(builder))
    , orientation_(orientation)
{
    setObjectName(QStringLiteral("pagerView"));
    if (controller_) {
        // Attaching comes before connecting, so the signal it sends does not reach this view; the
        // sync() below builds the first pages.
        controller_->attach();
        connect(controller_, &PageController::pageChanged, this, &PagerView::sync);
    }
    sync();
}

PagerView::~PagerView()
{
    if (controller_)
        controller_->detach();
}

void PagerView::setPageCount(int count)
{
    count = std::max(0, count);
    if (count == pageCount_)
        return;
    pageCount_ = count;
    sync();
}

QList<int> PagerView::builtPages() const
{
    QList<int> out;
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        if (it.value())
            out.append(it.key());
    // The hash has no useful order, so the page numbers are sorted for the caller.
    std::sort(out.begin(), out.end());
    return out;
}

double PagerView::position() const
{
    if (!controller_)
        return 0;
    return controller_->page().value_or(controller_->initialPage());
}

int PagerView::currentPage() const
{
    return int(std::lround(position()));
}

void PagerView::rebuildPages()
{
    const auto pages = pages_;
    // The hash is emptied before the widgets are deleted, so nothing that runs during deletion
    // finds a dying page in it.
    pages_.clear();
    for (const QPointer<QWidget>& page : pages)
        delete page.data();
    sync();
}

void PagerView::setKeepAlive(QWidget* page, bool keepAlive)
{
    if (page)
        page->setProperty(pager_view_detail::kKeepAliveProperty, keepAlive);
}

void PagerView::setBuildsNeighbours(bool on)
{
    if (buildsNeighbours_ == on)
        return;
    buildsNeighbours_ = on;
    sync();
}

void PagerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync();
}

void PagerView::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are preferred. Otherwise a usual wheel notch of 120 counts as 120 / 8 * 3 = 45
    // pixels.
    const double dx = !pixels.isNull() ? pixels.x() : event->angleDelta().x() / 8.0 * 3;
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 8.0 * 3;
    const bool horizontal = orientation_ == Qt::Horizontal;
    const double along = horizontal ? dx : dy;
    const double across = horizontal ? dy : dx;
    // Travel that is not mainly along the pages' axis is ignored, which lets a parent widget take
    // the event.
    if (!controller_ || std::abs(along) <= std::abs(across) || extent() <= 0) {
        event->ignore();
        return;
    }
    event->accept();
    // Travel adds up over events, and opposite directions cancel. At a width of 400 the threshold
    // is about 133, so three notches of 45 turn the page.
    wheelTravel_ += along;
    if (std::abs(wheelTravel_) < extent() * kTurnFraction)
        return;
    // Negative travel leads to the next page.
    const int step = wheelTravel_ < 0 ? 1 : -1;
    wheelTravel_ = 0;
    // The inner max keeps the upper bound at 0 when there are no pages, since clamp needs ordered
    // bounds.
    const int target = std::clamp(currentPage() + step, 0, std::max(0, pageCount_ - 1));
    controller_->animateToPage(target, kSettleMs, PageController::ease());
}

// Works in three steps: collect the wanted pages, delete and build to match, then place and show
// or hide each widget.
void PagerView::sync()
{
    const double pos = position();
    const int nearest = int(std::lround(pos));
    QSet<int> wanted;
    // At 2.3 the candidates are 2, 3, 1, 2 and 3, and the set drops the repeats. Pages 2 and 3 are
    // touched, while 1 is built only as a neighbour.
    for (int p : {int(std::floor(pos)), int(std::ceil(pos)), nearest - 1, nearest, nearest + 1}) {
        const bool touched = p == int(std::floor(pos)) || p == int(std::ceil(pos));
        if (p >= 0 && p < pageCount_ && (buildsNeighbours_ || touched))
            wanted.insert(p);
    }

    for (auto it = pages_.begin(); it != pages_.end();) {
        QWidget* page = it.value();
        // A page past the count goes even if it asked to stay alive. An entry whose widget was
        // already deleted elsewhere is null and is dropped here too.
        const bool keep = page && (wanted.contains(it.key())
                                   || (it.key() < pageCount_ && page->property(pager_view_detail::kKeepAliveProperty).toBool()));
        if (keep) {
            ++it;
            continue;
        }
        // The entry leaves the hash before its widget is deleted.
        it = pages_.erase(it);
        delete page;
    }
    for (int p : wanted) {
        if (pages_.value(p))
            continue;
        QWidget* page = builder_ ? builder_(p) : nullptr;
        // A page the builder declines is not recorded, so the next sync() asks for it again.
        if (!page)
            continue;
        // setParent leaves the widget hidden; setVisible below shows it once it has its geometry.
        page->setParent(this);
        pages_.insert(p, page);
    }
    const int w = extent();
    const bool horizontal = orientation_ == Qt::Horizontal;
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it) {
        QWidget* page = it.value();
        if (!page)
            continue;
        // At position 2.25 and an extent of 400, page 2 lies at -100 and page 3 at 300. A page
        // exactly one extent away is hidden.
        const double offset = (it.key() - pos) * w;
        const bool onScreen = std::abs(offset) < w;
        if (horizontal)
            page->setGeometry(int(std::lround(offset)), 0, width(), height());
        else
            page->setGeometry(0, int(std::lround(offset)), width(), height());
        // With no extent yet, no offset can count as on screen, so the nearest page alone is
        // shown.
        page->setVisible(onScreen || (w == 0 && it.key() == nearest));
    }
}
