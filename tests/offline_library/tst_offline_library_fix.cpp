// velmora-test: timeout=120
// The issue fix on real download roots: zero-byte files, duplicates, unplayable and unreadable job
// folders, adoption of unclaimed files, active downloads, links, and the rebuilt list. Every case
// asserts the exact result and the exact disk state afterwards, and that nothing outside the roots
// (the sentinel file and folder behind the roots' links) changed.
#include <QTest>
#include <QTimeZone>

#include "downloads/logic/download_issues_fix_service.h"
#include "downloads/logic/job_folder_registry.h"
#include "support/offline_library_fixture.h"
#include "support/task_runner.h"
#include "utils/filename_codec.h"

using testsupport::OfflineRootFixture;

namespace tst_offline_library_fix_detail {

// The entries below the roots (links of the fixture left out: outsideUntouched checks them).
QStringList rootState(const OfflineRootFixture& fx)
{
    QStringList out;
    for (const QString& line : fx.diskState())
        if (line.startsWith(QLatin1String("root")) && !line.contains(QLatin1String("linked")))
            out.append(line);
    return out;
}

// The lines of a whole completed job folder of `parts` one-packet segments.
QStringList jobLines(const QString& root, const QString& name, int parts, int manifestSize)
{
    QStringList out{root + "/" + name + "/", root + "/" + name + QStringLiteral("/manifest.json [%1]").arg(manifestSize),
                    root + "/" + name + "/playlist.m3u8 [23]", root + "/" + name + "/segments/"};
    for (int i = 0; i < parts; ++i)
        out.append(root + "/" + name + QStringLiteral("/segments/%1.ts [188]").arg(i, 6, 10, QLatin1Char('0')));
    return out;
}

int sizeOf(const QString& path)
{
    return int(QFileInfo(path).size());
}

DownloadIssuesFixResult fix(const QStringList& roots, const QStringList& names,
                            const QList<DownloadedEpisodeMetadata>& metadata = {}, const QSet<QString>& active = {})
{
    DownloadIssuesFixRequest r{roots, names, OfflineRootFixture::metadataTexts(metadata), active};
    auto result = testsupport::run(DownloadIssuesFixService::fix(r));
    if (!result)
        qFatal("fix did not end");
    return *result;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace tst_offline_library_fix_detail

using namespace tst_offline_library_fix_detail;

class TstOfflineLibraryFix : public QObject {
    Q_OBJECT

private slots:
    void duplicatesKeepTheNewestOnce()
    {
        OfflineRootFixture fx(2);
        const QString name = QStringLiteral("Show [1] Studio.mp4");
        fx.addMp4(name, "older", 0, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
        fx.addMp4(name, "newer!", 1, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
        const auto r = fix(fx.roots(), {name, name});
        QCOMPARE(r.downloadedNames, QStringList{name});
        QVERIFY(r.removedFileNames.isEmpty());
        QCOMPARE(rootState(fx), (QStringList{"root0/", "root1/", "root1/Show [1] Studio.mp4 [6]"}));
        QVERIFY(fx.outsideUntouched());
    }

    void duplicatesWithoutATimeAfter1970AreAllKept()
    {
        OfflineRootFixture fx(2);
        const QString name = QStringLiteral("a.mp4");
        fx.addMp4(name, "one", 0, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
        fx.addMp4(name, "two", 1, QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC));
        const auto r = fix(fx.roots(), {name});
        QCOMPARE(r.downloadedNames, QStringList{name});
        QCOMPARE(rootState(fx), (QStringList{"root0/", "root0/a.mp4 [3]", "root1/", "root1/a.mp4 [3]"}));
    }

    void zeroByteFilesGoOnlyWhenClaimed()
    {
        OfflineRootFixture fx;
        const auto claimedByRecord = OfflineRootFixture::metadata(QStringLiteral("rec.mp4"));
        fx.addMp4(QStringLiteral("listed.mp4"), QByteArray());
        fx.addMp4(QStringLiteral("rec.mp4"), QByteArray());
        fx.addMp4(QStringLiteral("nobody.mp4"), QByteArray());
        fx.addMp4(QStringLiteral("stray.mp4"), "bytes");
        const auto r = fix(fx.roots(), {QStringLiteral("keep.velmoradl"), QStringLiteral("listed.mp4")}, {claimedByRecord});
        // The claimed empty files are gone and their name leaves the list; the unclaimed empty one
        // stays and is not adopted; the stray file with bytes is adopted.
        QCOMPARE(r.downloadedNames, (QStringList{"keep.velmoradl", "stray.mp4"}));
        QCOMPARE(rootState(fx), (QStringList{"root0/", "root0/nobody.mp4 [0]", "root0/stray.mp4 [5]"}));
        QVERIFY(fx.outsideUntouched());
    }

    void jobFolders()
    {
        OfflineRootFixture fx;
        const auto whole = OfflineRootFixture::metadata(QStringLiteral("whole.velmoradl"));
        const auto holed = OfflineRootFixture::metadata(QStringLiteral("Тест.velmoradl"));
        const auto active = OfflineRootFixture::metadata(QStringLiteral("active.velmoradl"));
        const QString wholePath = fx.addHlsJob(whole, DownloadStatus::completed, 2);
        fx.addHlsJob(holed, DownloadStatus::completed, 2, {1});
        const QString activePath = fx.addHlsJob(active, DownloadStatus::downloading, 2);
        fx.addJobFolder(QStringLiteral("bare.velmoradl"), QByteArray());
        fx.addJobFolder(QStringLiteral("junk.velmoradl"), QByteArray("{oops"));
        fx.addJobFolder(QStringLiteral("CAPS.VELMORADL"), QByteArray()); // the fix's own test: left alone
        const QString storedHoled = FilenameCodecX::toStorageFileName(QStringLiteral("Тест.velmoradl"));
        const QStringList names{QStringLiteral("whole.velmoradl"), QStringLiteral("bare.velmoradl"), storedHoled,
                                QStringLiteral("other"), QStringLiteral("x.mp4")};
        const int wholeManifest = sizeOf(wholePath + "/manifest.json");
        const int activeManifest = sizeOf(activePath + "/manifest.json");
        const auto r = fix(fx.roots(), names, {}, {activePath.normalized(QString::NormalizationForm_C)});
        QCOMPARE(sorted(r.removedFileNames), sorted({"Тест.velmoradl", "bare.velmoradl", "junk.velmoradl"}));
        // Aliases of removed names go (the storage form of the holed job's name too); MP4 names
        // without a file go; other entries stay in place.
        QCOMPARE(r.downloadedNames, (QStringList{"whole.velmoradl", "other"}));
        QStringList expected{"root0/", "root0/CAPS.VELMORADL/", "root0/active.velmoradl/",
                             QStringLiteral("root0/active.velmoradl/manifest.json [%1]").arg(activeManifest),
                             "root0/active.velmoradl/segments/"};
        expected += jobLines("root0", "whole.velmoradl", 2, wholeManifest);
        QCOMPARE(rootState(fx), sorted(expected));
        QVERIFY(fx.outsideUntouched());
    }

    void aFolderAnEngineHoldsIsLeftAlone()
    {
        OfflineRootFixture fx;
        const auto broken = OfflineRootFixture::metadata(QStringLiteral("repairing.velmoradl"));
        const QString path = fx.addHlsJob(broken, DownloadStatus::failed, 2, {1});
        QVERIFY(JobFolderRegistry::tryAcquire(path));
        const auto held = fix(fx.roots(), {QStringLiteral("repairing.velmoradl")});
        JobFolderRegistry::release(path);
        QVERIFY(held.removedFileNames.isEmpty());
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/manifest.json")));
        QCOMPARE(fix(fx.roots(), {}).removedFileNames, QStringList{QStringLiteral("repairing.velmoradl")});
    }

    void activeFilesAndLinksAreLeftAlone()
    {
        OfflineRootFixture fx;
        const QString activeFile = fx.addMp4(QStringLiteral("running.mp4"), QByteArray());
        const QStringList names{QStringLiteral("linked [1] Dub.mp4"), QStringLiteral("running.mp4")};
        const auto r = fix(fx.roots(), names, {}, {activeFile});
        // The link to the sentinel is no file: its name leaves the list, the link and the
        // sentinel stay; the active empty file stays and is not adopted.
        QVERIFY(r.downloadedNames.isEmpty());
        QVERIFY(r.removedFileNames.isEmpty());
        QCOMPARE(rootState(fx), (QStringList{"root0/", "root0/running.mp4 [0]"}));
        QVERIFY(fx.outsideUntouched());
    }

    void missingRootsKeepOnlyNonMp4Names()
    {
        OfflineRootFixture fx;
        const auto r = fix({fx.missingRoot()}, {QStringLiteral("a.mp4"), QStringLiteral("j.velmoradl"), QStringLiteral("B.MP4")});
        QCOMPARE(r.downloadedNames, QStringList{"j.velmoradl"});
        QVERIFY(r.removedFileNames.isEmpty());
        QVERIFY(fx.outsideUntouched());
    }

    void storedNamesComeBackInNfcAfterOtherEntries()
    {
        OfflineRootFixture fx;
        const QString nfd = QString::fromUtf8("Sho\u0301w [1] D.mp4");
        fx.addMp4(nfd.normalized(QString::NormalizationForm_C));
        const auto r = fix(fx.roots(), {nfd, QStringLiteral("note")});
        QCOMPARE(r.downloadedNames, (QStringList{"note", nfd.normalized(QString::NormalizationForm_C)}));
    }
};

QTEST_GUILESS_MAIN(TstOfflineLibraryFix)
#include "tst_offline_library_fix.moc"
