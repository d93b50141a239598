#pragma once
// The end of the run. When the application quits (window closed, QCoreApplication::quit(), or
// SIGTERM / SIGINT / SIGHUP, which go through the same quit), everything app-lifetime is torn
// down on aboutToQuit, while QApplication still exists, in this order:
//   1. crash reporting stops sending (an error while ending is never a crash of the session);
//      pending debounced download manifests are written at once, synchronously (the last 2 s of
//      resume validators survive the quit), then the jobs of running downloads are written
//      canceled ("Download canceled"), so the library offers to resume them;
//   2. the application's root widget and its screens;
//   3. the locator's services;
//   4. the provider container's holders, in reverse order of creation;
//   5. the shared HTTP client (requests in flight end as cancelled);
//   6. what those steps queued for "later" (the openers of closed pages and routes, the callers of
//      cancelled requests) runs now, since the event loop has ended and would never run it: no
//      task is left suspended;
//   7. the preference store, after writing every pending change, and the secure store.
// Nothing of ours is then left for static destructors. Teardown runs once.
//
// The signal handlers only write one byte to a pipe; the quit itself happens on the UI thread.
class QWidget;

class AppShutdown {
public:
    AppShutdown() = delete;

    // Connects the teardown to aboutToQuit and routes the three signals into a quit. Call once,
    // after QApplication exists; later calls do nothing.
    static void install();
    // The application's root widget, deleted in step 2.
    static void setRootWidget(QWidget* root);
    // Runs the teardown now (aboutToQuit calls it; idempotent).
    static void shutDown();
    static bool isShuttingDown();

    // Step 6 sends the posted events this many times (what runs may post more).
    static constexpr int kDrainRounds = 8;
};
