/*
 * Decides whether a playback error is recorded as a crash report or only leaves a log line, and
 * formats the playback start summary. record() shortens the text for output, classifies the error,
 * and then takes the first path that fits: cancelled, iOS network error, report, or plain source
 * error line. Keys pass through setKey, which filters them by name, and lines pass through log,
 * which reduces URLs to their hosts. Both end in CrashReporter, and the class code here keeps no
 * state besides its constant lists and pattern.
 */
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include "anime_description_page/providers/player/engine/playback_error_kind.h"

// setKey silently drops a name that is not in this list, so a new key must be added here too, as
// must the three that record() sets.
const QStringList& PlayerCrashlyticsLogger::allowedKeys()
{
    static const QStringList keys{
        QStringLiteral("playback_anime_id"),     QStringLiteral("playback_episode_id"),
        QStringLiteral("playback_episode_number"), QStringLiteral("playback_dub_id"),
        QStringLiteral("playback_dub_name"),     QStringLiteral("playback_dub_kodik_id"),
        QStringLiteral("playback_player_type"),  QStringLiteral("playback_quality"),
        QStringLiteral("playback_engine"),       QStringLiteral("player_error_reason"),
        QStringLiteral("player_error_type"),     QStringLiteral("player_error_message"),
        QStringLiteral("player_proxy_enabled"),  QStringLiteral("player_lifecycle_state"),
    };
    return keys;
}

// Compared with the whole reason, case included. A listed reason overrides only the source and
// network classes; cancellations and iOS network errors have returned before it is looked at.
const QStringList& PlayerCrashlyticsLogger::alwaysReportedReasons()
{
    static const QStringList reasons{QStringLiteral("MediaKitHlsProxy::manifest"),
                                     QStringLiteral("MediaKit::recoverExhausted")};
    return reasons;
}

// Copies the text between matches and replaces each match; `last` is the end of the previous one.
// A match runs to the next whitespace or comma, so a bracket or quote directly behind a URL goes
// with it. The replacement has no "://", so running the result through again changes nothing.
QString PlayerCrashlyticsLogger::compactUrls(const QString& errorText)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s,]+"));
    QString out;
    qsizetype last = 0;
    auto it = urlPattern.globalMatch(errorText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(errorText).mid(last, m.capturedStart() - last);
        // Only the host is kept; port, path and query are lost. A match that does not parse
        // strictly, or has no host, becomes a bare "<url>".
        const QUrl url(m.captured(), QUrl::StrictMode);
        out += url.isValid() && !url.host().isEmpty() ? QStringLiteral("<url:") + url.host() + QLatin1Char('>')
                                                      : QStringLiteral("<url>");
        last = m.capturedEnd();
    }
    out += QStringView(errorText).mid(last);
    return out;
}

QString PlayerCrashlyticsLogger::compactError(const QString& errorText)
{
    QString out = compactUrls(errorText);
    // Cutting after the URLs are shortened keeps a long query from using up the limit. The result
    // can be three characters over it because of the dots.
    if (out.size() > kMaxErrorTextLength)
        out = out.left(kMaxErrorTextLength) + QStringLiteral("...");
    return out;
}

bool PlayerCrashlyticsLogger::isTransientIosNetworkError(const QString& compactedText)
{
    const QString lower = compactedText.toLower();
    // The codes below are short enough to turn up in unrelated texts, so they count only beside
    // one of these markers.
    if (!lower.contains(QLatin1String("nsurlerrordomain")) && !lower.contains(QLatin1String("ios native player error")))
        return false;
    for (const char* w : {"-1001", "-1004", "-1005", "-1009", "request timed out", "network connection was lost",
                          "internet connection appears to be offline", "cannot connect to the host"}) {
        if (lower.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

void PlayerCrashlyticsLogger::record(const ReportedError& error, std::optional<StackTrace> stack, const QString& reason)
{
    const QString text = compactError(error.text);
    // Classified from the full text, since the cut in `text` could remove the deciding words.
    const PlaybackErrorKind kind = classifyPlaybackError(error.text);
    if (kind == PlaybackErrorKind::cancelled) {
        log(QStringLiteral("player_open_cancelled reason=") + reason + QStringLiteral(" error=") + text);
        return;
    }
    if (isTransientIosNetworkError(text)) {
        log(QStringLiteral("player_ios_network_error reason=") + reason + QStringLiteral(" error=") + text);
        return;
    }
    // Codec failures and fatal errors are reported for any reason. "broken pipe" is reported under
    // "MediaKit::recoverExhausted", but under an unlisted reason it only gives the line at the
    // end.
    if (alwaysReportedReasons().contains(reason)
        || (kind != PlaybackErrorKind::sourceBroken && kind != PlaybackErrorKind::transientNetwork)) {
        // Set first, so the keys already hold this error's values when recordError runs. The
        // report itself is typed "Exception"; the real type is kept only in its key.
        setKey(QStringLiteral("player_error_reason"), reason);
        setKey(QStringLiteral("player_error_type"), error.type);
        setKey(QStringLiteral("player_error_message"), text);
        CrashReporter::recordError(ReportedError(QStringLiteral("Exception"), text), std::move(stack), reason);
        return;
    }
    log(QStringLiteral("player_source_error kind=") + playbackErrorKindName(kind) + QStringLiteral(" reason=") + reason
        + QStringLiteral(" error=") + text);
}

void PlayerCrashlyticsLogger::record(const std::exception& error, std::optional<StackTrace> stack,
                                     const QString& reason)
{
    record(ReportedError::fromException(error), std::move(stack), reason);
}

void PlayerCrashlyticsLogger::setKey(const QString& key, const QVariant& value)
{
    if (!allowedKeys().contains(key))
        return;
    // Values are sent as strings: 7 arrives as "7", a null variant as "null".
    const QString text = value.isNull() ? QStringLiteral("null") : value.toString();
    CrashReporter::setCustomKey(key, QJsonValue(text));
}

void PlayerCrashlyticsLogger::log(const QString& line)
{
    // Lines carry error texts and source addresses: never a whole URL (queries hold tokens).
    CrashReporter::log(compactUrls(line));
}

// "null" means no address and "unknown" one that does not parse; a valid URL without a host gives
// an empty string.
QString PlayerCrashlyticsLogger::sourceHost(const std::optional<QString>& url)
{
    if (!url || url->isEmpty())
        return QStringLiteral("null");
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid())
        return QStringLiteral("unknown");
    return parsed.host();
}

QString PlayerCrashlyticsLogger::sourceFormat(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Only the path is tested, so a query after ".m3u8" does not hide the format.
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    if (path.endsWith(QLatin1String(".m3u8")))
        return QStringLiteral("hls");
    if (path.endsWith(QLatin1String(".mp4")))
        return QStringLiteral("mp4");
    return QStringLiteral("unknown");
}

// An index of -1 in the line means that none was given; fallbackUsed is fixed text.
void PlayerCrashlyticsLogger::logPlaybackStartupSummary(int candidateCount, const QString& result, const QString& url,
                                                        std::optional<int> candidateIndex)
{
    log(QStringLiteral("player_startup_summary result=") + result + QStringLiteral(" fallbackUsed=true host=")
        + sourceHost(url) + QStringLiteral(" format=") + sourceFormat(url) + QStringLiteral(" fallbackCandidateCount=")
        + QString::number(candidateCount) + QStringLiteral(" fallbackCandidateIndex=")
        + QString::number(candidateIndex.value_or(-1)));
}
