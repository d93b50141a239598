#include "downloads/logic/offline_library_workers.h"

QThreadPool* OfflineLibraryWorkers::pool()
{
    // Deliberately never deleted: destroying it at exit would wait for an abandoned scan.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kMaxThreads);
        p->setExpiryTimeout(30'000);
        return p;
    }();
    return pool;
}
