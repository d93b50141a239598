#pragma once
// The worker threads of the offline library: the scan, the issue fix and the deletions run as plain
// functions over copied requests on this dedicated pool, so a scan stuck in a slow file system
// never starves the global pool. A superseded scan is abandoned, never killed or waited for; since
// ~QThreadPool would wait for every task, the pool is created once and never destroyed (nor waited
// on) at quit. Nothing that runs here touches the preferences, a UI-thread QObject, the manifest
// save debouncer or the crash reporter.
#include <QThreadPool>

class OfflineLibraryWorkers {
public:
    OfflineLibraryWorkers() = delete;

    static constexpr int kMaxThreads = 4;

    static QThreadPool* pool();
};
