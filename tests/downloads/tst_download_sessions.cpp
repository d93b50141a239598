// velmora-test: timeout=120
// Download sessions and the queries over every queue (session keys and reuse, active downloads and
// folders, pending tasks, the wake rule), and the episode sources' quality lists over the fake
// backend and the fake Kodik link API.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "anime_description_page/providers/player/kodik_api_service.h"
#include "downloads/logic/download_queue_service.h"
#include "downloads/logic/episode_source.h"
#include "queue_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_kodik_api.h"
#include "support/test_ca.h"

using namespace dltest;
using testsupport::FakeAnswer;
using S = DownloadTaskStatus;

// Exercises the service that keeps download sessions and answers questions over all their queues,
// then the sources that load a title's episodes and derive quality lists from them. The session
// tests open sessions with hand-built sources, push requests through each source's downloader and
// compare the service's answers with the items in those queues. The source tests script the fake
// backend's "Episode" answer and count its requests, which tells a remembered load from a fresh
// one. The metatype declaration lets a list of qualities travel through a QTest data column.
Q_DECLARE_METATYPE(QList<EpisodeQuality>)

namespace tst_download_sessions_detail {

// The id also serves as the episode number. The links go in last, and QJsonObject::insert replaces
// an existing key, so a link entry named like a default field would win over it.
QJsonObject episode(qint64 id, const QJsonObject& links)
{
    QJsonObject e{{"id", id}, {"animeId", 1}, {"name", "Эпизод"}, {"number", id}, {"isMovie", false},
                  {"isSpecial", false}, {"studioId", 5}};
    for (auto it = links.begin(); it != links.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// Without an ip the key is left out altogether instead of being written as an empty string; only
// the Kodik test passes one.
QByteArray episodesJson(const QList<QJsonObject>& episodes, const QString& ip = {})
{
    QJsonArray list;
    for (const auto& e : episodes)
        list.append(e);
    QJsonObject o{{"episodes", list}};
    if (!ip.isEmpty())
        o.insert("ip", ip);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace tst_download_sessions_detail

using namespace tst_download_sessions_detail;

// QTest runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// without that ending. The two static helpers stay outside the slots section so that they are not
// taken for tests.
class TestDownloadSessions : public QObject {
    Q_OBJECT

    static EpisodeSourcePtr source(QueueFixture& fx, qint64 studio, AnimeDubProviderType type, const QString& label)
    {
        // Each call makes a new object, even for equal arguments, so comparing pointers shows
        // whether a session kept its old source or took the new one.
        return std::make_shared<EpisodeSource>(studio, EpisodeDownloader::hls(QueueFixture::studio(studio), fx.env()), type,
                                               label);
    }

    // A request of anime `anime` / dub `dub` for episode `episode`.
    static Download request(qint64 anime, const QString& animeName, const QString& dub, qint64 episode,
                            QDateTime downloadedAt = QDateTime(QDate(2026, 1, 1), QTime(10, 0)))
    {
        Download d = QueueFixture::hlsRequest(episode);
        // The folder name is built from the same anime, episode, dub and studio that go into the
        // metadata below, so both describe one download. The quality is hd in every request, which
        // the pending-task checks rely on.
        d.storageName = DownloadJob::buildFolderName(anime, episode, EpisodeQuality::hd, dub, 5);
        d.metadata->fileName = d.storageName;
        d.metadata->animeId = anime;
        d.metadata->animeName = animeName;
        d.metadata->dubName = dub;
        d.metadata->studioId = 5;
        d.metadata->downloadedAt = downloadedAt;
        return d;
    }

private slots:
    // Runs once before the first test function, so the test CA is in place before a fake server is
    // contacted.
    void initTestCase() { testsupport::trustTestCa(); }

    void sessionKeys()
    {
        QueueFixture fx;
        const QString composed = QStringLiteral("Тёмный");
        auto lib = source(fx, 5, AnimeDubProviderType::anilibira, "AniLibria");
        auto kodik = source(fx, 14, AnimeDubProviderType::kodik, "Kodik");
        QCOMPARE(DownloadQueueService::sessionKey(812, composed, "Дуб", {lib, kodik}),
                 QString("812::Тёмный::Дуб::5:anilibira:AniLibria|14:kodik:Kodik"));
        // Both ё and й split into two characters in form D, yet the key comes out composed;
        // otherwise one title could open two sessions depending on how its name was typed. A
        // missing anime id is written as 0.
        QCOMPARE(DownloadQueueService::sessionKey(std::nullopt, composed.normalized(QString::NormalizationForm_D), "Дуб", {lib}),
                 QString("0::Тёмный::Дуб::5:anilibira:AniLibria"));
    }

    void reopeningKeepsQueuedSourcesAndReplacesEmptyOnes()
    {
        QueueFixture fx;
        DownloadQueueService service;
        auto first = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        auto session = service.openSession(1, "A", "D", {first}, {3}, "p", "b");
        QCOMPARE(service.activeSession(), session);
        QCOMPARE(session->selectedSource, first);
        // One queued request gives the first source something to lose, so the reopening below has
        // a reason to keep it.
        runToEnd(first->downloader()->downloadSelected({QueueFixture::hlsRequest(1)}));
        // Selection and order are changed by hand so that their reset on reopening can be seen.
        session->selectedEpisodes = {std::make_shared<AnimeEpisode>()};
        session->reversed = true;

        // Same studio, type and label, hence the same session key, but a different object.
        auto second = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        auto again = service.openSession(1, "A", "D", {second}, {4}, "p2", "b2");
        QCOMPARE(again, session);
        QCOMPARE(again->sources, QList<EpisodeSourcePtr>{first}); // the queue is kept
        // The filler numbers come from the newest call even though the sources do not: {4}
        // replaces {3}.
        QCOMPARE(again->fillerEpisodeNumbers, QList<qint64>{4});
        QVERIFY(again->selectedEpisodes.isEmpty());
        QVERIFY(!again->reversed);

        first->downloader()->cancelAll(); // empties the queue
        auto third = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        QCOMPARE(service.openSession(1, "A", "D", {third}, {}, {}, {})->sources, QList<EpisodeSourcePtr>{third});
        // The selection has to move along with the list, or it would point at a source the session
        // no longer holds.
        QCOMPARE(session->selectedSource, third);

        // Another source set is another session with its own queues.
        auto withKodik = service.openSession(1, "A", "D", {third, source(fx, 14, AnimeDubProviderType::kodik, "Kodik")},
                                             {}, {}, {});
        QVERIFY(withKodik != session);
        QCOMPARE(service.sessions().size(), 2);
        // One downloader from the first session plus two from the second. The third source was
        // handed to both, so its downloader is counted once per session.
        QCOMPARE(service.allDownloaders().size(), 3);
    }

    void queriesOverEveryQueue()
    {
        QueueFixture fx;
        DownloadQueueService service;
        // Two sessions with one source each, so a correct answer has to join items from separate
        // queues.
        auto a = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        auto b = source(fx, 6, AnimeDubProviderType::anilibira, "Lib");
        service.openSession(1, "A", "D", {a}, {}, {}, {});
        service.openSession(2, "B", "E", {b}, {}, {}, {});
        const QDateTime t(QDate(2026, 1, 1), QTime(10, 0));
        runToEnd(a->downloader()->downloadSelected({request(1, "Тёмный", "D", 1, t), request(1, "Тёмный", "D", 2, t.addDays(2)),
                                                    request(1, "Тёмный", "D", 3, t)}));
        runToEnd(b->downloader()->downloadSelected({request(2, "B", "E", 7, t.addDays(1))}));
        // The items are indexed right below, so all three must be in the queue and the enqueueing
        // over before the list is copied.
        QVERIFY(testsupport::waitUntil([&] { return a->downloader()->queue().size() == 3 && !a->downloader()->enqueueing(); }));
        const auto qa = a->downloader()->queue();
        const auto qb = b->downloader()->queue();
        // Statuses set by hand: the queries only read them.
        qa[0]->status = S::failed;
        qa[1]->status = S::canceled;
        qa[2]->status = S::paused;
        qb[0]->status = S::complete;
        qb[0]->metadata.lastWatchedAt = t.addDays(5);

        // Only the canceled item drops out; failed, paused and complete ones still count. The
        // order follows the sessions, then each queue.
        QCOMPARE(service.activeDownloads(), (QList<EpisodeDownloadPtr>{qa[0], qa[2], qb[0]}));
        QCOMPARE(service.findLoaderForDownload(qb[0]), b);
        QCOMPARE(service.findLoaderForDownload(std::make_shared<EpisodeDownload>()), nullptr);

        const auto folders = service.activeFolders();
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders[0]->animeName, QString("B")); // watched latest
        QCOMPARE(folders[1]->lastDownloadDate, t); // the canceled item (t + 2 days) does not count
        // A folder carries only summary data here; its items are asked for separately through
        // downloadsForFolder.
        QVERIFY(folders[1]->episodes.isEmpty());
        // The decomposed spelling of the title must find the folder made from the composed one.
        const auto found = service.findActiveFolder(QString("Тёмный").normalized(QString::NormalizationForm_D), "D");
        QVERIFY(found);
        QCOMPARE(found->animeId, std::optional<qint64>(1));
        QVERIFY(!service.findActiveFolder("Тёмный", "другой"));
        QCOMPARE(service.downloadsForFolder("Тёмный", "D"), (QList<EpisodeDownloadPtr>{qa[0], qa[2]}));

        QVERIFY(!service.hasPendingTaskFor(1, 1, EpisodeQuality::hd, 5)); // failed: may be chosen again
        QVERIFY(service.hasPendingTaskFor(1, 3, EpisodeQuality::hd, 5));  // paused
        // The quality is part of the match: episode 3 is queued in hd, so asking for fhd finds
        // nothing.
        QVERIFY(!service.hasPendingTaskFor(1, 3, EpisodeQuality::fhd, 5));
        QVERIFY(!service.shouldKeepAwake()); // only paused
        // One waiting item is enough to keep the machine awake, while the failed, canceled and
        // complete ones beside it do not matter.
        qa[2]->status = S::enqueued;
        QVERIFY(service.shouldKeepAwake());
    }

    void twoStudiosOfOneTitleAreTwoFolders()
    {
        QueueFixture fx;
        DownloadQueueService service;
        auto a = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        service.openSession(1, "A", "D", {a}, {}, {}, {});
        // Same anime, title and dub as the other request; apart from the episode, only the studio
        // in the metadata differs, and that alone must split the folder.
        Download other = request(1, "A", "D", 2);
        other.metadata->studioId = 9;
        runToEnd(a->downloader()->downloadSelected({request(1, "A", "D", 1), other}));
        QVERIFY(testsupport::waitUntil([&] { return a->downloader()->queue().size() == 2; }));
        QCOMPARE(service.activeFolders().size(), 2);
    }

    // ---- sources -----------------------------------------------------------------------------

    void qualitiesOfTheLastEpisode_data()
    {
        QTest::addColumn<QJsonObject>("lastLinks");
        QTest::addColumn<QList<EpisodeQuality>>("qualities");
        QTest::newRow("all three") << QJsonObject{{"sd", "s"}, {"hd", "h"}, {"fhd", "f"}}
                                   << QList<EpisodeQuality>{EpisodeQuality::fhd, EpisodeQuality::hd, EpisodeQuality::sd};
        // The first episode has all three links in both rows, so a list gathered from every
        // episode, or from the first, would fail here.
        QTest::newRow("only sd, though earlier ones have more") << QJsonObject{{"sd", "s"}}
                                                               << QList<EpisodeQuality>{EpisodeQuality::sd};
    }

    void qualitiesOfTheLastEpisode()
    {
        QFETCH(QJsonObject, lastLinks);
        QFETCH(QList<EpisodeQuality>, qualities);
        QueueFixture fx;
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        backend.setAnswer("Episode", FakeAnswer::json(episodesJson(
                                         {episode(1, {{"sd", "s"}, {"hd", "h"}, {"fhd", "f"}}), episode(2, lastLinks)})));
        auto src = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        runToEnd(src->loadEpisodes());
        QCOMPARE(src->episodes().size(), 2);
        QCOMPARE(src->qualities(), qualities);
        // The second load must be answered from memory, so the request count stays at 1.
        runToEnd(src->loadEpisodes());
        QCOMPARE(backend.count("Episode"), 1);
    }

    void anAbsentAnswerLeavesTheSourceEmptyAndAsksAgain()
    {
        QueueFixture fx;
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        backend.setAnswer("Episode", FakeAnswer::withStatus(500));
        auto src = source(fx, 5, AnimeDubProviderType::anilibira, "Lib");
        runToEnd(src->loadEpisodes());
        QVERIFY(src->episodes().isEmpty());
        // A failed load is not remembered as an empty result, so this call asks again. The count
        // of 2 also shows that one load makes one request.
        runToEnd(src->loadEpisodes());
        QCOMPARE(backend.count("Episode"), 2);
    }

    void kodikQualitiesAreOneStepDown()
    {
        QueueFixture fx;
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        testsupport::FakeKodikApi kodikApi;
        kodikApi.install();
        const QString link = "//cdn.kodik.example/v/";
        kodikApi.setLinksAnswer(FakeAnswer::json(testsupport::FakeKodikApi::linksJson(
            {{"360", link + "360.m3u8"}, {"480", link + "480.m3u8"}, {"720", link + "720.m3u8"}})));
        backend.setAnswer("Episode", FakeAnswer::json(episodesJson(
                                         {episode(1, {{"hd", "//kodik.example/seria/1/abc/720p"}})}, "198.51.100.4")));
        auto kodik = std::make_shared<KodikApiService>();
        // "Studi" is the five-unit form that buildKodikQueueLabel would give for "Studio".
        auto downloader = EpisodeDownloader::kodik("Studi", QueueFixture::studio(14, "Studio"), "", fx.env());
        KodikEpisodeSource src(14, downloader, kodik);
        QCOMPARE(src.label(), QString("Kodik"));
        runToEnd(src.loadEpisodes());
        // Three links in the API's answer give three entries, best first, with hd at the top and
        // no fhd.
        QCOMPARE(src.qualities(), (QList<EpisodeQuality>{EpisodeQuality::hd, EpisodeQuality::sd, EpisodeQuality::microSd}));
        // The ip arrives in the backend's episode answer, and loading the episodes passes it on to
        // the downloader.
        QCOMPARE(downloader->serverSideIp(), std::optional<QString>("198.51.100.4"));
        QCOMPARE(kodikApi.linkRequestCount(), 1);
        // A repeated load must ask neither the backend nor the link API, so both counts stay at 1.
        runToEnd(src.loadEpisodes());
        QCOMPARE(backend.count("Episode"), 1);
        QCOMPARE(kodikApi.linkRequestCount(), 1);
    }

    void kodikStepDownTable()
    {
        QCOMPARE(KodikEpisodeSource::stepDown(EpisodeQuality::fhd), EpisodeQuality::hd);
        QCOMPARE(KodikEpisodeSource::stepDown(EpisodeQuality::hd), EpisodeQuality::sd);
        QCOMPARE(KodikEpisodeSource::stepDown(EpisodeQuality::sd), EpisodeQuality::microSd);
        QCOMPARE(KodikEpisodeSource::stepDown(EpisodeQuality::microSd), EpisodeQuality::unsupported);
        // The chain ends here: unsupported maps to itself, so stepping down again changes nothing.
        QCOMPARE(KodikEpisodeSource::stepDown(EpisodeQuality::unsupported), EpisodeQuality::unsupported);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it for
// the meta-object code to be compiled.
QTEST_MAIN(TestDownloadSessions)
#include "tst_download_sessions.moc"
