#pragma once
// WindowFollower: the base of the watchers that filter the events of one widget and of the window
// it lives in. `follow()` moves the window filter to the widget's current window (none while the
// widget is a window itself); subclasses call it when the widget is re-parented or shown.
#include <QObject>
#include <QPointer>
#include <QWidget>

class WindowFollower : public QObject {
protected:
    explicit WindowFollower(QWidget* widget) : QObject(widget), widget_(widget) { widget->installEventFilter(this); }

    void follow()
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

    QPointer<QWidget> widget_;
    QPointer<QWidget> window_;
};
