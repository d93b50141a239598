/*
 * Wraps Qt's three ways of picturing a widget, each followed by a repair pass over the source's
 * whole window, since the side effect can hit widgets outside the source. Null arguments make the
 * calls do nothing, and grab() then returns a null pixmap.
 */
#include "components/widget_render.h"

#include <QPainter>

namespace WidgetRender {

void restoreUpdates(QWidget* window)
{
    if (!window)
        return;
    // Parents come before their children here: one switched on gives its own children theirs.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // WA_ForceUpdatesDisabled marks a widget whose own updates were switched off explicitly,
        // so that choice is kept. Separate windows do not inherit the state from their parent.
        if (w->updatesEnabled() || w->isWindow() || w->testAttribute(Qt::WA_ForceUpdatesDisabled))
            continue;
        if (QWidget* parent = w->parentWidget(); parent && parent->updatesEnabled())
            w->setUpdatesEnabled(true);
    }
}

void render(QWidget* source, QPaintDevice* target, const QPoint& targetOffset, const QRegion& sourceRegion,
            QWidget::RenderFlags flags)
{
    if (!source || !target)
        return;
    source->render(target, targetOffset, sourceRegion, flags);
    restoreUpdates(source->window());
}

void render(QWidget* source, QPainter* painter, const QPoint& targetOffset, const QRegion& sourceRegion,
            QWidget::RenderFlags flags)
{
    if (!source || !painter)
        return;
    source->render(painter, targetOffset, sourceRegion, flags);
    restoreUpdates(source->window());
}

QPixmap grab(QWidget* source, const QRect& rectangle)
{
    if (!source)
        return {};
    QPixmap picture = source->grab(rectangle);
    restoreUpdates(source->window());
    return picture;
}

} // namespace WidgetRender
