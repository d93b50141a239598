#pragma once
// The small records the profile service gives besides the profile: genre weights of the radar
// chart, score counts of the bar chart, months and days of the activity grid, and the avatars a
// user may choose. Each reads one JSON object; a required key that is missing or of another type
// fails the read (and so the whole answer).
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One genre of the radar chart; the list keeps the backend's order (the order of the axes).
class GenrePenta {
public:
    qint64 genreId = 0;
    QString russianName; // the axis label
    QString name;
    double weight = 0;   // the value (integer or real on the wire)

    static std::optional<GenrePenta> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// One row of the score chart; row i of the list is drawn as the score 10 − i.
class ScoreStat {
public:
    qint64 score = 0;
    qint64 count = 0;

    static std::optional<ScoreStat> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// One day of an activity month: the day of the month and the episodes watched on it.
class ActivityDay {
public:
    int date = 0;
    qint64 episodeCount = 0;

    // "date", "episodeCount" and "month" (not kept) are required integers.
    static std::optional<ActivityDay> fromJson(const QJsonObject& json, QString* error = nullptr);
};

// One calendar month of activity.
class UserActivity {
public:
    int monthNum = 0; // 1 … 12
    QList<ActivityDay> days;

    // "monthNum" is a required integer; "days", when present and not empty, a list of days.
    static std::optional<UserActivity> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The empty month of `date`: one day per day of its month, each with 0 episodes.
    static UserActivity fromDate(const QDate& date);
};

// A chosen or choosable avatar: ids 1 … 10 are built in (`image` is the id as text), larger ids are
// uploaded pictures (`image` is their address).
class Avatar {
public:
    qint64 id = 0;
    QString image;

    // "id" is a required integer; "image" a text, empty when missing.
    static std::optional<Avatar> fromJson(const QJsonObject& json, QString* error = nullptr);
};
