#pragma once
// DeferredSync: runs a widget's sync once the layout pass under way is over. A resize arrives in the
// middle of a layout pass (the widget's own or an enclosing one), and a sync that deletes, adds,
// shows or hides widgets there would change the widgets that pass is walking; showing a widget also
// activates the layouts above it, which may resize the widget again from under it. `request()`
// queues one run of the action for the next turn of the event loop; requests made while one is
// queued fold into it. The queued run is dropped when the owner goes first.
//
// Kept by value in the owner (it must not outlive it).
#include <QObject>
#include <functional>

class DeferredSync {
public:
    DeferredSync(QObject* owner, std::function<void()> action);
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

    void request();
    bool isQueued() const { return queued_; }

private:
    QObject* owner_;
    std::function<void()> action_;
    bool queued_ = false;
};
