/*
 * Turns the JSON answer of the news feed into typed items and derives the picture and the route of
 * each. Bytes go through listFromAnswer to listFromJson, which hands every element of the two
 * lists to fromJson together with the list it came from. Reading is all or nothing: the first bad
 * member fails its item, and a failed item discards the whole answer. posterUrl and route work
 * only on fields that fromJson has already filled.
 */
#include "home_page/models/user_feed.h"

#include <QJsonArray>
#include <QJsonValue>

#include "utils/iso8601.h"
#include "utils/json_read.h"

namespace user_feed_detail {
// Reads an optional member of one JSON type: absent and null are "none"; another type fails.
bool optText(const QJsonObject& o, const char* key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Checks the type only and drops the value, since no field of UserFeed holds these members. Absent
// and null pass.
bool optIntegral(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() || Json::optInt(v).has_value();
}

bool optBoolean(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() || v.isNull() || v.isBool();
}

// A date must be text that parses to a valid moment. The result is converted to local time, so
// every date stored in an item is local.
std::optional<QDateTime> dateOf(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    auto d = Iso8601::parse(v.toString());
    if (!d || !d->isValid())
        return std::nullopt;
    return d->toLocalTime();
}
} // namespace user_feed_detail

namespace uf_d = user_feed_detail;

std::optional<UserFeed> UserFeed::fromJson(const QJsonObject& json, bool fromComments, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<UserFeed> {
        if (error)
            *error = QStringLiteral("UserFeed: ") + why;
        return std::nullopt;
    };
    UserFeed f;
    const auto date = uf_d::dateOf(json.value(QStringLiteral("date")));
    if (!date)
        return fail(QStringLiteral("\"date\" is not a date"));
    f.date = *date;
    // The item's own date was required above even though replies may replace it here. A comment of
    // 1 May with replies of 3 May and 2 May is dated 3 May, while a missing, null or empty
    // "replies" keeps 1 May. One unreadable reply fails the whole item.
    if (fromComments) {
        const QJsonValue replies = json.value(QStringLiteral("replies"));
        if (!replies.isUndefined() && !replies.isNull()) {
            if (!replies.isArray())
                return fail(QStringLiteral("\"replies\" is not a list"));
            std::optional<QDateTime> latest;
            for (const QJsonValue& r : replies.toArray()) {
                if (!r.isObject())
                    return fail(QStringLiteral("a reply is not an object"));
                const auto d = uf_d::dateOf(r.toObject().value(QStringLiteral("date")));
                if (!d)
                    return fail(QStringLiteral("a reply's \"date\" is not a date"));
                if (!latest || *d > *latest)
                    latest = d;
            }
            if (latest)
                f.date = *latest;
        }
    }
    const auto id = Json::optInt(json.value(QStringLiteral("id")));
    const auto animeId = Json::optInt(json.value(QStringLiteral("animeId")));
    if (!id || !animeId)
        return fail(QStringLiteral("\"id\" or \"animeId\" is not an integer"));
    f.id = *id;
    f.animeId = *animeId;
    bool ok = uf_d::optText(json, "animeImage", f.animeImage) && uf_d::optText(json, "fullImageLink", f.fullImageLink)
              && uf_d::optText(json, "malImage", f.malImage) && uf_d::optText(json, "imageUrl", f.imageUrl)
              && uf_d::optText(json, "text", f.text) && uf_d::optText(json, "infoRuss", f.infoRuss);
    // A shared sink for texts that are checked but not kept. Each call may overwrite it, which is
    // harmless because only the returned flag matters.
    std::optional<QString> unused;
    for (const char* key : {"animeNameRuss", "animeNameEng", "userName", "userLike", "infoEng", "userState"})
        ok = ok && uf_d::optText(json, key, unused);
    for (const char* key : {"userId", "parentId", "likes", "disLikes", "kind", "userRating"})
        ok = ok && uf_d::optIntegral(json, key);
    ok = ok && uf_d::optBoolean(json, "containsSpoilers");
    if (!ok)
        return fail(QStringLiteral("a member has the wrong type"));
    // The zero id is tested first, so a notice stays a notice even when it came in the "comments"
    // list.
    if (f.animeId == 0)
        f.type = FeedType::notice;
    else
        f.type = fromComments ? FeedType::comment : FeedType::anime;
    return f;
}

std::optional<QList<UserFeed>> UserFeed::listFromAnswer(const QByteArray& body)
{
    const auto json = Json::parseValue(body);
    if (!json)
        return std::nullopt;
    return listFromJson(*json);
}

std::optional<QList<UserFeed>> UserFeed::listFromJson(const QJsonValue& answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject json = answer.toObject();
    const QJsonValue comments = json.value(QStringLiteral("comments"));
    const QJsonValue log = json.value(QStringLiteral("log"));
    if (!comments.isArray() || !log.isArray())
        return std::nullopt;
    QList<UserFeed> out;
    // The pairs fix the output order, comments before log, and tell fromJson whether replies may
    // date the item.
    for (const auto& [list, fromComments] : {std::pair{comments, true}, std::pair{log, false}}) {
        for (const QJsonValue& v : list.toArray()) {
            if (!v.isObject())
                return std::nullopt;
            auto item = fromJson(v.toObject(), fromComments);
            if (!item)
                return std::nullopt;
            out.append(std::move(*item));
        }
    }
    return out;
}

std::optional<QString> UserFeed::posterUrl() const
{
    // Pointers avoid copying the optionals. Presence alone decides: a picture member sent as an
    // empty text is still returned, and the later ones are not tried.
    for (const auto* v : {&fullImageLink, &malImage, &animeImage, &imageUrl}) {
        if (*v)
            return **v;
    }
    return std::nullopt;
}

std::optional<QString> UserFeed::route() const
{
    if (type == FeedType::notice)
        return std::nullopt;
    const QString base = QStringLiteral("/anime/") + QString::number(animeId);
    // The test is presence, not content or type. With animeId 12 and id 34, an item with a text
    // opens "/anime/12/comment/34" and one without opens "/anime/12".
    if (!text)
        return base;
    return base + QStringLiteral("/comment/") + QString::number(id);
}
