/*
 * Holds the shared pieces of the cast model: protocol names for logs, constructors of the
 * exceptions and null-tolerant device comparison.
 */
#include "anime_description_page/providers/cast/cast_model.h"

#include <utility>

QString castProtocolName(CastProtocol protocol)
{
    switch (protocol) {
    case CastProtocol::airPlay:
        return QStringLiteral("airPlay");
    case CastProtocol::dlna:
        return QStringLiteral("dlna");
    }
    return QString();
}

// The base class is initialised first, so what() is built from the title and message before they
// are moved into the members.
CastPlaybackFailure::CastPlaybackFailure(QString title_, QString message_, std::optional<QString> actionLabel_,
                                         std::function<void()> action_)
    : std::runtime_error(QStringLiteral("CastPlaybackFailure(%1, %2)").arg(title_, message_).toStdString()),
      title(std::move(title_)), message(std::move(message_)), actionLabel(std::move(actionLabel_)),
      action(std::move(action_))
{
}

CastConnectionCancelled::CastConnectionCancelled() : std::runtime_error("CastConnectionCancelled") {}

CastArgumentError::CastArgumentError(QString name_, QString message_)
    : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2").arg(name_, message_).toStdString()),
      name(std::move(name_)), message(std::move(message_))
{
}

bool sameCastDevice(const CastDevicePtr& a, const CastDevicePtr& b)
{
    // Two absent devices count as the same; an absent and a present one do not.
    if (!a || !b)
        return !a && !b;
    return a->equals(*b);
}
