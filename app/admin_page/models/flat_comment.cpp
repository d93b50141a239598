/*
 * Turns one JSON object into a feed comment, gathering failures in the reader and taking the
 * verdict once at the end. Values that are not kept still count: a userRank object that UserRank
 * cannot parse rejects the whole comment.
 */
#include "admin_page/models/flat_comment.h"

#include <QJsonArray>

#include "utils/model_json_reader.h"
#include "utils/account/user_rank.h"

std::optional<FlatComment> FlatComment::fromJson(const QJsonObject& json, QString* error)
{
    ModelJsonReader r(json, "FlatComment");
    FlatComment c;
    c.id = r.reqInt(QStringLiteral("id"));
    c.animeId = r.reqInt(QStringLiteral("animeId"));
    c.userId = r.reqInt(QStringLiteral("userId"));
    c.userName = r.reqString(QStringLiteral("userName"));
    c.text = r.reqString(QStringLiteral("text"));
    c.parentId = r.reqInt(QStringLiteral("parentId"));
    c.date = r.reqDateTime(QStringLiteral("date"));
    c.likes = r.reqInt(QStringLiteral("likes"));
    c.disLikes = r.reqInt(QStringLiteral("disLikes"));
    c.imageUrl = r.reqString(QStringLiteral("imageUrl"));
    c.containsSpoilers = r.reqBool(QStringLiteral("containsSpoilers"));
    c.isTrash = r.reqBool(QStringLiteral("isTrash"));
    c.isReply = r.reqBool(QStringLiteral("isReply"));
    // Read for their types only.
    if (const auto rank = r.optObject(QStringLiteral("userRank")); rank && !UserRank::fromJson(*rank))
        r.fail(QStringLiteral("userRank"), QStringLiteral("is not a rank"));
    r.optString(QStringLiteral("userLike"));
    // The replies are checked no deeper than being objects: [{}] passes, while [{}, 5] fails at
    // the 5, and one bad element is enough to stop. A null list leaves nothing to loop over.
    const QJsonArray replies = r.optArray(QStringLiteral("replies"));
    for (const QJsonValue& reply : replies)
        if (!reply.isObject()) {
            r.fail(QStringLiteral("replies"), QStringLiteral("holds a value that is not an object"));
            break;
        }
    if (!r.finish(error))
        return std::nullopt;
    return c;
}
