/*
 * Calls back when the widget is re-parented or shown, or when the window it currently lives in is
 * resized.
 */
#include "components/window_resize_watcher.h"

#include <QEvent>

WindowResizeWatcher::WindowResizeWatcher(QWidget* widget, std::function<void()> onChange)
    : WindowFollower(widget), onChange_(std::move(onChange))
{
    // Covers a widget that already sits in a window; onChange is not called here.
    follow();
}

bool WindowResizeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        follow();
        if (onChange_)
            onChange_();
    } else if (watched == window_ && event->type() == QEvent::Resize) {
        if (onChange_)
            onChange_();
    }
    return QObject::eventFilter(watched, event);
}
