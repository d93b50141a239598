#include "components/animation/shown_watcher.h"

#include <QEvent>

ShownWatcher::ShownWatcher(QWidget* widget, std::function<void(bool shown)> onChange)
    : QObject(widget), widget_(widget), onChange_(std::move(onChange))
{
    widget->installEventFilter(this);
    followWindow();
    shown_ = widget->isVisible() && !widget->window()->isMinimized();
}

void ShownWatcher::followWindow()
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

void ShownWatcher::check()
{
    if (!widget_)
        return;
    const bool shown = widget_->isVisible() && !widget_->window()->isMinimized();
    if (shown == shown_)
        return;
    shown_ = shown;
    if (onChange_)
        onChange_(shown);
}

bool ShownWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == widget_ && type == QEvent::ParentChange)
        followWindow();
    if ((watched == widget_ || watched == window_)
        && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange || type == QEvent::ParentChange)) {
        followWindow();
        check();
    }
    return QObject::eventFilter(watched, event);
}
