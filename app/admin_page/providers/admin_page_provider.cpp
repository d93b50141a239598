/*
 * Keeps the current page number and the page controller in step. A button changes the number first
 * and then animates, because animateToCurrent reads it; a swipe has already moved the view, so it
 * just updates the number.
 */
#include "admin_page/providers/admin_page_provider.h"

#include <QPointF>

#include "components/pager/page_controller.h"

AdminPageProvider::AdminPageProvider(QObject* parent)
    : ChangeNotifier(parent), pageController_(new PageController(0, this))
{
}

AdminPageProvider::~AdminPageProvider() = default;

QEasingCurve AdminPageProvider::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point must be (1, 1), where the curve ends.
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void AdminPageProvider::animateToCurrent()
{
    pageController_->animateToPage(currentPage_, kMoveMs, easeInOut());
}

void AdminPageProvider::movePageDown()
{
    if (!canMoveDown())
        return;
    ++currentPage_;
    animateToCurrent();
    notifyListeners();
}

void AdminPageProvider::movePageUp()
{
    if (!canMoveUp())
        return;
    --currentPage_;
    animateToCurrent();
    notifyListeners();
}

void AdminPageProvider::setCurrentPage(int page)
{
    // With five pages, 4 is accepted and 5 ignored. A repeated report of the same page notifies
    // nobody.
    if (page < 0 || page >= kPageCount || page == currentPage_)
        return;
    currentPage_ = page;
    notifyListeners();
}
