// velmora-test: timeout=120
// The library scan over real download roots in a temp folder: which files and job folders make
// library entries and how they group, the corrected downloaded-episodes list, the health check's
// issues, the progressive messages and their order, stopping a superseded scan, the worker pool,
// and the UI-side rewrite of completed jobs whose files are gone. Every scan leaves the disk as it
// was (the scan writes nothing) and never reaches through the roots' symbolic links.
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QTest>
#include <QTimeZone>

#include "downloads/logic/offline_library_scanner.h"
#include "downloads/logic/offline_library_workers.h"
#include "downloads/providers/offline_library_scan_runner.h"
#include "offline_library_test_util.h"
#include "support/offline_library_fixture.h"
#include "support/task_runner.h"
#include "utils/filename_codec.h"

using testsupport::OfflineRootFixture;

namespace tst_offline_library_scanner_detail {

// Builds a request whose unset parts are empty: no listed names, no metadata records, no active
// paths. Metadata goes in as the texts metadataTexts() makes, so the scan has to parse it itself
// instead of getting ready structs.
OfflineLibraryScanRequest request(const QStringList& roots, const QStringList& names = {},
                                  const QList<DownloadedEpisodeMetadata>& metadata = {},
                                  const QSet<QString>& active = {})
{
    OfflineLibraryScanRequest r;
    r.roots = roots;
    r.downloadedNames = names;
    r.metadataJson = OfflineRootFixture::metadataTexts(metadata);
    r.activePaths = active;
    return r;
}

// "anime / dub: label label …" per folder, in result order.
QStringList shape(const QList<OfflineFolderRecord>& folders)
{
    // An episode without a number gets "(-)" after its label, so "OVA(-) 1" means the word label
    // has no number and the 1 has one. Nothing is sorted here, so a plain comparison also checks
    // the scan's episode order.
    QStringList out;
    for (const auto& f : folders) {
        QStringList labels;
        for (const auto& e : f.episodes)
            labels.append(e->name + (e->number ? QString() : QStringLiteral("(-)")));
        out.append(f.animeName + QStringLiteral(" / ") + f.dubName + QStringLiteral(": ") + labels.join(QLatin1Char(' ')));
    }
    return out;
}

// "type|title|name|path|stored|related" per issue, paths relative to `base`.
QStringList issues(const QList<DownloadIssueRecord>& list, const QString& base)
{
    // Cuts the temp folder out of a path, so that expected texts can say "root0/a.mp4" although
    // the folder differs between runs.
    const auto rel = [&](const QString& p) { return QString(p).replace(base + QLatin1Char('/'), QString()); };
    QStringList out;
    for (const auto& i : list) {
        QStringList related;
        for (const auto& p : i.relatedPaths)
            related.append(rel(p));
        // The number fills %1 first and the five texts then go in with one arg() call, which
        // replaces %2 to %6 in a single pass. Chained calls would take a percent sign and digit
        // inside a file name for a placeholder.
        out.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(int(i.type))
                       .arg(i.title, i.name, i.path ? rel(*i.path) : QStringLiteral("-"),
                            i.storedName.value_or(QStringLiteral("-")), related.join(QLatin1Char(','))));
    }
    return out;
}

// Writes an expected issue in the exact format issues() produces, so the two must change together.
// The defaults stand for an issue with no path and no stored name, and an empty `related` leaves
// the closing bar: a listed but absent gone.mp4 ends in "|gone.mp4|-|gone.mp4|".
QString issue(DownloadIssueType t, const QString& title, const QString& name, const QString& path = QStringLiteral("-"),
              const QString& stored = QStringLiteral("-"), const QString& related = {})
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6").arg(int(t)).arg(title, name, path, stored, related);
}

// These titles are compared letter by letter with what the scan reports, so rewording one in the
// scanner means changing it here too.
const QString kOrphan = QStringLiteral("Файл не добавлен в загрузки");
const QString kMissing = QStringLiteral("Запись в загрузках без файла");
const QString kDuplicate = QStringLiteral("Дубликаты эпизода");
const QString kZero = QStringLiteral("Повреждённый файл (0 байт)");
const QString kBroken = QStringLiteral("Повреждённая загрузка");
const QString kIncomplete = QStringLiteral("Незавершённая загрузка");

