// velmora-test: timeout=60
// The offline library's records: a tile's lifecycle state and its texts and progress bar, the
// Russian plural of "episode", the folder and episode derived values, and the folder index
// (decoding, order, the exact texts it writes).
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include "downloads/logic/download_lifecycle_state.h"
#include "downloads/logic/episode_downloader.h"
#include "downloads/logic/offline_folder_index_store.h"
#include "downloads/models/offline_library_values.h"
#include "offline_library_test_util.h"
#include "support/offline_library_fixture.h"
#include "utils/clock.h"

using testsupport::OfflineRootFixture;

// QTest's data table stores its columns by metatype, so these declarations have to sit at global
// scope, ahead of the addColumn and QFETCH calls that use the types.
Q_DECLARE_METATYPE(DownloadLifecyclePhase)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace tst_offline_library_records_detail {

// Without a quality the episode has neither metadata nor a job, which stands for a bare file found
// on disk. Nothing creates /dl/x.mp4, so tests built on this helper exercise values only, not the
// file system.
DownloadedEpisodePtr episode(std::optional<EpisodeQuality> quality = std::nullopt)
{
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(QStringLiteral("/dl/x.mp4"));
    if (quality) {
        e->metadata = OfflineRootFixture::metadata(QStringLiteral("x.mp4"));
        e->metadata->quality = *quality;
    }
    return e;
}

// An episode with a job whose files are (not) on disk.
DownloadedEpisodePtr jobEpisode(bool playable, OfflineRootFixture& fx)
{
    // The counter gives each job its own folder name (j1.velmoradl, j2.velmoradl), so two jobs in
    // one fixture root don't overwrite each other.
    static int n = 0;
    const auto m = OfflineRootFixture::metadata(QStringLiteral("j%1.velmoradl").arg(++n));
    // The job is recorded as completed in both cases and only the files differ. A test that tells
    // the two apart therefore proves that the disk was looked at, not just the recorded status.
    const QString folder = fx.addHlsJob(m, DownloadStatus::completed, 2, playable ? QList<int>{} : QList<int>{0});
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(folder);
    e->metadata = m;
    e->job = OfflineRootFixture::readJob(folder);
    return e;
}

// The folder index is a list of strings, each holding one JSON object, so an entry is turned into
// compact single-line text before it is stored.
QString indexText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace tst_offline_library_records_detail

using namespace tst_offline_library_records_detail;

// Each slot builds its own data and can run alone. Slots that touch the stored folder index open a
// PrefsScope first, because that index lives in the process-wide preferences.
class TstOfflineLibraryRecords : public QObject {
    Q_OBJECT

private slots:
    // Pins the precedence of the sources: deletion, then a queued repair, then a running repair,
    // then an unfinished queue task, then the disk. Each check switches off the winner of the one
    // before.
    void lifecycleStateRules()
    {
        OfflineRootFixture fx;
        const auto whole = jobEpisode(true, fx);
        const auto holed = jobEpisode(false, fx);
        using P = DownloadLifecyclePhase;
        EpisodeDownload task;
        // The three flags are deleting, repair queued and repairing, in that order. In the
        // expected values the last field is true just where the queue task supplied the state.
        const auto state = [&](const EpisodeDownload* t, const DownloadedEpisodePtr& e, bool del, bool rq, bool rep,
                               std::optional<int> pct = std::nullopt) {
            return DownloadLifecycleState::from(t, *e, del, rq, rep, pct);
        };
        // With all flags set and 5 percent passed in, deletion wins and the percentage is dropped.
        QCOMPARE(state(nullptr, whole, true, true, true, 5), (DownloadLifecycleState{P::deleting, std::nullopt, false}));
        QCOMPARE(state(nullptr, whole, false, true, true, 5), (DownloadLifecycleState{P::repairingQueued, std::nullopt, false}));
        // A running repair is the one flag that keeps the passed percentage: 5 stays 5, and no
        // percentage stays empty rather than becoming 0.
        QCOMPARE(state(nullptr, whole, false, false, true, 5), (DownloadLifecycleState{P::repairing, 5, false}));
        QCOMPARE(state(nullptr, whole, false, false, true), (DownloadLifecycleState{P::repairing, std::nullopt, false}));
        // An undefined status counts as downloading. The complete status is left out because it
        // doesn't map to a phase of its own.
        const QList<std::pair<DownloadTaskStatus, P>> table{{DownloadTaskStatus::undefined, P::downloading},
                                                           {DownloadTaskStatus::enqueued, P::queued},
                                                           {DownloadTaskStatus::running, P::downloading},
                                                           {DownloadTaskStatus::failed, P::failed},
                                                           {DownloadTaskStatus::canceled, P::canceled},
                                                           {DownloadTaskStatus::paused, P::paused}};
        for (const auto& [status, phase] : table) {
            task.status = status;
            task.progress = 42;
            // The task's progress is carried over for all of these statuses, including failed and
            // canceled; hiding it is left to the progress bar rules.
            QCOMPARE(state(&task, whole, false, false, false), (DownloadLifecycleState{phase, 42, true}));
        }
        task.status = DownloadTaskStatus::running;
        task.progress = -1;
        // The unknown value -1 is passed on unclamped, so code that shows progress has to filter
        // it.
        QCOMPARE(state(&task, whole, false, false, false).progressPercent, std::optional<int>(-1));
        // A complete queue item is ignored: the disk decides.
        task.status = DownloadTaskStatus::complete;
        // The task still holds -1 here, yet the percentage is empty and the last field false:
        // nothing of a complete task reaches the result.
        QCOMPARE(state(&task, whole, false, false, false), (DownloadLifecycleState{P::playable, std::nullopt, false}));
        QCOMPARE(state(&task, holed, false, false, false), (DownloadLifecycleState{P::incomplete, std::nullopt, false}));
        // An episode without a job counts as playable, with no check that its file exists.
        QCOMPARE(state(nullptr, episode(), false, false, false).phase, P::playable);
    }

    // QTest runs the slot of the same name once per row. Values are streamed in column order and
    // must have exactly the column's type, and the column names must match the QFETCH names.
    void lifecycleTextsAndProgressBar_data()
    {
        QTest::addColumn<DownloadLifecyclePhase>("phase");
        QTest::addColumn<std::optional<int>>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("bar");
        QTest::addColumn<bool>("busy");
        using P = DownloadLifecyclePhase;
        // A typed empty optional is needed, since a bare std::nullopt would not have the type of
        // the "bar" column.
        const std::optional<double> none;
        QTest::newRow("queued") << P::queued << std::optional<int>() << "В очереди" << none << true;
        QTest::newRow("repair queued") << P::repairingQueued << std::optional<int>() << "В очереди" << none << true;
        QTest::newRow("downloading 37") << P::downloading << std::optional<int>(37) << "Скачивается" << std::optional<double>(0.37) << true;
        // The bar appears for 37 (37 / 100 = 0.37) but not for 0, 100 or -1. The state stays busy
        // in all of these rows, so "no bar" must not be read as "idle".
        QTest::newRow("repairing 0") << P::repairing << std::optional<int>(0) << "Скачивается" << none << true;
        QTest::newRow("repairing 37") << P::repairing << std::optional<int>(37) << "Скачивается" << std::optional<double>(0.37) << true;
        QTest::newRow("repairing 100") << P::repairing << std::optional<int>(100) << "Скачивается" << none << true;
        QTest::newRow("downloading unknown") << P::downloading << std::optional<int>(-1) << "Скачивается" << none << true;
        // The percentage of 50 here and in the paused row shows that the phase is decisive: a
        // stopped download has no bar even with a usable percentage.
        QTest::newRow("failed") << P::failed << std::optional<int>(50) << "Ошибка" << none << false;
        QTest::newRow("deleting") << P::deleting << std::optional<int>() << "Удаляется" << none << true;
        QTest::newRow("incomplete") << P::incomplete << std::optional<int>() << "Не завершено" << none << false;
        QTest::newRow("canceled") << P::canceled << std::optional<int>() << "Отменено" << none << false;
        QTest::newRow("paused") << P::paused << std::optional<int>(50) << "Пауза" << none << false;
        // An empty text in the table stands for "no status text at all"; the test turns it into an
        // absent optional.
        QTest::newRow("playable") << P::playable << std::optional<int>() << QString() << none << false;
    }
    void lifecycleTextsAndProgressBar()
    {
        QFETCH(DownloadLifecyclePhase, phase);
        QFETCH(std::optional<int>, percent);
        QFETCH(QString, text);
        QFETCH(std::optional<double>, bar);
        QFETCH(bool, busy);
        const DownloadLifecycleState s{phase, percent, false};
        QCOMPARE(s.statusText().value_or(QString()), text);
        // The comparison above would also pass for a present but empty text, so this check makes
        // sure that the text is really absent.
        QCOMPARE(s.statusText().has_value(), !text.isEmpty());
        // The two accessors have to agree: the bar is shown exactly when there is a value to draw.
        QCOMPARE(s.showsProgressBar(), bar.has_value());
        QCOMPARE(s.progressValue(), bar);
        QCOMPARE(s.isBusy(), busy);
    }

    // The sign is ignored, and the last two digits are looked at before the last one. So 21 takes
    // the singular through its final 1, while 111 ends in 11 and takes the "many" form.
    void episodeWordAgrees()
    {
        for (int n : {1, 21, 101, -1, -21})
            QCOMPARE(episodeWord(n), QStringLiteral("эпизод"));
        for (int n : {2, 3, 4, 22, -3})
            QCOMPARE(episodeWord(n), QStringLiteral("эпизода"));
        // 11, 12 and 14 end in 1, 2 and 4 but still take the "many" form, and the same holds for
        // 111, 112 and -11. This is the case that a rule based on the last digit alone gets wrong.
        for (int n : {0, 5, 11, 12, 14, 111, 112, -11, 25})
            QCOMPARE(episodeWord(n), QStringLiteral("эпизодов"));
        QCOMPARE(episodeCountLabel(5), QStringLiteral("5 эпизодов"));
        QCOMPARE(episodeCountLabel(21), QStringLiteral("21 эпизод"));
    }

    void episodeAndFolderValues()
    {
        // storageName: the metadata's name, else the text after the last separator of either kind.
        auto bare = std::make_shared<DownloadedEpisode>();
        // On systems where the backslash is an ordinary character, QFileInfo would return this
        // whole text as the file name, so storageName has to split on both separators itself.
        bare->file = QFileInfo(QStringLiteral("C:\\Users\\me\\Documents\\Show [1] Dub.mp4"));
        QCOMPARE(OfflineLibrary::storageName(*bare), QStringLiteral("Show [1] Dub.mp4"));
        QCOMPARE(OfflineLibrary::storageName(*episode(EpisodeQuality::hd)), QStringLiteral("x.mp4"));
        QVERIFY(OfflineLibrary::isPlayable(*bare));
        // With no job there is nothing to resume, and the file counts as playable.
        QVERIFY(!OfflineLibrary::canResume(*bare));

        // watchProgress.
        auto e = episode(EpisodeQuality::hd);
        QCOMPARE(OfflineLibrary::watchProgress(*e), 0.0);
        // The finished flag gives 1.0 by itself, with no stop position or length set.
        e->metadata->localHasFinished = true;
        QCOMPARE(OfflineLibrary::watchProgress(*e), 1.0);
        e->metadata->localHasFinished = false;
        e->metadata->localStopped = 0;
        e->metadata->localLength = 100;
        QCOMPARE(OfflineLibrary::watchProgress(*e), 0.0);
        // Otherwise progress is the stop position over the length, capped at 1: 25 / 100 gives
        // 0.25, while 250 / 100 would be 2.5 and becomes 1.0.
        e->metadata->localStopped = 25;
        QCOMPARE(OfflineLibrary::watchProgress(*e), 0.25);
        e->metadata->localStopped = 250;
        QCOMPARE(OfflineLibrary::watchProgress(*e), 1.0);
        // The stop position is still 250 here. Without a length there is nothing to divide by, so
        // the result falls back to 0.
        e->metadata->localLength.reset();
        QCOMPARE(OfflineLibrary::watchProgress(*e), 0.0);

        // Quality labels of a scanned folder and of a restored one.
        AnimeFolder scanned;
        // Duplicates collapse and the labels are ordered as text, not by height: "1080p" comes
        // before "720p" because 1 sorts before 7, and "360p" comes before "480p" in the next case.
        // An unsupported quality adds no label.
        scanned.episodes = {episode(EpisodeQuality::hd), episode(EpisodeQuality::fhd), episode(EpisodeQuality::hd)};
        QCOMPARE(OfflineLibrary::qualityLabel(scanned), QStringLiteral("1080p, 720p"));
        scanned.episodes = {episode(EpisodeQuality::microSd), episode(EpisodeQuality::sd), episode(EpisodeQuality::unsupported)};
        QCOMPARE(OfflineLibrary::qualityLabel(scanned), QStringLiteral("360p, 480p"));
        // Episodes without metadata have no known quality, which gives an empty label rather than
        // a placeholder.
        scanned.episodes = {episode(), episode()};
        QCOMPARE(OfflineLibrary::qualityLabel(scanned), QString());
        scanned.cachedQualityLabel = QStringLiteral("720p"); // ignored while episodes are present
        QCOMPARE(OfflineLibrary::qualityLabel(scanned), QString());
        QCOMPARE(OfflineLibrary::episodeCount(scanned), 2);
        // A folder restored from the index has no episodes yet, so the cached count and label are
        // what the accessors return.
        AnimeFolder restored;
        restored.cachedQualityLabel = QStringLiteral("720p");
        restored.cachedEpisodeCount = 7;
        QCOMPARE(OfflineLibrary::qualityLabel(restored), QStringLiteral("720p"));
        QCOMPARE(OfflineLibrary::episodeCount(restored), 7);

        // lastWatchedDate: the latest among the episodes that have one.
        AnimeFolder watched;
        auto a = episode(EpisodeQuality::hd);
        auto b = episode(EpisodeQuality::hd);
        a->metadata->lastWatchedAt = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
        b->metadata->lastWatchedAt = QDateTime(QDate(2026, 2, 2), QTime(0, 0), Qt::UTC);
        // The middle episode has no metadata and must be skipped, not end the search or count as a
        // date.
        watched.episodes = {a, episode(), b};
        QCOMPARE(OfflineLibrary::lastWatchedDate(watched), b->metadata->lastWatchedAt);
        // A folder without episodes has no last watched date.
        QVERIFY(!OfflineLibrary::lastWatchedDate(restored));
    }

    void folderIndexDecodesAndOrders()
    {
        offlinetest::PrefsScope prefs;
        ManualClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
        Clock::setInstance(&clock);
        // The dates are taken as JSON values, not strings, so that a caller can put a wrong type
        // in their place.
        const auto entry = [](const QString& name, const QJsonValue& used, const QJsonValue& downloaded = "2026-01-01T00:00:00.000Z") {
            return QJsonObject{{"animeName", name}, {"dubName", "D"}, {"animeId", 1}, {"studioId", QJsonValue::Null},
                               {"lastDownloadDate", downloaded}, {"lastUsageDate", used}, {"episodeCount", 3},
                               {"qualityLabel", "720p"}};
        };
        // An id of the wrong type drops the whole entry; "string id" is missing from the expected
        // names.
        QJsonObject stringId = entry("string id", "2026-01-01T00:00:00.000Z");
        stringId["animeId"] = "1";
        // Null is accepted for these two fields: the entry survives with a count of 0 and an empty
        // label.
        QJsonObject nullCount = entry("null count", "2026-03-01T00:00:00.000Z");
        nullCount["episodeCount"] = QJsonValue::Null;
        nullCount["qualityLabel"] = QJsonValue::Null;
        QJsonObject noUsage = entry("no usage", QJsonValue::Undefined);
        noUsage.remove("lastUsageDate");
        // A number where a date text belongs drops the entry, whereas the unreadable text
        // "yesterday" in the next one is tolerated and read as now.
        QJsonObject numberDate = entry("number date", 5);
        QJsonObject badDate = entry("bad date", "yesterday");
        // Ten texts go in and six folders come out. The string id, the numeric date, the broken
        // JSON and the JSON array are skipped without spoiling their neighbours.
        const QStringList stored{indexText(entry("B", "2026-02-01T00:00:00.000Z")),
                                 indexText(entry("A", "2026-02-01T00:00:00.000Z")),
                                 indexText(entry("older download", "2026-02-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z")),
                                 indexText(stringId), indexText(nullCount), indexText(noUsage), indexText(numberDate),
                                 QStringLiteral("{not json"), QStringLiteral("[1]"), indexText(badDate)};
        (void)SharedPrefs::instance().setOfflineFolderIndex(stored);
        const auto folders = OfflineFolderIndexStore().load();
        // The clock is a local object and a failing QCOMPARE leaves the function at once, so the
        // global pointer is cleared before the first check.
        Clock::setInstance(nullptr);
        QStringList names;
        for (const auto& f : folders)
            names.append(f->animeName);
        // Missing and unreadable dates read as now and sort first (tie broken by name); then by
        // last use, then last download, then name.
        QCOMPARE(names, (QStringList{"bad date", "no usage", "null count", "A", "B", "older download"}));
        QCOMPARE(folders.at(1)->lastUsageDate, clock.now());
        // The cached values are present, holding 0 and an empty text, rather than absent.
        QCOMPARE(folders.at(2)->cachedEpisodeCount, std::optional<int>(0));
        QCOMPARE(OfflineLibrary::episodeCount(*folders.at(2)), 0);
        QCOMPARE(folders.at(2)->cachedQualityLabel, std::optional<QString>(QString()));
        QCOMPARE(OfflineLibrary::qualityLabel(*folders.at(3)), QStringLiteral("720p"));
        QCOMPARE(folders.at(3)->animeId, std::optional<qint64>(1));
        QVERIFY(!folders.at(3)->studioId);
        QVERIFY(folders.at(3)->episodes.isEmpty());
        // The trailing Z is honoured, so the stored text is read as UTC and not as local time.
        QCOMPARE(folders.at(3)->lastUsageDate, QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC));
    }

    void folderIndexWritesKeysInOrder()
    {
        offlinetest::PrefsScope prefs;
        auto folder = std::make_shared<AnimeFolder>();
        // Quotes have to be escaped in the stored text, while Cyrillic letters are written as they
        // are.
        folder->animeName = QStringLiteral("Тест \"x\"");
        folder->dubName = QStringLiteral("Dub");
        folder->animeId = 12;
        // The 89 milliseconds are padded to ".089" and a UTC time ends in Z. The usage date below
        // is local time and is written without a suffix, which is what tells the two kinds apart
        // on reading.
        folder->lastDownloadDate = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
        folder->lastUsageDate = QDateTime(QDate(2026, 3, 5), QTime(1, 2, 3));
        // No cached values are set, so the written count and label have to be worked out from
        // these episodes.
        folder->episodes = {episode(EpisodeQuality::hd), episode(EpisodeQuality::fhd), episode(EpisodeQuality::hd)};
        OfflineFolderIndexStore store;
        store.save({folder});
        const QStringList stored = SharedPrefs::instance().offlineFolderIndex();
        QCOMPARE(stored.size(), 1);
        // The whole text is compared because key order is part of the format. QJsonObject sorts
        // its keys, so its output could not give this order. An unset studio id is written as
        // null, not left out.
        QCOMPARE(stored.at(0),
                 QStringLiteral("{\"animeName\":\"Тест \\\"x\\\"\",\"dubName\":\"Dub\",\"animeId\":12,\"studioId\":null,"
                                "\"lastDownloadDate\":\"2026-03-04T05:06:07.089Z\",\"lastUsageDate\":\"2026-03-05T01:02:03.000\","
                                "\"episodeCount\":3,\"qualityLabel\":\"1080p, 720p\"}"));
        const auto back = store.load();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.at(0)->animeName, folder->animeName);
        QCOMPARE(back.at(0)->lastDownloadDate, folder->lastDownloadDate);
        QCOMPARE(back.at(0)->lastUsageDate, folder->lastUsageDate);
        // The loaded folder has no episodes, so the count and label come from what the index
        // stored.
        QCOMPARE(OfflineLibrary::episodeCount(*back.at(0)), 3);
        QCOMPARE(OfflineLibrary::qualityLabel(*back.at(0)), QStringLiteral("1080p, 720p"));
        // An absent key reads empty.
        (void)SharedPrefs::instance().setOfflineFolderIndex({});
        QVERIFY(store.load().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstOfflineLibraryRecords)
#include "tst_offline_library_records.moc"
