#pragma once
// A comment as the moderation feed lists it ("getCommentsFlat"). Required keys, with their JSON
// types: id, animeId, userId, parentId, likes, disLikes (capital L on the wire) as integers;
// userName, text, imageUrl as texts; date as a date-time text; containsSpoilers, isTrash, isReply
// as booleans. The object also carries "userRank" (a rank ladder entry or null), "userLike" (text
// or null) and "replies" (a list of comment objects or null): their types are checked, their values
// are not kept. Anything else gives no record.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class FlatComment {
public:
    qint64 id = 0;
    qint64 animeId = 0;
    qint64 userId = 0;
    QString userName;
    QString text;         // replaced after a moderator's edit
    qint64 parentId = 0;  // 0 for a top-level comment (the backend's value as sent)
    QDateTime date;
    qint64 likes = 0;
    qint64 disLikes = 0;
    QString imageUrl;     // an address, or the number of a built-in picture
    bool containsSpoilers = false;
    bool isTrash = false;
    bool isReply = false;

    // Run-time only: a moderation request on this comment runs (written by the comment holder).
    bool isBusy = false;

    static std::optional<FlatComment> fromJson(const QJsonObject& json, QString* error = nullptr);
};
