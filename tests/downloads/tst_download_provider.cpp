// velmora-test: timeout=120
// The download holder over real queues with scripted engines: the session getters without a
// session, opening (dialog requested, episodes and qualities loaded, a failing load clears its
// mark), the selection rules (24 at most, select-all in the shown order and after reversing), the
// downloaded answers over the stored name forms and their cache, building a batch (episode order,
// names, the link table, the mobile-data warning once, preview caching), a failing batch, the
// queue actions, and the wake lock's platform switches.
#include <QTest>

#include "download_holder_fixture.h"
#include "utils/filename_codec.h"

using namespace dltest;
using S = DownloadTaskStatus;

// A typical slot builds its own HolderFixture, hands a scripted source to fx.open, picks episodes,
// drives a coroutine of the holder with runToEnd and then checks the queues. Work that goes on
// after the coroutine has ended is awaited with waitUntil or waitRuns, so a plain QCOMPARE belongs
// only after such a wait or where the state is already settled. The index of fx.run(i) counts runs
// in the order they start, over the queues of all sources in the fixture, so adding a download
// early in a slot shifts the later indexes.
class TestDownloadProvider : public QObject {
    Q_OBJECT

    static QStringList queuedNumbers(const EpisodeDownloaderPtr& downloader)
    {
        // The numbers are taken in queue order and not sorted, so a comparison with the result
        // checks the order as well as the content.
        QStringList out;
        for (const auto& item : downloader->queue())
            out << QString::number(item->metadata.episodeNumber);
        return out;
    }

private slots:
    void withoutSessionTheGettersGiveDefaults()
    {
        HolderFixture fx;
        DownloadProvider& h = *fx.holder;
        const AnimeEpisodePtr e = episode(1);
        QVERIFY(!h.isEpisodeDownloaded(*e));
        QVERIFY(!h.isEpisodeInQueue(*e));
        QVERIFY(h.episodes().isEmpty());
        // This hd is the answer for a missing session; once a source is open, the qualities it
        // offers decide, as the next test shows with sd.
        QCOMPARE(h.selectedQuality(), EpisodeQuality::hd);
        QCOMPARE(h.dubName(), QString());
        QVERIFY(!h.allSelected() && !h.canDownload() && !h.downloadInProgress() && !h.finished());
        h.toggleEpisodeSelection(e); // no session: nothing happens
        QCOMPARE(h.selectedCount(), 0);
        // With no session and nothing chosen the task still has to run to its end, and it must not
        // switch the wake lock on along the way.
        runToEnd(h.downloadSelected());
        QCOMPARE(fx.wakelockCalls, QList<bool>{});
    }

    void openingLoadsEpisodesAndQualities()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(3);
        // The unsupported entry has to be filtered out: three scripted values leave two, labelled
        // 480p and 1080p. The default hd is not among them, and the selection lands on sd.
        source->scriptQualities = {EpisodeQuality::unsupported, EpisodeQuality::sd, EpisodeQuality::fhd};
        QSignalSpy changes(fx.holder.get(), &ChangeNotifier::changed);
        // The title holds characters that the holder strips: the colons, the bar, the quotes and
        // the hash. Both spaces around the bar survive, which is why the expected name has two
        // spaces between "ReZero" and "Life".
        fx.open({source}, QStringLiteral("Re:Zero | Life: 'Kara' #1"), QStringLiteral("Дабберы"), std::nullopt);
        QCOMPARE(fx.dialogs, 1);
        QCOMPARE(fx.holder->episodes().size(), 3);
        QCOMPARE(fx.holder->animeName(), QStringLiteral("ReZero  Life Kara 1"));
        const auto qualities = fx.holder->availableQuality();
        QCOMPARE(qualities.size(), 2);
        QCOMPARE(qualities.at(0).label, QStringLiteral("480p"));
        QCOMPARE(qualities.at(1).label, QStringLiteral("1080p"));
        QCOMPARE(fx.holder->selectedQuality(), EpisodeQuality::sd);
        // Only a lower bound is checked, so extra notifications while loading do not break the
        // test.
        QVERIFY(changes.count() >= 2);
        // No anime id given and no episode to take it from: the session key carries 0.
        QVERIFY(fx.holder->queueService().sessions().size() == 1);