// Runs a progressive scan on the calling thread and returns everything it posted. The port is
// local and ends with this call, while the recording is shared and outlives it, so callers can
// read the messages afterwards.
std::shared_ptr<offlinetest::PostedScan> scanPosting(const OfflineLibraryScanRequest& r)
{
    OfflineLibraryScanReplyPort port;
    // The recording is attached before the scan starts, so that the first message is caught as
    // well.
    auto posted = offlinetest::record(port);
    OfflineLibraryScanner::scanProgressively(r, port);
    // A scan that never posts its result ends the test here instead of reading an empty result.
    if (!testsupport::waitUntil([&] { return posted->result.has_value(); }))
        qFatal("the scan posted no result");
    return posted;
}

} // namespace tst_offline_library_scanner_detail

using namespace tst_offline_library_scanner_detail;

// QTest runs each private slot as a test, and a slot ending in _data fills the table that its
// namesake reads with QFETCH. Tests build their own fixtures, so no files carry over between them.
// What they do share is the process-wide worker pool, so a test that occupies it has to free it
// again.
class TstOfflineLibraryScanner : public QObject {
    Q_OBJECT

private slots:
    void missingRootAddsNothingAndTheScanGoesOn()
    {
        OfflineRootFixture fx;
        // With only a file name given, the record describes episode 1 of "Show" by "Studio", which
        // is where the expected folder text below comes from.
        const auto m = OfflineRootFixture::metadata(QStringLiteral("a.mp4"));
        fx.addMp4(QStringLiteral("a.mp4"));
        // The snapshot is taken once the fixture is complete, so a difference at the end can only
        // come from the scans.
        const auto before = fx.diskState();
        // The missing root comes first, so the entry from the second root appears only if the scan
        // carries on past it.
        const auto r = OfflineLibraryScanner::scan(request({fx.missingRoot(), fx.root()}, {QStringLiteral("a.mp4")}, {m}));
        QCOMPARE(shape(r.folders), QStringList{QStringLiteral("Show / Studio: 1")});
        QVERIFY(r.issues.isEmpty());
        // With no readable root at all, the listed job name is handed back unchanged and raises no
        // missing-file issue, so an unreachable root does not empty the user's list.
        const auto none = OfflineLibraryScanner::scan(request({fx.missingRoot()}, {QStringLiteral("x.velmoradl")}));
        QVERIFY(none.folders.isEmpty());
        QVERIFY(none.issues.isEmpty());
        QCOMPARE(none.downloadedNames, QStringList{QStringLiteral("x.velmoradl")});
        QCOMPARE(fx.diskState(), before);
        QVERIFY(fx.outsideUntouched());
    }

