// The title record, its companions and the episode records: both reading forms over small JSON
// fixtures, the cache writer round trip, the derived texts and the documented edge values.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "anime_description_page/models/anime.h"
#include "anime_description_page/models/anime_episode.h"
#include "anime_description_page/models/kodik_studio.h"
#include "anime_description_page/models/last_watched_anime.h"
#include "anime_description_page/providers/anime_provider.h"
#include "support/test_env.h"
#include "utils/build_settings.h"
#include "utils/clock.h"
#include "utils/formatting.h"

namespace {

// Reads from the source tree, so the working directory does not matter. A missing file ends the
// run: an empty answer would parse to an empty object and let the rejection tests pass for the
// wrong reason.
QByteArray fixture(const QString& name)
{
    QFile f(testsupport::sourceDir() + QStringLiteral("/tests/title/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Parses again on each call, so a test may change its object without affecting another.
QJsonObject fullObject()
{
    return QJsonDocument::fromJson(fixture(QStringLiteral("anime_full.json"))).object();
}

// The list answer in the short form; its two entries differ in which optional values they carry.
QJsonArray shortArray()
{
    return QJsonDocument::fromJson(fixture(QStringLiteral("anime_short_list.json"))).array();
}

// A mutation of a JSON object: set a key (to any value, undefined removes it).
using Mutation = std::function<void(QJsonObject&)>;

// The returned function owns copies of key and value, because it runs later, when the data row is
// fetched.
Mutation setKey(const QString& key, const QJsonValue& v)
{
    return [key, v](QJsonObject& o) {
        // Keeps a missing key apart from a null one; the readers treat the two differently for
        // some fields.
        if (v.isUndefined())
            o.remove(key);
        else
            o.insert(key, v);
    };
}

// Changes one key a level deeper. For an array it touches the first element, which must exist; a
// value that is not an object is replaced by a new object holding just that key.
Mutation setNested(const QString& key, const QString& inner, const QJsonValue& v)
{
    return [key, inner, v](QJsonObject& o) {
        QJsonValue outer = o.value(key);
        if (outer.isArray()) {
            QJsonArray a = outer.toArray();
            QJsonObject first = a.at(0).toObject();
            first.insert(inner, v);
            // Qt's JSON types hand out copies, so the edited element has to go back into the array
            // and the array back into the object, or the change would be lost.
            a.replace(0, first);
            o.insert(key, a);
        } else {
            QJsonObject obj = outer.toObject();
            obj.insert(inner, v);
            o.insert(key, obj);
        }
    };
}

// A title with its short-form fields filled, except for the pictures and the user's mark. Those
// stay unset so the round trip can show what absent values turn into.
AnimePtr shortTitle(std::optional<QDateTime> date, std::optional<UserAnimeState> state)
{
    auto a = Anime::forDescription(31);
    a->name = QStringLiteral("Name");
    a->russianName = QStringLiteral("Имя");
    a->status = QStringLiteral("ongoing");
    a->date = date;
    a->rating = 8.5;
    a->episodes = 24;
    a->currentEpisodes = 3;
    a->memberCount = 5;
    a->kind.kindId = 2;
    a->userState = state;
    a->studio = Studio{9, QStringLiteral("S")};
    a->category = QStringLiteral("tv");
    a->friendRating = 6;
    a->suggestorName = QStringLiteral("Друг");
    return a;
}

} // namespace

// Lets Qt Test store the function type in a data column. The macro has to stand at global scope,
// which is why it follows the unnamed namespace.
Q_DECLARE_METATYPE(Mutation)

class TestTitleRecords : public QObject {
    Q_OBJECT
private slots:
    void fullFormReadsEveryField();
    void fullFormRatingFallsBackToScore();
    // Qt Test pairs a slot with its _data slot by name and runs the plain one once per row, so the
    // two have to be renamed together.
    void fullFormRejectsBadShapes_data();
    void fullFormRejectsBadShapes();
    void shortFormReadsListAnswer();
    void shortFormRejectsBadShapes_data();
    void shortFormRejectsBadShapes();
    void shortFormRoundTripKeepsAbsentDateAndSkip();
    void shortFormWriterKeyOrder();
    void placeholderIsEmpty();
    void episodesString_data();
    void episodesString();
    void getNameAndReleaseDate();
    void nextEpisodeTime_data();
    void nextEpisodeTime();
    void passedTimeTexts_data();
    void passedTimeTexts();
    void episodeAnswerReads();
    void episodeReadersRejectBadShapes();
    void brokenLinksRule();
    void studioIdParsing_data();
    void studioIdParsing();
    void kodikStudioReader();
    void canonicalStudioNames_data();
    void canonicalStudioNames();
    void lastWatchedEntryRoundTrip();
    void toStringListsScalars();
};

void TestTitleRecords::fullFormReadsEveryField()
{
    QString error;
    // The reader returns null on failure and puts the reason into error, which QVERIFY2 then
    // prints.
    const AnimePtr a = Anime::fromJson(fullObject(), &error);
    QVERIFY2(a, qPrintable(error));
    QCOMPARE(a->animeId, Q_INT64_C(9007199254740993)); // not rounded through a double
    QCOMPARE(a->russianName, QStringLiteral("Атака титанов"));
    QCOMPARE(a->rating, 7.5);
    QVERIFY(!a->imageWorldArt); // "none" means no picture in the full form
    QCOMPARE(a->studio->studioId, 12);
    QCOMPARE(*a->kind.name, QStringLiteral("TV"));
    QCOMPARE(a->genres.size(), 1);
    QCOMPARE(a->genres.first().russName, QStringLiteral("Экшен"));
    QCOMPARE(a->userState, UserAnimeState::completed);
    QCOMPARE(a->userRating, 8);
    QCOMPARE(a->anilibriaId, 777);
    QCOMPARE(a->animeVostId, 333);
    QVERIFY(!a->isFavorite);
    QVERIFY(a->isLibriaFullHd);
    // The key is read with this exact capitalisation; a rejection row further down shows that the
    // usual spelling is refused.
    QCOMPARE(a->screenshots.first().fUllPreview, QStringLiteral("https://x/p.jpg"));
    QCOMPARE(a->related.size(), 1);
    QCOMPARE(a->related.first()->anime->animeId, 2);
    // Related titles are read in the short form, which keeps the text none that the full form
    // turns into an absent picture.
    QCOMPARE(a->related.first()->anime->imageWorldArt, QStringLiteral("none"));
    QCOMPARE(a->kodikStudios.size(), 2);
    QCOMPARE(a->kodikStudios.first()->studioName, QStringLiteral("AniLibria"));
    QCOMPARE(a->kodikStudios.at(1)->providerType, AnimeDubProviderType::anilibira);
    QVERIFY(a->kodikStudios.at(1)->isInternalAnilibria);
    QVERIFY(a->favoriteSettings);
    QVERIFY(a->favoriteSettings->isStandartNotification);
    QCOMPARE(a->favoriteSettings->kodikStudios.first().kodikStudioId, 610);
    QCOMPARE(a->continueEpisode->number, 3); // 3.0 on the wire
    QCOMPARE(a->continueEpisode->episodeId, 501);
    QVERIFY(!a->continueEpisode->isMovie);
    QCOMPARE(a->sourceManga->chapters, 139);
    QCOMPARE(a->fillers, (QList<qint64>{7, 8}));
    QCOMPARE(a->skips.first().end, 150);
    QCOMPARE(a->trailers.first().url, QStringLiteral("https://video/pv1"));
    QCOMPARE(a->date->date(), QDate(2023, 4, 1));
    // The full form yields local time while the short form yields UTC, so dates from the two must
    // not be compared by their clock fields.
    QCOMPARE(a->date->timeSpec(), Qt::LocalTime);

    const QJsonObject c = a->continueEpisode->toJson();
    // QJsonObject sorts its keys, so the expected list is alphabetical and says nothing about the
    // written order.
    QCOMPARE(c.keys(), (QStringList{"episodeId", "isMovie", "isSpecial", "name", "number", "studioId"}));
    // A number that arrived as 3.0 is written back as an integer.
    QCOMPARE(c.value("number").toInteger(), 3);
}

void TestTitleRecords::fullFormRatingFallsBackToScore()
{
    QJsonObject o = fullObject();
    // Both values are present and differ, so the result shows which one was taken: 6.8 wins while
    // it is not zero, and a rating of 0 hands over to the score of 9.0.
    o.insert("rating", 6.8);
    o.insert("score", 9.0);
    AnimePtr a = Anime::fromJson(o);
    QVERIFY(a);
    QCOMPARE(a->rating, 6.8);
    o.insert("rating", 0.0);
    a = Anime::fromJson(o);
    QVERIFY(a);
    QCOMPARE(a->rating, 9.0);
}

// Each row spoils one spot of a good object. The reads column marks the exceptions, where a null
// list or a null date is accepted.
void TestTitleRecords::fullFormRejectsBadShapes_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<bool>("reads");
    QTest::newRow("id missing") << setKey("animeId", QJsonValue::Undefined) << false;
    // No conversion takes place: neither the text 5 nor the fraction 5.5 is bent into an id.
    QTest::newRow("id as text") << setKey("animeId", "5") << false;
    QTest::newRow("id fraction") << setKey("animeId", 5.5) << false;
    QTest::newRow("name null") << setKey("name", QJsonValue::Null) << false;
    QTest::newRow("kind bare integer") << setKey("kind", 1) << false;
    QTest::newRow("genre not object") << setKey("genres", QJsonArray{1}) << false;
    QTest::newRow("genres null") << setKey("genres", QJsonValue::Null) << true;
    // An unreadable date fails the record, unlike a null one, so bad data is not mistaken for a
    // missing date.
    QTest::newRow("date unreadable") << setKey("date", "yesterday") << false;
    QTest::newRow("date null") << setKey("date", QJsonValue::Null) << true;
    // One wrong value inside one studio fails the whole title, not just that studio.
    QTest::newRow("studio popularity null") << setNested("kodikStudios", "popularity", QJsonValue::Null) << false;
    QTest::newRow("flag missing") << setKey("isLicensed", QJsonValue::Undefined) << false;
    // A zero rating sends the reader to the score, so the score becomes required in exactly this
    // case. Two keys change at once, hence the hand-written function.
    QTest::newRow("rating 0 without score") << Mutation([](QJsonObject& o) {
        o.insert("rating", 0);
        o.remove("score");
    }) << false;
    QTest::newRow("manga date unreadable") << setNested("sourceManga", "date", "soon") << false;
    // The row sets the flag to null, which the reader refuses.
    QTest::newRow("favourite settings flag missing") << setNested("favoriteSettings", "isAnimeVost", QJsonValue::Null) << false;
    // Moves the value to the ordinary spelling, which leaves the key the reader looks for absent.
    QTest::newRow("screenshot spelled fullPreview") << Mutation([](QJsonObject& o) {
        QJsonObject s = o.value("screenshots").toArray().at(0).toObject();
        s.insert("fullPreview", s.take("fUllPreview"));
        o.insert("screenshots", QJsonArray{s});
    }) << false;
    QTest::newRow("filler without number") << setKey("fillers", QJsonArray{QJsonObject{}}) << false;
    // A related title goes through the short reader, which insists on a userRating; its failure
    // travels up and fails the outer title.
    QTest::newRow("related in full form") << setNested("related", "userRating", QJsonValue::Null) << false;
}

void TestTitleRecords::fullFormRejectsBadShapes()
{
    QFETCH(Mutation, mutation);
    QFETCH(bool, reads);
    QJsonObject o = fullObject();
    mutation(o);
    QString error;
    const AnimePtr a = Anime::fromJson(o, &error);
    // The pointer and the message must agree: a title comes with an empty error, a failure with a
    // text.
    QCOMPARE(bool(a), reads);
    QCOMPARE(error.isEmpty(), reads);
}

// Reads both entries and checks how the short form treats pictures, names and dates, and that
// fields it does not carry keep their defaults.
void TestTitleRecords::shortFormReadsListAnswer()
{
    QString error;
    const auto list = Anime::listFromJson(shortArray(), &error);
    QVERIFY2(list, qPrintable(error));
    QCOMPARE(list->size(), 2);
    const AnimePtr ten = list->at(0);
    QCOMPARE(ten->kind.kindId, 2);
    // The short form may give a kind by id alone, so users of name have to check it first.
    QVERIFY(!ten->kind.name);
    QCOMPARE(ten->imageWorldArt, QStringLiteral("none")); // kept in the short form
    QCOMPARE(ten->getName(), QStringLiteral("Ten"));       // "Неизвестно"
    QCOMPARE(ten->userState, UserAnimeState::planToWatch);
    QCOMPARE(ten->studio->studioId, 4);
    QCOMPARE(ten->friendRating, 9);
    QCOMPARE(*ten->suggestorName, QStringLiteral("Друг"));
    // Studios and comment counts are not part of this form, so an empty list here does not mean
    // the title has no dubs.
    QVERIFY(ten->kodikStudios.isEmpty());
    QCOMPARE(ten->commentsCount, 0);
    const AnimePtr eleven = list->at(1);
    QCOMPARE(*eleven->kind.name, QStringLiteral("OVA"));
    QCOMPARE(eleven->getName(), QString()); // an empty Russian name is still the name
    // The studio object exists while its id is absent; testing the studio alone is not enough.
    QVERIFY(!eleven->studio->studioId);
    QCOMPARE(eleven->date->timeSpec(), Qt::UTC);
    QCOMPARE(eleven->rating, 8.25);
}

// Each row spoils the first entry. Rows that remove a key show that the short form wants the key
// itself, even where its value could be null.
void TestTitleRecords::shortFormRejectsBadShapes_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::newRow("no userRating") << setKey("userRating", QJsonValue::Undefined);
    QTest::newRow("no image") << setKey("image", QJsonValue::Null);
    // The key is required although a title may have no date, so the writer has to put it there
    // even when the date is absent.
    QTest::newRow("no date key") << setKey("date", QJsonValue::Undefined);
    QTest::newRow("kind text") << setKey("kind", "TV");
    QTest::newRow("rating text") << setKey("rating", "7");
}

void TestTitleRecords::shortFormRejectsBadShapes()
{
    QFETCH(Mutation, mutation);
    QJsonArray arr = shortArray();
    QJsonObject first = arr.at(0).toObject();
    mutation(first);
    arr.replace(0, first);
    QString error;
    // The second entry is still good, but one bad element fails the whole list; no partial result
    // is returned.
    QVERIFY(!Anime::listFromJson(arr, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!Anime::listFromJson(QJsonArray{1, 2}, &error)); // elements must be objects
}

void TestTitleRecords::shortFormRoundTripKeepsAbsentDateAndSkip()
{
    // Milliseconds of 789 are included so that a writer cutting to whole seconds would be noticed.
    const QDateTime utc(QDate(2024, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    // The pairs cover an absent date with a state, both present, and both absent. The optional
    // wrappers are spelled out because the elements of the braced list must share one type.
    for (const auto& [date, state] : {std::pair{std::optional<QDateTime>(), std::optional(UserAnimeState::skip)},
                                      std::pair{std::optional(utc), std::optional(UserAnimeState::banned)},
                                      std::pair{std::optional<QDateTime>(), std::optional<UserAnimeState>()}}) {
        const AnimePtr a = shortTitle(date, state);
        const QJsonObject written = a->toJsonList();
        QString error;
        const AnimePtr back = Anime::fromJsonList(written, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->date, date); // an absent date stays absent (not 1970)
        QCOMPARE(back->userState, state);
        QCOMPARE(back->animeId, a->animeId);
        QCOMPARE(back->russianName, a->russianName);
        QCOMPARE(back->rating, a->rating);
        QCOMPARE(back->kind.kindId, 2);
        QCOMPARE(back->studio->studioId, 9);
        QCOMPARE(back->userRating, 0); // an absent mark comes back as 0
        // The pictures were never set on the source, yet the reader refuses a null image, so the
        // writer has to store empty text for it.
        QCOMPARE(back->image, QString());
        QCOMPARE(back->imageWorldArt, QString());
        QCOMPARE(back->fullImageLink, QString());
        QCOMPARE(back->category, a->category);
        QCOMPARE(back->friendRating, 6);
        QCOMPARE(back->suggestorName, a->suggestorName);
    }
    // A title without a studio writes "studioId" null.
    AnimePtr noStudio = shortTitle(std::nullopt, std::nullopt);
    noStudio->studio.reset();
    // A missing key would read as undefined, for which isNull is false, so this also proves that
    // the key was written.
    QVERIFY(noStudio->toJsonList().value("studioId").isNull());
    QCOMPARE(Anime::_userStateToJson(UserAnimeState::skip), QJsonValue("skip"));
    // No state is written as null, which keeps it apart from skip, a state with its own text.
    QVERIFY(Anime::_userStateToJson(std::nullopt).isNull());
}

// Works on the text because a QJsonObject would sort the keys and hide the order the writer chose.
void TestTitleRecords::shortFormWriterKeyOrder()
{
    const AnimePtr a = shortTitle(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 7), Qt::UTC), UserAnimeState::completed);
    a->userRating = 9;
    const QByteArray text = a->toJsonListText();
    QStringList keys;
    const QString s = QString::fromUtf8(text);
    static const QStringList expected{"animeId", "name", "russianName", "image", "status", "date", "rating", "episodes",
                                      "currentEpisodes", "memberCount", "kind", "imageWorldArt", "userState",
                                      "userRating", "studioId", "fullImageLink", "malImage", "category",
                                      "friendRating", "suggestorName"};
    qsizetype at = 0;
    for (const QString& k : expected) {
        // Looks for the key from the place of the previous one. A key that stands earlier or is
        // missing gives -1, which is below at and fails with the key's name. The closing quote and
        // colon stop a match inside a longer word.
        const qsizetype i = s.indexOf(QLatin1Char('"') + k + QStringLiteral("\":"), at);
        QVERIFY2(i >= at, qPrintable(k));
        at = i;
    }
    // The 7 milliseconds are padded to three digits and UTC is marked with Z.
    QVERIFY(text.contains(R"("date":"2024-02-03T04:05:06.007Z")"));
    QVERIFY(text.contains(R"("kind":{"kindId":2,"name":null})"));
    QVERIFY(text.contains(R"("userState":"completed")"));
}

// A placeholder knows its id and still counts as empty; a page can use this to tell it from a
// loaded title.
void TestTitleRecords::placeholderIsEmpty()
{
    const AnimePtr p = Anime::forDescription(5114);
    QCOMPARE(p->animeId, 5114);
    QVERIFY(p->isEmpty());
    QVERIFY(!p->hasVideos());
    QVERIFY(!p->hasTrailers());
    // One genre is enough to make the title count as loaded.
    p->genres.append(Genre{1, QStringLiteral("A"), QStringLiteral("Б")});
    QVERIFY(!p->isEmpty());
}

// The text depends on status. Ongoing titles show released and total, announced ones show 0 and
// the total, and the rest show the total alone. A total of 0 turns into question marks in the
// first two forms.
void TestTitleRecords::episodesString_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("ongoing") << "ongoing" << qint64(5) << qint64(12) << "5 / 12";
    QTest::newRow("ongoing unknown total") << "ongoing" << qint64(5) << qint64(0) << "5 / ??";
    // A negative count is shown as 0.
    QTest::newRow("ongoing negative released") << "ongoing" << qint64(-1) << qint64(12) << "0 / 12";
    // The released count of 3 is ignored for an announced title.
    QTest::newRow("announced unknown total") << "anons" << qint64(3) << qint64(0) << "0 / ??";
    QTest::newRow("announced") << "anons" << qint64(0) << qint64(13) << "0 / 13";
    QTest::newRow("released") << "released" << qint64(24) << qint64(24) << "24";
    QTest::newRow("no status") << QString() << qint64(1) << qint64(0) << "0";
}

void TestTitleRecords::episodesString()
{
    QFETCH(QString, status);
    QFETCH(qint64, current);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    const AnimePtr a = Anime::forDescription(1);
    // Tests for null, not for empty text, so the last row leaves the status unset instead of
    // storing an empty one.
    if (!status.isNull())
        a->status = status;
    a->currentEpisodes = current;
    a->episodes = total;
    QCOMPARE(a->episodesString(), text);
}

void TestTitleRecords::getNameAndReleaseDate()
{
    const AnimePtr a = Anime::forDescription(1);
    a->name = QStringLiteral("Name");
    a->russianName = QStringLiteral("Неизвестно");
    QCOMPARE(a->getName(), QStringLiteral("Name"));
    a->russianName = QStringLiteral("Имя");
    QCOMPARE(a->getName(), QStringLiteral("Имя"));

    QVERIFY(!a->releaseDateText());
    // A date alone is not enough: one this far in the past gives no text.
    a->date = QDateTime(QDate(1999, 6, 1), QTime(0, 0));
    QVERIFY(!a->releaseDateText());
    // The grammatical case needed after the preposition, which is why the texts are listed here by
    // hand; the index is the month minus one.
    const QStringList months{"ЯНВАРЕ", "ФЕВРАЛЕ", "МАРТЕ", "АПРЕЛЕ", "МАЕ", "ИЮНЕ",
                             "ИЮЛЕ", "АВГУСТЕ", "СЕНТЯБРЕ", "ОКТЯБРЕ", "НОЯБРЕ", "ДЕКАБРЕ"};
    for (int m = 1; m <= 12; ++m) {
        a->date = QDateTime(QDate(2023, m, 1), QTime(0, 0));
        QCOMPARE(*a->releaseDateText(), QStringLiteral("НАЧАЛО В ") + months.at(m - 1));
    }
}

// Days are counted in full 24-hour steps from now, not by calendar date, and the division drops
// the remainder. Texts exist for 0 and 1, small counts use the full word and larger ones the short
// form.
void TestTitleRecords::nextEpisodeTime_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("countdown");
    const qint64 h = 3600 * 1000;
    QTest::newRow("in 3 hours") << 3 * h << "сегодня" << true;
    // From noon, 36 hours lead to midnight at the start of the day after tomorrow, yet 36 / 24
    // gives 1, so the text says tomorrow.
    QTest::newRow("36 hours") << 36 * h << "завтра" << true;
    // The added millisecond is lost in the ISO text, which stops at seconds, so the value read
    // back is exactly 48 hours and already counts as 2 days.
    QTest::newRow("2 days") << 48 * h + 1 << "2 дня" << true;
    QTest::newRow("4 days") << 4 * 24 * h + h << "4 дня" << true;
    QTest::newRow("6 days") << 6 * 24 * h + h << "6 д." << true;
    // -20 / 24 drops to 0, so an episode that came out less than a day ago still reads as today
    // and keeps its countdown.
    QTest::newRow("20 hours ago") << -20 * h << "сегодня" << true;
    // -49 hours give -2. The text still exists, but the countdown is hidden, so a caller has to
    // ask showsNextEpisodeCountdown before showing it.
    QTest::newRow("2 days ago") << -2 * 24 * h - h << "-2 д." << false;
}

