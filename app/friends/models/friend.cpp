/*
 * Turns the backend's JSON about users into Friend objects. fromJsonList hands each entry to
 * fromJson and gives up at the first one that fails, so a caller gets the whole list or none of
 * it. fromJson checks every required key before using it and names the first bad one in `error`.
 * The friend status is the exception: an unknown value does not fail the entry.
 */
#include "friends/models/friend.h"

#include "utils/iso8601.h"
#include "utils/json_read.h"

FriendStatus Friend::statusFromWire(const QJsonValue& value)
{
    // A missing key or a value that is not a string matches none of the names below and ends as
    // `none`. The match is exact, including case.
    const QString s = value.toString();
    if (s == QLatin1String("Friend"))
        return FriendStatus::friend_;
    if (s == QLatin1String("I invited"))
        return FriendStatus::request;
    if (s == QLatin1String("He invited"))
        return FriendStatus::invite;
    return FriendStatus::none;
}

FriendPtr Friend::fromJson(const QJsonObject& json, QString* error)
{
    // Returns null so that a check can report and leave in one statement; a null `error` only
    // drops the text.
    auto fail = [error](const char* key) -> FriendPtr {
        if (error)
            *error = QStringLiteral("friend: bad or missing \"%1\"").arg(QLatin1String(key));
        return nullptr;
    };
    // Whole numbers only, and only those a 64-bit integer holds.
    auto isInteger = [](const QJsonValue& v) { return Json::optInt(v).has_value(); };
    auto f = std::make_shared<Friend>();
    f->friendStatus = statusFromWire(json.value(QStringLiteral("friendStatus")));
    const QJsonValue id = json.value(QStringLiteral("userId"));
    if (!isInteger(id))
        return fail("userId");
    f->userId = *Json::optInt(id);
    if (!json.value(QStringLiteral("name")).isString())
        return fail("name");
    f->name = json.value(QStringLiteral("name")).toString();
    // The gender and avatar ids are required but not kept: Friend has no field for them, yet an
    // entry without either is refused.
    if (!isInteger(json.value(QStringLiteral("genderId"))))
        return fail("genderId");
    if (!isInteger(json.value(QStringLiteral("avatarId"))))
        return fail("avatarId");
    if (!json.value(QStringLiteral("imageUrl")).isString())
        return fail("imageUrl");
    f->imageUrl = json.value(QStringLiteral("imageUrl")).toString();
    const QJsonValue online = json.value(QStringLiteral("lastOnline"));
    if (!online.isString())
        return fail("lastOnline");
    // A string that does not parse as a time is refused like a missing key, so a returned friend
    // has a time to sort by.
    const auto when = Iso8601::parse(online.toString());
    if (!when)
        return fail("lastOnline");
    f->lastOnline = *when;
    const QJsonValue rank = json.value(QStringLiteral("rank"));
    if (!rank.isObject())
        return fail("rank");
    const auto r = UserRank::fromJson(rank.toObject());
    if (!r)
        return fail("rank");
    f->rank = *r;
    if (!json.value(QStringLiteral("isBestFriend")).isBool())
        return fail("isBestFriend");
    f->isBestFriend = json.value(QStringLiteral("isBestFriend")).toBool();
    const QJsonValue crown = json.value(QStringLiteral("crown"));
    // Optional: absent or null leaves the list empty. [1, 2.5] gives two reals, while ["1"] fails
    // the entire entry.
    if (crown.isArray()) {
        for (const QJsonValue& v : crown.toArray()) {
            // The wire writes reals ("1.0"); the JSON reader keeps no trace of how a number was
            // written, so any number is taken as a real.
            if (!v.isDouble())
                return fail("crown");
            f->crown << v.toDouble();
        }
    } else if (!crown.isNull() && !crown.isUndefined()) {
        return fail("crown");
    }
    f->isLoading = false;
    return f;
}

std::optional<QList<FriendPtr>> Friend::fromJsonList(const QJsonValue& json, QString* error)
{
    if (!json.isArray()) {
        if (error)
            *error = QStringLiteral("friends: not a list");
        return std::nullopt;
    }
    // An empty array gives an empty list, which callers can tell apart from the none of a failed
    // read.
    QList<FriendPtr> out;
    for (const QJsonValue& v : json.toArray()) {
        if (!v.isObject()) {
            if (error)
                *error = QStringLiteral("friends: an entry is not an object");
            return std::nullopt;
        }
        // One bad entry among 50 discards the other 49; `error` then holds the reason fromJson
        // wrote.
        FriendPtr f = fromJson(v.toObject(), error);
        if (!f)
            return std::nullopt;
        out << f;
    }
    return out;
}
