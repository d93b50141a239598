/*
 * Sorts playback errors by looking for fixed words in their lower-cased text.
 * classifyPlaybackError asks its tests in a fixed order, and since a text can match several of
 * them, that order decides the class. The questions about a dead source, a missing network and a
 * retry run their own word tests and do not use the class, so their answers can differ from it.
 * The exception overloads only turn the error into text and call the QString form.
 */
#include "anime_description_page/providers/player/engine/playback_error_kind.h"

#include <QRegularExpression>
#include <initializer_list>

#include "utils/crash_reporter.h"

namespace playback_error_kind_detail {

// The search is case-sensitive and the callers pass lowered text, so a word with a capital letter
// would never match.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words) {
        if (text.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

} // namespace playback_error_kind_detail

QString playbackErrorKindName(PlaybackErrorKind kind)
{
    switch (kind) {
    case PlaybackErrorKind::cancelled: return QStringLiteral("cancelled");
    case PlaybackErrorKind::codecFailure: return QStringLiteral("codecFailure");
    case PlaybackErrorKind::transientNetwork: return QStringLiteral("transientNetwork");
    case PlaybackErrorKind::sourceBroken: return QStringLiteral("sourceBroken");
    case PlaybackErrorKind::fatal: return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("fatal");
}

QString playbackErrorText(const std::exception& error)
{
    return ReportedError::fromException(error).text;
}

namespace PlaybackErrorTests {

using playback_error_kind_detail::containsAny;

bool isCancellation(const QString& lower)
{
    return containsAny(lower, {"mediakit open cancelled", "[player] has been disposed", "player has been disposed",
                               "superseded by new initialize"});
}

bool isCodecRendererFailure(const QString& lower)
{
    if (lower.contains(QLatin1String("mediacodecvideorenderer error")))
        return true;
    // Both words are required: the same exception name with "source error" is a network matter,
    // handled in isTransientNetwork.
    if (lower.contains(QLatin1String("exoplaybackexception")) && lower.contains(QLatin1String("videorenderer")))
        return true;
    return containsAny(lower, {"could not create egl context", "could not open codec"});
}

bool hasHttpErrorStatus(const QString& lower)
{
    if (containsAny(lower, {"http error", "server returned"}))
        return true;
    // The word boundaries keep longer numbers out: "404" matches, "1404" and "5000" do not.
    static const QRegularExpression status(QStringLiteral("\\b(400|401|403|404|405|410|451|500|502|503|504)\\b"));
    return status.match(lower).hasMatch();
}

bool isLocalProxyConnectionFailure(const QString& lower)
{
    return lower.contains(QLatin1String("127.0.0.1")) && !hasHttpErrorStatus(lower)
        && containsAny(lower, {"connection refused", "connection reset", "failed to open", "tcp:"});
}

bool isTransientNetwork(const QString& lower)
{
    if (isLocalProxyConnectionFailure(lower))
        return true;
    // These words win even when the text also holds an HTTP status, while the source error test
    // below gives way to one.
    if (containsAny(lower, {"socketexception", "handshakeexception", "connection closed", "connection reset",
                            "connection refused", "software caused connection abort", "bad file descriptor",
                            "write failed", "broken pipe", "network is unreachable", "failed host lookup",
                            "failed to resolve hostname", "no address associated with hostname",
                            "operation timed out", "connection timed out", "did not become ready", "tcp:"}))
        return true;
    if (lower.contains(QLatin1String("exoplaybackexception")) && lower.contains(QLatin1String("source error"))
        && !hasHttpErrorStatus(lower))
        return true;
    // A timeoutexception needs one of these phrases as well; without them this test fails and the
    // later classes decide.
    return lower.contains(QLatin1String("timeoutexception"))
        && containsAny(lower, {"hls segment", "future not completed", "did not complete"});
}

bool isSourceBroken(const QString& lower)
{
    return lower.contains(QLatin1String("failed to open")) || hasHttpErrorStatus(lower)
        || containsAny(lower, {"invalid data", "not found", "forbidden"});
}

// Here "timeoutexception" is enough alone, so a bare one is classed fatal and yet does not count
// as a dead source.
bool isTimeoutLike(const QString& lower)
{
    return containsAny(lower, {"operation timed out", "connection timed out", "timeoutexception",
                               "did not become ready", "tcp:"});
}

} // namespace PlaybackErrorTests

PlaybackErrorKind classifyPlaybackError(const QString& errorText)
{
    using namespace PlaybackErrorTests;
    const QString lower = errorText.toLower();
    // Must stay first: "player has been disposed, connection closed" also holds a network word,
    // but is a cancellation.
    if (isCancellation(lower))
        return PlaybackErrorKind::cancelled;
    if (isCodecRendererFailure(lower))
        return PlaybackErrorKind::codecFailure;
    if (isTransientNetwork(lower))
        return PlaybackErrorKind::transientNetwork;
    if (isSourceBroken(lower))
        return PlaybackErrorKind::sourceBroken;
    return PlaybackErrorKind::fatal;
}

PlaybackErrorKind classifyPlaybackError(const std::exception& error)
{
    return classifyPlaybackError(playbackErrorText(error));
}

// Not the opposite of transientNetwork: "broken pipe" has that class and still answers true, as
// does an empty text.
bool playbackSourceLikelyDead(const QString& errorText)
{
    using namespace PlaybackErrorTests;
    const QString lower = errorText.toLower();
    return !isCancellation(lower) && !isLocalProxyConnectionFailure(lower) && !isTimeoutLike(lower);
}

bool playbackSourceLikelyDead(const std::exception& error)
{
    return playbackSourceLikelyDead(playbackErrorText(error));
}

bool playbackErrorLooksOffline(const QString& errorText)
{
    return playback_error_kind_detail::containsAny(
        errorText.toLower(), {"failed to resolve hostname", "no address associated with hostname", "failed host lookup",
                              "network is unreachable", "connection failed"});
}

// "failed to open" counts here even with an HTTP status beside it, although classifyPlaybackError
// calls such a text sourceBroken.
bool playbackInitialOpenRetryable(const QString& errorText)
{
    const QString lower = errorText.toLower();
    return PlaybackErrorTests::isTimeoutLike(lower) || lower.contains(QLatin1String("did not complete"))
        || lower.contains(QLatin1String("failed to open"));
}

bool playbackInitialOpenRetryable(const std::exception& error)
{
    return playbackInitialOpenRetryable(playbackErrorText(error));
}
