#pragma once
// One engine per job folder, process-wide: the folders (NFC paths) that a running engine holds.
// A queue run acquires its job folder before its engine starts and releases it when the engine has
// returned; a run that finds the folder held waits until it is released. The repair service takes
// a folder only when it is free and otherwise skips the repair. UI thread only.
#include <QString>
#include <QStringList>
#include <utility>

#include "utils/async.h"

class JobFolderRegistry {
public:
    JobFolderRegistry() = delete;

    // Takes `folder` when no engine holds it; false when one does.
    static bool tryAcquire(const QString& folder);
    static void release(const QString& folder);
    static bool isHeld(const QString& folder);
    // The folders held now (NFC forms).
    static QStringList heldFolders();
    // Completes `wake` when `folder` is released (at once when it is free).
    static void notifyWhenFree(const QString& folder, Completer<void> wake);
};

// Holds a folder acquired with tryAcquire until it goes.
class JobFolderLease {
public:
    JobFolderLease() = default;
    explicit JobFolderLease(QString folder) : folder_(std::move(folder)) {}
    JobFolderLease(JobFolderLease&& other) noexcept : folder_(std::exchange(other.folder_, QString())) {}
    JobFolderLease& operator=(JobFolderLease&&) = delete;
    JobFolderLease(const JobFolderLease&) = delete;
    ~JobFolderLease()
    {
        if (!folder_.isEmpty())
            JobFolderRegistry::release(folder_);
    }

private:
    QString folder_;
};
