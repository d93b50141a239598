// velmora-test: smallfs timeout=300
// Downloads into a download root on a small file system that fills up: the dialog's batch of two
// HLS episodes over the real queue and engine and a loopback CDN runs out of space. Every manifest
// stays whole (the engine's saves and the preview step's rewrites meet the full disk), the finished
// segments stay listed, and after a restart with space freed the same batch finishes without
// fetching them again.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <QUrl>

#include "download_holder_fixture.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/pending_download_recovery.h"
#include "downloads/models/download_settings.h"
#include "downloads/models/download_stores.h"
#include "downloads/models/save_debouncer.h"
#include "support/fake_cdn.h"
#include "support/small_fs.h"
#include "support/stream_generator.h"
#include "support/test_ca.h"

using namespace dltest;
using S = DownloadTaskStatus;

namespace download_full_disk_detail {

// The intact segment files of a job folder (what a run has finished), by path.
QStringList finishedSegments(const QString& folder)
{
    QStringList out;
    const QString dir = folder + "/segments";
    for (const QString& name : QDir(dir).entryList({"*.ts"}, QDir::Files, QDir::Name))
        if (DownloadEngine::isIntactSegment(dir + "/" + name))
            out << dir + "/" + name;
    return out;
}

} // namespace download_full_disk_detail

using namespace download_full_disk_detail;

class TestDownloadFullDisk : public QObject {
    Q_OBJECT

    // The dialog's source over the real engine, its episodes 1 and 2 served by `cdn`.
    static std::shared_ptr<ScriptedSource> realSource(HolderFixture& fx, testsupport::FakeCdn& cdn,
                                                      std::function<void()> onStorageDialog)
    {
        EpisodeDownloaderEnv env = fx.env();
        env.engineFactory = {};
        env.openStorageDialog = [&fx, onStorageDialog] {
            ++fx.storageDialogs;
            onStorageDialog();
        };
        auto source = std::make_shared<ScriptedSource>(2, EpisodeDownloader::hls(QueueFixture::studio(2), env),
                                                       AnimeDubProviderType::anilibira, QStringLiteral("Lib"));
        for (int n = 1; n <= 2; ++n) {
            const QString link = cdn.url(QString("/e%1/index.m3u8").arg(n)).toString();
            auto e = episode(n, 1, link, link);
            e->preview = QString("https://img.example/e%1.jpg").arg(n);
            source->script.append(e);
        }
        return source;
    }

private slots:
    void initTestCase()
    {
        VELMORA_REQUIRE_SMALL_FS();
        testsupport::trustTestCa();
        testsupport::generatedStreams();
    }

    void init()
    {
        DownloadSettings::instance() = DownloadSettings::defaults();
        DownloadSettings::instance().retryDelay1Ms = 10;
        DownloadSettings::instance().retryDelay2Ms = 20;
    }

    void aFullDiskKeepsEveryManifestAndTheJobsGoOnOnceThereIsSpace()
    {
        const QString root = testsupport::smallFsFolder();
        testsupport::FakeCdn cdn;
        for (const QString& p : {"/e1", "/e2"})
            cdn.serveFolder(p, testsupport::generatedStreams().hls320);
        HolderFixture fx(root);
        // The preview step's answers (local copies) come late, once the disk is full: it then
        // rewrites the manifests no engine holds.
        Completer<void> diskFull;
        fx.previewFetch = [diskFull, root](std::optional<QString> address, QString, QString name) -> QCoro::Task<std::optional<QString>> {
            co_await diskFull.future();
            co_return EpisodePreviewDownloader::previewPath(root, name, address.value_or(QString()));
        };
        auto source = realSource(fx, cdn, [diskFull]() mutable { diskFull.complete(); });
        fx.open({source});
        auto filler = std::make_unique<testsupport::DiskFiller>();
        QVERIFY(filler->leaveFree(100 * 1024));
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        const auto downloader = source->downloader();
        QVERIFY(testsupport::waitUntil([&] { return downloader->settled(); }, 60000));
        QCOMPARE(fx.storageDialogs, 1); // "Недостаточно места"
        QCOMPARE(downloader->queue().at(0)->status, S::failed);
        QCOMPARE(downloader->queue().at(1)->status, S::canceled);
        QVERIFY2(DownloadStorageService::isNoSpaceError(downloader->queue().at(0)->job.error.value_or("")),
                 qPrintable(downloader->queue().at(0)->job.error.value_or("")));
        QStringList folders;
        for (const auto& item : downloader->queue())
            folders << item->job.folderName;
        // The failed job's preview answer applied: the record is saved, then the manifest written,
        // under the folder's lock; once the lock is free again the write has been tried. The job the
        // full disk cancelled keeps no preview (a cancelled request's answer is dropped).
        QVERIFY(testsupport::waitUntil([&] {
            int local = 0;
            for (const auto& record : DownloadMetadataStore().metadataRecords())
                local += EpisodePreviewDownloader::isLocalPreviewPath(record.preview, {root}) ? 1 : 0;
            return local == 1;
        }));
        for (const QString& folder : folders)
            QVERIFY(testsupport::run(SaveDebouncer::withLock(folder, []() -> QCoro::Task<void> { co_return; })));

        QMap<QString, QStringList> finished;
        for (const QString& folder : folders) {
            const auto job = DownloadJob::readFromDirectorySync(folder);
            QVERIFY2(job, qPrintable(folder + ": manifest of " + QString::number(QFileInfo(folder + "/manifest.json").size()) + " bytes"));
            QStringList listed;
            for (const DownloadPart& part : job->parts)
                listed << part.path;
            finished[folder] = finishedSegments(folder);
            for (const QString& segment : finished[folder])
                QVERIFY2(listed.contains(segment), qPrintable(segment));
        }
        QVERIFY(!finished[folders[0]].isEmpty()); // the first job got somewhere before the disk was full

        // Space is back; after a restart the same batch goes on from what is on disk.
        filler.reset();
        fx.restartHolder();
        QVERIFY(testsupport::run(PendingDownloadRecovery::cancelInterruptedJobs()));
        auto again = realSource(fx, cdn, [] {});
        fx.open({again});
        fx.select({1, 2});
        runToEnd(fx.holder->downloadSelected());
        QVERIFY(testsupport::waitUntil([&] { return again->downloader()->finished(); }, 60000));
        for (const QString& folder : folders) {
            const auto job = DownloadJob::readFromDirectorySync(folder);
            QVERIFY(job);
            QCOMPARE(job->status, DownloadStatus::completed);
            QVERIFY(job->isPlayableOnDisk());
            for (const DownloadPart& part : job->parts)
                if (finished[folder].contains(part.path))
                    QCOMPARE(cdn.count(QUrl(part.url).path()), 1); // not fetched again
        }
    }
};

QTEST_GUILESS_MAIN(TestDownloadFullDisk)
#include "tst_download_full_disk.moc"
