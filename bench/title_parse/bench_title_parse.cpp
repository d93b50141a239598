// Parsing benchmark of the title records: a 100-title list answer in the short form (JSON text to
// shared records and their holders), the list cache writer, and one full description record.
//   bench_title_parse [iterations]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/providers/anime_provider.h"

namespace {

// Fills one template by chained arg() calls, each replacing every copy of the lowest marker left,
// so %1 becomes the id in the name and all the image paths. For i = 3 the day is 04, the rating
// 7.4, the studio 3 and the member count 111. The i % 9 + 1 term stays within 1 to 9, which keeps
// the day after the literal 0 at two digits. userState brings its own quotes because its other
// value is a bare null; every third id gets "completed".
QByteArray shortTitle(int i)
{
    return QStringLiteral(R"({"animeId":%1,"name":"Title number %1","russianName":"Название номер %1",
        "image":"/images/%1.jpg","status":"ongoing","date":"2024-04-0%2T00:00:00","studioId":%3,
        "kind":{"kindId":1,"name":"TV"},"rating":7.%2,"episodes":24,"currentEpisodes":%2,"memberCount":%4,
        "userRating":0,"userState":%5,"fullImageLink":"/full/%1.jpg","imageWorldArt":"none",
        "malImage":"/mal/%1.jpg","category":"tv","friendRating":null,"suggestorName":null})")
        .arg(i)
        .arg(i % 9 + 1)
        .arg(i % 40)
        .arg(i * 37)
        .arg(i % 3 == 0 ? QStringLiteral("\"completed\"") : QStringLiteral("null"))
        .toUtf8();
}

// The two strings go in through one arg() call, which fills %2 and %3 in a single pass; id before
// it and popularity after it take %1 and %4. Neither string is escaped, so both must be free of
// quotes and backslashes.
QByteArray studio(int id, const char* kodikId, const char* name, int popularity)
{
    return QStringLiteral(R"({"id":%1,"kodikId":"%2","episodesCount":24,"containsSpecials":false,
        "studioName":"%3","isSubtitles":false,"isInternal":false,"containsOVA":false,"popularity":%4})")
        .arg(id)
        .arg(QLatin1String(kodikId), QLatin1String(name))
        .arg(popularity)
        .toUtf8();
}

QByteArray fullTitle()
{
    QByteArray related = "[";
    // The comma goes before each element but the first, since QJsonDocument rejects a trailing
    // comma and would return a null document.
    for (int i = 0; i < 12; ++i)
        related += (i ? "," : "") + shortTitle(1000 + i);
    related += "]";
    QByteArray studios = "[";
    // Ids run from 600 to 624 and popularity falls from 100 to 76. Id 601 must stay in this range
    // if the favourite studio and continueEpisode in the template below are to name a listed
    // studio.
    for (int i = 0; i < 25; ++i)
        studios += (i ? "," : "") + studio(600 + i, "1978", "Studio", 100 - i);
    studios += "]";
    QByteArray screenshots = "[";
    for (int i = 0; i < 10; ++i)
        screenshots += QStringLiteral(R"(%1{"id":%2,"original":"/o/%2.jpg","preview":"/p/%2.jpg","animeId":5,
            "fullOriginal":"/fo/%2.jpg","fUllPreview":"/fp/%2.jpg"})")
                           .arg(i ? "," : "")
                           .arg(i)
                           .toUtf8();
    screenshots += "]";
    // The 600-character filler replaces both %1 markers, so the two descriptions carry 1200
    // characters. The three arrays then go in together as %2, %3 and %4, in the order screenshots,
    // related, studios, and the text of one is not searched for markers of another.
    return QStringLiteral(R"({"animeId":5,"name":"Name","russianName":"Имя","image":"/i.jpg","status":"ongoing",
        "date":"2023-04-01T00:00:00","description":"%1","studio":{"studioId":1,"name":"S"},
        "kind":{"kindId":1,"name":"TV"},"genres":[{"genreId":1,"name":"A","russName":"Б"},
        {"genreId":2,"name":"C","russName":"Д"}],"rating":0,"score":8.1,"episodes":24,"currentEpisodes":10,
        "engDescription":"%1","memberCount":100000,"screenshot":"/s.jpg","userRating":8,"userState":"completed",
        "animeVostId":3,"videoLink":null,"kodikId":"k","commentsCount":500,"anilibriId":7,"screenshots":%2,
        "related":%3,"sovetRomanticaEpisodes":[],"isFavorite":true,"fullImageLink":"/f.jpg",
        "fullScreenshotLink":null,"imageWorldArt":"none","malImage":"/m.jpg","nextEpisodeAt":"2026-01-03T00:00:00",
        "kodikStudios":%4,"favoriteSettings":{"isStandartNotification":false,"isAnilibria":false,
        "isAnimeVost":false,"isSovetRomantica":false,"kodikStudios":[{"kodikStudioId":601}]},
        "isLibriaFullHd":false,"skips":[{"episodeNumber":1,"begin":60,"end":150}],"category":"tv",
        "friendRating":null,"suggestorName":null,"trailers":[{"name":"PV","url":"https:/t","preview":null}],
        "continueEpisode":{"studioId":601,"episodeId":9,"name":"e","number":3},"sourceManga":null,
        "isLicensed":false,"fillers":[{"episodeNumber":7}]})")
        .arg(QString(600, QLatin1Char('x')))
        .arg(QString::fromUtf8(screenshots), QString::fromUtf8(related), QString::fromUtf8(studios))
        .toUtf8();
}

