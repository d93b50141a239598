// velmora-test: timeout=180
// Repair and deletion of library entries. Repairs run with a scripted engine (no job, a cancel
// while the engine runs, a cancel while the source link is restored, a failing restore, a folder
// held by a queue) and once with the real engine against a loopback CDN; deletions run on real
// roots and assert the exact disk state (target order, shared previews, web and hostile previews,
// paths outside the roots, links). Opening an episode outside goes through a recording launcher.
#include <QTest>
#include <QTimeZone>

#include "downloads/logic/download_logger.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/offline_deletion_service.h"
#include "downloads/logic/offline_repair_service.h"
#include "downloads/logic/open_downloaded_episode.h"
#include "downloads/models/download_error.h"
#include "downloads/models/download_settings.h"
#include "downloads/download_test_util.h"
#include "downloads/queue_fixture.h"
#include "home_page/services/url_launcher.h"
#include "offline_library_test_util.h"
#include "support/fake_cdn.h"
#include "support/offline_library_fixture.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_ca.h"
#include "utils/filename_codec.h"

using testsupport::OfflineRootFixture;

namespace tst_offline_library_repair_detail {

// The job is read from the path at the time of the call, so a test has to create the folder on
// disk before it builds the entry. The name is the given label, else the number as text, else
// empty.
DownloadedEpisodePtr entry(const QString& path, std::optional<DownloadedEpisodeMetadata> m = std::nullopt,
                           std::optional<qint64> number = std::nullopt, const QString& label = {})
{
    auto e = std::make_shared<DownloadedEpisode>();
    e->file = QFileInfo(path);
    e->metadata = std::move(m);
    e->number = number;
    e->name = label.isEmpty() && number ? QString::number(*number) : label;
    e->job = OfflineRootFixture::readJob(path);
    return e;
}

// Takes the place of the system launcher: it notes each address that gets as far as open() and
// reports success, so no external program starts.
class RecordingLauncher final : public UrlLauncher {
public:
    QList<QUrl> opened;

protected:
    bool open(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};

// Asks the downloader for the path instead of spelling it out, so a preview made by a test has the
// name the application would give it.
QString previewOf(const QString& root, const QString& name, const QString& address = QStringLiteral("https://img.example/p.jpg"))
{
    return EpisodePreviewDownloader::previewPath(root, name, address);
}

} // namespace tst_offline_library_repair_detail

using namespace tst_offline_library_repair_detail;

// The scripted and the real repairs, the deletions and the opening checks share no objects, but
// they do touch process-wide state: preferences, the folder registry, the launcher and the log
// sink. A slot that changes one of the last three puts it back itself.
class TstOfflineLibraryRepair : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots. The real engine needs the test authority to be trusted
    // before it can talk to the loopback CDN.
    void initTestCase() { testsupport::trustTestCa(); }

