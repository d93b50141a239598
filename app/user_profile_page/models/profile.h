#pragma once
// One user's public profile as the backend's "User" answer gives it, and one entry of the user's
// last comments ("GetPostedComments").
//
// Profile is a plain mutable record: after a successful change the callers overwrite `name`,
// `imageUrl` and `avatarId` (account editing), `isMyFriend` (friend request), `inviteCount` (an
// incoming request answered) and `isBlocked` (block). Required in the answer: "userId" (integer),
// "lastOnline" (ISO-8601 text), "isBanned" and "askedToRate" (booleans) and "rank" (a rank object);
// every other key may be absent or null but, when present, has its type. "averageScore" is read as
// a real number whether it arrives as an integer or a real; "crown" is a list of numbers (absent or
// null: empty).
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "utils/account/user.h"
#include "utils/account/user_rank.h"

class Profile {
public:
    qint64 userId = 0;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> appleName;
    std::optional<QString> imageUrl; // avatar reference: an address or a built-in avatar id
    std::optional<qint64> avatarId;
    std::optional<QString> fullScreenshotLink;
    std::optional<qint64> screenshotAnimeId;
    std::optional<qint64> completed;
    std::optional<qint64> planned;
    std::optional<qint64> banned;
    std::optional<qint64> days;
    std::optional<double> averageScore;
    std::optional<qint64> totalEpisodes;
    std::optional<qint64> friendCount;
    std::optional<qint64> inviteCount;
    std::optional<qint64> suggestedCount;
    std::optional<bool> isMyFriend; // exactly false: not friends
    std::optional<bool> hentai;
    std::optional<QDateTime> lastOnline; // always set by fromJson
    bool isBanned = false;
    std::optional<QDateTime> unBannedTime;
    bool askedToRate = true;
    std::optional<qint64> mmr;
    std::optional<UserRank> rank; // always set by fromJson
    std::optional<qint64> comments;
    std::optional<qint64> likes;
    std::optional<qint64> dislikes;
    QList<double> crown;
    std::optional<bool> isBlocked;

    // The "User" answer; nothing (and `error` set) when it does not have the shape above.
    static std::optional<Profile> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The stored signed-in user: id, name, e-mail, picture and rank; not banned, asked to rate,
    // not blocked, no crown; nothing else.
    static Profile fromUser(const User& user);
    // A user id alone: not banned, asked to rate, no crown, no rank.
    static Profile homeless(qint64 userId);
};

class LastUserComment {
public:
    qint64 id = 0;
    QString text;    // comment markup
    QString animeId; // the title id as decimal text
    std::optional<QString> animeNameRuss;
    std::optional<QString> animeNameEng;
    QDateTime date;
    std::optional<qint64> parentId; // 0 on the wire is stored as absent
    std::optional<QString> fullImageLink;
    bool containsSpoilers = false;
    // Derived: the comment answers another one ("parentId" present and not 0).
    bool isReply = false;

    // Required: "id" (integer), "text" (text), "animeId" (integer or text), "date" (ISO-8601 text),
    // "containsSpoilers" (boolean).
    static std::optional<LastUserComment> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The comment a tap opens on the title page: the parent for a reply, else this one.
    qint64 openedCommentId() const { return parentId.value_or(id); }
};