void TestTitleRecords::nextEpisodeTime()
{
    QFETCH(qint64, offsetMs);
    QFETCH(QString, text);
    QFETCH(bool, countdown);
    // A fixed clock at noon keeps the offsets from depending on when the test runs.
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    const AnimePtr a = Anime::forDescription(1);
    QVERIFY(!a->getNextEpisodeTime());
    QVERIFY(!a->showsNextEpisodeCountdown());
    a->nextEpisodeAt = clock->now().addMSecs(offsetMs).toString(Qt::ISODate);
    QCOMPARE(a->getNextEpisodeTime(), text);
    QCOMPARE(a->showsNextEpisodeCountdown(), countdown);
    // Text that is not a date gives no result instead of a wrong day count.
    a->nextEpisodeAt = QStringLiteral("скоро");
    QVERIFY(!a->getNextEpisodeTime());
}

// The rows sit on both sides of each change of unit and of Russian plural form: 1, 4 and 5 days
// take three different words, and so do 1, 3 and 6 months. Amounts round down, so 800 days, about
// 2.2 years, show as 2.
void TestTitleRecords::passedTimeTexts_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("today") << 0 << "сегодня";
    QTest::newRow("1 day") << 1 << "1 день н.";
    QTest::newRow("4 days") << 4 << "4 дня н.";
    QTest::newRow("5 days") << 5 << "5 дней н.";
    QTest::newRow("31 days") << 31 << "1 месяц н.";
    QTest::newRow("100 days") << 100 << "3 месяца н.";
    QTest::newRow("200 days") << 200 << "6 месяцев н.";
    QTest::newRow("400 days") << 400 << "1 год н.";
    QTest::newRow("800 days") << 800 << "2 года н.";
    QTest::newRow("2000 days") << 2000 << "5 лет н.";
}

