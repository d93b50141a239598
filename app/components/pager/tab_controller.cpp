/*
 * Keeps a selected tab in step with the position of an owned page controller. A requested move
 * sets the index first and then animates the pages, whose signals return through onPageChanged.
 * While such a move runs, the pages it passes do not change the index.
 */
#include "components/pager/tab_controller.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

TabController::TabController(int length, int initialIndex, QObject* parent)
    : QObject(parent)
    , length_(std::max(1, length))
    , index_(std::clamp(initialIndex, 0, length_ - 1))
    , previousIndex_(index_)
    , pages_(new PageController(index_, this))
{
    connect(pages_, &PageController::pageChanged, this, &TabController::onPageChanged);
}

double TabController::animationValue() const
{
    const std::optional<double> page = pages_->page();
    return page ? std::clamp(*page, 0.0, double(length_ - 1)) : double(index_);
}

void TabController::animateTo(int index, int durationMs, const QEasingCurve& curve)
{
    index = std::clamp(index, 0, length_ - 1);
    // The position is compared as well, so a tab dragged to 1.4 can still be sent back to 1.
    if (index == index_ && !changing_ && animationValue() == index)
        return;
    // Set before the index changes, so listeners of indexChanged already see the move as under
    // way.
    changing_ = pages_->hasClients() && durationMs > 0;
    QPointer<TabController> self(this);
    setIndex(index);
    if (!self)
        return;
    pages_->animateToPage(index, durationMs, curve);
    if (!pages_->isAnimating())
        changing_ = false;
}

void TabController::onPageChanged()
{
    QPointer<TabController> self(this);
    emit animationTick();
    if (!self)
        return;
    const std::optional<double> page = pages_->page();
    if (!page)
        return;
    if (changing_) {
        // On the way from 0 to 2 a frame may land exactly on 1, which must not select tab 1.
        if (pages_->isAnimating())
            return;
        changing_ = false;
    }
    // A drag that settles on a whole page selects it.
    if (*page == std::floor(*page))
        setIndex(std::clamp(int(*page), 0, length_ - 1));
}

void TabController::setIndex(int index)
{
    if (index == index_)
        return;
    previousIndex_ = index_;
    index_ = index;
    emit indexChanged();
}
