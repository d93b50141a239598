/*
 * Filters application state changes into runs of one stored callback that never overlap. Flag and
 * callback live in a block the running coroutine co-owns, so a run touches nothing of the handler.
 */
#include "utils/lifecycle_event_handler.h"

#include "utils/async.h"

#include <exception>

struct LifecycleEventHandler::Shared {
    Callback callback;
    bool busy = false;
};

LifecycleEventHandler::LifecycleEventHandler(Callback callback) : shared_(std::make_shared<Shared>())
{
    shared_->callback = std::move(callback);
    // The lambda holds a bare `this` and the context object is AppLifecycle, so the disconnect in
    // the destructor is what ends calls into this handler.
    connection_ = QObject::connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, &AppLifecycle::instance(),
                                   [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
}

LifecycleEventHandler::~LifecycleEventHandler()
{
    QObject::disconnect(connection_);
}

bool LifecycleEventHandler::isBusy() const
{
    return shared_->busy;
}

void LifecycleEventHandler::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool leaving = state == AppLifecycleState::detached || state == AppLifecycleState::inactive
        || state == AppLifecycleState::paused;
    if (!leaving || shared_->busy || !shared_->callback)
        return;
    // Set before the call: the coroutine starts at once, and a callback that never suspends clears
    // the flag within it.
    shared_->busy = true;
    spawn(runCallback(shared_));
}

QCoro::Task<void> LifecycleEventHandler::runCallback(std::shared_ptr<Shared> shared)
{
    std::exception_ptr error;
    try {
        co_await shared->callback();
    } catch (...) {
        error = std::current_exception();
    }
    // A failed run clears the flag too, so the next change runs the callback again.
    shared->busy = false;
    if (error)
        std::rethrow_exception(error); // reported by spawn()
}
