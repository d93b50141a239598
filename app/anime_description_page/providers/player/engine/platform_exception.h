#pragma once
// An error reported by a platform layer with a code, an optional message and optional details
// (the native player, the trailer resolver). It prints itself as
// "PlatformException(<code>, <message>, <details>, null)" with "null" for an absent part, so the
// playback classifier and the crash logger read it like every other error.
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, std::optional<QString> message = std::nullopt,
                      std::optional<QString> details = std::nullopt);

    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<QString>& details() const { return details_; }

private:
    QString code_;
    std::optional<QString> message_;
    std::optional<QString> details_;
};

// The text a failed start shows to the user: a platform error's message, or its code when the
// message is absent; any other error's text.
QString playbackPlatformMessage(const std::exception& error);
QString playbackPlatformMessage(std::exception_ptr error);

// The text of any error for a log line or a message: what() of a standard exception, else
// "unknown error". Nothing (a null pointer) reads as "unknown error" too.
QString exceptionText(const std::exception_ptr& error);
