#pragma once
// What an in-app notification shows of a received push message: a display title and a body of
// styled segments, made from the fixed Russian sentences the backend sends so that the author, the
// episode and the dub stand out.
//
// Recognised forms (case-sensitive, anchored at both ends, "." matching line breaks, greedy groups):
//   reply body:    "^Аниме - (.+), Автор - (.+)$"
//   episode title: "^Добавлен (\d+) эпизод (.+)$"
//   episode body:  "^Добавлен (\d+) эпизод аниме (.+) в (озвучке|плеере) (.+)$"
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "utils/push_messaging.h"

// A received push message with its notification part, as the messaging service delivers it.
struct RemoteNotificationMessage {
    struct Notification {
        std::optional<QString> title;
        std::optional<QString> body;
    };
    QString messageId;
    std::optional<Notification> notification;
    QMap<QString, QString> data;

    // A data-only message (what PushMessage carries).
    static RemoteNotificationMessage fromPushMessage(const PushMessage& message, const QString& messageId = {});
};

enum class NotificationTone { plain, muted, accent, strong };

struct NotificationSegment {
    QString text;
    NotificationTone tone = NotificationTone::plain;
    bool operator==(const NotificationSegment&) const = default;
};

class AppNotificationContent {
public:
    QString title;
    QList<NotificationSegment> segments;

    // Never fails.
    static AppNotificationContent fromMessage(const RemoteNotificationMessage& message);
    // The segments' texts joined.
    QString plainBody() const;
};