void TestTitleRecords::passedTimeTexts()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, text);
    // The same frozen clock supplies both the test date and the present, so midnight passing
    // during the run cannot change the count.
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    QCOMPARE(PassedTimeToString::passedTimeToStringRu(clock->now().addDays(-daysAgo)), text);
}

// Reads two episodes, one without a status and one with it, then checks name cleaning and the
// picking of links.
void TestTitleRecords::episodeAnswerReads()
{
    QString error;
    const auto r = AnimeEpisodesResponse::fromJson(QJsonDocument::fromJson(fixture("episodes.json")).object(), &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(*r->ip, QStringLiteral("203.0.113.5"));
    QCOMPARE(r->episodes.size(), 2);
    const AnimeEpisodePtr first = r->episodes.at(0);
    QCOMPARE(first->name, QStringLiteral("Cерия c первая")); // only the first Latin c
    QCOMPARE(first->studioId, QStringLiteral("42"));
    // The id is stored as text and turned into a number on request.
    QCOMPARE(first->getStudioId(), 42);
    QCOMPARE(first->studioKodikId, QString());
    QVERIFY(!first->status);
    QVERIFY(!first->kodikFhd());
    QVERIFY(!first->hasKodikFHD());
    const AnimeEpisodePtr second = r->episodes.at(1);
    QCOMPARE(second->name, QStringLiteral("Серия 2")); // Cyrillic letters stay
    QCOMPARE(second->status->stopped, std::chrono::seconds(754));
    // 23 minutes and 40 seconds are 1420 seconds, the number expected again when the status is
    // written.
    QCOMPARE(second->status->length, std::chrono::minutes(23) + std::chrono::seconds(40));
    QCOMPARE(second->status->lastTimeVisited, QDateTime(QDate(2025, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));
    const QJsonObject st = second->status->toJson();
    QCOMPARE(st.value("stopped").toInteger(), 754);
    QCOMPARE(st.value("length").toInteger(), 1420);
    // The visit time keeps its milliseconds and its UTC mark through reading and writing.
    QCOMPARE(st.value("lastTimeVisited").toString(), QStringLiteral("2025-05-01T10:00:00.123Z"));

    // The third letter is raised and the later c stays, so just the first match in the text
    // changes.
    QCOMPARE(AnimeEpisode::cleanName(QStringLiteral("abc cd")), QStringLiteral("abC cd"));
    QCOMPARE(AnimeEpisode::cleanName(QStringLiteral("Без латиницы")), QStringLiteral("Без латиницы"));

    // The links are out of order to show that position does not matter. kodikFhd takes the link
    // labelled 720, even with 1080 present; 360 counts as SD, and neither of the other two counts
    // as HD.
    second->kodikLinks = {KodikVideoLink("360", "a"), KodikVideoLink("1080", "b"), KodikVideoLink("720", "c")};
    QCOMPARE(second->kodikFhd()->src, QStringLiteral("c"));
    QVERIFY(second->hasKodikSD());
    QVERIFY(!second->hasKodikHD());
}

void TestTitleRecords::episodeReadersRejectBadShapes()
{
    QJsonObject answer = QJsonDocument::fromJson(fixture("episodes.json")).object();
    QJsonArray eps = answer.value("episodes").toArray();
    QJsonObject e = eps.at(1).toObject();
    // Each case starts from its own copy of the good episode, so it fails for one reason only.
    QJsonObject badStatus = e;
    badStatus.insert("status", 5);
    QVERIFY(!AnimeEpisode::fromJson(badStatus));
    QJsonObject badDate = e;
    QJsonObject st = e.value("status").toObject();
    st.insert("lastTimeVisited", "never");
    badDate.insert("status", st);
    QString error;
    QVERIFY(!AnimeEpisode::fromJson(badDate, &error));
    // The message names the field, which is what makes a failure in a long answer traceable.
    QVERIFY(error.contains("lastTimeVisited"));
    // A position whose milliseconds do not fit 64 bits fails the record (found by fuzzing).
    QJsonObject hugeStopped = e;
    QJsonObject st2 = e.value("status").toObject();
    st2.insert("stopped", qint64(7900719925474099320));
    hugeStopped.insert("status", st2);
    QVERIFY(!AnimeEpisode::fromJson(hugeStopped, &error));
    QVERIFY(error.contains("stopped"));
    // A signed 64-bit number holds up to 9223372036854775807 milliseconds; divided by 1000 and
    // rounded down, that is this many seconds.
    st2.insert("stopped", qint64(9223372036854775)); // the largest that fits
    QVERIFY(AnimeEpisodeStatus::fromJson(st2));
    // The first episode stays good, so the failure below comes from the replaced one.
    eps.replace(1, badDate);
    answer.insert("episodes", eps);
    QVERIFY(!AnimeEpisodesResponse::fromJson(answer)); // one bad element fails the answer
    QVERIFY(!AnimeEpisodesResponse::fromJson(QJsonObject{{"ip", "x"}}));

    // The watch-history form needs its "studio" object.
    QJsonObject history = QJsonDocument::fromJson(fixture("last_watched.json")).object().value("episode").toObject();
    // Shows that the object reads as it is, so the failure after the removal can be put down to
    // the missing studio.
    QVERIFY(AnimeEpisode::fromLastWatchedJson(history));
    history.remove("studio");
    QVERIFY(!AnimeEpisode::fromLastWatchedJson(history));

    QVERIFY(!NextEpisode::fromJson(QJsonObject{{"nextEpisodeAt", QJsonValue::Null}}));
    // A null episode is allowed; the caller then has the title id and the time but nothing to
    // open.
    const auto next = NextEpisode::fromJson(QJsonObject{{"animeId", 4}, {"nextEpisodeAt", "2026-01-01"}, {"episode", QJsonValue::Null}});
    QVERIFY(next);
    QVERIFY(!next->episode);
}

// An episode is broken when no link is left that is both present and unmarked. Each step adds a
// link or a mark and watches the answer turn.
void TestTitleRecords::brokenLinksRule()
{
    AnimeEpisode e;
    QVERIFY(e.isEpisodeBroken()); // no links at all
    e.sd = QStringLiteral("sd");
    e.fhd = QStringLiteral("fhd");
    e.sdBroken = true;
    QVERIFY(!e.isEpisodeBroken());
    e.fhdBroken = true;
    QVERIFY(e.isEpisodeBroken());
    // A fresh link revives the episode although the other two stay marked.
    e.hd = QStringLiteral("hd");
    QVERIFY(!e.isEpisodeBroken());
    // Starts again with a single fhd link, so its share in the rule is seen without sd or hd.
    AnimeEpisode onlyFhd;
    onlyFhd.fhd = QStringLiteral("fhd");
    QVERIFY(!onlyFhd.isEpisodeBroken());
    onlyFhd.fhdBroken = true;
    QVERIFY(onlyFhd.isEpisodeBroken());
}

// The whole text has to be a number; nothing is cut off or rounded. Anything else gives no value,
// which lets callers fall back to the studio name.
void TestTitleRecords::studioIdParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("number") << "42" << qint64(42) << true;
    QTest::newRow("negative") << "-5" << qint64(-5) << true;
    // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold, so a
    // detour through a double would change it.
    QTest::newRow("big") << "9007199254740993" << Q_INT64_C(9007199254740993) << true;
    // The word null can be stored as an id and must not turn into studio 0.
    QTest::newRow("null text") << "null" << qint64(0) << false;
    QTest::newRow("empty") << "" << qint64(0) << false;
    QTest::newRow("trailing letters") << "12a" << qint64(0) << false;
    QTest::newRow("fraction") << "1.5" << qint64(0) << false;
    QTest::newRow("spaces") << " 7" << qint64(0) << false;
}

void TestTitleRecords::studioIdParsing()
{
    QFETCH(QString, text);
    QFETCH(qint64, id);
    QFETCH(bool, valid);
    AnimeEpisode e;
    e.studioId = text;
    const auto got = e.getStudioId();
    QCOMPARE(got.has_value(), valid);
    // The value is read only when one is expected, since reading an empty optional is undefined.
    if (valid)
        QCOMPARE(*got, id);
}

void TestTitleRecords::kodikStudioReader()
{
    // isInternal is false while kodikId names an internal source. This shows that providerType
    // comes from kodikId alone.
    const QJsonObject base{{"id", 7},         {"kodikId", "internalAnimeVost"}, {"episodesCount", 10},
                           {"containsSpecials", false}, {"studioName", "AnimeVost"}, {"isSubtitles", false},
                           {"isInternal", false}, {"containsOVA", true},            {"popularity", 3}};
    const auto s = KodikStudio::fromJson(base);
    QVERIFY(s);
    QCOMPARE(s->providerType, AnimeDubProviderType::animevost);
    QVERIFY(!s->isInternalAnilibria);
    // The share, the twin and both flags are not read from JSON; they start neutral and
    // DubsProvider fills them once the whole list is known.
    QCOMPARE(s->popularityShare, 0.0);
    QVERIFY(!s->kodikTwin);
    QVERIFY(!s->isFavoriteDub && !s->isLastWatchedDub);

    // The reader refuses null here, so later sums over popularity can rely on a number.
    QJsonObject nullPopularity = base;
    nullPopularity.insert("popularity", QJsonValue::Null);
    QString error;
    QVERIFY(!KodikStudio::fromJson(nullPopularity, &error));
    QVERIFY(error.contains("popularity"));

    QCOMPARE(canonicalStudioName("Anilibria"), QStringLiteral("AniLibria"));
    QCOMPARE(canonicalStudioName("АниЛибрия (Kodik)"), QStringLiteral("AniLibria"));
    QCOMPARE(canonicalStudioName("AniLIBRIA"), QStringLiteral("AniLIBRIA")); // case matters
    QCOMPARE(canonicalStudioName("AniDUB"), QStringLiteral("AniDUB"));
    QCOMPARE(KodikStudio::providerTypeOf("internalAnilibria"), AnimeDubProviderType::anilibira);
    QCOMPARE(KodikStudio::providerTypeOf("1978"), AnimeDubProviderType::kodik);
    const QJsonObject back = s->toJson();
    QCOMPARE(back.value("studioName").toString(), QStringLiteral("AnimeVost"));
    QCOMPARE(back.value("popularity").toInteger(), 3);
}

// Besides two fixed spellings, one more form is mapped: the name, a dot and the last part of the
// configured site's host in capitals. The rows vary the site and the spelling separately.
void TestTitleRecords::canonicalStudioNames_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString site = QStringLiteral("anilibria.tv");
    QTest::newRow("Anilibria") << site << QStringLiteral("Anilibria") << QStringLiteral("AniLibria");
    QTest::newRow("Kodik spelling") << site << QStringLiteral("АниЛибрия (Kodik)") << QStringLiteral("AniLibria");
    QTest::newRow("site brand") << site << QStringLiteral("AniLibria.TV") << QStringLiteral("AniLibria");
    // The ending has to be in capitals; in lower case the name is shown as it came.
    QTest::newRow("site brand, other case") << site << QStringLiteral("AniLibria.tv") << QStringLiteral("AniLibria.tv");
    // The ending is right in form but belongs to another domain than the configured site.
    QTest::newRow("site brand, other domain") << site << QStringLiteral("AniLibria.TOP") << QStringLiteral("AniLibria.TOP");
    // The scheme, the port and the closing slash are ignored: the part that counts is top, so the
    // same name that failed a row earlier now matches.
    QTest::newRow("site with scheme and port") << QStringLiteral("https://www.anilibria.top:443/")
                                               << QStringLiteral("AniLibria.TOP") << QStringLiteral("AniLibria");
    // With no site the ending would be empty. A name that ends in the bare dot must not match by
    // accident.
    QTest::newRow("no site set") << QString() << QStringLiteral("AniLibria.") << QStringLiteral("AniLibria.");
    // A host without a dot has no domain part, so its own name in capitals does not count as one.
    QTest::newRow("site without domain") << QStringLiteral("localhost") << QStringLiteral("AniLibria.LOCALHOST")
                                         << QStringLiteral("AniLibria.LOCALHOST");
    QTest::newRow("other name") << site << QStringLiteral("AniDUB") << QStringLiteral("AniDUB");
}

