#pragma once
// The platform's push messaging and notification permission, as NotificationService uses them.
//
// This desktop build has no push platform: `DesktopPushMessaging` fails every call (subscribe,
// unsubscribe, presentation options, the launch-message query) with a `PushMessagingError` and never
// delivers a message. Another platform plugs in its own `PushMessaging`.
#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

// A push message as the application reads it: its data map (text keys to text values) and, when
// the message carries a notification part, that notification's title.
struct PushMessage {
    QMap<QString, QString> data;
    std::optional<QString> notificationTitle;
};

// A failed call into the push platform.
class PushMessagingError : public std::runtime_error {
public:
    explicit PushMessagingError(const std::string& what) : std::runtime_error(what) {}
};

class PushMessaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PushMessaging() override = default;

    // Each call either completes or throws PushMessagingError.
    virtual QCoro::Task<void> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound) = 0;
    virtual QCoro::Task<void> subscribeToTopic(QString topic) = 0;
    virtual QCoro::Task<void> unsubscribeFromTopic(QString topic) = 0;
    // The message whose notification launched the application, if any.
    virtual QCoro::Task<std::optional<PushMessage>> getInitialMessage() = 0;

signals:
    // A message arrived while the application runs.
    void messageReceived(const PushMessage& message);
    // The user tapped the notification of a message while the application was in the background.
    void messageOpenedApp(const PushMessage& message);
};

// This build's push platform: none.
class DesktopPushMessaging final : public PushMessaging {
    Q_OBJECT
public:
    using PushMessaging::PushMessaging;
    QCoro::Task<void> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound) override;
    QCoro::Task<void> subscribeToTopic(QString topic) override;
    QCoro::Task<void> unsubscribeFromTopic(QString topic) override;
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override;
};

enum class NotificationPermissionStatus { granted, denied, permanentlyDenied, restricted, limited, provisional };

class NotificationPermission {
public:
    virtual ~NotificationPermission() = default;
    virtual QCoro::Task<NotificationPermissionStatus> status() = 0;
    // Shows the platform's prompt; the answer is not awaited by anyone.
    virtual QCoro::Task<NotificationPermissionStatus> request() = 0;
};

// Desktop systems have no per-application notification permission: always granted.
class DesktopNotificationPermission final : public NotificationPermission {
public:
    QCoro::Task<NotificationPermissionStatus> status() override;
    QCoro::Task<NotificationPermissionStatus> request() override;
};
