#pragma once
// The clean-up the user accepts in the downloads issues dialog: works on the download roots and the
// downloaded-episodes list together, on the library's worker pool.
//
// In order: zero-byte MP4 files are deleted; of several MP4 files that match one stored name only
// the newest stays; job folders (a folder whose path ends in ".velmoradl" exactly as written) that
// cannot be played, or whose manifest cannot be read, are deleted and their downloads' names
// returned for record removal; MP4 files that no stored name claims are adopted into the list.
// The rebuilt list keeps the non-MP4 entries that name no deleted download, in order, followed by
// the stored MP4 names that still have a file (NFC) and the adopted names.
//
// Ownership: only what the application recorded or owns is deleted. A zero-byte MP4 file or an
// older duplicate is deleted only when a stored name or a metadata record claims it (a zero-byte
// file nobody claims is neither deleted nor adopted); every deletion is a direct child of a
// download root (OfflineLibraryDisk), never through a link: links are neither MP4 files nor job
// folders here. Entries whose NFC path is active (queued or running) are neither deleted nor
// adopted, and so are the job folders an engine holds when the fix starts (JobFolderRegistry; read
// on the UI thread in `start`). Of duplicates with no readable modification time after 1970, every file is kept.
//
// Stat, listing and deletion failures skip that entry; `fix` completes with the result, or with the
// error of a failure inside the worker (the caller then leaves its lists as they were).
#include <QCoroTask>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

struct DownloadIssuesFixRequest {
    QStringList roots;
    QStringList downloadedNames;
    QStringList metadataJson;
    QSet<QString> activePaths;
};

struct DownloadIssuesFixResult {
    QStringList downloadedNames;
    QStringList removedFileNames; // names of the deleted job folders' downloads, distinct, in order
};

class DownloadIssuesFixService {
public:
    DownloadIssuesFixService() = delete;

    // Runs the fix on the library's worker pool.
    static QCoro::Task<DownloadIssuesFixResult> fix(DownloadIssuesFixRequest request);
    static QFuture<DownloadIssuesFixResult> start(DownloadIssuesFixRequest request);
    // The fix itself, synchronous (any thread).
    static DownloadIssuesFixResult fixPayload(const DownloadIssuesFixRequest& request);
};
