/*
 * Forwards the comment thread's requests to the navigator and the push service, looking both up at
 * the moment of the call. Callers go through instance(), which prefers the installed object and
 * otherwise uses a built-in one. Topic calls are awaited by the caller, while navigation is
 * started and left to run.
 */
#include "anime_description_page/services/comments_hooks.h"

#include "components/dialogs/app_notification_content.h"
#include "components/snack_bars.h"
#include "navigation/app_navigator.h"
#include "navigation/global_navigator.h"
#include "utils/async.h"
#include "utils/get_it.h"
#include "utils/notification_service.h"

namespace comments_hooks_detail {
// A plain pointer without ownership: whoever installs an object must call setInstance(nullptr)
// before destroying it.
CommentsHooks* installed = nullptr;

std::shared_ptr<NotificationService> notifications()
{
    // Asked for at each use, so a service that becomes ready later is picked up. The shared
    // pointer held by the callers keeps it alive across their co_await.
    return getIt().getIfReady<NotificationService>();
}
} // namespace comments_hooks_detail

CommentsHooks& CommentsHooks::instance()
{
    static CommentsHooks fallback;
    return comments_hooks_detail::installed ? *comments_hooks_detail::installed : fallback;
}

void CommentsHooks::setInstance(CommentsHooks* hooks)
{
    comments_hooks_detail::installed = hooks;
}

void CommentsHooks::showError(const std::optional<QString>& text)
{
    GlobalNavigator::instance().showSnackBar(SnackBars::error(text));
}

void CommentsHooks::showAppNotification(const PushMessage& message, std::function<void()> action)
{
    RemoteNotificationMessage remote = RemoteNotificationMessage::fromPushMessage(message);
    // Only the title is carried over, with the second field left empty. Without a title, whatever
    // fromPushMessage() produced stays.
    if (message.notificationTitle)
        remote.notification = RemoteNotificationMessage::Notification{message.notificationTitle, std::nullopt};
    GlobalNavigator::instance().showSnackBar(SnackBars::appNotification(remote, std::move(action)));
}

QCoro::Task<void> CommentsHooks::subscribeOnComment(qint64 commentId)
{
    if (auto n = comments_hooks_detail::notifications())
        co_await n->subscribeOnComment(commentId);
}

QCoro::Task<void> CommentsHooks::unsubscribeFromComment(qint64 commentId)
{
    if (auto n = comments_hooks_detail::notifications())
        co_await n->unsubscribeFromComment(commentId);
}

bool CommentsHooks::isSubscribedToComment(qint64 commentId) const
{
    auto n = comments_hooks_detail::notifications();
    // Without a ready service the answer is false, the same as for a comment with no subscription.
    return n && n->isSubscribedToComment(commentId);
}

std::optional<QString> CommentsHooks::currentRouteName() const
{
    if (AppNavigator* nav = GlobalNavigator::instance().navigator())
        return nav->currentRouteName();
    return std::nullopt;
}

void CommentsHooks::pushNamed(const QString& routeName)
{
    spawn(GlobalNavigator::instance().pushNamed(routeName));
}