// Median and fastest run of `fn`, in microseconds.
void measure(const char* label, int iterations, const std::function<void()>& fn)
{
    std::vector<double> us;
    us.reserve(iterations);
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(us.begin(), us.end());
    // With 200 runs the median is index 100, the upper of the two middle values.
    std::printf("%-44s median %9.1f us   min %9.1f us   (%d runs)\n", label, us[us.size() / 2], us.front(), iterations);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and the clamp turns that into one run.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    // Both inputs are built before any measurement, so the cost of making them stays out of the
    // figures.
    QByteArray list = "[";
    for (int i = 0; i < 100; ++i)
        list += (i ? "," : "") + shortTitle(i + 1);
    list += "]";
    const QByteArray full = fullTitle();
    std::printf("short-form answer: %lld bytes, full record: %lld bytes\n", qint64(list.size()), qint64(full.size()));

    // Each measured body adds a size to this sum, and the sum is printed at the end, so the
    // compiler can't drop the work as unused.
    int sink = 0;
    measure("100 short titles: decode JSON only", iterations,
            [&] { sink += int(QJsonDocument::fromJson(list).array().size()); });
    // Repeats the decoding of the previous measurement and adds the reading, so the difference
    // between the two medians estimates the reading alone.
    measure("100 short titles: decode + read", iterations, [&] {
        const auto titles = Anime::listFromJson(QJsonDocument::fromJson(list).array());
        sink += int(titles->size());
    });
    measure("100 short titles: decode + read + holders", iterations, [&] {
        const auto titles = Anime::listFromJson(QJsonDocument::fromJson(list).array());
        QList<AnimeProviderPtr> holders;
        // Reserving up front keeps list regrowth out of the holder cost.
        holders.reserve(titles->size());
        for (const auto& t : *titles)
            holders.append(std::make_shared<AnimeProvider>(t));
        sink += int(holders.size());
    });
    // Parsed once outside the clock so that the next figure covers writing only.
    const auto titles = *Anime::listFromJson(QJsonDocument::fromJson(list).array());
    measure("100 short titles: cache writer", iterations, [&] {
        QByteArray out = "[";
        for (const auto& t : titles)
            out += t->toJsonListText() + ',';
        sink += int(out.size());
    });
    measure("full record: decode + read", iterations, [&] {
        const AnimePtr a = Anime::fromJson(QJsonDocument::fromJson(full).object());
        sink += int(a->kodikStudios.size());
    });
    std::printf("(checksum %d)\n", sink);
    return 0;
}
