#include "support/event_drain.h"

#include <QCoreApplication>

namespace testsupport {

void drainPostedEvents()
{
    // Events posted while the queue is sent wait for the next round, so a chain of deferred steps
    // needs several.
    for (int round = 0; round < kDrainRounds; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace testsupport
