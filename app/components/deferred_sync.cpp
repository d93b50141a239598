#include "components/deferred_sync.h"

#include <QMetaObject>

DeferredSync::DeferredSync(QObject* owner, std::function<void()> action) : owner_(owner), action_(std::move(action))
{
}

void DeferredSync::request()
{
    if (queued_)
        return;
    queued_ = true;
    // Queued on the owner: a run still waiting when the owner is deleted goes with it.
    QMetaObject::invokeMethod(
        owner_,
        [this] {
            queued_ = false;
            if (action_)
                action_();
        },
        Qt::QueuedConnection);
}
