/*
 * Builds the printed form of platform errors and reads a display or log text back out of a caught
 * exception.
 */
#include "anime_description_page/providers/player/engine/platform_exception.h"

#include "utils/crash_reporter.h"

namespace platform_exception_detail {
std::string describe(const QString& code, const std::optional<QString>& message, const std::optional<QString>& details)
{
    const auto part = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    // The three-argument arg() fills all places in one pass, so a "%2" inside the code or message
    // stays as it is.
    return QStringLiteral("PlatformException(%1, %2, %3, null)").arg(code, part(message), part(details)).toStdString();
}
} // namespace platform_exception_detail

// The base is initialised before the members, so describe() reads the arguments before they are
// moved from.
PlatformException::PlatformException(QString code, std::optional<QString> message, std::optional<QString> details)
    : std::runtime_error(platform_exception_detail::describe(code, message, details)),
      code_(std::move(code)), message_(std::move(message)), details_(std::move(details))
{
}

QString playbackPlatformMessage(const std::exception& error)
{
    // A message that is present but empty is returned as it is; only an absent one gives the code.
    if (const auto* platform = dynamic_cast<const PlatformException*>(&error))
        return platform->message() ? *platform->message() : platform->code();
    return ReportedError::fromException(error).text;
}

QString playbackPlatformMessage(std::exception_ptr error)
{
    // `error` must not be null here, because it is rethrown without a check.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return playbackPlatformMessage(e);
    } catch (...) {
        return ReportedError::fromExceptionPtr(std::current_exception()).text;
    }
}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        // Null skips the throw and reaches the last return, as a non-standard exception does.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
