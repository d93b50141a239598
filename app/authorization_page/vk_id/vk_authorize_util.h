#pragma once
// PKCE and state helpers of the VK ID client, the integer reader of its answers, and its console
// lines. Every random draw comes from the system's secure random source.
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

namespace VkStringUtil {

// The 64 characters random texts are drawn from: "A"-"Z", "a"-"z", "0"-"9", "-", "_".
QString alphabet();
// `length` characters, each uniformly from the alphabet.
QString generate(int length);
// True when every character of `text` is in the alphabet (an empty text is valid).
bool valid(const QString& text);

} // namespace VkStringUtil

namespace VkAuthorizeUtil {

inline constexpr int kStateLength = 32;
inline constexpr int kCodeVerifierMinLength = 43;
inline constexpr int kCodeVerifierMaxLength = 128;

// A new code verifier (43 to 127 characters) and its challenge.
QPair<QString, QString> generateCodeVerifierWithCodeChallenge();
// base64url(SHA-256(UTF-8 of `codeVerifier`)) without "=".
QString retrieveCodeChallenge(const QString& codeVerifier);
// A new state of 32 characters.
QString generateState();

// At least 32 characters, all from the alphabet.
bool isValidState(const QString& state);
// 43 to 128 characters, all from the alphabet.
bool isValidCodeVerifier(const QString& codeVerifier);

} // namespace VkAuthorizeUtil

// Reads `key` of `json` as an integer: a JSON number with an integral value, or a text holding a
// decimal integer. Absent when the key is missing or the value does not read (other kinds print a
// line naming the key and the value).
std::optional<qint64> tryParseIntFrom(const QJsonObject& json, const QString& key);

// The client's lines on standard output (warnings about parameters). Never given tokens or codes.
namespace VkConsole {
void printLine(const QString& line);
// Tests: receive the lines instead of standard output (an empty function restores stdout).
void setSink(std::function<void(const QString&)> sink);
} // namespace VkConsole
