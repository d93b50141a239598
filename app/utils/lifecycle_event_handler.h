#pragma once
// Runs one asynchronous callback when the application leaves the foreground (detached, inactive
// or paused; never for resumed or hidden), and never two runs at once: a change that arrives while
// the callback still runs does nothing. The owner (the video player's state holder, which saves the
// watch progress) creates it and keeps it as long as itself; it observes `AppLifecycle` from
// construction until destruction. A run still in progress when the handler is destroyed finishes
// on its own.
#include <QCoroTask>
#include <QMetaObject>
#include <functional>
#include <memory>

#include "utils/app_lifecycle.h"

class LifecycleEventHandler {
public:
    using Callback = std::function<QCoro::Task<void>()>;

    explicit LifecycleEventHandler(Callback callback);
    ~LifecycleEventHandler();
    LifecycleEventHandler(const LifecycleEventHandler&) = delete;
    LifecycleEventHandler& operator=(const LifecycleEventHandler&) = delete;

    // Called on each lifecycle change with the new state.
    void didChangeAppLifecycleState(AppLifecycleState state);
    bool isBusy() const;

private:
    struct Shared;
    static QCoro::Task<void> runCallback(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
    QMetaObject::Connection connection_;
};
