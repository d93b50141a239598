// The dub state over the fake backend: studio pipeline (shares, twins, sort, favourites), the
// watch-history restore order, the player-type table under both web-player settings, episode
// loading and choice, late answers, favourite dubs, stepping with its debounce on an injected
// monotonic clock, status resets and the offline set-up.
#include <QtTest>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/models/last_watched_anime.h"
#include "title_fixture.h"

using namespace title_test;
using Snack = TitlePageServices::SnackBar;

namespace {

// Fills the fields a studio has before init. popularityShare, kodikTwin and the favourite and
// last-watched flags are left alone because DubsProvider::init derives them. providerType follows
// kodikId alone, while isInternalAnilibria also needs the internal flag, so studio 610 gets false
// although it shares its name with studio 1.
KodikStudioPtr studio(qint64 id, const QString& kodikId, const QString& name, qint64 popularity,
                      bool internal = false, qint64 episodes = 12)
{
    auto s = std::make_shared<KodikStudio>();
    s->id = id;
    s->kodikId = kodikId;
    s->studioName = name;
    s->popularity = popularity;
    s->isInternal = internal;
    s->episodesCount = episodes;
    s->providerType = KodikStudio::providerTypeOf(kodikId);
    s->isInternalAnilibria = internal && kodikId == QLatin1String("internalAnilibria");
    return s;
}

// Wraps the studios in a placeholder title with id 5, the id most providers here are built with.
// The list holds shared pointers, so a test that keeps one sees what init later writes into that
// studio.
AnimePtr titleWith(QList<KodikStudioPtr> studios)
{
    auto a = Anime::forDescription(5);
    a->kodikStudios = std::move(studios);
    return a;
}

// The usual set: internal AniLibria (30), its Kodik twin (10), another Kodik studio (20).
AnimePtr anilibriaTitle()
{
    // The twin stands before its internal studio here, and after it in animeVostTwinKeepsOwnCount,
    // so merging is exercised in both orders.
    return titleWith({studio(610, "610", "AniLibria", 10, false, 12), studio(1, "internalAnilibria", "AniLibria", 30, true, 10),
                      studio(20, "1978", "AniDUB", 20)});
}

// "Episode" answers: three episodes numbered 1..3 with ids studio*100 + number.
testsupport::FakeAnswer episodesFor(const testsupport::RecordedRequest& r, int delayMs = 0)
{
    // The ids are built from the studio the provider asked for, so an episode id tells a test
    // which source was queried: studio 610 gives 61001 to 61003, studio 1 gives 101 to 103.
    const qint64 studioId = r.query("studioId").toLongLong();
    QString list;
    for (int n = 1; n <= 3; ++n) {
        if (n > 1)
            list += QLatin1Char(',');
        // Each marker stands twice but one arg call fills both places. The inserted values are
        // plain numbers, so the chained calls cannot mistake inserted text for another marker.
        list += QStringLiteral(R"({"id":%1,"animeId":5,"sd":"v/%1.mp4","hd":null,"fhd":null,"studioId":%2,
            "name":"Серия %3","number":%3,"isMovie":false,"isSpecial":false,"preview":null,"status":null})")
                    .arg(studioId * 100 + n)
                    .arg(studioId)
                    .arg(n);
    }
    // A positive delay leaves the request pending, which lets a test start a second action before
    // this answer arrives.
    return testsupport::FakeAnswer::json(QStringLiteral(R"({"ip":"198.51.100.7","episodes":[%1]})").arg(list).toUtf8())
        .after(delayMs);
}

// Builds a watch-history entry through the real reader. studioIdJson goes into the text without
// quotes, so it has to be a complete JSON value; the result is null when the reader refuses the
// text.
std::shared_ptr<LastWatchedAnime> historyEntry(const QString& studioIdJson, const QString& studioName, int number,
                                               bool withNext = false)
{
    // A template used for both episodes: arg returns a new string and leaves this one unchanged.
    // The two-argument call fills id and name in one pass, then the number takes the remaining
    // marker.
    const QString episode = QStringLiteral(R"({"id":1,"animeId":5,"sd":null,"hd":null,"fhd":null,
        "studio":{"id":%1,"name":"%2","kodikId":"k"},"name":"e","number":%3,"isMovie":false,"isSpecial":false,
        "preview":null,"status":null})");
    // The title goes in first and the result is scanned again for the next marker, so the title
    // JSON must not contain a percent sign followed by a digit.
    const QByteArray json = QStringLiteral(R"({"anime":%1,"episode":%2})")
                                .arg(QString::fromUtf8(shortTitleJson(5)))
                                .arg(episode.arg(studioIdJson, studioName).arg(number))
                                .toUtf8();
    auto entry = LastWatchedAnime::fromJsonList(QJsonDocument::fromJson(json).object());
    // The next episode is fixed at studio 20, number 2, whatever the arguments say, so a test can
    // make it disagree with the last watched one.
    if (entry && withNext) {
        NextEpisode next;
        next.animeId = 5;
        next.episode = AnimeEpisode::fromLastWatchedJson(
            QJsonDocument::fromJson(episode.arg("20", "AniDUB").arg(2).toUtf8()).object());
        entry->nextEpisode = next;
    }
    return entry;
}

