#pragma once
// Manifest writes of job folders: the debounced save and the per-folder write lock.
//
//   schedule(job):   the first call for a folder starts a 2 s timer; later calls only replace the
//                    job it will write. When it fires, the job it holds then is written under the
//                    folder's lock (errors ignored), unless the entry was cancelled meanwhile.
//   scheduleLive(folder, owner, current): the same, but the entry reads the job from `current` when
//                    it is written (a running engine's state changes per part; holding a copy per
//                    schedule would make every following change copy the whole part list).
//   pin(owner):      turns `owner`'s live entries into copies of their current job (call before
//                    `current` stops being valid).
//   cancelFor(dir):  drops a pending entry (a fired write still waiting for the lock writes nothing).
//   flushAll():      writes every pending entry now, in creation order, one after the other.
//   flushAllSync():  the same without the event loop (the application's quit).
//   withLock(dir, action): runs `action` after every earlier action of that folder; its failure
//                    reaches this caller only, the chain goes on.
// Folder keys are exact strings. UI thread only; process-wide.
#include <QCoroTask>
#include <QString>
#include <functional>

class DownloadJob;

class SaveDebouncer {
public:
    SaveDebouncer() = delete;

    static void schedule(const DownloadJob& job);
    static void scheduleLive(const QString& folder, const void* owner, std::function<DownloadJob()> current);
    static void pin(const void* owner);
    static void cancelFor(const QString& folder);
    static QCoro::Task<void> flushAll();
    // Writes the pending entries synchronously; for the quit, when no event loop runs any more.
    static void flushAllSync();
    static QCoro::Task<void> withLock(QString folder, std::function<QCoro::Task<void>()> action);

    // Pending debounced entries (tests).
    static int pendingCount();
    // Writes `job`'s manifest synchronously and atomically (no lock: callers hold it): creates the
    // folder when missing, except for a finished single file (its work folder is gone for good,
    // nothing is written); refuses a folder that is a link, unlinks a manifest that is one. On a
    // failed write (a full disk) the previous manifest stays as it was and the error is thrown.
    static void writeManifestNow(const DownloadJob& job);
};
