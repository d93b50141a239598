/*
 * Keeps one flag, visible and not minimised, up to date from events of the widget and its window,
 * and reports when it flips.
 */
#include "components/animation/shown_watcher.h"

#include <QEvent>

ShownWatcher::ShownWatcher(QWidget* widget, std::function<void(bool shown)> onChange)
    : WindowFollower(widget), onChange_(std::move(onChange))
{
    follow();
    // The starting state is stored without calling onChange_; the owner reads it from isShown().
    shown_ = widget->isVisible() && !widget->window()->isMinimized();
}

void ShownWatcher::check()
{
    if (!widget_)
        return;
    const bool shown = widget_->isVisible() && !widget_->window()->isMinimized();
    if (shown == shown_)
        return;
    // Stored before the call, so a callback that reads isShown() gets the new state.
    shown_ = shown;
    if (onChange_)
        onChange_(shown);
}

bool ShownWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == widget_ && type == QEvent::ParentChange)
        follow();
    if ((watched == widget_ || watched == window_)
        && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange || type == QEvent::ParentChange)) {
        follow();
        check();
    }
    return QObject::eventFilter(watched, event);
}
