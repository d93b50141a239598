#pragma once
// Downloads cut off by the end of the process.
//
// A job that was running when the application quit, or when the process was killed, would keep
// the status it had then (downloading or queued) and the library would show it as an unfinished
// download to be deleted. Instead it is written canceled with "Download canceled", exactly as the
// engine's own cancel writes it, so the library offers to resume it from its parts:
//   - at the quit, synchronously, for every job folder a running engine holds (after the pending
//     debounced manifests were written);
//   - at start, for every folder of the pending jobs list whose manifest still says queued or
//     downloading (a killed process), each under its folder's write lock.
// At start, every folder whose job has then ended (or that holds no readable job) leaves the pending
// jobs list. Errors are swallowed: a manifest that cannot be read or written stays as it is.
#include <QCoroTask>
#include <QString>

class DownloadQueueStore;

class PendingDownloadRecovery {
public:
    PendingDownloadRecovery() = delete;

    // The quit step (no event loop needed).
    static void cancelRunningJobsSync();
    // The start-up step; gives the number of manifests rewritten.
    static QCoro::Task<int> cancelInterruptedJobs();
    // Rewrites the manifest in `folder` when it says queued or downloading; true when it did.
    static bool cancelJobInFolderSync(const QString& folder);
};
