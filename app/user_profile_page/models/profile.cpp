/*
 * Turns JSON objects into profile and comment models, and builds reduced profiles from a User or a
 * bare id. Both parsers put their reads through a ProfileJson that records failures, so most
 * fields are read in a row without a check after each, and finish() decides at the end. On failure
 * the half-filled object is dropped and the caller gets no value.
 */
#include "user_profile_page/models/profile.h"

#include <cmath>

#include "user_profile_page/models/profile_json.h"

namespace profile_detail {
// The "crown" list: numbers only (an integer 1 reads as 1.0).
QList<double> readCrown(ProfileJson& r)
{
    QList<double> out;
    const QJsonArray array = r.optArray(QStringLiteral("crown"));
    for (const QJsonValue& v : array) {
        // One bad entry fails the whole read, not just that entry: the failure is recorded in the
        // shared reader and the numbers gathered so far are discarded.
        if (!v.isDouble() || !std::isfinite(v.toDouble())) {
            r.fail(QStringLiteral("crown"), QStringLiteral("holds something other than a number"));
            return {};
        }
        out.append(v.toDouble());
    }
    return out;
}

// 1 to 18 ASCII digits (fits a 64-bit id): no sign, no spaces, no other characters.
bool isDecimalId(const QString& text)
{
    // 18 digits reach at most 999999999999999999, below the 64-bit maximum of 9223372036854775807,
    // while some 19 digit numbers would not fit.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace profile_detail

std::optional<Profile> Profile::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "Profile");
    Profile p;
    p.userId = r.reqInt(QStringLiteral("userId"));
    p.name = r.optString(QStringLiteral("name"));
    p.email = r.optString(QStringLiteral("email"));
    p.appleName = r.optString(QStringLiteral("appleName"));
    p.imageUrl = r.optString(QStringLiteral("imageUrl"));
    p.avatarId = r.optInt(QStringLiteral("avatarId"));
    p.fullScreenshotLink = r.optString(QStringLiteral("fullScreenshotLink"));
    p.screenshotAnimeId = r.optInt(QStringLiteral("screenshotAnimeId"));
    p.completed = r.optInt(QStringLiteral("completed"));
    p.planned = r.optInt(QStringLiteral("planned"));
    p.banned = r.optInt(QStringLiteral("banned"));
    p.days = r.optInt(QStringLiteral("days"));
    p.averageScore = r.optNumber(QStringLiteral("averageScore"));
    p.totalEpisodes = r.optInt(QStringLiteral("totalEpisodes"));
    p.friendCount = r.optInt(QStringLiteral("friendCount"));
    p.inviteCount = r.optInt(QStringLiteral("inviteCount"));
    p.suggestedCount = r.optInt(QStringLiteral("suggestedCount"));
    p.isMyFriend = r.optBool(QStringLiteral("isMyFriend"));
    p.hentai = r.optBool(QStringLiteral("hentai"));
    p.lastOnline = r.reqDateTime(QStringLiteral("lastOnline"));
    p.isBanned = r.reqBool(QStringLiteral("isBanned"));
    p.unBannedTime = r.optDateTime(QStringLiteral("unBannedTime"));
    p.askedToRate = r.reqBool(QStringLiteral("askedToRate"));
    p.mmr = r.optInt(QStringLiteral("mmr"));
    const QJsonObject rank = r.reqObject(QStringLiteral("rank"));
    // The rank is parsed only while nothing has failed, since the object read above can't be
    // relied on after a failure.
    if (r.ok()) {
        p.rank = UserRank::fromJson(rank);
        if (!p.rank)
            r.fail(QStringLiteral("rank"), QStringLiteral("is not a rank"));
    }
    p.comments = r.optInt(QStringLiteral("comments"));
    p.likes = r.optInt(QStringLiteral("likes"));
    p.dislikes = r.optInt(QStringLiteral("dislikes"));
    p.crown = profile_detail::readCrown(r);
    p.isBlocked = r.optBool(QStringLiteral("isBlocked"));
    if (!r.finish(error))
        return std::nullopt;
    return p;
}

Profile Profile::fromUser(const User& user)
{
    Profile p;
    p.userId = user.userId;
    p.name = user.name;
    p.email = user.email;
    p.imageUrl = user.image;
    p.rank = user.rank;
    // These three are fixed values, not read from the user; fields not named here, such as the
    // counts and lastOnline, keep their defaults.
    p.isBanned = false;
    p.askedToRate = true;
    p.isBlocked = false;
    return p;
}

Profile Profile::homeless(qint64 userId)
{
    Profile p;
    p.userId = userId;
    // Unlike fromUser(), neither name nor rank is set and isBlocked is left at its default.
    p.isBanned = false;
    p.askedToRate = true;
    return p;
}

std::optional<LastUserComment> LastUserComment::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "LastUserComment");
    LastUserComment c;
    c.id = r.reqInt(QStringLiteral("id"));
    c.text = r.reqString(QStringLiteral("text"));
    const QJsonValue anime = r.reqAny(QStringLiteral("animeId"));
    // The id may come as text or as a number and leaves as plain decimal text: "0042" and 42.0
    // both become "42", while "4a" and 42.5 are refused. After an earlier failure the step is
    // skipped, as there may be no value to judge.
    if (r.ok()) {
        // Decimal digits only: the id becomes part of a route ("/anime/<id>/comment/…").
        if (anime.isString() && profile_detail::isDecimalId(anime.toString()))
            c.animeId = QString::number(anime.toString().toLongLong());
        else if (anime.isDouble() && std::trunc(anime.toDouble()) == anime.toDouble())
            c.animeId = QString::number(anime.toInteger());
        else
            r.fail(QStringLiteral("animeId"), QStringLiteral("is not an id"));
    }
    c.animeNameRuss = r.optString(QStringLiteral("animeNameRuss"));
    c.animeNameEng = r.optString(QStringLiteral("animeNameEng"));
    c.date = r.reqDateTime(QStringLiteral("date"));
    c.parentId = r.optInt(QStringLiteral("parentId"));
    c.fullImageLink = r.optString(QStringLiteral("fullImageLink"));
    c.containsSpoilers = r.reqBool(QStringLiteral("containsSpoilers"));
    if (!r.finish(error))
        return std::nullopt;
    // A parent id of 0 counts as no parent and has to be cleared before isReply is worked out: 0
    // and a missing field give false, 15 gives true. In the other order 0 would look like a reply.
    if (c.parentId == 0)
        c.parentId.reset();
    c.isReply = c.parentId.has_value();
    return c;
}
