#pragma once
// One item of the news feed: a comment of the user that has replies, an entry of the update log
// of a followed title, or a notice of the service (a title id of 0, whichever list it came in).
// Immutable once read. Required members: "date" (text), "id" and "animeId" (integers); every
// other listed member is optional but must have its documented type when present.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

enum class FeedType { comment, anime, notice };

class UserFeed {
public:
    qint64 id = 0; // a comment item: the id of the user's comment
    qint64 animeId = 0;
    std::optional<QString> animeImage;
    std::optional<QString> fullImageLink;
    std::optional<QString> malImage;
    std::optional<QString> imageUrl;
    QDateTime date; // local; a comment item: its newest reply's date
    std::optional<QString> text;
    std::optional<QString> infoRuss;
    FeedType type = FeedType::anime;

    // `fromComments`: the object came from the "comments" list (its replies date it).
    static std::optional<UserFeed> fromJson(const QJsonObject& json, bool fromComments, QString* error = nullptr);
    // A "GetFavoriteLog" answer: the comment items followed by the log items, in the order sent;
    // nothing when either list is missing or any item cannot be read.
    static std::optional<QList<UserFeed>> listFromAnswer(const QByteArray& body);
    static std::optional<QList<UserFeed>> listFromJson(const QJsonValue& answer);

    // The first present of the full, MAL, title and plain picture addresses.
    std::optional<QString> posterUrl() const;
    // The route an item opens: "/anime/<animeId>" or, for an item with a text,
    // "/anime/<animeId>/comment/<id>"; nothing for a notice.
    std::optional<QString> route() const;
};
