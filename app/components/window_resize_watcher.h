#pragma once
// WindowResizeWatcher: tells a widget when the window it lives in changes or is resized. It calls
// `onChange` when the widget is given a new parent or is shown (its window may then be another
// one) and whenever that window is resized. For widgets whose size follows the window's, not
// their parent's (for example "as tall as the window less 100").
//
// The watcher is owned by the widget and stops with it; while the widget is a window itself
// nothing else is watched.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/window_follower.h"

class WindowResizeWatcher : public WindowFollower {
public:
    WindowResizeWatcher(QWidget* widget, std::function<void()> onChange);

    // The window being watched; null while the widget is a window itself.
    QWidget* watchedWindow() const { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onChange_;
};
