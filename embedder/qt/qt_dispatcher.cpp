#include "qt/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace embedder {

Dispatcher qtEventLoopDispatcher()
{
    return [](std::function<void()> task) {
        QObject* target = QCoreApplication::instance();
        if (!target)
            return; // no event loop: the process is shutting down
        QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
    };
}

} // namespace embedder