// Without a visit time there is no status at all and the finished argument has no effect. The two
// durations are fillers that no test in this group reads.
AnimeEpisodePtr episode(qint64 id, qint64 number, std::optional<QDateTime> visited = {}, bool finished = false)
{
    auto e = std::make_shared<AnimeEpisode>();
    e->id = id;
    e->number = number;
    if (visited)
        e->status = AnimeEpisodeStatus{finished, std::chrono::seconds(1), std::chrono::seconds(2), *visited};
    return e;
}

// Keeps the list order, so comparing the result checks sorting as well as membership.
QList<qint64> ids(const QList<KodikStudioPtr>& list)
{
    QList<qint64> out;
    for (const auto& s : list)
        out << s->id;
    return out;
}

} // namespace

// Qt Test calls init and cleanup around each test function, and around each row of a data-driven
// one, so requests, topics and messages recorded by one case do not reach the next.
class TestDubsProvider : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The fixture has to exist before the handler is set on its backend. Tests that need slow
        // answers replace this handler, and the replacement goes away with the fixture.
        fx_ = std::make_unique<Fixture>();
        fx_->backend->setHandler("Episode", [](const testsupport::RecordedRequest& r) { return episodesFor(r); });
    }
    // Destroys the old fixture before the next init builds one. With the assignment in init alone,
    // the new fixture would be constructed while the previous one was still alive.
    void cleanup() { fx_.reset(); }

    void sharesMergeAndSecondInit();
    void animeVostTwinKeepsOwnCount();
    void zeroPopularityAndFavouriteOrder();
    void continueAndFavouriteFlags();
    void playerTypeTable_data();
    void playerTypeTable();
    void canChangePlayerType();
    void restoreOrder_data();
    void restoreOrder();
    void restorePrefersNextEpisode();
    void episodeChoiceRule_data();
    void episodeChoiceRule();
    void sourceSwitchKeepsKodikLinks();
    void lateEpisodeAnswersAreDropped();
    void studioChangeDropsPendingList();
    void setDubClearsTrailerAndIgnoresSecondTap();
    void favouriteDubSavedBeforeApplied();
    void favouriteDubFailureChangesNothing();
    void steppingDebounce();
    void setEpisodeOutOfRange();
    void statusResetsWaitForBackend();
    void offlineSetUp();

private:
    // Owned by the test object and null between cases; a slot may use it only after init has run.
    std::unique_ptr<Fixture> fx_;
};

// Checks the first pass of init step by step, then runs it again on the same record and on an
// empty one.
void TestDubsProvider::sharesMergeAndSecondInit()
{
    const AnimePtr title = anilibriaTitle();
    DubsProvider dubs(5);
    QVERIFY(!run(dubs.init(title))); // no history entry: nothing chosen
    QVERIFY(dubs.isInitialized && !dubs.isLoading);
    QCOMPARE(ids(title->kodikStudios), (QList<qint64>{1, 20})); // the twin left the record's list
    // Compares addresses, not contents: studios() hands out the record's own list, so a reorder or
    // removal shows through both.
    QCOMPARE(&dubs.studios(), &title->kodikStudios);
    // Kept as a pointer so the checks after the second init look at the same object instead of
    // whatever is first by then.
    const KodikStudioPtr internal = title->kodikStudios.first();
    QCOMPARE(internal->kodikTwin->id, 610);
    // Its own count was 10; for this pair the merged studio takes the twin's 12.
    QCOMPARE(internal->episodesCount, 12);
    // 30 of its own plus 10 from the twin. The twin itself is given the same sum.
    QCOMPARE(internal->popularity, 40);
    QCOMPARE(internal->kodikTwin->popularity, 40);
    // 40 / (40 + 40 + 20) = 0.4, so the total counts the merged value for both halves of the pair.
    // Dividing by the two listed studios alone would give 40 / 60.
    QCOMPARE(internal->popularityShare, 0.4);
    QCOMPARE(title->kodikStudios.at(1)->popularityShare, 0.2);

    // The player screen may run init again on the same record: nothing is added twice.
    run(dubs.init(title));
    // The twin is already linked. Adding its popularity once more would push the sum past 40 and
    // shift both shares.
    QCOMPARE(internal->popularity, 40);
    QCOMPARE(internal->popularityShare, 0.4);
    QCOMPARE(title->kodikStudios.at(1)->popularityShare, 0.2);
    QCOMPARE(title->kodikStudios.size(), 2);

    // With no studios there is no total to divide by, yet init must still finish and mark the
    // provider as initialized.
    DubsProvider empty(6);
    QVERIFY(!run(empty.init(titleWith({}))));
    QVERIFY(empty.sortedStudios().isEmpty());
    QVERIFY(empty.isInitialized);
}

// The counterpart of the merge above: this pair is joined too, but the internal studio keeps its
// own 10 episodes instead of taking the twin's 12.
void TestDubsProvider::animeVostTwinKeepsOwnCount()
{
    const AnimePtr title = titleWith({studio(2, "internalAnimeVost", "AnimeVost", 5, true, 10), studio(700, "700", "AnimeVost", 5, false, 12)});
    DubsProvider dubs(5);
    run(dubs.init(title));
    QCOMPARE(title->kodikStudios.size(), 1);
    QCOMPARE(title->kodikStudios.first()->episodesCount, 10);
    QCOMPARE(title->kodikStudios.first()->kodikTwin->id, 700);
}

