#pragma once
// The one gate from playback (and downloads) to the crash reporter.
//
// `record` decides which playback errors become non-fatal reports and which only leave a
// breadcrumb: cancellations, passing iOS network errors, broken sources and passing network
// failures are breadcrumbs; everything else (and any error with an always-reported reason) is
// reported. Error texts are compacted first: every URL becomes "<url:" + its host + ">" and the
// text is cut to 180 characters. Only the fourteen allowed custom keys pass `setKey`.
//
// Static operations only; nothing here fails or waits (the crash reporter never raises).
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <optional>

#include "utils/crash_reporter.h"

class PlayerCrashlyticsLogger {
public:
    PlayerCrashlyticsLogger() = delete;

    static constexpr int kMaxErrorTextLength = 180;

    // The only keys `setKey` passes on.
    static const QStringList& allowedKeys();
    // Reasons that are reported whatever the error's class.
    static const QStringList& alwaysReportedReasons();

    // Report or breadcrumb for a playback error (see the header comment). `stack` absent: the
    // current stack.
    static void record(const ReportedError& error, std::optional<StackTrace> stack, const QString& reason);
    static void record(const std::exception& error, std::optional<StackTrace> stack, const QString& reason);
    // Sets the crash custom key `key` to the value's text form ("null" for none) when the key is one
    // of the allowed keys; any other key is ignored.
    static void setKey(const QString& key, const QVariant& value);
    // Adds a breadcrumb, every URL in it reduced to "<url:" + its host + ">".
    static void log(const QString& line);
    // Host of a URL for logs: "null" for none or empty text, "unknown" when it does not parse, else
    // the host (empty when it has none).
    static QString sourceHost(const std::optional<QString>& url);
    // "hls" for a path ending in ".m3u8", "mp4" for ".mp4", else "unknown".
    static QString sourceFormat(const QString& url);
    // One "player_startup_summary ..." breadcrumb of a fall-back start.
    static void logPlaybackStartupSummary(int candidateCount, const QString& result, const QString& url,
                                          std::optional<int> candidateIndex = std::nullopt);

    // The text with every URL reduced to "<url:" + its host + ">" ("<url>" without a host).
    static QString compactUrls(const QString& text);
    // The error text with URLs reduced to their host, cut to 180 characters and "...".
    static QString compactError(const QString& errorText);
    // A passing network error of the phones' native player (on compacted text).
    static bool isTransientIosNetworkError(const QString& compactedText);
};
