#pragma once
// The library scan: turns the download roots into the offline library's folders and issues.
//
// It lists the top level of each root (links are never followed: OfflineLibraryDisk), recognises
// MP4 files and job folders (a folder whose name ends in ".velmoradl", any case, holding a regular
// "manifest.json"), drops entries whose NFC path is active (queued or running downloads), ties each
// MP4 file to its metadata record and stored name (OfflineLibraryNames), groups episodes into
// folders by NFC title, NFC dub, anime id and studio id, corrects the downloaded-episodes list
// (a managed file's metadata file name that no stored name denotes is appended) and checks the
// library for problems (orphan, missing, duplicate and broken files, broken or incomplete job
// folders).
//
// The scan writes nothing. A job whose manifest says completed while its files are not whole is
// shown as failed ("Downloaded playlist files are missing") and listed in the result; the UI thread
// rewrites those manifests with `markMissingFilesFailed`. Queued and downloading jobs belong to the
// queue and are not shown (the health check still lists them as incomplete); only HLS jobs make
// library entries. An MP4 file without metadata is shown only when its name reads as an older
// downloader's "<title> [<label>] <dub>.mp4" (".mp4" in any case; a name whose last "]" stands
// before its last "[" stays out of the folders, the health check still sees it).
//
// Sorting: inside a folder, episodes without a number first, then by number; folders by last use,
// then last modification, newest first, then anime name (plain character order).
//
// `scanProgressively` posts, in this order: one `listing` message (no folders, counts 0), an
// `indexing` message with processed 0 and then one every 4th entry, one `checking` message, the
// result; nothing after it. A stopped reply port ends the scan between entries without a result.
// Broken, truncated or hostile manifests become issues, never a failure; missing roots and
// unreadable entries are skipped. Any other failure reaches the port's `failed` signal.
//
// The scan functions are plain and stateless and run on any thread; `startProgressive` and
// `startOneShot` run them on the library's worker pool. `markMissingFilesFailed` runs on the UI
// thread.
#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "downloads/models/anime_folder.h"
#include "downloads/models/offline_library_scan_types.h"

// Where a progressive scan posts its messages. Created on the UI thread; the worker posts from
// its thread and the messages arrive as queued signals on the port's thread, in posting order.
// After `stop` no further message is delivered and the scan ends at its next entry.
class OfflineLibraryScanReplyPort : public QObject {
    Q_OBJECT
public:
    explicit OfflineLibraryScanReplyPort(QObject* parent = nullptr);
    // A port for a worker to share: whichever side lets go last, it is deleted on its own thread
    // (deleteLater), never on the worker while a queued message for it is being delivered.
    static std::shared_ptr<OfflineLibraryScanReplyPort> createShared();

    // UI thread.
    void stop();
    // Any thread.
    bool isStopped() const { return stopped_.load(std::memory_order_acquire); }
    const std::atomic<bool>* stopFlag() const { return &stopped_; }

    // Worker side: queued towards the port's thread; ignored once stopped or after the result.
    void postProgress(const OfflineLibraryScanProgress& progress);
    void postResult(const OfflineLibraryScanResult& result);
    void postFailure(const QString& error);

signals:
    void progress(const OfflineLibraryScanProgress& progress);
    void finished(const OfflineLibraryScanResult& result);
    void failed(const QString& error);

    // The queued hop between the worker and the port's thread.
    void progressQueued(const OfflineLibraryScanProgress& progress, QPrivateSignal);
    void resultQueued(const OfflineLibraryScanResult& result, QPrivateSignal);
    void failureQueued(const QString& error, QPrivateSignal);

private:
    std::atomic<bool> stopped_{false};
    std::atomic<bool> ended_{false};
};
using OfflineLibraryScanReplyPortPtr = std::shared_ptr<OfflineLibraryScanReplyPort>;

// The start argument of a progressive scan.
struct OfflineLibraryProgressiveScanJob {
    OfflineLibraryScanRequest request;
    OfflineLibraryScanReplyPortPtr replyPort;
};

// The entry of the progressive worker: scanProgressively with the two fields; a failure is posted.
void runOfflineLibraryProgressiveScan(const OfflineLibraryProgressiveScanJob& job);

class OfflineLibraryScanner {
public:
    OfflineLibraryScanner() = delete;

    static constexpr int kProgressEvery = 4;
    static constexpr const char* kMissingFilesError = "Downloaded playlist files are missing";

    // The one-shot scan; `stop` (optional) ends it early with what it has.
    static OfflineLibraryScanResult scan(const OfflineLibraryScanRequest& request,
                                         const std::atomic<bool>* stop = nullptr);
    static void scanProgressively(const OfflineLibraryScanRequest& request, OfflineLibraryScanReplyPort& port);

    // Starts a progressive scan on the worker pool; the port (deleted later on its thread once
    // both sides let go) receives its messages.
    static OfflineLibraryScanReplyPortPtr startProgressive(OfflineLibraryScanRequest request);
    // Runs `scan` on the worker pool. Setting `stop` ends it early.
    static QFuture<OfflineLibraryScanResult> startOneShot(OfflineLibraryScanRequest request,
                                                          std::shared_ptr<std::atomic<bool>> stop = nullptr);

    // UI thread: for each folder, under its manifest lock, re-reads the manifest and, only while it
    // still says completed and is still not whole on disk, writes it back (atomically) as failed
    // with kMissingFilesError. Gives the number rewritten; a read or write failure skips the folder.
    static QCoro::Task<int> markMissingFilesFailed(QStringList folders);

    // The library's record of a scanned folder (a file entry per MP4 file, a directory entry per
    // job folder).
    static AnimeFolderPtr toAnimeFolder(const OfflineFolderRecord& folder);
};
