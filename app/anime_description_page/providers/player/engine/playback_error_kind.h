#pragma once
// Classes of playback failures.
//
// Errors reach the player only as exceptions with a message: from the libmpv engine, the loopback
// HLS proxy, the HTTP client, the Kodik link client. These functions sort such an error by the words
// of its text (lower-cased, substring tests) and answer the narrower questions the engines and the
// session ask. They depend on the English wording of those messages (see NetworkFailure for the
// transport texts). Pure functions; nothing here fails.
#include <QString>
#include <exception>

// In order of precedence: the first class whose test holds wins.
enum class PlaybackErrorKind { cancelled, codecFailure, transientNetwork, sourceBroken, fatal };

// "cancelled", "codecFailure", ...: the value's name.
QString playbackErrorKindName(PlaybackErrorKind kind);

// The text form of an error as the classifier reads it (the exception's what()).
QString playbackErrorText(const std::exception& error);

PlaybackErrorKind classifyPlaybackError(const QString& errorText);
PlaybackErrorKind classifyPlaybackError(const std::exception& error);

// True unless the error is a cancellation, a failure to reach the local proxy, or time-out-like.
bool playbackSourceLikelyDead(const QString& errorText);
bool playbackSourceLikelyDead(const std::exception& error);

// True when the text looks like the machine has no network.
bool playbackErrorLooksOffline(const QString& errorText);

// True when the first open of a stream may be tried again.
bool playbackInitialOpenRetryable(const QString& errorText);
bool playbackInitialOpenRetryable(const std::exception& error);

// The single tests behind the classes, on an already lower-cased text.
namespace PlaybackErrorTests {
bool isCancellation(const QString& lower);
bool isCodecRendererFailure(const QString& lower);
bool isTransientNetwork(const QString& lower);
bool isSourceBroken(const QString& lower);
bool hasHttpErrorStatus(const QString& lower);
bool isLocalProxyConnectionFailure(const QString& lower);
bool isTimeoutLike(const QString& lower);
} // namespace PlaybackErrorTests
