#pragma once
// How the library holder runs its scans off the UI thread. The default runner computes the paths of
// running downloads (their manifests are read there, never on the UI thread) and then runs the
// scanner on the library's worker pool; tests install a scripted runner that posts messages by hand.
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "downloads/logic/offline_library_scanner.h"

class OfflineLibraryScanRunner {
public:
    virtual ~OfflineLibraryScanRunner() = default;
    // Starts a progressive scan of `request` (its active paths are filled in on the worker). The
    // port receives the messages; stopping it abandons the scan. Throws when it cannot start.
    virtual OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest request) = 0;
    // The one-shot scan on the worker pool.
    virtual QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest request) = 0;

    // The NFC paths of the job folders (and their output files) of the roots' downloads whose
    // manifest says queued or downloading. Unreadable roots and job folders are skipped. Blocking.
    static QSet<QString> activeDownloadFilePaths(const QStringList& roots);
    // Fills in the request's active paths (activeDownloadFilePaths of its roots) and their count.
    // Blocking: the first step of a scan on the worker.
    static void fillActivePaths(OfflineLibraryScanRequest& request);
};

class DefaultOfflineLibraryScanRunner final : public OfflineLibraryScanRunner {
public:
    OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest request) override;
    QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest request) override;
};
