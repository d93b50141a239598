/*
 * Turns a push message into a title and toned text segments. The title prefix for replies is
 * tested first, then the episode patterns on title and body; text that fits neither is passed
 * through as one plain segment. The patterns are compiled on first use and kept in a shared cache.
 */
#include "components/dialogs/app_notification_content.h"

#include <QRegularExpression>

namespace app_notification_content_detail {

// Use the returned reference before asking for another pattern: inserting into the QHash may move
// its entries.
const QRegularExpression& pattern(const QString& body)
{
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.find(body);
    if (it == cache.end())
        it = cache.insert(body, QRegularExpression(QRegularExpression::anchoredPattern(body),
                                                   QRegularExpression::DotMatchesEverythingOption));
    return *it;
}

// The first group is greedy, so the split falls at the last ", Автор - ": in "Аниме - A, Автор -
// B, Автор - C" the groups are "A, Автор - B" and "C".
const QRegularExpression& replyBody()
{
    return pattern(QStringLiteral("Аниме - (.+), Автор - (.+)"));
}

const QRegularExpression& episodeTitle()
{
    return pattern(QStringLiteral("Добавлен (\\d+) эпизод (.+)"));
}

const QRegularExpression& episodeBody()
{
    return pattern(QStringLiteral("Добавлен (\\d+) эпизод аниме (.+) в (озвучке|плеере) (.+)"));
}

QList<NotificationSegment> plainSegments(const QString& body)
{
    if (body.isEmpty())
        return {};
    return {NotificationSegment{body, NotificationTone::plain}};
}

} // namespace app_notification_content_detail

RemoteNotificationMessage RemoteNotificationMessage::fromPushMessage(const PushMessage& message, const QString& messageId)
{
    RemoteNotificationMessage out;
    out.messageId = messageId;
    out.data = message.data;
    return out;
}

// Without a notification part, as fromPushMessage() leaves it, the result is the default title and
// no segments.
AppNotificationContent AppNotificationContent::fromMessage(const RemoteNotificationMessage& message)
{
    using namespace app_notification_content_detail;
    const QString title = message.notification && message.notification->title ? *message.notification->title
                                                                              : QStringLiteral("Уведомление");
    const QString body = message.notification && message.notification->body ? *message.notification->body : QString();

    AppNotificationContent out;
    const QString replyPrefix = QStringLiteral("Новый ответ под комментарием ");
    if (title.startsWith(replyPrefix)) {
        // The prefix ends in a space, which the line break replaces, so the rest of the title
        // starts a line of its own.
        out.title = QStringLiteral("Новый ответ под комментарием\n") + title.mid(replyPrefix.size());
        const auto m = replyBody().match(body);
        if (m.hasMatch()) {
            out.segments = {{QStringLiteral("Автор ответа: "), NotificationTone::muted},
                            {m.captured(2), NotificationTone::accent},
                            {QStringLiteral("\n") + m.captured(1), NotificationTone::plain}};
        } else {
            out.segments = plainSegments(body);
        }
        return out;
    }
    const auto t = episodeTitle().match(title);
    const auto b = episodeBody().match(body);
    // One match is enough, and the title wins for number and name. "Добавлен 5 эпизод X" gives the
    // title "X" and the text "Добавлен 5 эпизод"; only a matching body adds the dub or player. The
    // no-break space keeps number and word on one line.
    if (t.hasMatch() || b.hasMatch()) {
        const QString number = t.hasMatch() ? t.captured(1) : b.captured(1);
        out.title = t.hasMatch() ? t.captured(2) : b.captured(2);
        out.segments = {{QStringLiteral("Добавлен "), NotificationTone::plain},
                        {number + QChar(0x00A0) + QStringLiteral("эпизод"), NotificationTone::accent}};
        if (b.hasMatch()) {
            out.segments.append({QStringLiteral(" в ") + b.captured(3) + QStringLiteral(" "), NotificationTone::plain});
            out.segments.append({b.captured(4), NotificationTone::strong});
        }
        return out;
    }
    out.title = title;
    out.segments = plainSegments(body);
    return out;
}

QString AppNotificationContent::plainBody() const
{
    QString out;
    for (const auto& s : segments)
        out += s.text;
    return out;
}
