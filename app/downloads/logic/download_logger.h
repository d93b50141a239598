#pragma once
// The download log: one line per notable event of the download system,
//   [DL] t=12.4 evt=job.start job=<id> kind=hls parts=240 resumedFrom=37
// (seconds since the first line of the process, then key=value pairs in order; a null value
// leaves its key out, white space runs become "_", an empty value is "-"). Every line goes to the
// crash reporter's breadcrumbs (and to the print sink, silent unless a test installs one).
//
// URLs are written as host and path only; error texts have every URL so shortened and are cut at
// 160 characters (never inside a surrogate pair). No line carries a query, a token or the
// client address. A per-job gate thins progress lines to one per 5 points or 5 s. UI thread only.
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

class DownloadLogger {
public:
    DownloadLogger() = delete;

    using Fields = QList<QPair<QString, std::optional<QString>>>;

    static QString compactUrl(const QString& url);
    static QString compactUrl(const QUrl& url) { return compactUrl(url.toString(QUrl::FullyEncoded)); }
    static QString compactError(const QString& text);
    static QString compactError(const std::exception& error);

    static void jobStart(const QString& jobId, const QString& kind, int parts, std::optional<int> resumedFrom);
    static void jobProgress(const QString& jobId, int percent, std::optional<qint64> bytes);
    static void jobDone(const QString& jobId, int parts, std::optional<qint64> bytes, qint64 ms);
    static void jobFail(const QString& error, const QString& jobId, int percent);
    static void jobCancel(const QString& jobId, int percent, const QString& reason);
    static void partFail(qint64 attempts, const QString& error, int position, const QString& jobId, int parts);
    static void queueEnqueue(const QString& jobId, int pending);
    static void queueNext(const QString& jobId, int pending);
    static void queueEmpty(int completed, int failed);
    static void lifecycle(int active, const QString& state, std::optional<bool> flushed = std::nullopt);

    // Writes one line (events of the engine and the queue with their own names).
    static void emitEvent(const QString& event, const Fields& fields);

    // Tests: receives every finished line; nullptr removes it.
    static void setPrintSink(std::function<void(const QString&)> sink);
    // Tests: restarts the clock and forgets the gates.
    static void resetForTests();
};