void TestDubsProvider::zeroPopularityAndFavouriteOrder()
{
    // All popularities are zero, so the total is zero as well; the shares must come out as 0.0 and
    // not as the result of 0 / 0.
    const AnimePtr zero = titleWith({studio(1, "a", "A", 0), studio(2, "b", "B", 0), studio(3, "c", "C", 0)});
    zero->favoriteSettings = std::make_shared<FavoriteSettings>();
    zero->favoriteSettings->kodikStudios = {FavoriteKodikStudio{3}};
    DubsProvider dubs(5);
    run(dubs.init(zero));
    for (const auto& s : zero->kodikStudios)
        QCOMPARE(s->popularityShare, 0.0);
    // The favourite leads and the other two, equal in share, keep their stored order.
    QCOMPARE(ids(dubs.sortedStudios()), (QList<qint64>{3, 1, 2}));

    // Shares of 0.9, 0.05 and 0.05, so a favourite with a small share is set against a clear
    // leader.
    const AnimePtr mixed = titleWith({studio(1, "a", "A", 90), studio(2, "b", "B", 5), studio(3, "c", "C", 5)});
    mixed->favoriteSettings = std::make_shared<FavoriteSettings>();
    mixed->favoriteSettings->kodikStudios = {FavoriteKodikStudio{3}};
    DubsProvider second(5);
    run(second.init(mixed));
    QCOMPARE(ids(second.sortedStudios()), (QList<qint64>{3, 1, 2})); // 0.05 favourite before 0.9
    QCOMPARE(ids(mixed->kodikStudios), (QList<qint64>{1, 2, 3}));  // the stored list keeps share order
}

void TestDubsProvider::continueAndFavouriteFlags()
{
    const AnimePtr title = anilibriaTitle();
    // The leading 20 is the studio id that init matches to set isLastWatchedDub.
    title->continueEpisode = ContinueEpisode{20, 9, QString(), 3, false, false};
    title->favoriteSettings = std::make_shared<FavoriteSettings>();
    // A favourite entry may come without an id. It must match no studio and must not stop the
    // other entry from being applied.
    title->favoriteSettings->kodikStudios = {FavoriteKodikStudio{1}, FavoriteKodikStudio{std::nullopt}};
    DubsProvider dubs(5);
    run(dubs.init(title));
    // Studio 20 sits at index 1 because the stored list follows the share, 40 against 20 after the
    // merge; the favourite flag does not move it there.
    QVERIFY(title->kodikStudios.at(1)->isLastWatchedDub);
    QVERIFY(!title->kodikStudios.at(0)->isLastWatchedDub);
    QVERIFY(title->kodikStudios.at(0)->isFavoriteDub);
    QVERIFY(!title->kodikStudios.at(1)->isFavoriteDub);
}

// Crosses the web setting with three kinds of studio. The setting changes the result for two of
// them; an internal studio without a twin has no second source and stays on the internal player.
void TestDubsProvider::playerTypeTable_data()
{
    QTest::addColumn<bool>("web");
    QTest::addColumn<int>("which"); // 0 Kodik studio, 1 internal without twin, 2 internal with twin
    QTest::addColumn<PlayerType>("expected");
    QTest::newRow("web, kodik") << true << 0 << PlayerType::externalKodik;
    QTest::newRow("web, internal alone") << true << 1 << PlayerType::internal;
    QTest::newRow("web, internal with twin") << true << 2 << PlayerType::externalKodik;
    QTest::newRow("app, kodik") << false << 0 << PlayerType::internalKodik;
    QTest::newRow("app, internal alone") << false << 1 << PlayerType::internal;
    QTest::newRow("app, internal with twin") << false << 2 << PlayerType::internal;
}

void TestDubsProvider::playerTypeTable()
{
    QFETCH(bool, web);
    QFETCH(int, which);
    QFETCH(PlayerType, expected);
    // The setting is stored asynchronously. Waiting here makes sure getInitialPlayerType reads
    // this row's value and not the previous row's.
    QCoro::waitFor(SharedPrefs::instance().setWebPlayerByDefault(web));
    DubsProvider dubs(5);
    // The studios are assigned straight to the provider without init, so the twin link has to be
    // made by hand below.
    const KodikStudioPtr kodik = studio(20, "1978", "AniDUB", 1);
    const KodikStudioPtr alone = studio(2, "internalAnimeVost", "AnimeVost", 1, true);
    const KodikStudioPtr paired = studio(1, "internalAnilibria", "AniLibria", 1, true);
    paired->kodikTwin = studio(610, "610", "AniLibria", 1);
    dubs.currentStudio = QList<KodikStudioPtr>{kodik, alone, paired}.at(which);
    QCOMPARE(dubs.getInitialPlayerType(), expected);
    // A trailer outranks the studio: currentStudio is still set, and the answer is the same in all
    // six rows.
    dubs.trailer = AnimeTrailer{std::nullopt, QStringLiteral("https://t"), std::nullopt};
    QCOMPARE(dubs.getInitialPlayerType(), PlayerType::internalYoutube);
}

