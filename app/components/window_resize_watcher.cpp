#include "components/window_resize_watcher.h"

#include <QEvent>

WindowResizeWatcher::WindowResizeWatcher(QWidget* widget, std::function<void()> onChange)
    : QObject(widget), widget_(widget), onChange_(std::move(onChange))
{
    widget->installEventFilter(this);
    follow();
}

void WindowResizeWatcher::follow()
{
    if (!widget_)
        return;
    QWidget* w = widget_->window();
    if (w == widget_)
        w = nullptr;
    if (w == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = w;
    if (w)
        w->installEventFilter(this);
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