        // A second source whose load throws: the loading mark is cleared, the error passed on.
        auto broken = fx.hlsSource(3, QStringLiteral("Vost"));
        broken->throwOnLoad = true;
        // The source is added straight to the open session, so the throwing load happens in
        // selectLoader and not during opening.
        fx.holder->activeSession()->sources.append(broken);
        bool threw = false;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine frame, while captures would stay in the temporary lambda object and
        // die with it. The pointer to threw is good because runToEnd finishes the task before the
        // local goes.
        runToEnd([](DownloadProvider* h, EpisodeSourcePtr s, bool* t) -> QCoro::Task<void> {
            try {
                co_await h->selectLoader(s);
            } catch (const std::exception&) {
                *t = true;
            }
        }(fx.holder.get(), broken, &threw));
        QVERIFY(threw);
        QVERIFY(!fx.holder->isLoading());
    }

    void aFailingLoadOnOpenIsReportedAndClearsTheMark()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->throwOnLoad = true;
        // Here the load fails inside opening. Unlike selectLoader above, the task of openDownloads
        // is run without a try block, so the error must not come out of it.
        runToEnd(fx.holder->openDownloads({}, QStringLiteral("Тест"), {source}, QStringLiteral("D"), std::nullopt, {},
                                          std::nullopt, 1));
        // The load count is awaited first, because isLoading can also be false before the load has
        // begun; the second wait alone could pass too early.
        QVERIFY(testsupport::waitUntil([&] { return source->loads == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return !fx.holder->isLoading(); }));
        QVERIFY(fx.holder->availableQuality().isEmpty());
    }

    void selectionKeepsTheLimitAndTheShownOrder()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(30);
        fx.open({source});
        DownloadProvider& h = *fx.holder;
        // With nothing selected the ad mode is blocked; it turns to none once a selection exists.
        QVERIFY(!h.allSelected());
        QCOMPARE(h.downloadAdMode(), DownloadAdMode::blocked);
        // One toggle more than the limit: the first 24 are accepted, and the last call must leave
        // the selection as it is instead of pushing out an older episode.
        for (const auto& e : h.episodes().mid(0, 25))
            h.toggleEpisodeSelection(e);
        QCOMPARE(h.selectedCount(), 24); // the 25th is ignored
        QVERIFY(h.canDownload());
        QCOMPARE(h.downloadAdMode(), DownloadAdMode::none);
        // Toggling an episode that is already selected takes it out, so 24 becomes 23 and episode
        // 1 is free again.
        h.toggleEpisodeSelection(h.episodes().at(0));
        QCOMPARE(h.selectedCount(), 23);

        // The selection now holds 2 to 24. Having number 1 at its head afterwards shows that
        // selectAll follows the shown order and does not just append the missing episode.
        h.selectAll();
        QCOMPARE(h.selectedCount(), 24);
        QCOMPARE(h.selectedEpisodes().first()->number, 1);
        // The answer is true with 24 of 30 episodes chosen: reaching the limit counts as all
        // selected. toggleAll relies on the same state, so the next call clears the selection
        // instead of filling it.
        QVERIFY(h.allSelected());
        h.toggleAll();
        QCOMPARE(h.selectedCount(), 0);

        h.reverse();
        QVERIFY(h.reversed());
        QCOMPARE(h.episodes().first()->number, 30);
        // The shown list now runs from 30 downwards, so the 24 taken are 30 to 7 (30 - 23 = 7),
        // and episodes 6 to 1 stay out.
        h.toggleAll();
        QCOMPARE(h.selectedCount(), 24);
        QCOMPARE(h.selectedEpisodes().first()->number, 30);
        QCOMPARE(h.selectedEpisodes().last()->number, 7);
        QVERIFY(h.allSelected());
    }

    void allSelectedIsFalseWhenNothingIsSelectable()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        QStringList names;
        // getFileName gives the part of the name before the studio, so the studio name and the
        // extension are added here to get complete stored names.
        for (const auto& e : fx.holder->episodes())
            names << fx.holder->getFileName(*e) + QStringLiteral("Lib.mp4");
        SharedPrefs::instance().setDownloadedEpisodes(names);
        // Writing the preference does not change answers the holder has already cached; without
        // this call the episodes could still count as not downloaded.
        fx.holder->refreshDownloadedState();
        QVERIFY(fx.holder->selectableEpisodes().isEmpty());
        // An empty selectable list would satisfy "all are selected" trivially, so this case needs
        // its own answer of false.
        QVERIFY(!fx.holder->allSelected());
        fx.holder->toggleEpisodeSelection(fx.holder->episodes().first());
        QCOMPARE(fx.holder->selectedCount(), 0); // a downloaded episode cannot be chosen
    }

    void downloadedAnswers_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("storeMetadata");
        QTest::addColumn<bool>("downloaded");
        // The name the holder derives for episode 3 of this title with the studio Lib. The rows
        // vary how it is stored and whether saved metadata points to another file.
        const QString display = QStringLiteral("Тёмный [3] Lib.mp4");
        QTest::newRow("display form") << display << false << true;
        QTest::newRow("storage form") << FilenameCodecX::toStorageFileName(display) << false << true;
        // Decomposition splits letters such as ё into a base letter and a combining mark. The text
        // looks the same but differs in its code units, so a raw string comparison would miss it.
        QTest::newRow("decomposed") << display.normalized(QString::NormalizationForm_D) << false << true;
        QTest::newRow("other episode") << QStringLiteral("Тёмный [4] Lib.mp4") << false << false;
        // These two rows show that saved metadata takes precedence: its file name is the one
        // looked up. In the first row that file is stored, so the answer is true; in the second
        // only the derived name is stored, and the answer is false.
        QTest::newRow("metadata names another file") << QStringLiteral("stored-elsewhere.velmoradl") << true << true;
        QTest::newRow("metadata name not downloaded") << display << true << false;
    }
    void downloadedAnswers()
    {
        QFETCH(QString, stored);
        QFETCH(bool, storeMetadata);
        QFETCH(bool, downloaded);
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = {episode(3)};
        source->scriptQualities = {EpisodeQuality::hd};
        SharedPrefs::instance().setDownloadedEpisodes({stored});
        // The ids and the quality must match the opened episode for the record to be found:
        // episode 3 carries the id 103, and hd is the only quality the source offers.
        if (storeMetadata) {
            DownloadedEpisodeMetadata m = metadata(QStringLiteral("stored-elsewhere.velmoradl"));
            m.animeId = 1;
            m.episodeId = 103;
            m.studioId = 2;
            m.quality = EpisodeQuality::hd;
            DownloadMetadataStore().saveMetadata(m);
        }
        // Preferences and metadata are written before opening, so no answer can be cached from an
        // earlier state.
        fx.open({source}, QStringLiteral("Тёмный"));
        QCOMPARE(fx.holder->isEpisodeDownloaded(*fx.holder->episodes().first()), downloaded);
    }

    void anAnswerStaysUntilTheCacheIsDropped()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = {episode(3)};
        fx.open({source}, QStringLiteral("Тёмный"));
        const AnimeEpisode& e = *fx.holder->episodes().first();
        QVERIFY(!fx.holder->isEpisodeDownloaded(e));
        SharedPrefs::instance().setDownloadedEpisodes({QStringLiteral("Тёмный [3] Lib.mp4")});
        // The stored list already names this episode, yet the earlier false is still given. Code
        // that changes the list has to call refreshDownloadedState to make the change visible.
        QVERIFY(!fx.holder->isEpisodeDownloaded(e)); // cached
        fx.holder->refreshDownloadedState();
        QVERIFY(fx.holder->isEpisodeDownloaded(e));
    }

    void aBatchEnqueuesInEpisodeOrderWithItsNames()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(10);
        // Episode 3 was watched for 90.9 s of 1400.4 s: the record keeps whole seconds.
        AnimeEpisodeStatus watched;
        watched.stopped = std::chrono::milliseconds(90900);
        watched.length = std::chrono::milliseconds(1400400);
        watched.lastTimeVisited = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
        // Index 2 is episode 3. The status is set before opening, so the holder sees it from its
        // first load on.
        source->script[2]->status = watched;
        // The dub name is left empty on purpose to test the fallback to the studio's name, and the
        // list {5} marks episode 5 as filler.
        fx.open({source}, QStringLiteral("Тест"), QString(), 1, {5});
        // The episodes are picked as 5, 3, 9 but must be queued as 3, 5, 9: the batch sorts by
        // episode number and does not keep the order of the clicks.
        fx.select({5, 3, 9});
        runToEnd(fx.holder->downloadSelected());
        const auto downloader = source->downloader();
        // The coroutine may end before all three items are in the queue, so the size is awaited
        // before any item is read.
        QVERIFY(testsupport::waitUntil([&] { return downloader->queue().size() == 3; }));
        QCOMPARE(queuedNumbers(downloader), (QStringList{"3", "5", "9"}));
        const auto& first = downloader->queue().first();
        // The task id equals the folder name of the job, built from the anime, the episode, the
        // quality, the studio name and the studio id. A change in one of these parts gives a
        // different job.
        QCOMPARE(first->task.jobId, DownloadJob::buildFolderName(1, 103, EpisodeQuality::fhd, QStringLiteral("Lib"), 2));
        QCOMPARE(first->metadata.dubName, QStringLiteral("Lib")); // an empty session dub: the studio's name
        QVERIFY(!first->metadata.isFiller);
        QVERIFY(downloader->queue().at(1)->metadata.isFiller);
        // Milliseconds are cut and not rounded: 90900 ms gives 90 and not 91, and 1400400 ms gives
        // 1400.
        QCOMPARE(first->metadata.localStopped, std::optional<qint64>(90));
        QCOMPARE(first->metadata.localLength, std::optional<qint64>(1400));
        QCOMPARE(first->metadata.lastWatchedAt, std::optional<QDateTime>(watched.lastTimeVisited));
        QVERIFY(!first->metadata.pendingProgressSync);
        // Episode 5 has no watch status, so its position stays unset instead of being stored as 0.
        QVERIFY(!downloader->queue().at(1)->metadata.localStopped);
        // The job's manifest on disk says 90 as well.
        QVERIFY(testsupport::waitUntil([&] {
            // The manifest may not be there yet, in which case the read gives nothing and the wait
            // goes on.
            const auto stored = DownloadJob::readFromDirectorySync(first->job.folderName);
            return stored && stored->metadata.localStopped == std::optional<qint64>(90);
        }));
        // A batch that was enqueued empties the selection; a failing one keeps it, as
        // aFailingBatchClearsTheSpinnerAndKeepsTheSelection shows.
        QCOMPARE(fx.holder->selectedCount(), 0);
        QVERIFY(!fx.holder->isLoadingDownloads());
        QVERIFY(fx.holder->downloadInProgress());
        QCOMPARE(fx.logged("prepare.start").size(), 1);
        QVERIFY(fx.logged("prepare.done").first().contains(QStringLiteral("count=3 adMode=none")));
        QCOMPARE(fx.logged("prepare.enqueued").size(), 1);
        // Queued episodes are no longer selectable.
        QVERIFY(fx.holder->isEpisodeInQueue(*fx.holder->episodes().at(4)));
        // Ten episodes less the three in the queue leave seven.
        QCOMPARE(fx.holder->selectableEpisodes().size(), 7);
        // Every request of the batch has its preview looked at (here none gives a local copy).
        QVERIFY(testsupport::waitUntil([&] { return fx.previewRequests.size() == 3; }));
    }

    void onlyTheFirstThirtyRequestsGetTheirPreviewCached()
    {
        // A batch holds at most 24 episodes, so the step is handed a longer list directly.
        HolderFixture fx;
        auto source = fx.hlsSource();
        const EpisodeDownloaderPtr downloader = source->downloader();
        // One request more than the limit is the shortest list that shows the cut.
        const QList<Download> requests = QueueFixture::hlsRequests(DownloadProvider::kPreviewCacheLimit + 1);
        runToEnd(downloader->downloadSelected(requests));
        // Both conditions are needed: the size shows that all items have arrived, the flag that
        // the enqueueing itself has ended, so the queue no longer changes under cachePreviews.
        QVERIFY(testsupport::waitUntil([&] { return downloader->queue().size() == requests.size() && !downloader->enqueueing(); }));
        QVERIFY(testsupport::run(fx.holder->cachePreviews(requests, downloader)));
        QStringList expected;
        // The expected names are the leading part of the list in its order. An extra request, a
        // missing one or a different order would all fail the comparison.
        for (const Download& d : requests.mid(0, DownloadProvider::kPreviewCacheLimit))
            expected << d.storageName;
        QCOMPARE(fx.previewRequests, expected);
    }

    void aSingleFileBatchStoresTheStorageFormOfItsName()
    {
        HolderFixture fx;
        auto studio = QueueFixture::studio(7, QStringLiteral("AnimeVost"));
        // The source is built by hand because this test needs the single-file downloader, whereas
        // hlsSource serves the other path.
        auto source = std::make_shared<ScriptedSource>(7, EpisodeDownloader::singleFile(studio, fx.env()),
                                                       AnimeDubProviderType::animevost, QStringLiteral("AnimeVost"));
        source->script = {episode(3, 1, QStringLiteral("https://vost.example/2147.mp4"), QStringLiteral("https://vost.example/2147.mp4"))};
        source->scriptQualities = {EpisodeQuality::hd};
        fx.open({source}, QStringLiteral("Тест"));
        fx.select({3});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(testsupport::waitUntil([&] { return source->downloader()->queue().size() == 1; }));
        const auto& item = source->downloader()->queue().first();
        // The studio's name enters the file name without its leading "Anime", and the result is
        // then turned into the storage form. The task must carry that form, since it differs from
        // the display name.
        QCOMPARE(item->task.fileName, FilenameCodecX::toStorageFileName(QStringLiteral("Тест [3] Vost.mp4")));
        QVERIFY(item->isAnimeVostSingleFile);
        // The id is the base name of the file in the link: 2147.mp4 gives "2147".
        QCOMPARE(item->animeVostEpisodeId, std::optional<QString>(QStringLiteral("2147")));
    }

    void sourceLinks_data()
    {
        QTest::addColumn<bool>("kodik");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QStringList>("links"); // sd, hd, fhd ("" = absent)
        QTest::addColumn<QString>("expected");
        // The enum travels through the table as an int, so no metatype is needed for the column;
        // the test casts it back.
        const int fhd = int(EpisodeQuality::fhd), hd = int(EpisodeQuality::hd), sd = int(EpisodeQuality::sd),
                  micro = int(EpisodeQuality::microSd);
        // For this kind of downloader the requested quality does not decide: asking for fhd still
        // gives the hd link, and asking for sd gives the fhd link when it is the only one.
        QTest::newRow("kodik prefers hd") << true << fhd << QStringList{"s", "h", "f"} << "h";
        QTest::newRow("kodik only fhd") << true << sd << QStringList{"", "", "f"} << "f";
        // The other kind falls back to the next lower link, and only sd may go up, to hd. So hd
        // without an hd link takes sd although fhd is present, and it gives an empty string when
        // only fhd exists.
        QTest::newRow("fhd falls to hd") << false << fhd << QStringList{"s", "h", ""} << "h";
        QTest::newRow("hd falls to sd") << false << hd << QStringList{"s", "", "f"} << "s";
        QTest::newRow("sd first") << false << sd << QStringList{"s", "h", "f"} << "s";
        QTest::newRow("sd falls to hd") << false << sd << QStringList{"", "h", "f"} << "h";
        // A quality without a link of its own gives an empty string even when all three links are
        // there.
        QTest::newRow("microSd none") << false << micro << QStringList{"s", "h", "f"} << "";
        QTest::newRow("nothing present") << false << hd << QStringList{"", "", "f"} << "";
    }
    void sourceLinks()
    {
        QFETCH(bool, kodik);
        QFETCH(int, quality);
        QFETCH(QStringList, links);
        QFETCH(QString, expected);
        QueueFixture fx;
        // The link is chosen by a static function that looks at the kind of the downloader, so the
        // queue fixture is enough and no holder is built.
        const auto downloader = kodik ? EpisodeDownloader::kodik(QStringLiteral("Kodi"), QueueFixture::studio(), QString(), fx.env())
                                      : EpisodeDownloader::hls(QueueFixture::studio(), fx.env());
        AnimeEpisode e;
        // A table cell cannot hold an absent value, so an empty text is turned into nullopt here.
        const auto link = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        e.sd = link(links.at(0));
        e.hd = link(links.at(1));
        e.fhd = link(links.at(2));
        QCOMPARE(DownloadProvider::sourceLinkForDownload(e, *downloader, static_cast<EpisodeQuality>(quality)), expected);
    }

    void theMobileDataWarningShowsOnce()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(6);
        fx.open({source});
        // Each call takes a different episode, because one that is already queued can no longer be
        // selected and the batch would be empty.
        const auto batch = [&](qint64 n) {
            fx.select({n});
            runToEnd(fx.holder->downloadSelected());
        };
        batch(1); // wifi: nothing
        QVERIFY(fx.warnings.isEmpty());
        // Mobile data alongside wifi does not count as being on mobile data; only mobile alone
        // raises the warning.
        fx.connections = ConnectionKinds{ConnectionKind::mobile, ConnectionKind::wifi};
        batch(2);
        QVERIFY(fx.warnings.isEmpty());
        fx.connections = ConnectionKinds{ConnectionKind::mobile};
        batch(3);
        QCOMPARE(fx.warnings, QStringList{QStringLiteral("Вы на мобильных данных!")});
        // The connection is still mobile only, but the holder remembers that it has warned, so the
        // count stays at 1.
        batch(4);
        QCOMPARE(fx.warnings.size(), 1);
        QVERIFY(fx.holder->mobileDataWarned());
    }

    void aFailingBatchClearsTheSpinnerAndKeepsTheSelection()
    {
        HolderFixture fx;
        // The changed environment has to be given to the downloader when it is made, which is why
        // the source is not taken from fx.hlsSource.
        EpisodeDownloaderEnv env = fx.env();
        env.rootLookup = []() -> QCoro::Task<std::optional<QString>> {
            // The co_return below is not reached, but it makes the lambda a coroutine. The
            // exception is then kept in the task and rethrown where the task is awaited, instead
            // of leaving the call itself.
            throw std::runtime_error("disk gone");
            co_return std::nullopt;
        };
        auto source = std::make_shared<ScriptedSource>(2, EpisodeDownloader::hls(QueueFixture::studio(), env),
                                                       AnimeDubProviderType::anilibira, QStringLiteral("Lib"));
        source->script = episodes(3);
        fx.open({source});
        fx.select({1, 2});
        // The task ends normally although the root lookup throws: the error is counted in
        // fx.errors and does not reach the caller.
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(!fx.holder->isLoadingDownloads());
        QCOMPARE(fx.holder->selectedCount(), 2);
        QCOMPARE(fx.errors, 1);
        QVERIFY(fx.logged("prepare.enqueued").isEmpty());
    }

    void retryWaitsForARunningItemOrStartsAtOnce()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(3);
        fx.open({source});
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        const auto downloader = source->downloader();
        QVERIFY(fx.waitRuns(1));
        // A failure does not stop the queue: the second item starts by itself, so the retry below
        // meets a busy queue.
        fx.run(0)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        QVERIFY(fx.waitRuns(2)); // the second item runs
        const EpisodeDownloadPtr failed = downloader->queue().at(0);
        QCOMPARE(failed->status, S::failed);
        runToEnd(fx.holder->retryDownload(failed));
        QCOMPARE(failed->status, S::enqueued); // waits its turn
        // The retry has only put the item back in line; a third run here would mean two downloads
        // of one queue at the same time.
        QCOMPARE(fx.runs().size(), 2);
        fx.run(1)->finish(DownloadStatus::completed);
        // The queue goes back to an item that stands before the one just completed, so waiting
        // items are found by status and not by moving forward only.
        QVERIFY(fx.waitRuns(3)); // the queue takes it up next
        fx.run(2)->finish(DownloadStatus::failed, QStringLiteral("Ошибка сети"));
        // The status is awaited so that the next retry finds a failed item; in another state the
        // call would do nothing.
        QVERIFY(testsupport::waitUntil([&] { return failed->status == S::failed; }));
        runToEnd(fx.holder->retryDownload(failed));
        QVERIFY(fx.waitRuns(4)); // idle queue: started at once
        // An item that is not failed or canceled is left alone.
        const EpisodeDownloadPtr done = downloader->queue().at(1);
        runToEnd(fx.holder->retryDownload(done));
        // A completed item keeps its status, so a late retry cannot download the episode again.
        QCOMPARE(done->status, S::complete);
    }

    void folderActionsMatchByIdsAndDub()
    {
        HolderFixture fx;
        auto a = fx.hlsSource(2);
        a->script = episodes(3, 1);
        fx.open({a}, QStringLiteral("Первое"), QStringLiteral("Дабберы"), 1);
        fx.select({1, 2, 3});
        runToEnd(fx.holder->downloadSelected());
        auto b = fx.hlsSource(4);
        b->script = episodes(2, 9);
        fx.open({b}, QStringLiteral("Второе"), QStringLiteral("Другие"), 9);
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        // The two sources have separate queues that run side by side, one item each. The first
        // title was started first, so run 0 belongs to source a.
        QVERIFY(fx.waitRuns(2));

        AnimeFolder byIds;
        byIds.animeId = 1;
        byIds.studioId = 2;
        byIds.dubName = QStringLiteral("Дабберы");
        QCOMPARE(fx.holder->downloadsForFolder(byIds).size(), 3);
        AnimeFolder byDub; // no ids: every download of that dub, whatever the title
        byDub.dubName = QStringLiteral("Другие").normalized(QString::NormalizationForm_D);
        QCOMPARE(fx.holder->downloadsForFolder(byDub).size(), 2);
        // The anime and the dub still match, but the studio is another one: when ids are given,
        // one that differs is enough to exclude a download.
        byIds.studioId = 4;
        QVERIFY(fx.holder->downloadsForFolder(byIds).isEmpty());

        // cancelAll in the dialog of the second title leaves the first one's queue running.
        runToEnd(fx.holder->cancelAll());
        // cancelAll works on the active session, which is the one opened last; the three items of
        // source a are not touched.
        QVERIFY(b->downloader()->queue().isEmpty());
        QCOMPARE(a->downloader()->queue().size(), 3);

        // Cancelling the first folder gives the names of its completed items.
        fx.run(0)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return a->downloader()->queue().at(0)->status == S::complete; }));
        // The name is copied now, because the cancelling below empties the queue.
        const QString doneName = a->downloader()->queue().at(0)->metadata.fileName;
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeId = 1;
        folder->dubName = QStringLiteral("Дабберы");
        // The folder has no studio id, so the anime id and the dub name are enough to match. All
        // three items leave the queue, but only the completed one is named in the result.
        const auto names = testsupport::run(fx.holder->cancelFolderDownloads(folder));
        QVERIFY(names.has_value());
        QCOMPARE(*names, QStringList{doneName});
        QVERIFY(a->downloader()->queue().isEmpty());
        const auto none = testsupport::run(fx.holder->cancelFolderDownloads(folder));
        // With nothing left to cancel the result is an empty list and not a missing value, so
        // callers can tell the two apart.
        QVERIFY(none.has_value() && none->isEmpty());
    }

    void retryingAFolderStartsTheLowestFailedItemOfEachIdleQueue()
    {
        HolderFixture fx;
        // Both sources have the same studio id and belong to one session, yet each keeps its own
        // queue; the folder below matches the items of both.
        auto a = fx.hlsSource(2, QStringLiteral("Lib"));
        auto b = fx.hlsSource(2, QStringLiteral("Kodik"));
        a->script = episodes(4);
        b->script = episodes(4);
        fx.open({a, b}, QStringLiteral("Тест"), QStringLiteral("Дабберы"), 1);
        // Picked as 3 and 1, queued as 1 and 3, so the lowest item is also the first in the queue.
        fx.select({3, 1});
        runToEnd(fx.holder->downloadSelected());
        runToEnd(fx.holder->selectLoader(b));
        fx.select({4, 2});
        runToEnd(fx.holder->downloadSelected());
        // Fail everything.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(fx.waitRuns(i + 1));
            fx.run(i)->finish(DownloadStatus::failed, QStringLiteral("Ошибка"));
        }
        QVERIFY(testsupport::waitUntil([&] { return !a->downloader()->isDownloading() && !b->downloader()->isDownloading(); }));
        auto folder = std::make_shared<AnimeFolder>();
        folder->animeId = 1;
        folder->dubName = QStringLiteral("Дабберы");
        runToEnd(fx.holder->retryFailedDownloadsForFolder(folder));
        // Four runs have ended, and one new run for each of the two queues makes six.
        QVERIFY(fx.waitRuns(6));
        QCOMPARE(fx.run(4)->job.metadata.episodeNumber, 1); // the lowest of queue a
        QCOMPARE(fx.run(5)->job.metadata.episodeNumber, 2); // the lowest of queue b
        // Episode 3 failed too and is put back in line, but it waits until episode 1 is done.
        QCOMPARE(a->downloader()->queue().at(1)->status, S::enqueued);
    }

    void finishingKeepsAQueueWithAFailure()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(fx.waitRuns(1));
        fx.run(0)->finish(DownloadStatus::completed);
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->finish(DownloadStatus::failed, QStringLiteral("Ошибка"));
        QVERIFY(testsupport::waitUntil([&] { return !source->downloader()->isDownloading(); }));
        // One item is complete and one has failed. The queue is kept whole, with the completed
        // item in it, so the failure can still be retried.
        runToEnd(fx.holder->finishDownloading());
        QCOMPARE(source->downloader()->queue().size(), 2);
        QVERIFY(fx.holder->downloadInProgress());
        runToEnd(fx.holder->retryDownload(source->downloader()->queue().at(1)));
        QVERIFY(fx.waitRuns(3));
        fx.run(2)->finish(DownloadStatus::completed);
        // finished turns true only after the retried item is complete; from then on
        // finishDownloading may clear the queue.
        QVERIFY(testsupport::waitUntil([&] { return fx.holder->finished(); }));
        runToEnd(fx.holder->finishDownloading());
        QVERIFY(source->downloader()->queue().isEmpty());
        QVERIFY(!fx.holder->downloadInProgress());
    }

    void theWakeLockFollowsTheQueues()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        // Opening alone does not take the lock; it is taken when the batch is queued.
        QCOMPARE(fx.wakelockCalls, QList<bool>{});
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        // The whole list is compared, so two queued items must lead to a single switch.
        QVERIFY(testsupport::waitUntil([&] { return fx.wakelockCalls == QList<bool>{true}; }));
        QVERIFY(fx.holder->wakelockHeld());
        // A null item is accepted and cancels nothing, but the holder still compares the queues
        // with the lock. A second true in the list would mean the platform is called without a
        // change.
        runToEnd(fx.holder->cancelDownload(nullptr)); // a sync with nothing changed
        QCOMPARE(fx.wakelockCalls, QList<bool>{true});
        QVERIFY(fx.waitRuns(1));
        // The lock must hold over the step from one item to the next. A release in between would
        // leave an extra false and true in the list checked at the end.
        fx.run(0)->finish(DownloadStatus::completed);
        QVERIFY(fx.waitRuns(2));
        fx.run(1)->finish(DownloadStatus::completed);
        // The last download ends by itself: the lock goes without any action of the screens.
        QVERIFY(testsupport::waitUntil([&] { return fx.wakelockCalls == (QList<bool>{true, false}); }));
        QVERIFY(!fx.holder->wakelockHeld());

    }

    void aHolderThatGoesGivesItsOwnerBack()
    {
        HolderFixture fx;
        auto source = fx.hlsSource();
        source->script = episodes(2);
        fx.open({source});
        fx.select({1});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(testsupport::waitUntil([&] { return fx.wakelockCalls == QList<bool>{true}; }));
        QVERIFY(AppWakelockService::owners().contains(QStringLiteral("downloads")));
        // The holder goes while its download is still unfinished, so the release has to come from
        // its destruction and not from an empty queue.
        fx.holder.reset();
        // The owner is gone as soon as the holder is, so this is checked without a wait; the call
        // to the platform may follow later and is awaited.
        QVERIFY(!AppWakelockService::owners().contains(QStringLiteral("downloads")));
        QVERIFY(testsupport::waitUntil([&] { return fx.wakelockCalls == (QList<bool>{true, false}); }));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, or the
// meta-object would be missing at link time.
QTEST_MAIN(TestDownloadProvider)
#include "tst_download_provider.moc"
