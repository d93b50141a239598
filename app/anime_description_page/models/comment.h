#pragma once
// The comment thread of a title: top-level `Comment`s, each carrying its `Reply`s (one level deep),
// and the three orders the list can be read in.
//
// Records are built only by fromJson (the client never sends them back). Every key except
// "userLike" and "crown" is required with its JSON type ("animeId" and "isTrash" are checked but
// not kept); anything else gives no record, and one bad comment makes the whole page unreadable.
// "date" without a zone is local time, with "Z" or an offset it is read as UTC. "replies" is kept
// in the reverse of the order received.
//
// The local flags after the wire fields are all false after parsing; only the comments state
// holder (and a card's replies toggle for `repliesExpanded`) changes them.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

#include "utils/account/user_rank.h"

// The list order, sent as "orderBy".
enum class OrderCommentsBy { date, rating, answers };

// "" for date (the server's default, newest first), "liked", "discussed".
QString orderByWire(OrderCommentsBy order);

// The fields a comment and a reply share.
struct CommentBase {
    qint64 itemKey = 0; // the raw id, the record's identity in lists
    qint64 id = 0;      // larger ids are newer
    qint64 userId = 0;
    QString userName;
    UserRank userRank;
    QString text;
    QDateTime date;
    qint64 likes = 0;
    qint64 disLikes = 0;
    std::optional<bool> userLike; // none: no mark; true: liked; false: disliked
    QString imageUrl;
    bool containsSpoilers = false;
    QList<double> crown;
    bool isToxic = false;

    // Local flags.
    bool isBusy = false;
    bool answerOpen = false;
    bool editOpen = false;
};

class Reply : public CommentBase {
public:
    qint64 parentId = 0;

    static std::optional<Reply> fromJson(const QJsonObject& json, QString* error = nullptr);
};

class Comment : public CommentBase {
public:
    QList<Reply> replies; // newest received last becomes first: reverse of the wire order

    // Local flags.
    bool repliesExpanded = false;
    bool answerPending = false;

    static std::optional<Comment> fromJson(const QJsonObject& json, QString* error = nullptr);
    // A page: an array whose every element is a comment; nothing otherwise. `error` names the
    // first failure (key and reason, never a value).
    static std::optional<QList<Comment>> listFromJson(const QJsonValue& body, QString* error = nullptr);

    // The reply with `id`, or null.
    Reply* replyById(qint64 id);
    const Reply* replyById(qint64 id) const;
};