    void jobFoldersByStatus()
    {
        // The episode number identifies each job in the results: 2 is whole, 3 still downloading,
        // 4 lacks a segment, 5 failed and 6 has a cut segment. Jobs 4 and 6 both claim to be
        // completed in their manifests.
        OfflineRootFixture fx;
        const auto done = OfflineRootFixture::metadata(QStringLiteral("done.velmoradl"), QStringLiteral("Show"),
                                                       QStringLiteral("Studio"), 2);
        const auto running = OfflineRootFixture::metadata(QStringLiteral("running.velmoradl"), QStringLiteral("Show"),
                                                          QStringLiteral("Studio"), 3);
        const auto holed = OfflineRootFixture::metadata(QStringLiteral("holed.velmoradl"), QStringLiteral("Show"),
                                                        QStringLiteral("Studio"), 4);
        const auto failed = OfflineRootFixture::metadata(QStringLiteral("failed.velmoradl"), QStringLiteral("Show"),
                                                         QStringLiteral("Studio"), 5);
        fx.addHlsJob(done);
        const QString runningPath = fx.addHlsJob(running, DownloadStatus::downloading);
        // The manifest says completed and names three parts, but one of them is left off the disk.
        // The status alone must not be enough to make the job playable.
        const QString holedPath = fx.addHlsJob(holed, DownloadStatus::completed, 3, {1});
        fx.addHlsJob(failed, DownloadStatus::failed);
        // A completed job whose second segment was cut short (not whole 188-byte packets).
        const auto cut = OfflineRootFixture::metadata(QStringLiteral("cut.velmoradl"), QStringLiteral("Show"),
                                                      QStringLiteral("Studio"), 6);
        const QString cutPath = fx.addHlsJob(cut);
        // 20,000 bytes are 106 packets of 188 bytes plus 72 left over, so the file ends inside a
        // packet. The first byte is the transport stream sync byte 0x47, so the segment still
        // starts like a real one.
        QByteArray cutBytes(20'000, '\0');
        cutBytes[0] = char(0x47);
        {
            // The inner block closes the file, and so flushes it, before the disk snapshot is
            // taken. Otherwise late bytes could look like a write by the scan.
            QFile f(cutPath + QStringLiteral("/segments/000001.ts"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(cutBytes), qint64(cutBytes.size()));
        }
        const auto before = fx.diskState();

        const auto r = OfflineLibraryScanner::scan(request(fx.roots()));
        // The unowned downloading job is in no folder; the holed one shows as failed, not playable.
        QCOMPARE(shape(r.folders), QStringList{QStringLiteral("Show / Studio: 2 4 5 6")});
        // Positions follow the numbers in the shape above: 0 is episode 2, 1 is episode 4, 2 is
        // episode 5 and 3 is episode 6.
        const auto& eps = r.folders.at(0).episodes;
        QCOMPARE(eps.at(0)->job->status, DownloadStatus::completed);
        QCOMPARE(eps.at(1)->job->status, DownloadStatus::failed);
        QCOMPARE(eps.at(1)->job->error.value_or(QString()), QStringLiteral("Downloaded playlist files are missing"));
        QVERIFY(!eps.at(1)->job->isPlayableOnDisk());
        QVERIFY(eps.at(1)->isDirectory);
        // Both jobs that claim completion without having their files are listed, the cut one
        // included. The job already marked failed is not, since there is no status left to
        // correct.
        QCOMPARE(r.completedJobsMissingFiles, (QStringList{cutPath, holedPath}));
        QVERIFY(!eps.at(3)->job->isPlayableOnDisk());
        const QString base = fx.base();
        const QStringList expected{
            issue(DownloadIssueType::brokenHlsFolder, kIncomplete, QStringLiteral("cut.velmoradl"), QStringLiteral("root0/cut.velmoradl")),
            issue(DownloadIssueType::brokenHlsFolder, kIncomplete, QStringLiteral("failed.velmoradl"), QStringLiteral("root0/failed.velmoradl")),
            issue(DownloadIssueType::brokenHlsFolder, kIncomplete, QStringLiteral("holed.velmoradl"), QStringLiteral("root0/holed.velmoradl")),
            issue(DownloadIssueType::brokenHlsFolder, kIncomplete, QStringLiteral("running.velmoradl"), QStringLiteral("root0/running.velmoradl")),
        };
        // Type and title are the same in all four issues, so sorting orders them by file name and
        // the test does not depend on the order the scan reports them in. The whole job,
        // done.velmoradl, has no issue.
        QStringList got = issues(r.issues, base);
        got.sort();
        QCOMPARE(got, expected);
        // The scan itself wrote nothing.
        QCOMPARE(fx.diskState(), before);
        // The failed status seen above exists only in the scan result. The manifest on disk still
        // says completed until markMissingFilesFailed() runs.
        QCOMPARE(OfflineRootFixture::readJob(holedPath)->status, DownloadStatus::completed);

        // The UI side rewrites the listed job as failed, atomically and once.
        QCOMPARE(testsupport::run(OfflineLibraryScanner::markMissingFilesFailed({holedPath, runningPath})), 1);
        // Two paths went in but one rewrite was counted. The manifest is read back from disk to
        // show that the status and error changed while the list of three parts was kept.
        const auto rewritten = OfflineRootFixture::readJob(holedPath);
        QVERIFY(rewritten);
        QCOMPARE(rewritten->status, DownloadStatus::failed);
        QCOMPARE(rewritten->error.value_or(QString()), QStringLiteral("Downloaded playlist files are missing"));
        QCOMPARE(rewritten->parts.size(), 3);
        // The running job was passed in too and keeps its status, because the rewrite applies to
        // completed jobs only.
        QCOMPARE(OfflineRootFixture::readJob(runningPath)->status, DownloadStatus::downloading);
        QVERIFY(!QFileInfo::exists(holedPath + QStringLiteral("/manifest.json.tmp")));
        // Repeating the call counts 0, since the job is no longer completed. The UI can therefore
        // pass the same list again without harm.
        QCOMPARE(testsupport::run(OfflineLibraryScanner::markMissingFilesFailed({holedPath})), 0);
        // A job whose files came back meanwhile stays completed.
        const auto healed = OfflineRootFixture::metadata(QStringLiteral("healed.velmoradl"));
        // This job has all its files although its path is passed as if they were missing. The
        // rewrite has to look at the disk again, because the list from a scan may be out of date
        // by then.
        const QString healedPath = fx.addHlsJob(healed);
        QCOMPARE(testsupport::run(OfflineLibraryScanner::markMissingFilesFailed({healedPath})), 0);
        QCOMPARE(OfflineRootFixture::readJob(healedPath)->status, DownloadStatus::completed);
        QVERIFY(fx.outsideUntouched());
    }

    void duplicatesAcrossTwoRootsMissingAndOrphanFiles()
    {
        // The same file name is put in both roots with different contents, so the duplicate is
        // found by name and not by comparing bytes.
        OfflineRootFixture fx(2);
        const QString name = QStringLiteral("Show [1] Studio.mp4");
        const QString a = fx.addMp4(name, "first", 0);
        const QString b = fx.addMp4(name, "second", 1);
        fx.addMp4(QStringLiteral("stray.mp4"), "x", 1);
        // Of the names involved, the duplicated one is listed and present, gone.mp4 is listed but
        // absent, and stray.mp4 is present but unlisted. That gives one issue of each kind,
        // compared below in the order the scan reports them.
        const auto r = OfflineLibraryScanner::scan(request(fx.roots(), {name, QStringLiteral("gone.mp4")}));
        QCOMPARE(issues(r.issues, fx.base()),
                 (QStringList{issue(DownloadIssueType::orphanFile, kOrphan, QStringLiteral("stray.mp4"), QStringLiteral("root1/stray.mp4")),
                              issue(DownloadIssueType::missingFile, kMissing, QStringLiteral("gone.mp4"), QStringLiteral("-"), QStringLiteral("gone.mp4")),
                              issue(DownloadIssueType::duplicateFile, kDuplicate, name + QStringLiteral(" (2)"), QStringLiteral("-"), QStringLiteral("-"),
                                    QStringLiteral("root0/Show [1] Studio.mp4,root1/Show [1] Studio.mp4"))}));
        // Both duplicates show; the orphan does not.
        QCOMPARE(shape(r.folders), QStringList{QStringLiteral("Show / Studio: 1 1")});
        Q_UNUSED(a);
        Q_UNUSED(b);
    }

    // Files without metadata get their title, label and dub from the name alone: "Show [12]
    // Studio.mp4" gives title Show, label 12 and dub Studio. An empty expected list means that the
    // name cannot be split and the file makes no entry.
    void legacyNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("number") << "Show [12] Studio.mp4" << QStringList{"Show / Studio: 12"};
        QTest::newRow("word label has no number") << "Show [OVA] Studio.mp4" << QStringList{"Show / Studio: OVA(-)"};
        QTest::newRow("upper-case extension") << "Show [3] Studio.MP4" << QStringList{"Show / Studio: 3"};
        // Both kinds of bracket occur, but the last closing one stands before the last opening
        // one, so there is no label between them. Taking the text between the two positions
        // without checking their order would give a negative length.
        QTest::newRow("last ] before last [") << "Show ] x [3.mp4" << QStringList{};
        QTest::newRow("no brackets") << "plain.mp4" << QStringList{};
        // The accent is a separate combining character and has to come out the same way. Composing
        // it into one letter would make the title differ from the expected text.
        QTest::newRow("nfd title") << QString::fromUtf8("Sho\u0301w [2] Studio.mp4") << QStringList{QString::fromUtf8("Sho\u0301w / Studio: 2")};
        QTest::newRow("control and lone surrogate") << (QStringLiteral("S\x01") + QChar(0xD800) + QStringLiteral(" [4] D.mp4"))
                                                    << QStringList{QStringLiteral("S\x01") + QChar(0xD800) + QStringLiteral(" / D: 4")};
    }
    void legacyNames()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, folders);
        OfflineRootFixture fx;
        // Control characters and lone surrogates cannot name a file here: only the stored name
        // carries them, the scan must still compare it without failing.
        const bool storable = !file.contains(QChar(0xD800));
        if (storable)
            fx.addMp4(file);
        // The file is also listed as downloaded. An unlisted one would be reported as an orphan,
        // as stray.mp4 is in the duplicates test, and hide what the name parsing does.
        const auto r = OfflineLibraryScanner::scan(request(fx.roots(), {file}));
        // A name that is only in the list has no file to match, so exactly one missing-file issue
        // must come out.
        if (!storable) {
            QVERIFY(r.folders.isEmpty());
            QCOMPARE(r.issues.size(), 1);
            QCOMPARE(r.issues.at(0).type, DownloadIssueType::missingFile);
            return;
        }
        QCOMPARE(shape(r.folders), folders);
        // This holds for the names that cannot be split as well: a listed plain.mp4 is left out of
        // the library without being reported as a problem.
        QVERIFY(r.issues.isEmpty());
    }

    void legacyWordLabelSortsFirstAndMetadataGroupsApart()
    {
        OfflineRootFixture fx;
        // The names are given as 2, OVA, 1 so that the expected order OVA, 1, 2 cannot come from
        // keeping the input order.
        const QStringList names{QStringLiteral("Show [2] Studio.mp4"), QStringLiteral("Show [OVA] Studio.mp4"),
                                QStringLiteral("Show [1] Studio.mp4")};
        for (const auto& n : names)
            fx.addMp4(n);
        // A job folder with ids lands in its own folder even when title and dub agree.
        fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("j.velmoradl"), QStringLiteral("Show"), QStringLiteral("Studio"), 9));
        const auto r = OfflineLibraryScanner::scan(request(fx.roots(), names));
        // The two folders have the same title and dub, so sorting their texts gives a fixed order:
        // after the shared beginning, "9" sorts before "O".
        QStringList got = shape(r.folders);
        got.sort();
        QCOMPARE(got, (QStringList{QStringLiteral("Show / Studio: 9"), QStringLiteral("Show / Studio: OVA(-) 1 2")}));
    }

    void correctedDownloadedNamesAndStorageForms()
    {
        // One file is on disk with metadata but absent from the names list, and the list holds one
        // job name with no folder. The scan should append the first and leave the second where it
        // is.
        OfflineRootFixture fx;
        const QString display = QStringLiteral("Тест [1] Озвучка.mp4");
        // A file can be known by its display name or by the encoded name it has on disk, and the
        // scan has to treat both as the same file.
        const QString storage = FilenameCodecX::toStorageFileName(display);
        auto m = OfflineRootFixture::metadata(storage, QStringLiteral("Тест"), QStringLiteral("Озвучка"));
        auto listed = OfflineRootFixture::metadata(QStringLiteral("listed.mp4"), QStringLiteral("Тест"), QStringLiteral("Озвучка"), 2);
        fx.addMp4(storage);
        fx.addMp4(QStringLiteral("listed.mp4"));
        const QStringList names{QStringLiteral("keep.velmoradl"), QStringLiteral("listed.mp4")};
        const auto r = OfflineLibraryScanner::scan(request(fx.roots(), names, {m, listed}));
        // Existing names keep their places and the found file goes last, in its storage form. The
        // job name without a folder is neither dropped nor reported as missing.
        QCOMPARE(r.downloadedNames, (QStringList{QStringLiteral("keep.velmoradl"), QStringLiteral("listed.mp4"), storage}));
        QCOMPARE(shape(r.folders), QStringList{QStringLiteral("Тест / Озвучка: 1 2")});
        QVERIFY(r.issues.isEmpty());
        // Listed by its display form: nothing appended.
        const auto again = OfflineLibraryScanner::scan(request(fx.roots(), {display, QStringLiteral("listed.mp4")}, {m, listed}));
        QCOMPARE(again.downloadedNames, (QStringList{display, QStringLiteral("listed.mp4")}));
    }

    void activePathsZeroBytesAndLinks()
    {
        OfflineRootFixture fx;
        const auto a = OfflineRootFixture::metadata(QStringLiteral("a.mp4"));
        const auto job = OfflineRootFixture::metadata(QStringLiteral("queued.velmoradl"), QStringLiteral("Show"), QStringLiteral("Studio"), 2);
        // The returned paths go into the active set below, so both entries exist on disk and are
        // left out only because they are active.
        const QString activeFile = fx.addMp4(QStringLiteral("a.mp4"));
        const QString activeJob = fx.addHlsJob(job);
        // Empty content makes the zero-byte file. It is listed below, so it counts as broken and
        // not as an orphan.
        fx.addMp4(QStringLiteral("Show [3] Studio.mp4"), QByteArray());
        const QStringList names{QStringLiteral("a.mp4"), QStringLiteral("Show [3] Studio.mp4"), QStringLiteral("linked [1] Dub.mp4")};
        const auto before = fx.diskState();
        const auto r = OfflineLibraryScanner::scan(request(fx.roots(), names, {a, job}, {activeFile, activeJob}));
        // The zero-byte managed file shows and is broken; active entries are nowhere; the link
        // (to the sentinel, and to the outside job folder) is neither a file nor a job folder.
        QCOMPARE(shape(r.folders), QStringList{QStringLiteral("Show / Studio: 3")});
        // The scan passes over the active a.mp4, so its listed name finds no file and is reported
        // as missing although the file is on disk. The listed link name ends up the same way,
        // because a link does not count as a file. The active job is not listed and raises
        // nothing.
        QCOMPARE(issues(r.issues, fx.base()),
                 (QStringList{issue(DownloadIssueType::missingFile, kMissing, QStringLiteral("a.mp4"), QStringLiteral("-"), QStringLiteral("a.mp4")),
                              issue(DownloadIssueType::missingFile, kMissing, QStringLiteral("linked [1] Dub.mp4"), QStringLiteral("-"), QStringLiteral("linked [1] Dub.mp4")),
                              issue(DownloadIssueType::brokenFile, kZero, QStringLiteral("Show [3] Studio.mp4"), QStringLiteral("root0/Show [3] Studio.mp4"))}));
        QCOMPARE(fx.diskState(), before);
        QVERIFY(fx.outsideUntouched());
    }

    void hostileManifestsBecomeIssues_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("name");
        const QString unreadable = QStringLiteral("bad.velmoradl: не удалось прочитать данные загрузки");
        QTest::newRow("not json") << QByteArray("{\"id\": ") << unreadable;
        QTest::newRow("array") << QByteArray("[]") << unreadable;
        QTest::newRow("empty") << QByteArray("") << unreadable;
        // "ESCAPE" is a marker, not manifest text. The test replaces it with a real manifest,
        // which needs a fixture and so cannot be built in this table.
        QTest::newRow("part outside the folder") << QByteArray("ESCAPE") << unreadable;
    }
    void hostileManifestsBecomeIssues()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, name);
        OfflineRootFixture fx;
        if (manifest == "ESCAPE") {
            // A whole job whose part path climbs out of its folder.
            const QString good = fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("bad.velmoradl")));
            // The text is taken from a manifest the fixture wrote for a valid job, so the changed
            // part path is the only reason left to reject it.
            QFile f(good + QStringLiteral("/manifest.json"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // From root0/bad.velmoradl/segments the three steps up lead to the job folder, then
            // root0, then the fixture's base folder, so the path ends at base/sentinel.mp4,
            // outside the job and outside the root.
            manifest = f.readAll().replace("/segments/000001.ts", "/segments/../../../sentinel.mp4");
            f.close();
        }
        // For the marker row this replaces the manifest of the job made above. In the other rows
        // the folder is new and holds the broken text.
        const QString folder = fx.addJobFolder(QStringLiteral("bad.velmoradl"), manifest);
        const auto before = fx.diskState();
        const auto r = OfflineLibraryScanner::scan(request(fx.roots()));
        // A job that cannot be read gives no library entry, not even a failed one, and shows up
        // only as an issue on its folder.
        QVERIFY(r.folders.isEmpty());
        QCOMPARE(issues(r.issues, fx.base()),
                 QStringList{issue(DownloadIssueType::brokenHlsFolder, kBroken, name, QStringLiteral("root0/bad.velmoradl"))});
        QCOMPARE(fx.diskState(), before);
        QVERIFY(fx.outsideUntouched());
        Q_UNUSED(folder);
    }

    void messageOrderForSevenEntriesAndForNone()
    {
        OfflineRootFixture fx;
        QStringList names;
        QList<DownloadedEpisodeMetadata> records;
        for (int i = 1; i <= 4; ++i) {
            const QString n = QStringLiteral("e%1.mp4").arg(i);
            fx.addMp4(n);
            records.append(OfflineRootFixture::metadata(n, QStringLiteral("Show"), QStringLiteral("Studio"), i));
        }
        // Three jobs after four files make seven entries, a count that is not a multiple of four,
        // so the last ones fall between two progress messages.
        for (int i = 5; i <= 7; ++i)
            fx.addHlsJob(OfflineRootFixture::metadata(QStringLiteral("j%1.velmoradl").arg(i), QStringLiteral("Show"),
                                                      QStringLiteral("Studio"), i));
        const auto posted = scanPosting(request(fx.roots(), names, records));
        QCOMPARE(posted->order, (QStringList{"listing", "indexing", "indexing", "checking", "result"}));
        // Indexes 0 to 3 are the listing, the two indexing messages and the checking message. The
        // result is recorded separately.
        const auto& p = posted->progress;
        QVERIFY(p.at(0).folders.isEmpty());
        QCOMPARE((QList<int>{p.at(0).processed, p.at(0).total, p.at(0).folderCount, p.at(0).episodeCount}), (QList<int>{0, 0, 0, 0}));
        // The first indexing message comes before any entry is processed and already carries the
        // total of 7. The next follows after 4 entries, and 8 is never reached, so the full count
        // appears first in the checking message.
        QCOMPARE((QList<int>{p.at(1).processed, p.at(1).total, p.at(1).episodeCount}), (QList<int>{0, 7, 0}));
        QCOMPARE((QList<int>{p.at(2).processed, p.at(2).total, p.at(2).folderCount, p.at(2).episodeCount}), (QList<int>{4, 7, 1, 4}));
        // The message posted at 4 is a snapshot: later episodes did not change it.
        QCOMPARE(shape(p.at(2).folders), QStringList{QStringLiteral("Show / Studio: 1 2 3 4")});
        QCOMPARE((QList<int>{p.at(3).processed, p.at(3).episodeCount}), (QList<int>{7, 7}));
        QCOMPARE(shape(posted->result->folders), QStringList{QStringLiteral("Show / Studio: 1 2 3 4 5 6 7")});

        OfflineRootFixture empty;
        // Even with nothing to index, one indexing message with total 0 is posted, so a listener
        // sees the same stages as in a full scan.
        const auto none = scanPosting(request(empty.roots() + QStringList{empty.missingRoot()}));
        QCOMPARE(none->order, (QStringList{"listing", "indexing", "checking", "result"}));
        QCOMPARE(none->progress.at(1).total, 0);
        QVERIFY(none->result->folders.isEmpty());
        // The fixture's links are the only entries: nothing from them.
        QVERIFY(none->result->issues.isEmpty());
    }

    void oneShotAndProgressiveAgree()
    {
        OfflineRootFixture fx(2);
        const auto m1 = OfflineRootFixture::metadata(QStringLiteral("b.mp4"), QStringLiteral("B"), QStringLiteral("D"), 1);
        const auto m2 = OfflineRootFixture::metadata(QStringLiteral("a.velmoradl"), QStringLiteral("A"), QStringLiteral("D"), 2);
        fx.addMp4(QStringLiteral("b.mp4"), "x", 1, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        fx.addHlsJob(m2);
        fx.addMp4(QStringLiteral("A [1] D.mp4"));
        // Both scans get the same request over an unchanged disk, so any difference between the
        // results comes from the way the scan was run.
        const auto req = request(fx.roots(), {QStringLiteral("A [1] D.mp4")}, {m1, m2});
        const auto once = OfflineLibraryScanner::scan(req);
        const auto posted = scanPosting(req);
        QCOMPARE(shape(posted->result->folders), shape(once.folders));
        QCOMPARE(issues(posted->result->issues, fx.base()), issues(once.issues, fx.base()));
        QCOMPARE(posted->result->downloadedNames, once.downloadedNames);
        // Makes sure the comparisons above did not match two empty results. The three folders are
        // B, the A job with ids and the A file known only by its name, which group apart although
        // title and dub agree.
        QCOMPARE(once.folders.size(), 3);
    }

    void workerPoolDeliversInOrderAndAStoppedScanPostsNothingMore()
    {
        OfflineRootFixture fx;
        QList<DownloadedEpisodeMetadata> records;
        for (int i = 1; i <= 40; ++i) {
            const QString n = QStringLiteral("e%1.mp4").arg(i);
            fx.addMp4(n);
            records.append(OfflineRootFixture::metadata(n, QStringLiteral("Show"), QStringLiteral("Studio"), i));
        }
        // The names list is empty, so the files enter the library through their metadata records
        // alone.
        auto port = OfflineLibraryScanner::startProgressive(request(fx.roots(), {}, records));
        // Recording starts when the scan is already on the pool. This relies on messages waiting
        // for this thread's event loop, which first runs in waitUntil(), so the listing message is
        // still seen.
        auto posted = offlinetest::record(*port);
        QVERIFY(testsupport::waitUntil([&] { return posted->result.has_value(); }));
        QCOMPARE(posted->order.first(), QStringLiteral("listing"));
        QCOMPARE(posted->order.mid(posted->order.size() - 2), (QStringList{"checking", "result"}));
        // One message at 0 and one after every fourth entry, 4, 8 and so on up to 40, make 1 + 10
        // = 11.
        QCOMPARE(posted->order.count(QStringLiteral("indexing")), 11);
        QCOMPARE(posted->result->folders.at(0).episodes.size(), 40);

        // Stopped before it runs: the scan ends at its first entry and nothing arrives.
        OfflineLibraryScanReplyPort stopped;
        auto none = offlinetest::record(stopped);
        stopped.stop();
        OfflineLibraryScanner::scanProgressively(request(fx.roots(), {}, records), stopped);
        // Gives any queued message the chance to arrive. Without this the empty list would prove
        // nothing.
        QCoreApplication::processEvents();
        QVERIFY(none->order.isEmpty());

        // Stopped after messages were queued: none of them is delivered.
        OfflineLibraryScanReplyPort late;
        auto lateSeen = offlinetest::record(late);
        OfflineLibraryScanner::scanProgressively(request(fx.roots(), {}, records), late);
        // The scan ran to its end on this thread with no event loop in between, so its messages
        // are still queued here. Stopping the port must also hold back what was posted earlier.
        late.stop();
        QCoreApplication::processEvents();
        QVERIFY(lateSeen->order.isEmpty());

        // The one-shot scan on the pool.
        auto future = OfflineLibraryScanner::startOneShot(request(fx.roots(), {}, records));
        QVERIFY(testsupport::waitUntil([&] { return future.isFinished(); }));
        QCOMPARE(future.result().folders.at(0).episodes.size(), 40);
    }

    void aPortTheWorkerLetsGoLastIsDeletedOnItsOwnThread_data()
    {
        // Chooses which of the two ways to start a scan hands out the port, since both have to
        // give it the same deletion rule.
        QTest::addColumn<bool>("runner");
        QTest::newRow("scanner") << false;
        QTest::newRow("holder's runner") << true;
    }

    void aPortTheWorkerLetsGoLastIsDeletedOnItsOwnThread()
    {
        QFETCH(bool, runner);
        OfflineRootFixture fx;
        fx.addMp4(QStringLiteral("a.mp4"));
        // Every worker busy until the test lets go: the scan starts after the caller dropped its port.
        QSemaphore gate;
        // `busy` counts the blocking tasks that have started and `gate` holds them until released.
        // Both are captured by reference, so they have to outlive the tasks.
        QSemaphore busy;
        for (int i = 0; i < OfflineLibraryWorkers::kMaxThreads; ++i)
            (void)QtConcurrent::run(OfflineLibraryWorkers::pool(), [&] {
                busy.release();
                gate.acquire();
            });
        // Waits until every blocking task is really running. Only then is the scan started below
        // sure to stay queued while the test drops its port.
        QVERIFY(busy.tryAcquire(OfflineLibraryWorkers::kMaxThreads, 10'000));
        DefaultOfflineLibraryScanRunner holderRunner;
        OfflineLibraryScanReplyPortPtr port = runner ? holderRunner.startProgressive(request(fx.roots()))
                                                     : OfflineLibraryScanner::startProgressive(request(fx.roots()));
        QThread* deletedOn = nullptr;
        bool deleted = false;
        // The direct connection runs the lambda on whichever thread destroys the port, which is
        // what is being tested. A queued one would be tied to the port's own thread and could not
        // show the difference.
        QObject::connect(port.get(), &QObject::destroyed, port.get(), [&] {
            deletedOn = QThread::currentThread();
            deleted = true;
        }, Qt::DirectConnection);
        // The caller's reference goes first, while the scan is still queued, so the worker's side
        // is left holding the last one.
        port.reset();
        gate.release(OfflineLibraryWorkers::kMaxThreads);
        // After this the scan has finished and let go of the port. What remains is the deletion,
        // which is expected to wait on this thread.
        QVERIFY(OfflineLibraryWorkers::pool()->waitForDone(10'000));
        QVERIFY(testsupport::waitUntil([&] {
            // Deferred deletions are asked for by type, because processing ordinary events outside
            // a running event loop leaves them in the queue.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return deleted;
        }));
        QVERIFY(deletedOn == QThread::currentThread()); // (a worker thread may be gone: no QCOMPARE)
    }

    void scannedFolderBecomesALibraryFolder()
    {
        OfflineRootFixture fx;
        auto m = OfflineRootFixture::metadata(QStringLiteral("a.velmoradl"));
        // A fixed time in UTC, so that the comparison with the folder's last usage date does not
        // depend on the machine's time zone.
        m.lastWatchedAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
        const QString path = fx.addHlsJob(m);
        const auto r = OfflineLibraryScanner::scan(request(fx.roots()));
        QCOMPARE(r.folders.size(), 1);
        const AnimeFolderPtr folder = OfflineLibraryScanner::toAnimeFolder(r.folders.at(0));
        // The two dates have different sources: last usage comes from the watch time in the
        // metadata, last download from the modification time the scan recorded.
        QCOMPARE(folder->lastUsageDate, *m.lastWatchedAt);
        QCOMPARE(folder->lastDownloadDate, r.folders.at(0).lastModified);
        QCOMPARE(folder->episodes.size(), 1);
        QVERIFY(folder->episodes.at(0)->file.filePath() == path);
        QVERIFY(OfflineLibrary::isPlayable(*folder->episodes.at(0)));
        // For a job the episode's file is the folder itself, but playback needs the playlist
        // inside it.
        QCOMPARE(OfflineLibrary::playbackPath(*folder->episodes.at(0)), path + QStringLiteral("/playlist.m3u8"));
        QCOMPARE(folder->animeId, std::optional<qint64>(10));
    }
};

// The GUI-less main still creates a QCoreApplication, which the queued messages and deferred
// deletions need, but no display. The .moc include below is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TstOfflineLibraryScanner)
#include "tst_offline_library_scanner.moc"
