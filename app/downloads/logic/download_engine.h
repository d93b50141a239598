#pragma once
// Runs one DownloadJob from its current state to an end state: completed, failed or canceled.
//
// An HLS job is prepared first (its source link resolved, master playlists followed by the job's
// quality, keys and init sections fetched, the local playlist written, segments already on disk
// counted as done), then its parts are fetched one after another, each with up to 3 tries
// (600 ms and 1,200 ms apart) over the resumable transport. A single-file job tries its mirrors in
// turn and moves the finished file to outputPath (an atomic rename; across file systems through
// <outputPath>.part), then deletes its work folder (never following a link).
//
// The manifest is saved at the start, after the preparation, on a mirror switch, on a failed part
// and at the end; part changes go through the 2 s debounced save. Every new job state goes to the
// update callback.
//
// `download` never throws: every failure ends in a returned job with status failed and the
// failure's text in "error", every cancellation in status canceled with "Download canceled". Only
// an exception of the update callback on the end state reaches the caller. Wherever an error is
// caught, the cancel token is checked first, so a cancel always ends canceled and marks no part
// failed. One engine serves one run; the caller keeps it alive until `download` completes. UI
// thread only; `cancel` may come at any time.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "downloads/logic/download_transport.h"
#include "downloads/models/download_job.h"

class KodikApiService;

class DownloadEngine {
public:
    using UpdateCallback = std::function<void(const DownloadJob&)>;
    // The mirror URLs of a single-file job, or nothing.
    using SourceUrlResolver = std::function<QCoro::Task<std::optional<QStringList>>()>;

    static constexpr const char* kCanceledText = "Download canceled";

    // `kodik` null: the locator's service, taken when first needed. `transport` null: an
    // InProcessTransport.
    explicit DownloadEngine(std::shared_ptr<KodikApiService> kodik = nullptr,
                            std::unique_ptr<DownloadTransport> transport = nullptr);
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    QCoro::Task<DownloadJob> download(DownloadJob job, UpdateCallback onUpdate,
                                      SourceUrlResolver sourceUrlResolver = {});
    // Sets the token and cuts the connection in use.
    void cancel();

    // Whether a segment file looks whole: it exists with bytes, and unless its first byte is not
    // 0x47 (MPEG-TS sync), its length is a multiple of 188.
    static bool isIntactSegment(const QString& path);

private:
    void report(const DownloadJob& job);
    // A debounced save of `working_` as it is when written.
    void scheduleWorkingSave();
    void checkCanceled() const;
    QCoro::Task<DownloadJob> run(DownloadJob running, SourceUrlResolver resolver);
    QCoro::Task<DownloadJob> prepareHls(DownloadJob job);
    QCoro::Task<QUrl> resolvePlaylistUrl(const DownloadJob& job);
    QCoro::Task<DownloadJob> writeLocalPlaylist(DownloadJob job, QUrl playlistUrl, QString text);
    QCoro::Task<void> downloadResourceIfNeeded(QUrl url, QString file);
    QCoro::Task<DownloadJob> downloadParts(DownloadJob job);
    QCoro::Task<DownloadFetchResult> fetchPartWithRetry(int position, int count);
    QCoro::Task<DownloadJob> downloadSingleFile(DownloadJob job, SourceUrlResolver resolver);
    DownloadJob finalize(const DownloadJob& job);
    void discardJobFolderIfFinalized(const DownloadJob& job);
    QCoro::Task<void> safeSave(DownloadJob job);
    QCoro::Task<void> waitBeforeTry(int failedTry);

    std::shared_ptr<KodikApiService> kodik_;
    std::unique_ptr<DownloadTransport> transport_;
    DownloadCancelTokenPtr token_;
    UpdateCallback onUpdate_;
    std::optional<DownloadJob> lastJob_;
    DownloadJob working_; // the job whose parts are being fetched (callbacks update it)
};
