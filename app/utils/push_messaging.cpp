/*
 * Stands in for a push platform and permission system on desktop: messaging operations throw
 * through one shared helper, while permission queries answer granted without prompting.
 */
#include "utils/push_messaging.h"

namespace push_messaging_detail {

// Puts the operation's name into the error text, so a report shows which call failed.
[[noreturn]] void unavailable(const char* operation)
{
    throw PushMessagingError(std::string("push messaging is not available on this platform (") + operation + ")");
}

} // namespace push_messaging_detail

QCoro::Task<void> DesktopPushMessaging::setForegroundNotificationPresentationOptions(bool, bool, bool)
{
    push_messaging_detail::unavailable("setForegroundNotificationPresentationOptions");
    // Never reached, but it makes the function a coroutine, so the error is stored in the task and
    // rethrown where the caller awaits it.
    co_return;
}

QCoro::Task<void> DesktopPushMessaging::subscribeToTopic(QString)
{
    push_messaging_detail::unavailable("subscribeToTopic");
    co_return;
}

QCoro::Task<void> DesktopPushMessaging::unsubscribeFromTopic(QString)
{
    push_messaging_detail::unavailable("unsubscribeFromTopic");
    co_return;
}

QCoro::Task<std::optional<PushMessage>> DesktopPushMessaging::getInitialMessage()
{
    push_messaging_detail::unavailable("getInitialMessage");
    co_return std::nullopt;
}

QCoro::Task<NotificationPermissionStatus> DesktopNotificationPermission::status()
{
    co_return NotificationPermissionStatus::granted;
}

QCoro::Task<NotificationPermissionStatus> DesktopNotificationPermission::request()
{
    co_return NotificationPermissionStatus::granted;
}