    void repairCandidates()
    {
        OfflineRootFixture fx;
        const auto whole = entry(fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("w.velmoradl"), "S", "D", 1)),
                                 OfflineRootFixture::metadata(QStringLiteral("w.velmoradl")), 1);
        AnimeFolder folder;
        folder.episodes = {whole, entry(fx.addMp4(QStringLiteral("f.mp4")), std::nullopt, 2)};
        // Neither a complete job nor a plain file without a job needs repair, even when it is the
        // very episode that was asked for.
        QVERIFY(OfflineRepairService::repairCandidates(folder, whole).isEmpty());

        const auto m3 = OfflineRootFixture::metadata(QStringLiteral("h3.velmoradl"), "S", "D", 3);
        // The requested episode counts although the folder's list doesn't contain it.
        const auto outside = entry(fx.addHlsJob(m3, DownloadStatus::failed), m3, 3);
        QCOMPARE(OfflineRepairService::repairCandidates(folder, outside), QList<DownloadedEpisodePtr>{outside});

        // Same download name twice: the later one, in the earlier one's place; numbered first by
        // number, then unnumbered by NFC label.
        const auto m5 = OfflineRootFixture::metadata(QStringLiteral("h5.velmoradl"), "S", "D", 5);
        const auto first5 = entry(fx.addHlsJob(m5, DownloadStatus::failed), m5, 5);
        // A second object for the same folder. Lists of shared pointers compare by identity, so
        // the expected result shows which of the two objects was kept.
        const auto again5 = entry(first5->file.filePath(), m5, 5);
        const auto mb = OfflineRootFixture::metadata(QStringLiteral("hb.velmoradl"));
        const auto ma = OfflineRootFixture::metadata(QStringLiteral("ha.velmoradl"));
        const auto labelB = entry(fx.addHlsJob(mb, DownloadStatus::canceled), mb, std::nullopt, QStringLiteral("b"));
        // The label is "a" plus a combining accent. Normalised to NFC it becomes the single letter
        // U+00E1, which sorts after "b"; compared raw, it would come before it.
        const auto labelA = entry(fx.addHlsJob(ma, DownloadStatus::failed), ma, std::nullopt,
                                  QString::fromUtf8("a\u0301"));
        // The requested episode is now in the list as well and must still appear once. The result
        // runs 3, 5, "b", then the accented label, and the complete job drops out.
        folder.episodes = {labelB, first5, whole, labelA, again5, outside};
        QCOMPARE(OfflineRepairService::repairCandidates(folder, outside),
                 (QList<DownloadedEpisodePtr>{outside, again5, labelB, labelA}));
    }

    // One service goes through all the outcomes in turn, so each step also shows that the step
    // before left nothing behind. The number of engines created so far tells whether a step
    // started one.
    void scriptedRepairs()
    {
        offlinetest::PrefsScope prefs;
        OfflineRootFixture fx;
        QList<std::shared_ptr<dltest::ScriptedEngine>> engines;
        // The restore callback holds these three by reference, so a step can change its behaviour
        // without building a new service. They are declared before the service and therefore
        // outlive it.
        Completer<void> restoreGate;
        bool holdRestore = false;
        QString restoreError;
        OfflineRepairService service(
            DownloadMetadataStore(),
            [&engines] {
                auto e = std::make_shared<dltest::ScriptedEngine>();
                engines.append(e);
                return e;
            },
            [&](DownloadJob job) -> QCoro::Task<DownloadJob> {
                // The gate keeps the repair suspended between its start and the creation of an
                // engine, the window in which the cancel further down has to arrive.
                if (holdRestore)
                    co_await restoreGate.future();
                if (!restoreError.isEmpty())
                    throw DownloadError(restoreError);
                co_return job;
            });
        const auto m = OfflineRootFixture::metadata(QStringLiteral("r.velmoradl"));
        // The job gets two parts, which the progress check below relies on.
        const auto episode = entry(fx.addHlsJob(m, DownloadStatus::failed, 2), m, 1);

        // No job: skipped, nothing started.
        QCOMPARE(testsupport::run(service.repairFile(entry(fx.addMp4(QStringLiteral("x.mp4"))))), OfflineRepairResult::skipped);
        QVERIFY(engines.isEmpty());

        // A cancel while the engine runs ends it canceled and drops the engine.
        QList<int> progress;
        auto running = testsupport::start(service.repairFile(episode, [&](int p) { progress.append(p); }));
        // The engine is created asynchronously, so the test waits until it has started; a cancel
        // sent earlier would test the restore phase instead.
        QVERIFY(testsupport::waitUntil([&] { return engines.size() == 1 && engines.at(0)->started; }));
        QCOMPARE(service.runningRepairs(), QStringList{"r.velmoradl"});
        // While a repair runs, its folder is held in the registry, which keeps queues and
        // deletions away from it.
        QVERIFY(JobFolderRegistry::isHeld(episode->file.filePath()));
        // The update is a changed copy of the engine's job. One finished part out of two has to be
        // reported as 50 percent.
        DownloadJob half = engines.at(0)->job;
        half.parts[0].status = DownloadStatus::completed;
        engines.at(0)->onUpdate(half);
        service.cancel(*episode);
        // cancel() is only a request. The result arrives later, once the engine has stopped and
        // the repair has unwound.
        QVERIFY(testsupport::waitUntil([&] { return running->has_value(); }));
        QCOMPARE(**running, OfflineRepairResult::canceled);
        QCOMPARE(progress, QList<int>{50});
        QVERIFY(service.runningRepairs().isEmpty());
        // The hold has to end on a cancel too, or the folder could neither be repaired again nor
        // deleted.
        QVERIFY(!JobFolderRegistry::isHeld(episode->file.filePath()));
        service.cancel(*episode); // nothing runs: nothing happens
        QCOMPARE(engines.size(), 1);

        // A cancel during the restore is remembered: canceled, no engine started.
        holdRestore = true;
        auto restoring = testsupport::start(service.repairFile(episode));
        // No engine exists yet, so there is nothing to stop. The service has to note the request
        // and check it once the gate opens.
        service.cancel(*episode);
        restoreGate.complete();
        QVERIFY(testsupport::waitUntil([&] { return restoring->has_value(); }));
        QCOMPARE(**restoring, OfflineRepairResult::canceled);
        QCOMPARE(engines.size(), 1);
        // Later repairs pass straight through the restore again instead of waiting on the gate.
        holdRestore = false;

        // A failing restore: failed, no engine left, folder free.
        restoreError = QStringLiteral("Не удалось восстановить эпизод 1 для возобновления загрузки");
        // The exception from the restore becomes a result; it doesn't reach the caller of
        // repairFile.
        QCOMPARE(testsupport::run(service.repairFile(episode)), OfflineRepairResult::failed);
        QCOMPARE(engines.size(), 1);
        QVERIFY(service.runningRepairs().isEmpty());
        QVERIFY(!JobFolderRegistry::isHeld(episode->file.filePath()));
        restoreError.clear();

        // A folder a queue's engine holds: skipped without starting anything.
        QVERIFY(JobFolderRegistry::tryAcquire(episode->file.filePath()));
        QCOMPARE(testsupport::run(service.repairFile(episode)), OfflineRepairResult::skipped);
        JobFolderRegistry::release(episode->file.filePath());
        QCOMPARE(engines.size(), 1);

        // An engine error: failed. A completed run records the download.
        auto throwing = testsupport::start(service.repairFile(episode));
        QVERIFY(testsupport::waitUntil([&] { return engines.size() == 2 && engines.at(1)->started; }));
        // An exception thrown by the engine and a job that ends as failed, tried further down,
        // both have to come out as the same failed result.
        engines.at(1)->throwError(QStringLiteral("boom"));
        QVERIFY(testsupport::waitUntil([&] { return throwing->has_value(); }));
        QCOMPARE(**throwing, OfflineRepairResult::failed);
        auto completing = testsupport::start(service.repairFile(episode));
        QVERIFY(testsupport::waitUntil([&] { return engines.size() == 3 && engines.at(2)->started; }));
        engines.at(2)->finish(DownloadStatus::completed);
        QVERIFY(testsupport::waitUntil([&] { return completing->has_value(); }));
        QCOMPARE(**completing, OfflineRepairResult::completed);
        // A separate store object, so the records are read back from the preferences and not from
        // anything the service keeps in memory.
        DownloadMetadataStore store;
        QCOMPARE(store.downloadedEpisodes(), QStringList{"r.velmoradl"});
        QCOMPARE(store.metadataRecords().size(), 1);
        QCOMPARE(store.metadataRecords().at(0).fileName, QStringLiteral("r.velmoradl"));
        // A later failed repair must not take back or double the record of the earlier success, so
        // the list still has its one name at the end.
        auto failing = testsupport::start(service.repairFile(episode));
        QVERIFY(testsupport::waitUntil([&] { return engines.size() == 4 && engines.at(3)->started; }));
        engines.at(3)->finish(DownloadStatus::failed, QStringLiteral("x"));
        QVERIFY(testsupport::waitUntil([&] { return failing->has_value(); }));
        QCOMPARE(**failing, OfflineRepairResult::failed);
        QCOMPARE(store.downloadedEpisodes(), QStringList{"r.velmoradl"});
        QVERIFY(service.runningRepairs().isEmpty());
    }

    // The one repair here that uses the service's own engine and restore step: it downloads over
    // the loopback server and checks the files that end up on disk.
    void realEngineCompletesAnIncompleteJob()
    {
        offlinetest::PrefsScope prefs;
        // The settings object is shared by the whole process, so it is put into a known state
        // first.
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadLogger::setPrintSink([](const QString&) {});
        testsupport::FakeCdn cdn;
        cdn.serveFolder("/s", testsupport::downloadStreams().master);
        OfflineRootFixture fx;
        auto m = OfflineRootFixture::metadata(QStringLiteral("anime_10_studio_20_episode_10001_hd_1.velmoradl"));
        // The job is made with no parts, only a source link and a failed status, so the engine has
        // to read the playlist and fetch everything itself.
        DownloadJob job;
        job.id = m.fileName;
        job.folderName = fx.root() + QLatin1Char('/') + m.fileName;
        job.sourceLink = cdn.url("/s/v720/index.m3u8").toString();
        job.status = DownloadStatus::failed;
        job.error = QStringLiteral("Сеть пропала");
        job.metadata = m;
        // Saving has to come first, because entry() reads the job back from this folder.
        QVERIFY(testsupport::run(job.save()));
        const auto episode = entry(job.folderName, m, 1);
        QVERIFY(OfflineLibrary::canResume(*episode));
        OfflineRepairService service;
        QList<int> progress;
        const auto result = testsupport::run(service.repairFile(episode, [&](int p) { progress.append(p); }), 60000);
        // The sink is removed before the first check, as a failing check would return and leave
        // the silent sink in place for the slots that follow.
        DownloadLogger::setPrintSink(nullptr);
        // The result is optional because the wait is limited to 60 seconds; a repair that didn't
        // finish gives an empty value and fails here.
        QCOMPARE(result, std::optional<OfflineRepairResult>(OfflineRepairResult::completed));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        // Read again from disk: the job inside the episode was loaded before the repair and says
        // nothing about its outcome.
        const auto stored = OfflineRootFixture::readJob(job.folderName);
        QVERIFY(stored && stored->status == DownloadStatus::completed && stored->isPlayableOnDisk());
        DownloadMetadataStore store;
        QCOMPARE(store.downloadedEpisodes(), QStringList{m.fileName});
        QCOMPARE(store.metadataRecords().size(), 1);
        QVERIFY(service.runningRepairs().isEmpty());
    }

    // Previews are gathered from two places, the episode's own metadata and the stored records
    // with the same file name. This slot sets both up with overlapping and unusable values, then
    // compares what is left on disk.
    void deletionTargetsAndDisk()
    {
        offlinetest::PrefsScope prefs;
        OfflineRootFixture fx;
        const QString root = fx.root();
        const QString ownPreview = previewOf(root, QStringLiteral("a.mp4"));
        const QString sharedPreview = previewOf(root, QStringLiteral("shared"), QStringLiteral("https://img.example/s.png"));
        // addMp4 merely serves to write a small file under the root here; the previews are images.
        for (const QString& p : {ownPreview, sharedPreview})
            fx.addMp4(QStringLiteral(".episode_previews/") + QFileInfo(p).fileName(), "img");
        auto ma = OfflineRootFixture::metadata(QStringLiteral("a.mp4"));
        ma.preview = ownPreview;
        // Three stored records carry the file name a.mp4 and differ only in their preview: the
        // shared image, a path that climbs out of the root, and a web address.
        auto stored = ma;
        stored.preview = sharedPreview;
        auto hostile = ma;
        // The path starts inside the preview folder, but its two ".." steps lead to the directory
        // above the root. Comparing prefixes alone would accept it.
        hostile.preview = root + QStringLiteral("/.episode_previews/../../sentinel.mp4");
        auto web = ma;
        web.preview = QStringLiteral("https://img.example/p.jpg");
        auto mj = OfflineRootFixture::metadata(QStringLiteral("j.velmoradl"));
        // The second episode names the same image, so deleting both meets that file twice.
        mj.preview = sharedPreview;
        DownloadMetadataStore store;
        (void)SharedPrefs::instance().setDownloadedEpisodeMetadata(
            OfflineRootFixture::metadataTexts({stored, hostile, web, mj}));
        const auto a = entry(fx.addMp4(QStringLiteral("a.mp4")), ma);
        const auto j = entry(fx.addHlsJob(mj), mj);
        OfflineDeletionService service(store, fx.roots());
        // The order is fixed: the episode's file, the preview from its own metadata, then the one
        // from the stored records. The climbing path and the web address give no target, so three
        // remain.
        const auto targets = service.targetsForEpisode(*a);
        QCOMPARE(targets.size(), 3);
        QCOMPARE((QStringList{targets[0].path, targets[1].path, targets[2].path}),
                 (QStringList{a->file.filePath(), ownPreview, sharedPreview}));
        // The episode's file is marked as required and the preview after it is not. A job is
        // removed as a directory, a plain file is not.
        QVERIFY(targets[0].isRequired && !targets[0].isDirectory && !targets[1].isRequired);
        QVERIFY(service.targetsForEpisode(*j).at(0).isDirectory);

        // Both episodes in one run: the shared preview goes once, nothing fails.
        QCOMPARE(testsupport::run(service.deleteEpisodesFiles({a, j})), std::optional<QStringList>(QStringList()));
        // Entries with "linked" in their name belong to the fixture and are left aside. What
        // remains is the root and its preview folder, which stays even when it is empty.
        QStringList left;
        for (const QString& line : fx.diskState())
            if (line.startsWith(QLatin1String("root0")) && !line.contains(QLatin1String("linked")))
                left.append(line);
        QCOMPARE(left, (QStringList{"root0/", "root0/.episode_previews/"}));
        QVERIFY(fx.outsideUntouched());
        // Already gone: nothing to report.
        QCOMPARE(testsupport::run(service.deleteEpisodeFiles(j)), std::optional<QStringList>(QStringList()));
        QCOMPARE(testsupport::run(service.deleteJobDirectories({})), std::optional<QStringList>(QStringList()));
    }

    void deletionRefusesWhatItDoesNotOwn()
    {
        offlinetest::PrefsScope prefs;
        OfflineRootFixture fx;
        auto web = OfflineRootFixture::metadata(QStringLiteral("w.mp4"));
        web.preview = QStringLiteral("https://img.example/p.jpg");
        const auto webEpisode = entry(fx.addMp4(QStringLiteral("w.mp4")), web);
        OfflineDeletionService service(DownloadMetadataStore(), fx.roots());
        // A web address is not a local file, so the episode itself is the single target.
        QCOMPARE(service.targetsForEpisode(*webEpisode).size(), 1);
        QCOMPARE(testsupport::run(service.deleteEpisodeFiles(webEpisode)), std::optional<QStringList>(QStringList()));
        QVERIFY(!QFileInfo::exists(webEpisode->file.filePath()));

        // The suffix is right, but the folder lies one level too deep: just a direct child of a
        // root qualifies as a job folder.
        const QString nested = fx.root() + QStringLiteral("/sub/deep.velmoradl");
        QDir().mkpath(nested);
        const QString notOurs = fx.root() + QStringLiteral("/notes.txt");
        fx.addMp4(QStringLiteral("notes.txt"));
        // Each path breaks the rule in its own way: a folder and a file outside, a nested folder,
        // a file that isn't a job, the root itself, and a path that leaves the root through "..".
        const QStringList refused{fx.outsideFolder(), fx.sentinelPath(), nested, notOurs, fx.root(),
                                  fx.root() + QStringLiteral("/../outside.velmoradl")};
        // Refused paths come back unchanged and in the order given, so the caller can tell which
        // ones were kept.
        QCOMPARE(testsupport::run(service.deleteJobDirectories(refused)), std::optional<QStringList>(refused));
        QVERIFY(QFileInfo::exists(nested) && QFileInfo::exists(notOurs));
        // A link the user deletes is unlinked; what it points at stays.
        const auto linkFile = entry(fx.fileLinkPath());
        const auto linkFolder = entry(fx.folderLinkPath());
        QCOMPARE(testsupport::run(service.deleteEpisodesFiles({linkFile, linkFolder})), std::optional<QStringList>(QStringList()));
        // exists() follows links and is also false for a link whose target is gone, so isSymLink()
        // is needed to show that the link itself was removed.
        QVERIFY(!QFileInfo(fx.fileLinkPath()).isSymLink() && !QFileInfo::exists(fx.fileLinkPath()));
        QVERIFY(!QFileInfo(fx.folderLinkPath()).isSymLink());
        QVERIFY(QFileInfo::exists(fx.sentinelPath()));
        // A file inside the linked folder is checked as well, since a recursive delete that
        // followed the link would have emptied the folder.
        QVERIFY(QFileInfo::exists(fx.outsideFolder() + QStringLiteral("/manifest.json")));
    }

    void aFolderAnEngineHoldsIsNotDeleted()
    {
        offlinetest::PrefsScope prefs;
        OfflineRootFixture fx;
        const auto m = OfflineRootFixture::metadata(QStringLiteral("held.velmoradl"));
        const auto episode = entry(fx.addHlsJob(m, DownloadStatus::failed, 2), m, 1);
        const QString folder = episode->file.filePath();
        OfflineDeletionService service(DownloadMetadataStore(), fx.roots());
        // The test takes the hold that an engine would have. Both ways of deleting have to respect
        // it and report the folder as not deleted.
        QVERIFY(JobFolderRegistry::tryAcquire(folder));
        QCOMPARE(testsupport::run(service.deleteEpisodeFiles(episode)), std::optional<QStringList>(QStringList{folder}));
        QCOMPARE(testsupport::run(service.deleteJobDirectories({folder})), std::optional<QStringList>(QStringList{folder}));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
        // The same call succeeds once the hold is released, so the hold was the reason for the
        // refusal.
        JobFolderRegistry::release(folder);
        QCOMPARE(testsupport::run(service.deleteEpisodeFiles(episode)), std::optional<QStringList>(QStringList()));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void folderKeyAndRecords()
    {
        AnimeFolder folder;
        folder.animeName = QStringLiteral("Show");
        folder.dubName = QStringLiteral("Studio");
        // A missing id is written as 0, which keeps the key at four fields.
        QCOMPARE(OfflineDeletionService::folderKey(folder), QStringLiteral("0::0::Show::Studio"));
        folder.animeId = 1234;
        folder.studioId = 56;
        // Here "o" plus a combining accent ends up as the single letter in the key, so two
        // spellings of one title give the same key.
        folder.animeName = QString::fromUtf8("Sho\u0301w");
        QCOMPARE(OfflineDeletionService::folderKey(folder), QString::fromUtf8("1234::56::Sh\u00f3w::Studio"));

        offlinetest::PrefsScope prefs;
        DownloadMetadataStore store;
        // One episode is listed twice, under its plain name and under its encoded storage name.
        // Removal by the plain name has to clear both entries and the metadata record, and leave
        // the other episode alone.
        store.setDownloadedEpisodes({QStringLiteral("keep.mp4"), QStringLiteral("Тест.mp4"),
                                     FilenameCodecX::toStorageFileName(QStringLiteral("Тест.mp4"))});
        store.saveMetadata(OfflineRootFixture::metadata(QStringLiteral("Тест.mp4")));
        store.saveMetadata(OfflineRootFixture::metadata(QStringLiteral("keep.mp4")));
        OfflineDeletionService(store).removeEpisodeRecordsByName(QStringLiteral("Тест.mp4"));
        QCOMPARE(store.downloadedEpisodes(), QStringList{"keep.mp4"});
        QCOMPARE(store.metadataRecords().size(), 1);
        QCOMPARE(store.metadataRecords().at(0).fileName, QStringLiteral("keep.mp4"));
    }

    void openingOutsideIsCheckedAndNeverAShellString()
    {
        OfflineRootFixture fx;
        RecordingLauncher launcher;
        // The service keeps a pointer to this local object, so it is taken back at the end of the
        // slot.
        UrlLauncher::setInstance(&launcher);
        const auto m = OfflineRootFixture::metadata(QStringLiteral("o.velmoradl"));
        const auto job = entry(fx.addHlsJob(m), m);
        // A shell would split this name at the space and the semicolon and run the part in
        // brackets. It has to arrive as one untouched file address.
        const auto file = entry(fx.addMp4(QStringLiteral("a b;$(x).mp4")));
        QVERIFY(testsupport::run(openDownloadedEpisodeExternally(job, fx.roots())));
        QVERIFY(testsupport::run(openDownloadedEpisodeExternally(file, fx.roots())));
        // A job is opened through the playlist inside its folder, a plain file directly.
        QCOMPARE(launcher.opened, (QList<QUrl>{QUrl::fromLocalFile(job->file.filePath() + QStringLiteral("/playlist.m3u8")),
                                               QUrl::fromLocalFile(file->file.filePath())}));
        // Outside the roots, through a link, or missing: refused with an error, nothing opened.
        for (const QString& path : {fx.sentinelPath(), fx.fileLinkPath(), fx.folderLinkPath() + QStringLiteral("/playlist.m3u8"),
                                    fx.root() + QStringLiteral("/gone.mp4")}) {
            // A refusal arrives as an exception. The wrapper returns true when nothing was thrown,
            // so an empty value together with an error text shows that the call was refused.
            auto outcome = dltest::runCaptured([](DownloadedEpisodePtr e, QStringList roots) -> QCoro::Task<bool> {
                co_await openDownloadedEpisodeExternally(e, roots);
                co_return true;
            }(entry(path), fx.roots()));
            QVERIFY2(!outcome.value && outcome.error.startsWith(QStringLiteral("Could not open")), qPrintable(path));
        }
        // Still the two addresses from the successful calls: each refusal came before the launcher
        // was asked.
        QCOMPARE(launcher.opened.size(), 2);
        // The general launch() turns this file address down, although the recorder's open() would
        // accept anything. Opening an episode must therefore take the checked route above.
        QVERIFY(!UrlLauncher::instance().launch(QUrl::fromLocalFile(fx.sentinelPath()).toString()));
        UrlLauncher::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(TstOfflineLibraryRepair)
#include "tst_offline_library_repair.moc"
