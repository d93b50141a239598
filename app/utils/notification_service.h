#pragma once
// Push topics and push messages.
//
// The backend sends push messages to topics; the application subscribes to the topics of what the
// user follows (a comment thread "comment<id>", a title "anime<id>", a dub of a title
// "anime<animeId><dubId>"), remembers the topics it holds in the preference store, and turns a
// received message into an in-app notification dialog (application open) or a route to open (the
// user tapped a notification). It also asks once for the notification permission and keeps the time
// of the last topic resubscription.
//
// This desktop build has no push platform (DesktopPushMessaging): every platform call fails, so the
// stored topic list never changes, the launch-message query fails and is reported once per start,
// and no message arrives. Every failure stays inside this service.
//
// This layer does not navigate by itself: routes and dialogs leave through the handlers of
// `NotificationService::setNavigation`, which the navigation layer installs when it creates the
// root navigator (GlobalNavigator's pushNamed, the current route name of the root navigator, and
// the notification dialog). Without a handler a tapped message opens nothing and an in-app message
// shows nothing.
//
// Route parts taken from push data ("animeId", "commentId", "parentId") must be decimal integers;
// a message carrying anything else there is dropped.
#include <QCoroTask>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/push_messaging.h"

class SharedPrefs;

// What the navigation layer provides to push-message handling.
struct NotificationNavigation {
    // Opens a route by name (GlobalNavigator.pushNamed).
    std::function<void(const QString& routeName)> pushNamed;
    // The name of the route on top of the root navigator; nothing when the navigator does not exist
    // yet or the route has no name.
    std::function<std::optional<QString>()> currentRouteName;
    // Shows the in-app notification dialog for a message (GlobalNavigator.openDialog with
    // Dialogs.notificationDialog).
    std::function<void(const PushMessage& message)> openNotificationDialog;
};

class NotificationService {
public:
    static constexpr qint64 kResubscribeDelayMs = 5000;
    static constexpr qint64 kResubscribeEveryHours = 12;

    // Over the process-wide SharedPrefs. The service locator constructs it and awaits init().
    NotificationService();
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    QCoro::Task<NotificationService*> init();

    QCoro::Task<void> subscribeOnComment(qint64 commentId);
    QCoro::Task<void> unsubscribeFromComment(qint64 commentId);
    bool isSubscribedToComment(qint64 commentId) const;
    QCoro::Task<void> subscribeToAnime(qint64 animeId);
    QCoro::Task<void> unsubscribeFromAnime(qint64 animeId);
    QCoro::Task<void> subscribeToDub(qint64 animeId, qint64 dubId);
    QCoro::Task<void> unsubscribeFromDub(qint64 animeId, qint64 dubId);

    // Asks for the notification permission once (only when it is denied) and remembers the prompt.
    QCoro::Task<void> checkNotifications();
    // Stores the current local time as the last resubscription time.
    QCoro::Task<void> resubscribe();
    // No device id on this platform.
    QCoro::Task<std::optional<QString>> getDeviceId();

    // The message that launched the application, handled as a tapped one; a failed query is
    // recorded with the reason "getInitialMessage failed".
    static QCoro::Task<void> handleLaunchMessage();

    // Topic names.
    static QString commentTopic(qint64 commentId);
    static QString animeTopic(qint64 animeId);
    static QString dubTopic(qint64 animeId, qint64 dubId);

    // The route a tapped message opens; nothing when it opens none (no animeId, or a route part that
    // is not a decimal integer).
    static std::optional<QString> routeForOpenedMessage(const PushMessage& message);
    // Whether a message arriving while the application is open is shown, given the current route
    // name and the signed-in user's id.
    static bool shouldShowInApp(const PushMessage& message, const std::optional<QString>& currentRouteName,
                                std::optional<qint64> signedInUserId);

    // Handles a tapped message: pushes its route.
    static void onMessageOpenApp(const PushMessage& message);
    // Handles a message arriving while the application runs: shows the dialog when it passes the filter.
    void onMessageInApp(const PushMessage& message);

    // The navigation handlers (installed by the navigation layer).
    static void setNavigation(NotificationNavigation navigation);
    // The push platform and the notification permission of the process (desktop ones by default).
    static PushMessaging& pushMessaging();
    static void setPushMessaging(std::unique_ptr<PushMessaging> messaging);
    static NotificationPermission& notificationPermission();
    static void setNotificationPermission(std::unique_ptr<NotificationPermission> permission);

private:
    QCoro::Task<void> subscribe(QString topic);
    QCoro::Task<void> unsubscribe(QString topic);
    void resubscribeIfDue();

    SharedPrefs& prefs_;
    AliveFlag alive_;
    ClockTimerHandle resubscribeTimer_;
    QMetaObject::Connection messageConnection_;
    QMetaObject::Connection openedConnection_;
};