// Switching needs somewhere to go. From the internal player that is a twin; from the external one
// it is a direct link on the current episode; the three remaining types refuse.
void TestDubsProvider::canChangePlayerType()
{
    DubsProvider dubs(5);
    const KodikStudioPtr paired = studio(1, "internalAnilibria", "AniLibria", 1, true);
    dubs.currentStudio = paired;
    dubs.playerType = PlayerType::internal;
    QVERIFY(!dubs.canChangePlayerType());
    paired->kodikTwin = studio(610, "610", "AniLibria", 1);
    QVERIFY(dubs.canChangePlayerType());
    dubs.playerType = PlayerType::externalKodik;
    // This episode has no links, so the twin alone is not enough in this direction.
    dubs.currentEpisode = episode(1, 1);
    QVERIFY(!dubs.canChangePlayerType());
    // One direct link is sufficient; sd and fhd stay unset.
    dubs.currentEpisode->hd = QStringLiteral("https://v/hd.mp4");
    QVERIFY(dubs.canChangePlayerType());
    // The twin and the hd link are both still in place, so the refusal comes from the player type
    // alone.
    for (PlayerType t : {PlayerType::internalKodik, PlayerType::internalYoutube, PlayerType::localFile}) {
        dubs.playerType = t;
        QVERIFY(!dubs.canChangePlayerType());
    }
}

// studioId is JSON text, hence the escaped quotes in one row. chosen is the studio shown as
// current and requestedStudio is the id sent to the backend; they differ for a merged twin, where
// studio 1 is chosen but 610 is asked.
void TestDubsProvider::restoreOrder_data()
{
    QTest::addColumn<QString>("studioId");
    QTest::addColumn<QString>("studioName");
    QTest::addColumn<bool>("web");
    QTest::addColumn<qint64>("chosen"); // -1: nothing
    QTest::addColumn<PlayerType>("type");
    QTest::addColumn<QString>("requestedStudio");
    // The id decides even though the stored name belongs to no studio.
    QTest::newRow("by id") << "20" << "Другое имя" << false << qint64(20) << PlayerType::internalKodik << "20";
    // Id 999 is unknown, so the name is tried next and compared without regard to case.
    QTest::newRow("by name, any case") << "999" << "anidub" << false << qint64(20) << PlayerType::internalKodik << "20";
    QTest::newRow("id not a number, name matches") << "\"null\"" << "ANIDUB" << false << qint64(20)
                                                   << PlayerType::internalKodik << "20";
    // Studio 610 has left the list, so it has to be found through kodikTwin of studio 1. The app
    // player then starts on the twin's source, not on internal as it would for studio 1 itself.
    QTest::newRow("merged twin, app player") << "610" << "x" << false << qint64(1) << PlayerType::internalKodik << "610";
    QTest::newRow("merged twin, web player") << "610" << "x" << true << qint64(1) << PlayerType::externalKodik << "610";
    // The type and requestedStudio cells are not checked here because the test returns early.
    QTest::newRow("no match") << "999" << "nobody" << false << qint64(-1) << PlayerType::internal << "";
}

void TestDubsProvider::restoreOrder()
{
    QFETCH(QString, studioId);
    QFETCH(QString, studioName);
    QFETCH(bool, web);
    QFETCH(qint64, chosen);
    QFETCH(PlayerType, type);
    QFETCH(QString, requestedStudio);
    QCoro::waitFor(SharedPrefs::instance().setWebPlayerByDefault(web));
    // A quoted cell stands for a textual id. The entry is first read with 0 so the JSON stays
    // readable, then the text is put in with its quotes cut off: six characters become the four of
    // null.
    const bool textId = studioId.startsWith(QLatin1Char('"'));
    auto entry = historyEntry(textId ? QStringLiteral("0") : studioId, studioName, 2);
    QVERIFY(entry);
    if (textId) // a stored entry whose studio id is not a number (the offline library writes such texts)
        entry->lastWatchedEpisode->studioId = studioId.mid(1, studioId.size() - 2);
    DubsProvider dubs(5, {}, entry);
    const AnimeEpisodePtr picked = run(dubs.init(anilibriaTitle()));
    QVERIFY(!dubs.lastWatchedAnime); // consumed in every case
    QVERIFY(!dubs.isLoading);
    if (chosen < 0) {
        QVERIFY(!picked);
        QVERIFY(!dubs.currentStudio);
        // Without a matching studio the provider must not even ask for episodes.
        QCOMPARE(fx_->backend->count("Episode"), 0);
        return;
    }
    QCOMPARE(dubs.currentStudio->id, chosen);
    QCOMPARE(dubs.playerType, type);
    QVERIFY(picked);
    // The returned episode and the current one are the same object, not two equal copies.
    QCOMPARE(picked, dubs.currentEpisode);
    // The number comes from the history entry; without it the first episode would have been
    // chosen.
    QCOMPARE(picked->number, 2);
    QCOMPARE(fx_->backend->requests("Episode").first().query("studioId"), requestedStudio);
    QCOMPARE(*dubs.clientIp, QStringLiteral("198.51.100.7"));
}

