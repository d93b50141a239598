#pragma once
// ShownWatcher: tells an animated widget whether it can be seen, that is it is visible (on the
// current page of its stack, in a shown window) and its window is not minimised. Losing the focus
// changes nothing. Animations use it to hold no FrameTicker callback while they cannot be seen.
//
// `onChange` runs on every change of isShown(), never with the same value twice in a row. The
// watcher is owned by the widget and stops with it.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/window_follower.h"

class ShownWatcher : public WindowFollower {
public:
    ShownWatcher(QWidget* widget, std::function<void(bool shown)> onChange);

    bool isShown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    std::function<void(bool)> onChange_;
    bool shown_ = false;
};
