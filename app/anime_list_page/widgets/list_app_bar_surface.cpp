#include "anime_list_page/widgets/list_app_bar_surface.h"

#include <QPainter>
#include <QResizeEvent>

#include "navigation/nav_backdrop.h"

ListAppBarSurface::ListAppBarSurface(std::function<void()> onResize, QWidget* parent)
    : QWidget(parent)
    , onResize_(std::move(onResize))
{
}

void ListAppBarSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    NavBackdrop::paintBarSurface(p, this, backdrop_, Qt::TopEdge);
}

void ListAppBarSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (onResize_)
        onResize_();
}
