#pragma once
// What the comment thread asks of the rest of the application besides the backend: the error
// and push snack bars, the comment push topics, the current route name and in-app navigation.
//
// One process-wide instance. The default forwards to GlobalNavigator and NotificationService (a
// topic call without a ready NotificationService does nothing); a test installs its own subclass
// with setInstance().
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "utils/push_messaging.h"

class CommentsHooks {
public:
    virtual ~CommentsHooks() = default;

    static CommentsHooks& instance();
    // Installs `hooks` (not owned); nullptr restores the default.
    static void setInstance(CommentsHooks* hooks);

    // SnackBars.error: "Что-то пошло не так" when no text is given.
    virtual void showError(const std::optional<QString>& text = std::nullopt);
    // SnackBars.appNotification for a push message: its notification title (or "Новый ответ под
    // комментарием"), the action "Обновить", 10 s.
    virtual void showAppNotification(const PushMessage& message, std::function<void()> action);

    // Push topics "comment<id>". Unsubscribing may throw (the push platform failed).
    virtual QCoro::Task<void> subscribeOnComment(qint64 commentId);
    virtual QCoro::Task<void> unsubscribeFromComment(qint64 commentId);
    virtual bool isSubscribedToComment(qint64 commentId) const;

    // The name of the route on top of the root navigator; nothing without a navigator.
    virtual std::optional<QString> currentRouteName() const;
    // GlobalNavigator.pushNamed, not awaited.
    virtual void pushNamed(const QString& routeName);
};
