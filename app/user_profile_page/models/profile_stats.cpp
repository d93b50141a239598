/*
 * Turns JSON objects into small statistics, activity and avatar records, and builds an empty
 * calendar month. The readers share one pattern: a ProfileJson collects the first violation, the
 * fields are filled straight through, and finish decides whether the half-filled record is
 * returned or dropped.
 */
#include "user_profile_page/models/profile_stats.h"

#include "user_profile_page/models/profile_json.h"

std::optional<GenrePenta> GenrePenta::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "GenrePenta");
    GenrePenta g;
    g.genreId = r.reqInt(QStringLiteral("genreId"));
    g.russianName = r.reqString(QStringLiteral("russianName"));
    g.name = r.reqString(QStringLiteral("name"));
    const auto weight = r.optNumber(QStringLiteral("weight"));
    // An empty weight means a missing key only while no earlier read has failed; the ok() test
    // keeps that earlier failure from being reported as a missing weight.
    if (r.ok() && !weight)
        r.fail(QStringLiteral("weight"), QStringLiteral("is missing"));
    g.weight = weight.value_or(0);
    if (!r.finish(error))
        return std::nullopt;
    return g;
}

std::optional<ScoreStat> ScoreStat::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "ScoreStat");
    ScoreStat s;
    s.score = r.reqInt(QStringLiteral("score"));
    s.count = r.reqInt(QStringLiteral("count"));
    if (!r.finish(error))
        return std::nullopt;
    return s;
}

std::optional<ActivityDay> ActivityDay::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "ActivityDay");
    ActivityDay d;
    d.date = int(r.reqInt(QStringLiteral("date")));
    d.episodeCount = r.reqInt(QStringLiteral("episodeCount"));
    // The value is dropped; the read only makes an absent or mistyped "month" fail the day.
    r.reqInt(QStringLiteral("month"));
    if (!r.finish(error))
        return std::nullopt;
    return d;
}

std::optional<UserActivity> UserActivity::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "UserActivity");
    UserActivity a;
    a.monthNum = int(r.reqInt(QStringLiteral("monthNum")));
    const QJsonArray days = r.optArray(QStringLiteral("days"));
    if (r.ok() && !days.isEmpty()) {
        QString err;
        // One bad day fails the whole month, with its index in the reason: a third entry that is
        // no object gives "[2] is not an object".
        auto list = ProfileJson::readList<ActivityDay>(QJsonValue(days), &ActivityDay::fromJson, &err);
        if (!list)
            r.fail(QStringLiteral("days"), err);
        else
            a.days = std::move(*list);
    }
    if (!r.finish(error))
        return std::nullopt;
    return a;
}

UserActivity UserActivity::fromDate(const QDate& date)
{
    UserActivity a;
    a.monthNum = date.month();
    // A date in February 2024 gives 29 days, numbered 1 to 29. An invalid date gives month 0 and
    // no days.
    const int last = date.daysInMonth();
    a.days.reserve(last);
    for (int d = 1; d <= last; ++d)
        a.days.append(ActivityDay{d, 0});
    return a;
}

std::optional<Avatar> Avatar::fromJson(const QJsonObject& json, QString* error)
{
    ProfileJson r(json, "Avatar");
    Avatar a;
    a.id = r.reqInt(QStringLiteral("id"));
    a.image = r.optString(QStringLiteral("image")).value_or(QString());
    if (!r.finish(error))
        return std::nullopt;
    return a;
}
