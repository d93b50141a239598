/*
 * Paints the title lists' app bars over their backdrop and lays out the rows of controls on them.
 * A resize runs the page's callback, where the page can call ListAppBarRows::place() with the new
 * width.
 */
#include "anime_list_page/widgets/list_app_bar_surface.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "anime_list_page/widgets/search_field.h"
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

void ListAppBarRows::place(int barWidth, bool small) const
{
    back->setGeometry(0, 0, kSlot, kSlot);
    filter->setGeometry(barWidth - kSlot, 0, kSlot, kSlot);
    const int fieldHeight = search->sizeHint().height();
    // Centres the search field's drawn box in the slot, not the whole widget: a box 40 high
    // starting 8 below the widget's top gives (56 - 40) / 2 - 8 = 0.
    const int fieldTop = (kSlot - int(search->boxRect().height())) / 2 - int(search->boxRect().top());
    if (small) {
        title->hide();
        stateSwitch->hide();
        // A bar narrower than the two corner slots (112) would give a negative width, so it stops
        // at 0.
        search->setGeometry(kSlot, fieldTop, std::max(0, barWidth - 2 * kSlot), fieldHeight);
        return;
    }
    title->show();
    stateSwitch->show();
    title->setGeometry(kSlot, 0, std::max(0, barWidth - 2 * kSlot), kSlot);
    const QSize switchSize = stateSwitch->sizeHint();
    stateSwitch->setGeometry(switchLeft, kSlot + (kSlot - switchSize.height()) / 2, switchSize.width(), switchSize.height());
    const int fieldLeft = switchLeft + switchSize.width() + kSwitchGap;
    search->setGeometry(fieldLeft, kSlot + fieldTop, std::max(0, barWidth - fieldLeft - kSearchRightInset), fieldHeight);
}
