#pragma once
// Listed users as the backend's friends methods answer them ("Friend", "SentPendings",
// "GetPendings", "UserByName", "GetFriendsToSuggest"), for the friends tests and benchmarks.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace testsupport {

inline QJsonObject rankJson(qint64 id = 1)
{
    return QJsonObject{{QStringLiteral("rankId"), id},
                       {QStringLiteral("nameEng"), QStringLiteral("Novice")},
                       {QStringLiteral("nameRus"), QStringLiteral("Новичок")},
                       {QStringLiteral("requiredMMR"), 0},
                       {QStringLiteral("firstColor"), QStringLiteral("#FF7A5CFA")},
                       {QStringLiteral("secondColor"), QStringLiteral("#FF2EC4B6")},
                       {QStringLiteral("commentLength"), 500}};
}

// One user; `status` is the wire text ("Friend", "I invited", "He invited", anything else: none;
// a null QString leaves the key out). `minutesAgo` sets "lastOnline" before a fixed moment.
inline QJsonObject friendJson(qint64 id, const QString& name = QString(), const QString& status = QStringLiteral("Friend"),
                              int minutesAgo = 0, bool bestFriend = false, const QJsonValue& crown = QJsonValue::Undefined)
{
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    QJsonObject o{{QStringLiteral("userId"), id},
                  {QStringLiteral("name"), name.isNull() ? QStringLiteral("User %1").arg(id) : name},
                  {QStringLiteral("genderId"), 1},
                  {QStringLiteral("avatarId"), 0},
                  {QStringLiteral("imageUrl"), QStringLiteral("0")},
                  {QStringLiteral("lastOnline"), base.addSecs(-60LL * minutesAgo).toString(Qt::ISODate)},
                  {QStringLiteral("rank"), rankJson()},
                  {QStringLiteral("isBestFriend"), bestFriend}};
    if (!status.isNull())
        o.insert(QStringLiteral("friendStatus"), status);
    if (!crown.isUndefined())
        o.insert(QStringLiteral("crown"), crown);
    return o;
}

// `count` users with ids first, first + 1, …, each a minute older than the one before.
inline QByteArray friendsJson(int count, qint64 first = 1, const QString& status = QStringLiteral("Friend"))
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(friendJson(first + i, QString(), status, i));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

inline QByteArray jsonText(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

} // namespace testsupport
