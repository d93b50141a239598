/*
 * Builds fixed JSON replies and installs them on the fake backend, so home screen tests run
 * against known data. Small builders make one title or episode, list builders wrap them into
 * compact JSON bytes, and the Fixture constructor sets those bytes as answers by backend method
 * name. Title ids start at 1, 100, 200, 300 and 400 for the different lists, so an id tells which
 * list it came from; history and next episodes share the 400 range on purpose of matching. The
 * poster variants are not installed by the constructor and need a backend passed in.
 */
#pragma once
// Shared set-up of the home screen tests: the backend session of the screen tests (fake backend, a
// preference store, the stored user) with the backend answering the home, history, feed and
// favourites methods, a fresh holder container, and JSON builders for titles and history entries.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <memory>

#include "provider_container.h"
#include "support/backend_session.h"
#include "support/fake_backend.h"
#include "support/title_fixtures.h"

namespace hometest {

inline QJsonObject title(qint64 id)
{
    return testsupport::titleJson(id);
}

// Ids run on from first: titles(12, 1) holds 1 to 12. A count of 0 gives an empty array, not an
// empty body.
inline QByteArray titles(int count, qint64 first)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(title(first + i));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The id is animeId * 100 + number, so title 400 with number 3 gives 40003; ids stay distinct
// while numbers are below 100. The defaults stop at 600 of 1200, half way. finished does not move
// stopped, so a finished episode still reports the half-way position unless the caller passes
// another. The studio id stays the same whatever name is given.
inline QJsonObject episode(qint64 animeId, qint64 number, bool finished = false, qint64 stopped = 600,
                           qint64 length = 1200, const QString& studio = QStringLiteral("AnimeVost"))
{
    return QJsonObject{
        {QStringLiteral("id"), animeId * 100 + number},
        {QStringLiteral("animeId"), animeId},
        {QStringLiteral("sd"), QJsonValue()},
        {QStringLiteral("hd"), QJsonValue()},
        {QStringLiteral("fhd"), QJsonValue()},
        {QStringLiteral("studio"), QJsonObject{{QStringLiteral("id"), 610}, {QStringLiteral("name"), studio},
                                               {QStringLiteral("kodikId"), QStringLiteral("77")}}},
        {QStringLiteral("name"), QStringLiteral("Episode %1").arg(number)},
        {QStringLiteral("number"), number},
        {QStringLiteral("isMovie"), false},
        {QStringLiteral("isSpecial"), false},
        {QStringLiteral("preview"), QJsonValue()},
        {QStringLiteral("status"), QJsonObject{{QStringLiteral("hasFinished"), finished},
                                               {QStringLiteral("stopped"), stopped},
                                               {QStringLiteral("length"), length},
                                               {QStringLiteral("lastTimeVisited"), QStringLiteral("2026-01-01T10:00:00.000Z")}}},
    };
}

// Only the first entry is finished: history(7, 400) has title 400 finished and 401 to 406 in
// progress, each at episode 3.
inline QByteArray history(int count, qint64 first)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(QJsonObject{{QStringLiteral("anime"), title(first + i)}, {QStringLiteral("episode"), episode(first + i, 3, i == 0)}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// A poster picture in a colour of its own with a lighter disc and a darker band, so a shot shows
// whether the picture was drawn.
inline QByteArray posterPng(qint64 id)
{
    return testsupport::posterPng(id);
}

// The history of `history()` whose posters the backend serves.
inline QByteArray historyWithPosters(testsupport::FakeBackend& backend, int count, qint64 first)
{
    // Starts from the plain history so that both variants differ in the posters alone.
    QJsonArray a = QJsonDocument::fromJson(history(count, first)).array();
    for (int i = 0; i < count; ++i) {
        // toObject() gives a copy, so the changed entry has to be stored back into the array
        // below.
        QJsonObject entry = a[i].toObject();
        entry[QStringLiteral("anime")] = testsupport::withServedPoster(backend, entry[QStringLiteral("anime")].toObject());
        a[i] = entry;
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// The titles of `titles()` whose posters the backend serves.
inline QByteArray titlesWithPosters(testsupport::FakeBackend& backend, int count, qint64 first)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(testsupport::withServedPoster(backend, title(first + i)));
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Uses episode 4, the one after the episode 3 of history(); called with the same count and first
// id, the two lists pair up title by title. The key for the next air time is present but null.
inline QByteArray nextEpisodes(int count, qint64 first)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(QJsonObject{{QStringLiteral("animeId"), first + i}, {QStringLiteral("nextEpisodeAt"), QJsonValue()},
                             {QStringLiteral("episode"), episode(first + i, 4, false)}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Four title entries go from newest to oldest: i = 0 gives id 50, title 400, day 05 and episode 4;
// i = 3 gives id 47, title 403, day 02 and episode 7. The day is a single digit after a fixed 0,
// so the loop cannot grow past five entries without breaking the dates.
inline QByteArray feed()
{
    QJsonArray log;
    for (int i = 0; i < 4; ++i)
        log.append(QJsonObject{{QStringLiteral("id"), 50 - i},
                               {QStringLiteral("animeId"), 400 + i},
                               {QStringLiteral("date"), QStringLiteral("2026-01-0%1T10:00:00").arg(5 - i)},
                               {QStringLiteral("infoRuss"), QStringLiteral("Вышла %1 серия в озвучке AnimeVost").arg(4 + i)}});
    // A notice that belongs to no title: animeId is 0, and it is the oldest entry, so it comes
    // last.
    log.append(QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("animeId"), 0}, {QStringLiteral("date"), QStringLiteral("2026-01-01T10:00:00")},
                           {QStringLiteral("infoRuss"), QStringLiteral("Технические работы завтра с 3:00 до 4:00")}});
    return QJsonDocument(QJsonObject{{QStringLiteral("comments"), QJsonArray()}, {QStringLiteral("log"), log}}).toJson(QJsonDocument::Compact);
}

// The base session is built first, so backend can be used in the constructor body. Keep one
// fixture alive at a time, because both its ends reset the shared provider container.
class Fixture : public testsupport::BackendSession {
public:
    explicit Fixture(qint64 userId = 7) : BackendSession(userId)
    {
        backend->setAnswer("SeasonAnime", testsupport::FakeAnswer::json(titles(12, 1)));
        backend->setAnswer("ListAnime", testsupport::FakeAnswer::json(titles(8, 100)));
        backend->setAnswer("MostCommentedAnimes", testsupport::FakeAnswer::json(titles(10, 200)));
        backend->setAnswer("GetUserFavoriteAnimes", testsupport::FakeAnswer::json(titles(6, 300)));
        backend->setAnswer("LatestWatch", testsupport::FakeAnswer::json(history(7, 400)));
        backend->setAnswer("NextEpisodes", testsupport::FakeAnswer::json(nextEpisodes(7, 400)));
        backend->setAnswer("GetFavoriteLog", testsupport::FakeAnswer::json(feed()));
        // Comes after the answers, so holders created from here on find all of them in place and
        // nothing is left from an earlier test.
        resetProvidersForTests();
    }
    // Runs before the base destructor, so the holders are dropped while the session they were used
    // with still exists.
    ~Fixture() { resetProvidersForTests(); }
};

} // namespace hometest
