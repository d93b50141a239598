/*
 * Parses comment pages and finds replies inside a comment. A page goes through
 * Comment::listFromJson to Comment::fromJson, which fills the shared fields with readBase and then
 * converts the replies through Reply::fromJson. readBase returns nothing: a failure is kept in the
 * reader it is given, and the caller's finish() turns that into "no record". The record must
 * therefore not be used before finish() has succeeded.
 */
#include "anime_description_page/models/comment.h"

#include <QJsonArray>
#include <algorithm>

#include "utils/model_json_reader.h"

QString orderByWire(OrderCommentsBy order)
{
    switch (order) {
    case OrderCommentsBy::date: return QString(QLatin1String(""));
    case OrderCommentsBy::rating: return QStringLiteral("liked");
    case OrderCommentsBy::answers: return QStringLiteral("discussed");
    }
    return QString(QLatin1String(""));
}

namespace comment_detail {

// Reads the fields a comment and a reply share; the caller checks r.ok().
void readBase(ModelJsonReader& r, CommentBase& c)
{
    c.id = r.reqInt(QStringLiteral("id"));
    c.itemKey = c.id;
    r.reqInt(QStringLiteral("animeId"));
    c.userId = r.reqInt(QStringLiteral("userId"));
    c.userName = r.reqString(QStringLiteral("userName"));
    const QJsonObject rank = r.reqObject(QStringLiteral("userRank"));
    // After an earlier failure the rank is not parsed, so no complaint about it is added to a
    // reader that has already failed.
    if (r.ok()) {
        auto parsed = UserRank::fromJson(rank);
        if (parsed)
            c.userRank = std::move(*parsed);
        else
            r.fail(QStringLiteral("userRank"), QStringLiteral("is not a rank"));
    }
    c.text = r.reqString(QStringLiteral("text"));
    // An offset is converted, not dropped: 12:00 at +03:00 ends as 09:00 UTC, the same instant.
    c.date = r.reqDateTime(QStringLiteral("date"));
    // A zone designator ("Z" or an offset) means UTC; a bare date-time stays local.
    if (c.date.isValid() && c.date.timeSpec() != Qt::LocalTime)
        c.date = c.date.toUTC();
    c.likes = r.reqInt(QStringLiteral("likes"));
    c.disLikes = r.reqInt(QStringLiteral("disLikes"));
    // Missing and null leave the mark unset. Any other value than the text "like", even a number,
    // is taken as a dislike.
    const QJsonValue like = r.json().value(QStringLiteral("userLike"));
    if (!like.isUndefined() && !like.isNull())
        c.userLike = like.isString() && like.toString() == QLatin1String("like");
    c.imageUrl = r.reqString(QStringLiteral("imageUrl"));
    c.containsSpoilers = r.reqBool(QStringLiteral("containsSpoilers"));
    r.reqBool(QStringLiteral("isTrash"));
    const QJsonArray crown = r.optArray(QStringLiteral("crown"));
    // Stops at the first element that is not a number. Those appended before it do no harm,
    // because the failed reader makes the caller drop the whole record.
    for (qsizetype i = 0; i < crown.size() && r.ok(); ++i) {
        if (!crown.at(i).isDouble()) {
            r.fail(QStringLiteral("crown[%1]").arg(i), QStringLiteral("is not a number"));
            break;
        }
        c.crown.append(crown.at(i).toDouble());
    }
    c.isToxic = r.reqBool(QStringLiteral("isToxic"));
}

} // namespace comment_detail

std::optional<Reply> Reply::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Reply");
    Reply reply;
    comment_detail::readBase(r, reply);
    reply.parentId = r.reqInt(QStringLiteral("parentId"));
    if (!r.finish(error))
        return std::nullopt;
    return reply;
}

std::optional<Comment> Comment::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "Comment");
    Comment c;
    comment_detail::readBase(r, c);
    const QJsonArray replies = r.reqArray(QStringLiteral("replies"));
    // Replies are converted only while the comment itself has read well. Received as 5, 7, 9 they
    // are kept as 9, 7, 5, so code that adds a newer reply must put it at the front to keep this
    // order.
    if (r.ok()) {
        c.replies = readObjectList<Reply>(r, QStringLiteral("replies"), replies,
                                          [](const QJsonObject& o, QString* e) { return Reply::fromJson(o, e); });
        std::reverse(c.replies.begin(), c.replies.end());
    }
    if (!r.finish(error))
        return std::nullopt;
    return c;
}

std::optional<QList<Comment>> Comment::listFromJson(const QJsonValue& body, QString* error)
{
    if (!body.isArray()) {
        if (error)
            *error = QStringLiteral("comments: not a list");
        return std::nullopt;
    }
    const QJsonArray array = body.toArray();
    QList<Comment> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The element's own message is caught here so that its index can be put in front, as in
        // "comments[2]: is not an object".
        QString err;
        std::optional<Comment> c;
        if (array.at(i).isObject())
            c = Comment::fromJson(array.at(i).toObject(), &err);
        else
            err = QStringLiteral("is not an object");
        if (!c) {
            if (error)
                *error = QStringLiteral("comments[%1]: %2").arg(i).arg(err);
            return std::nullopt;
        }
        out.append(std::move(*c));
    }
    return out;
}

// The pointer leads into `replies`, so it must not be kept across a change of that list. The
// search is linear, and the first match wins if an id occurs twice.
Reply* Comment::replyById(qint64 replyId)
{
    for (Reply& r : replies)
        if (r.id == replyId)
            return &r;
    return nullptr;
}

const Reply* Comment::replyById(qint64 replyId) const
{
    for (const Reply& r : replies)
        if (r.id == replyId)
            return &r;
    return nullptr;
}