void TestDubsProvider::restorePrefersNextEpisode()
{
    // The last watched episode names studio 1, the next episode studio 20, number 2.
    DubsProvider dubs(5, {}, historyEntry("1", "AniLibria", 7, true));
    // The two halves of the entry disagree on purpose, so the result shows which one was used:
    // studio 20 and number 2, not studio 1 and number 7.
    const AnimeEpisodePtr picked = run(dubs.init(anilibriaTitle()));
    QCOMPARE(dubs.currentStudio->id, 20);
    QCOMPARE(picked->number, 2);
    // Later calls of the preferred dub fall back to the sorted list.
    dubs.resetDub();
    // init has consumed the history entry, so the choice now falls to the head of the sorted list,
    // studio 1 with popularity 40 against 20.
    run(dubs.setPreferredDub());
    QCOMPARE(dubs.currentStudio->id, 1);
}

// The rows follow the order of the rule: the asked number, then the most recently visited episode,
// or the one after it if that was finished, and finally the first of the list.
void TestDubsProvider::episodeChoiceRule_data()
{
    const QDateTime t0(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
    QTest::addColumn<QList<AnimeEpisodePtr>>("list");
    QTest::addColumn<std::optional<qint64>>("asked");
    QTest::addColumn<qint64>("chosenId");
    // Ids equal numbers, so chosenId also names the episode number.
    const auto plain = QList<AnimeEpisodePtr>{episode(1, 1), episode(2, 2), episode(3, 3)};
    QTest::newRow("asked number") << plain << std::optional<qint64>(2) << qint64(2);
    QTest::newRow("no status: first") << plain << std::optional<qint64>() << qint64(1);
    // Number 9 is not in the list. That is no failure; the choice goes on as if nothing had been
    // asked.
    QTest::newRow("asked missing, status decides")
        << QList<AnimeEpisodePtr>{episode(1, 1), episode(2, 2, t0, false), episode(3, 3)} << std::optional<qint64>(9)
        << qint64(2);
    // Episode 1 was visited a day later than episode 2, so it decides. The move is a single step:
    // episode 2 is taken although it is finished too.
    QTest::newRow("finished: the next one")
        << QList<AnimeEpisodePtr>{episode(1, 1, t0.addDays(1), true), episode(2, 2, t0, true), episode(3, 3)}
        << std::optional<qint64>() << qint64(2);
    // Episode 2 is newer by five seconds and finished, but nothing follows it.
    QTest::newRow("finished last: itself")
        << QList<AnimeEpisodePtr>{episode(1, 1, t0, true), episode(2, 2, t0.addSecs(5), true)}
        << std::optional<qint64>() << qint64(2);
    QTest::newRow("equal times: the later one")
        << QList<AnimeEpisodePtr>{episode(1, 1, t0, false), episode(2, 2, t0, false), episode(3, 3)}
        << std::optional<qint64>() << qint64(2);
}

void TestDubsProvider::episodeChoiceRule()
{
    QFETCH(QList<AnimeEpisodePtr>, list);
    QFETCH(std::optional<qint64>, asked);
    QFETCH(qint64, chosenId);
    QCOMPARE(DubsProvider::chooseEpisode(list, asked)->id, chosenId);
    // An empty list gives null whatever number was asked, so callers have to check the result.
    QVERIFY(!DubsProvider::chooseEpisode({}, asked));
}

// Kodik links are attached to an episode after loading. Reloading the same studio from its other
// source must not lose them, while changing the studio must.
void TestDubsProvider::sourceSwitchKeepsKodikLinks()
{
    const AnimePtr title = anilibriaTitle();
    DubsProvider dubs(5);
    run(dubs.init(title));
    run(dubs.setDub(title->kodikStudios.first()));
    QCOMPARE(dubs.playerType, PlayerType::internal);
    QCOMPARE(fx_->backend->requests("Episode").last().query("studioId"), QStringLiteral("1"));
    // 1 * 100 + 1: the first episode as answered for studio 1.
    QCOMPARE(dubs.currentEpisode->id, 101);
    dubs.episodes.at(1)->kodikLinks = {KodikVideoLink("720", "https://k/2.m3u8")};

    // The player switches to Kodik in the app and reloads with the current number.
    dubs.currentEpisode = dubs.episodes.at(1);
    dubs.playerType = PlayerType::internalKodik;
    // The studio is still 1, but the Kodik player type makes the request use the twin's id.
    const AnimeEpisodePtr now = run(dubs.fetchEpisodes(2));
    QCOMPARE(fx_->backend->requests("Episode").last().query("studioId"), QStringLiteral("610"));
    QCOMPARE(now->id, 61002);
    // The reload produced new records with other ids, 102 before and 61002 now, so the links
    // cannot have been carried over by id.
    QCOMPARE(now->kodikLinks.size(), 1);
    QCOMPARE(now->kodikLinks.first().src, QStringLiteral("https://k/2.m3u8"));
    // The neighbour had no links before the switch and must not receive any.
    QVERIFY(dubs.episodes.first()->kodikLinks.isEmpty());

    // A new studio carries nothing over.
    run(dubs.setDub(title->kodikStudios.at(1)));
    QVERIFY(dubs.episodes.at(1)->kodikLinks.isEmpty());
}

void TestDubsProvider::lateEpisodeAnswersAreDropped()
{
    const AnimePtr title = anilibriaTitle();
    DubsProvider dubs(5);
    run(dubs.init(title));
    // Set directly instead of through setDub, which would load a list of its own before the race
    // begins.
    dubs.currentStudio = title->kodikStudios.first();
    dubs.playerType = PlayerType::internal;
    // The first request, for studio 1, takes 400 ms and the one for 610 answers at once, so the
    // answers arrive in the reverse order of the calls.
    fx_->backend->setHandler("Episode", [](const testsupport::RecordedRequest& r) {
        return episodesFor(r, r.query("studioId") == QLatin1String("1") ? 400 : 0);
    });
    auto firstDone = std::make_shared<bool>(false);
    // The provider and the flag are parameters, not captures. Parameters are copied into the
    // coroutine frame, whereas captures live in the lambda object, which is gone once this
    // statement ends.
    spawn([](DubsProvider* d, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await d->fetchEpisodes();
        *done = true;
    }(&dubs, firstDone));
    dubs.playerType = PlayerType::internalKodik; // source switch while the first list loads
    const AnimeEpisodePtr second = run(dubs.fetchEpisodes(3));
    QCOMPARE(second->id, 61003);
    // The newer load ends the loading state although the older request is still pending.
    QVERIFY(!dubs.isEpisodesLoading);
    // Without waiting for the first call to finish, the checks below would pass before the late
    // answer had a chance to do harm.
    QVERIFY(testsupport::waitUntil([&] { return *firstDone; }));
    QCOMPARE(dubs.currentEpisode->id, 61003); // the older answer changed nothing
    QCOMPARE(dubs.episodes.first()->id, 61001);
    QVERIFY(!dubs.isEpisodesLoading);
}

void TestDubsProvider::studioChangeDropsPendingList()
{
    const AnimePtr title = anilibriaTitle();
    title->trailers = {AnimeTrailer{QStringLiteral("PV"), QStringLiteral("https://t/1"), std::nullopt}};
    DubsProvider dubs(5);
    run(dubs.init(title));
    fx_->backend->setHandler("Episode", [](const testsupport::RecordedRequest& r) { return episodesFor(r, 300); });
    auto done = std::make_shared<bool>(false);
    spawn([](DubsProvider* d, KodikStudioPtr s, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await d->setDub(s);
        *flag = true;
    }(&dubs, title->kodikStudios.at(1), done));
    // The task runs up to its first suspension inside spawn, so the flag is already set here.
    QVERIFY(dubs.isEpisodesLoading);
    // Leaves the studio while its list is 300 ms away.
    run(dubs.setTrailer(title->trailers.first()));
    QVERIFY(testsupport::waitUntil([&] { return *done; }));
    QVERIFY(!dubs.currentEpisode); // the list of a studio no longer chosen is not applied
    QVERIFY(dubs.episodes.isEmpty());
    // A dropped answer still has to end the loading state, or the page would stay busy.
    QVERIFY(!dubs.isEpisodesLoading);
    QVERIFY(!dubs.isLoading);
    QCOMPARE(dubs.playerType, PlayerType::internalYoutube);
    QVERIFY(!dubs.canMoveForward() && !dubs.canMoveBackward());
}

void TestDubsProvider::setDubClearsTrailerAndIgnoresSecondTap()
{
    const AnimePtr title = anilibriaTitle();
    // The callbacks hold references to the counters, so these are declared before the provider and
    // outlive it.
    int dubListClosed = 0;
    int selectorClosed = 0;
    DubsProvider dubs(5, {[&] { ++dubListClosed; }, [&] { ++selectorClosed; }});
    run(dubs.init(title));
    run(dubs.setTrailer(AnimeTrailer{std::nullopt, QStringLiteral("https://t/1"), std::nullopt}));
    QCOMPARE(selectorClosed, 1);
    // Cleared so that the expected 2 counts the two taps below and nothing from the trailer.
    dubListClosed = 0;
    fx_->backend->setHandler("Episode", [](const testsupport::RecordedRequest& r) { return episodesFor(r, 100); });
    // Started without waiting; the answer takes 100 ms, so isLoading is still set when the second
    // tap comes.
    spawn(dubs.setDub(title->kodikStudios.at(1)));
    run(dubs.setDub(title->kodikStudios.first())); // dropped while the first switch runs
    QVERIFY(testsupport::waitUntil([&] { return !dubs.isLoading; }));
    // The ignored tap closes the list as well, but the next check shows it sends no request.
    QCOMPARE(dubListClosed, 2);
    QCOMPARE(fx_->backend->count("Episode"), 1);
    QVERIFY(!dubs.trailer);
    QCOMPARE(dubs.currentStudio->id, 20);
    QCOMPARE(dubs.playerType, PlayerType::internalKodik);
    QCOMPARE(dubs.currentEpisode->id, 2001);
}

void TestDubsProvider::favouriteDubSavedBeforeApplied()
{
    fx_->answer("AddNewFavorite", "true");
    const AnimePtr title = anilibriaTitle();
    DubsProvider dubs(5);
    run(dubs.toggleFavoriteDub(title->kodikStudios.first())); // before init: nothing
    QCOMPARE(fx_->backend->count("AddNewFavorite"), 0);
    run(dubs.init(title));
    // Held by pointer because adding the favourite moves this studio from index 1 to the front.
    const KodikStudioPtr anidub = title->kodikStudios.at(1);
    run(dubs.toggleFavoriteDub(anidub));
    QVERIFY(dubs.favoriteSettings);
    // The record and the provider share one settings object, so later changes are visible through
    // both.
    QCOMPARE(title->favoriteSettings, dubs.favoriteSettings);
    QVERIFY(!dubs.favoriteSettings->isStandartNotification);
    QCOMPARE(dubs.favoriteSettings->kodikStudios.size(), 1);
    QVERIFY(anidub->isFavoriteDub);
    QCOMPARE(title->kodikStudios.first(), anidub); // moved to the front
    // The topic joins title id 5 and studio id 20 after the word anime; plus stands for a
    // subscription and minus for its removal.
    QCOMPARE(fx_->services.topics, QStringList{"+anime520"});
    QCOMPARE(fx_->services.snackBars, QList<Snack>{Snack::favoriteDubAdded});
    // The request carries the resulting list of ids.
    QCOMPARE(QJsonDocument::fromJson(fx_->backend->requests("AddNewFavorite").last().body).object().value("kodikStudioIds"),
             QJsonValue(QJsonArray{20}));
    QVERIFY(!dubs.isFavoriteLoading);

    run(dubs.toggleFavoriteDub(anidub));
    QVERIFY(!anidub->isFavoriteDub);
    // The settings object survives the removal with an empty list.
    QVERIFY(dubs.favoriteSettings->kodikStudios.isEmpty());
    QCOMPARE(fx_->services.topics, (QStringList{"+anime520", "-anime520"}));
    // Still the one message from adding: a removal shows none.
    QCOMPARE(fx_->services.snackBars.size(), 1);
}

// The flag, the list and the topic change only after the backend has agreed. Adding and removing
// are both tried against an error answer, starting from one existing favourite.
void TestDubsProvider::favouriteDubFailureChangesNothing()
{
    fx_->answer("AddNewFavorite", "{}", 500);
    const AnimePtr title = anilibriaTitle();
    title->favoriteSettings = std::make_shared<FavoriteSettings>();
    title->favoriteSettings->kodikStudios = {FavoriteKodikStudio{1}};
    DubsProvider dubs(5);
    run(dubs.init(title));
    const KodikStudioPtr anidub = title->kodikStudios.at(1);
    run(dubs.toggleFavoriteDub(anidub));
    QVERIFY(!anidub->isFavoriteDub);
    QCOMPARE(dubs.favoriteSettings->kodikStudios.size(), 1);
    QCOMPARE(fx_->services.snackBars, QList<Snack>{Snack::error});
    QVERIFY(fx_->services.topics.isEmpty());
    run(dubs.toggleFavoriteDub(title->kodikStudios.first())); // removing fails too
    QVERIFY(title->kodikStudios.first()->isFavoriteDub);
    QCOMPARE(dubs.favoriteSettings->kodikStudios.size(), 1);
    QVERIFY(!dubs.isFavoriteLoading);
}

// A step is accepted 250 ms or more after the last accepted one; an earlier call returns the
// current episode unchanged.
void TestDubsProvider::steppingDebounce()
{
    ScopedManualClock clock;
    DubsProvider dubs(5);
    dubs.currentStudio = studio(20, "1978", "AniDUB", 1);
    dubs.episodes = {episode(1, 1), episode(2, 2), episode(3, 3), episode(4, 4)};
    QCOMPARE(dubs.moveEpisodeForward()->id, 1); // no current episode: the first, no debounce
    QVERIFY(!dubs.lastEpisodeSwitchAt);
    QVERIFY(!dubs.canMoveBackward());
    // Accepted right away, since choosing the first episode left lastEpisodeSwitchAt empty. The
    // window counts from here.
    QCOMPARE(dubs.moveEpisodeForward()->id, 2);
    clock->advance(100);
    QCOMPARE(dubs.moveEpisodeForward()->id, 2);
    clock->advance(100);
    QCOMPARE(dubs.moveEpisodeForward()->id, 2); // refused steps do not extend the window
    clock->advance(100);
    // 300 ms after the accepted step. Had the refused calls restarted the window, only 100 ms
    // would have passed and the step would fail.
    QCOMPARE(dubs.moveEpisodeForward()->id, 3);
    // The wall clock jumping back does not block stepping: the window is monotonic.
    clock->setNow(clock->now().addDays(-1));
    // Exactly 250 ms since the last accepted step, which is enough: the limit itself is included.
    clock->advance(250);
    QCOMPARE(dubs.moveEpisodeForward()->id, 4);
    QVERIFY(!dubs.canMoveForward());

    dubs.setEpisode(0);
    // Longer than the window, so the backward step below cannot be refused for timing.
    clock->advance(300);
    QCOMPARE(dubs.moveEpisodeBackward()->id, 1); // accepted at the edge, nothing new
    clock->advance(200);
    QCOMPARE(dubs.moveEpisodeForward()->id, 1); // still inside the window
    // 200 + 50 = 250 ms after the step at the edge, so that step did start a window although the
    // episode stayed the same.
    clock->advance(50);
    QCOMPARE(dubs.moveEpisodeForward()->id, 2);
    QVERIFY(dubs.canMoveBackward());
}

void TestDubsProvider::setEpisodeOutOfRange()
{
    DubsProvider dubs(5);
    // With no episodes there is nothing to offer, so the result is null.
    QVERIFY(!dubs.setEpisode(0));
    dubs.episodes = {episode(1, 1), episode(2, 2), episode(3, 3), episode(4, 4), episode(5, 5)};
    QCOMPARE(dubs.setEpisode(7)->id, 1); // no current one: the first is offered, not chosen
    QVERIFY(!dubs.currentEpisode);
    dubs.setEpisode(2);
    // setEpisode takes a zero-based index: 2 chose id 3. An index outside 0 to 4 then returns the
    // current episode and leaves it chosen.
    QCOMPARE(dubs.setEpisode(7)->id, 3);
    QCOMPARE(dubs.setEpisode(-1)->id, 3);
    QCOMPARE(dubs.currentEpisode->id, 3);
}

// Statuses are cleared locally after the backend has confirmed. A failed reset returns false,
// shows one error and keeps what was there.
void TestDubsProvider::statusResetsWaitForBackend()
{
    const QDateTime t(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    DubsProvider dubs(10);
    dubs.episodes = {episode(345, 1, t), episode(346, 2, t)};

    fx_->answer("EpisodeStatus", "{}", 500);
    QVERIFY(!run(dubs.resetStatusForEpisode(345)));
    QVERIFY(!run(dubs.resetStatusesForCurrentDub()));
    QVERIFY(dubs.episodes.at(0)->status && dubs.episodes.at(1)->status);
    QCOMPARE(fx_->services.snackBars, (QList<Snack>{Snack::error, Snack::error}));

    fx_->answer("EpisodeStatus", "true");
    // Drops the two failed requests so that positions 0 and 1 below belong to the successful
    // calls.
    fx_->backend->clearRequests();
    QVERIFY(run(dubs.resetStatusForEpisode(345)));
    QVERIFY(!dubs.episodes.at(0)->status);
    // The reset of one episode must not touch its neighbour.
    QVERIFY(dubs.episodes.at(1)->status);
    QVERIFY(run(dubs.resetStatusesForCurrentDub()));
    QVERIFY(!dubs.episodes.at(1)->status);
    const auto requests = fx_->backend->requests("EpisodeStatus");
    QCOMPARE(queryOf(requests.at(0)), (QStringList{"animeId=10", "episodeIds=[345]"}));
    QCOMPARE(queryOf(requests.at(1)), QStringList{"animeId=10"});
    QCOMPARE(requests.at(1).verb, QByteArray("DELETE"));
}

void TestDubsProvider::offlineSetUp()
{
    const auto meta = [](qint64 id, bool special) {
        OfflineEpisodeEntry::Metadata m;
        m.episodeId = id;
        m.studioId = 2;
        m.studioName = QStringLiteral("AnimeVost");
        m.studioKodikId = QStringLiteral("internalAnimeVost");
        m.isSpecial = special;
        // Captures the id by value because the function is called after this lambda has returned.
        m.toAnimeEpisode = [id] { return episode(id, id); };
        return m;
    };
    OfflineEpisodeEntry playable{QStringLiteral("/d/1.mp4"), meta(1, false), std::nullopt};
    OfflineEpisodeEntry noMetadata{QStringLiteral("/d/x.mp4"), std::nullopt, std::nullopt};
    // Carries a job that is not complete, so it has metadata but cannot be played. It is also the
    // only special of the folder.
    OfflineEpisodeEntry brokenJob{QStringLiteral("/d/3"), meta(3, true), OfflineEpisodeEntry::Job{false, "/d/3.velmoradl/playlist.m3u8"}};
    const QList<OfflineEpisodeEntry> folder{playable, noMetadata, brokenJob};

    DubsProvider dubs(5);
    // An entry without metadata names no studio, so the set-up refuses it and leaves the provider
    // uninitialized and open for another try.
    QVERIFY(!run(dubs.initFromDownloads(folder, noMetadata)));
    QVERIFY(!dubs.isInitialized);

    const AnimeEpisodePtr chosen = run(dubs.initFromDownloads(folder, brokenJob));
    // The studio describes the whole folder, unplayable entries included: 3 is the number of
    // entries, and the special comes from the unfinished job.
    QCOMPARE(dubs.currentStudio->episodesCount, 3);
    QVERIFY(dubs.currentStudio->containsSpecials);
    QVERIFY(dubs.currentStudio->isLastWatchedDub && dubs.currentStudio->isInternal);
    QCOMPARE(dubs.currentStudio->providerType, AnimeDubProviderType::animevost);
    QCOMPARE(dubs.playerType, PlayerType::localFile);
    // The playable list is narrower: the entry without metadata and the unfinished job are left
    // out, and the paths follow the same selection.
    QCOMPARE(dubs.episodes.size(), 1);
    QCOMPARE(dubs.localEpisodePaths.size(), 1);
    QCOMPARE(chosen->id, 1); // the requested one is not playable: the first
    QCOMPARE(*dubs.currentLocalEpisodePath(), QStringLiteral("/d/1.mp4"));
    QVERIFY(dubs.isInitialized && !dubs.isLoading);
    QVERIFY(dubs.studios().isEmpty());
    // The whole set-up works from the folder entries and sends no request.
    QCOMPARE(fx_->backend->totalCount(), 0);
}

// Runs under QCoreApplication, which supplies the event loop that delayed answers and awaited
// tasks need, without a display. The moc include after it is required because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestDubsProvider)
#include "tst_dubs_provider.moc"