void TestTitleRecords::canonicalStudioNames()
{
    QFETCH(QString, site);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    // The settings are one instance for the whole process, so the old site is remembered and put
    // back for other callers of canonicalStudioName.
    const QString before = BuildSettings::instance().anilibriaSite;
    BuildSettings::instance().anilibriaSite = site;
    QCOMPARE(canonicalStudioName(name), shown);
    BuildSettings::instance().anilibriaSite = before;
}

// Reads an entry, writes it as text and reads that again, because the local store depends on the
// writer producing what the reader accepts.
void TestTitleRecords::lastWatchedEntryRoundTrip()
{
    const QJsonObject json = QJsonDocument::fromJson(fixture("last_watched.json")).object();
    QString error;
    const auto entry = LastWatchedAnime::fromJsonList(json, &error);
    QVERIFY2(entry, qPrintable(error));
    QCOMPARE(entry->animeId, 5);
    // In the history form the studio is an object inside the episode; its id, name and kodikId are
    // spread over three fields of the episode, with the id as text.
    QCOMPARE(entry->lastWatchedEpisode->studioId, QStringLiteral("77"));
    QCOMPARE(entry->lastWatchedEpisode->studioName, QStringLiteral("AniDUB"));
    QCOMPARE(entry->lastWatchedEpisode->studioKodikId, QStringLiteral("k77"));
    QCOMPARE(entry->lastWatchedEpisode->name, QStringLiteral("Cерия 3"));
    QVERIFY(!entry->nextEpisode);
    QCOMPARE(entry->anime().get(), entry->anime().get()); // one holder, made once

    const QByteArray written = entry->toJsonListText();
    // Compares positions in the text, since parsing it into a QJsonObject would sort the keys.
    QVERIFY(written.indexOf("\"id\":501") < written.indexOf("\"studio\""));
    const auto back = LastWatchedAnime::fromJsonList(QJsonDocument::fromJson(written).object(), &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->lastWatchedEpisode->number, 3);
    QCOMPARE(back->lastWatchedEpisode->status->hasFinished, true);
    // The id was spread out on reading, so the writer has to rebuild the studio object for this to
    // come back.
    QCOMPARE(back->lastWatchedEpisode->studioId, QStringLiteral("77"));
    QCOMPARE(back->animeModel->russianName, QStringLiteral("Пять"));

    // The title is required: without it the whole entry is refused, even though the episode is
    // intact.
    QJsonObject broken = json;
    broken.remove("anime");
    QVERIFY(!LastWatchedAnime::fromJsonList(broken));
}

// This text is for reading, with a space after each colon, unlike the compact form of
// toJsonListText; an unset picture appears as null instead of being left out.
void TestTitleRecords::toStringListsScalars()
{
    const AnimePtr a = Anime::forDescription(12);
    a->russianName = QStringLiteral("Имя");
    const QString text = a->toString();
    QVERIFY(text.contains(QStringLiteral("\"animeId\": 12")));
    QVERIFY(text.contains(QStringLiteral("\"russianName\": \"Имя\"")));
    QVERIFY(text.contains(QStringLiteral("\"image\": null")));
}

// Needs no display, since the records are plain data read from files and strings.
QTEST_GUILESS_MAIN(TestTitleRecords)
#include "tst_title_records.moc"
