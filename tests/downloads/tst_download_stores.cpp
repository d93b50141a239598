// velmora-test: timeout=120
// The download stores and names (name equivalence, the metadata and pending-job lists, display
// and storage names of long titles), the episode previews (local copies over a loopback image
// server, hostile preview values), the source restorer over the fake backend, and the recovery of
// jobs cut off by a quit or a kill.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include "downloads/logic/download_source_restorer.h"
#include "downloads/logic/download_storage_service.h"
#include "downloads/logic/episode_preview_downloader.h"
#include "downloads/logic/job_folder_registry.h"
#include "downloads/logic/pending_download_recovery.h"
#include "downloads/models/download_error.h"
#include "download_test_util.h"
#include "queue_fixture.h"
#include "support/fake_backend.h"
#include "support/fake_cdn.h"
#include "support/test_ca.h"
#include "utils/filename_codec.h"

using namespace dltest;
using testsupport::FakeAnswer;

// Checks what keeps downloads recognizable and recoverable between runs: name matching and
// shortening, the lists kept in preferences, preview files, renewed source links, and job
// manifests left unfinished. Names tie these together, since one download may appear in storage
// form, display form or another Unicode composition and must still be found. Tests touching the
// shared preferences build a QueueFixture first, and file work happens mostly in temporary
// folders. The recovery tests save manifests, register their folders, run the recovery and read
// the manifests back from disk.
Q_DECLARE_METATYPE(EpisodeQuality)

namespace tst_download_stores_detail {

// Turns a display name into its storage form, so a test can offer either form to code that must
// treat both as one download.
QString storageOf(const QString& name)
{
    return FilenameCodecX::toStorageFileName(name);
}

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

// The number is 1 whatever the id is, so a lookup that confused the two would show: the restorer
// tests use id 3.
QJsonObject episode(qint64 id, const QJsonObject& links)
{
    QJsonObject e{{"id", id}, {"animeId", 1}, {"name", "Эпизод"}, {"number", 1}, {"isMovie", false},
                  {"isSpecial", false}, {"studioId", 2}};
    for (auto it = links.begin(); it != links.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

} // namespace tst_download_stores_detail

using namespace tst_download_stores_detail;

// Stores built without an argument all work on the one shared preference store, which is why tests
// create them as temporaries and still see earlier entries.
class TestDownloadStores : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::trustTestCa(); }

    // ---- names -------------------------------------------------------------------------------

    void sameDownloadName_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // Holds ё and й, which change under form D, as well as a space and brackets, so both the
        // encoding and the composition have something to act on.
        const QString cyr = QStringLiteral("Тёмный [3] Vost.mp4");
        QTest::newRow("identical") << cyr << cyr << true;
        QTest::newRow("storage form vs display form") << storageOf(cyr) << cyr << true;
        QTest::newRow("NFD vs NFC") << cyr.normalized(QString::NormalizationForm_D) << cyr << true;
        // Two differences at once: the storage form encodes decomposed text, so composition has to
        // be evened out after decoding, not before.
        QTest::newRow("storage of NFD vs display NFC") << storageOf(cyr.normalized(QString::NormalizationForm_D)) << cyr << true;
        // One digit apart, so the match must not be loose enough to ignore the episode number.
        QTest::newRow("another episode") << QStringLiteral("Тёмный [4] Vost.mp4") << cyr << false;
        QTest::newRow("ascii vs ascii") << "a.mp4" << "b.mp4" << false;
    }

    void sameDownloadName()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(DownloadMetadataStore::sameDownloadName(a, b), same);
        // Callers may pass the stored and the displayed name in either order, so the comparison
        // has to be symmetric.
        QCOMPARE(DownloadMetadataStore::sameDownloadName(b, a), same);
    }

    void displayNameCutsAtFiftySixUnitsAndNeverSplitsAPair()
    {
        // The slash and the colon vanish, the space stays, and the result ends in a space because
        // the dub label is appended straight after it.
        QCOMPARE(buildEpisodeDisplayName("A/B: C", "3"), QString("AB C [3] "));
        const QString seventy(70, QChar(u'я'));
        QCOMPARE(buildEpisodeDisplayName(seventy, "1"), QString(56, QChar(u'я')) + " [1] ");
        // 55 letters then an emoji: the 56-unit cut would keep half of it.
        const QString emoji = QString(55, QChar('x')) + QString::fromUtf8("😀") + "tail";
        const QString cut = buildEpisodeDisplayName(emoji, "1");
        // The emoji takes UTF-16 units 55 and 56, counted from zero. Cutting at 56 would keep only
        // its first half, so the cut moves back to 55.
        QCOMPARE(cut, QString(55, QChar('x')) + " [1] ");
        QVERIFY(!cut.at(54).isHighSurrogate());
        // The Kodik queue label: five units, four when the fifth opens a pair.
        QCOMPARE(buildKodikQueueLabel("AniDUB Studio"), QString("AniDU"));
        QCOMPARE(buildKodikQueueLabel("Abcd" + QString::fromUtf8("😀") + "x"), QString("Abcd"));
        QCOMPARE(buildKodikQueueLabel("Ab"), QString("Ab"));
    }

    void aLongCyrillicFilmTitleStaysUnderTheNameLimitAndIsStillMatched()
    {
        // 150 Cyrillic letters are 300 bytes in UTF-8, already past a 255-byte file name before
        // any encoding.
        const QString film = QString(150, QChar(u'ж'));
        const EpisodeFileNames names = buildSingleFileNames(QStringLiteral("Очень длинное аниме"), film, "Vost");
        // The limit counts bytes, not characters, since that is what common file systems restrict.
        QVERIFY(names.storageName.toUtf8().size() <= kMaxStorageNameBytes);
        // The stored name also has to leave room for these endings. The longer one, ".velmoradl",
        // takes 10 bytes, so the name itself may use at most 245.
        for (const QString& suffix : {".velmoradl", ".part"})
            QVERIFY((names.storageName + suffix).toUtf8().size() <= 255);
        // A preview name adds an underscore, a 64-bit number of up to 20 digits and ".webp" to the
        // cleaned name: up to 26 bytes.
        const QString preview = EpisodePreviewDownloader::safeFileName(names.storageName, "https://img.example/p.webp") + ".webp";
        // Building the names twice must give the same result, because a later lookup rebuilds them
        // instead of remembering them.
        QVERIFY(preview.toUtf8().size() <= 255);
        // The dialog builds the same names; the stored one is found under its display form.
        QCOMPARE(buildSingleFileNames(QStringLiteral("Очень длинное аниме"), film, "Vost").storageName, names.storageName);
        QVERIFY(DownloadMetadataStore::sameDownloadName(names.storageName, names.displayName + "Vost.mp4"));
        // The title is shortened before it is encoded, so decoding gives back exactly the
        // shortened display name with the label and extension.
        QCOMPARE(FilenameCodecX::toDisplayFileName(names.storageName), names.displayName + "Vost.mp4");
        // A short label is left whole.
        QCOMPARE(buildSingleFileNames("Тест", "3", "Vost").displayName, QString("Тест [3] "));
        // Wide characters in both parts still fit.
        const EpisodeFileNames wide = buildSingleFileNames(QString(60, QChar(u'漢')), QString(80, QChar(u'字')), "Vost");
        // These characters take 3 bytes each, so the two parts hold 180 and 240 bytes before
        // encoding.
        QVERIFY(wide.storageName.toUtf8().size() <= kMaxStorageNameBytes);
        // A name cut in the middle of its encoded part would no longer decode, so fitting the
        // limit is not enough.
        QVERIFY(FilenameCodecX::tryDecodeLossless(wide.storageName).has_value());
    }

    // ---- stores ------------------------------------------------------------------------------

    void metadataStoreOperations()
    {
        QueueFixture fx;
        DownloadMetadataStore store;
        const QString display = QStringLiteral("Тест [1] Vost.mp4");
        store.addDownloadedEpisode(storageOf(display));
        store.addDownloadedEpisode(display); // same download
        store.addDownloadedEpisode(display.normalized(QString::NormalizationForm_D));
        // Three spellings of one download leave one entry, and it is the first one added.
        QCOMPARE(store.downloadedEpisodes(), QStringList{storageOf(display)});
        store.addDownloadedEpisode("other.mp4");
        // Removal by the display form must find the entry kept in storage form.
        store.removeDownloadedEpisode(display);
        QCOMPARE(store.downloadedEpisodes(), QStringList{"other.mp4"});

        // Junk in the list is skipped on reading and kept on writing.
        spawn(SharedPrefs::instance().setDownloadedEpisodeMetadata({"not json", "{\"fileName\":1}"}));
        // One entry is not JSON and the other has a number where the file name belongs; neither
        // may turn into a record.
        QVERIFY(store.metadataRecords().isEmpty());
        DownloadedEpisodeMetadata a = metadata(display);
        store.saveMetadata(a);
        DownloadedEpisodeMetadata replaced = metadata(storageOf(display)); // same display form
        replaced.episodeName = "новое";
        store.saveMetadata(replaced);
        store.saveMetadata(metadata("other.mp4"));
        // Two junk entries, the replaced record and "other.mp4" make 4. Had the second save been
        // appended instead of replacing the first, there would be 5.
        QCOMPARE(store.rawMetadata().size(), 4);
        QCOMPARE(store.rawMetadata().mid(0, 2), (QStringList{"not json", "{\"fileName\":1}"}));
        const auto records = store.metadataRecords();
        QCOMPARE(records.size(), 2);
        // The replacement takes the place of the old record, so it stays ahead of "other.mp4".
        QCOMPARE(records.at(0).episodeName, QString("новое"));
        const auto removed = store.removeMetadataForFile(display);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(store.metadataRecords().size(), 1);
        // 4 entries less the removed one: the junk must survive a removal as well.
        QCOMPARE(store.rawMetadata().size(), 3);
        // A second store sees the same lists at once.
        QCOMPARE(DownloadMetadataStore().downloadedEpisodes(), QStringList{"other.mp4"});
        // Written to disk.
        QVERIFY(SharedPrefs::instance().flush());
        // Reads the file itself, past the in-memory lists, so the flush has to succeed first.
        QVERIFY(readAll(SharedPrefs::instance().storeFilePath()).contains("other.mp4"));
    }

    void queueStoreComparesByComposition()
    {
        QueueFixture fx;
        DownloadQueueStore store;
        const QString composed = QStringLiteral("/root/Тёмный.velmoradl");
        const QString decomposed = composed.normalized(QString::NormalizationForm_D);
        // Guards the test itself: if both spellings were equal, the checks below would pass
        // without proving anything.
        QVERIFY(composed != decomposed);
        store.add(decomposed);
        store.add(composed);
        QCOMPARE(store.paths(), QStringList{decomposed}); // stored as given
        QVERIFY(store.contains(composed));
        store.add("/root/b");
        // The composed path must remove the entry whatever spelling it was stored under, or a
        // finished job would stay in the pending list.
        store.remove(composed);
        QCOMPARE(store.paths(), QStringList{"/root/b"});
    }

    void storesWithoutAnOpenPreferenceStoreReadEmpty()
    {
        testsupport::FakeSecureStore secure;
        auto storage = secure.storage();
        testsupport::TempDir dir;
        SharedPrefs prefs(*storage, dir.path()); // never opened
        DownloadQueueStore queue(&prefs);
        // Adding to a store that was never opened must be dropped quietly; the read below shows
        // that nothing is kept in memory either.
        queue.add("/a");
        QVERIFY(queue.paths().isEmpty());
        DownloadMetadataStore meta(&prefs);
        meta.saveMetadata(metadata());
        QVERIFY(meta.metadataRecords().isEmpty());
    }

    // ---- previews ----------------------------------------------------------------------------

    void previewNamesAreStable()
    {
        // The first 8 bytes of SHA-1("https://img.example/a.png") as unsigned decimal: the same in
        // every process (a per-process seeded hash would not find the saved file again).
        const QByteArray sha = QCryptographicHash::hash("https://img.example/a.png", QCryptographicHash::Sha1);
        // The byte order is fixed as big-endian, so the number does not depend on the machine.
        QCOMPARE(EpisodePreviewDownloader::stableHash("https://img.example/a.png"), qFromBigEndian<quint64>(sha.constData()));
        // The space and the opening bracket together become one underscore, the closing bracket
        // another, and the dot stays. The last underscore separates the name from the hash of the
        // address.
        QCOMPARE(EpisodePreviewDownloader::safeFileName("ru_0KLQtdGB0YI [3].mp4", "u"),
                 QString("ru_0KLQtdGB0YI_3_.mp4_") + QString::number(EpisodePreviewDownloader::stableHash("u")));
    }

    void previewExtension_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ext");
        QTest::newRow("upper-case PNG") << "https://i.example/x/P.PNG" << "png";
        // The query is not part of the extension: "webp?x=1" must still give webp.
        QTest::newRow("webp") << "https://i.example/p.webp?x=1" << "webp";
        // An extension outside the known ones falls back to jpg, as do a missing one and the empty
        // one after a trailing dot.
        QTest::newRow("gif") << "https://i.example/p.gif" << "jpg";
        QTest::newRow("none") << "https://i.example/p" << "jpg";
        QTest::newRow("trailing dot") << "https://i.example/p." << "jpg";
    }

    void previewExtension()
    {
        QFETCH(QString, address);
        QFETCH(QString, ext);
        QCOMPARE(EpisodePreviewDownloader::extensionOf(address), ext);
    }

    void isLocalPreviewPath_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("local");
        const QString root = "/home/u/Documents";
        const QString good = root + "/.episode_previews/anime_1_studio_2_episode_3_hd_lib.velmoradl_123.jpg";
        QTest::newRow("a saved preview") << good << true;
        // Backslashes count as separators, so the same path written the Windows way is still
        // recognized.
        QTest::newRow("written with backslashes") << QString(good).replace('/', '\\') << true;
        QTest::newRow("web address") << "https://x.example/.episode_previews/a_1.jpg" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("another root") << "/etc/.episode_previews/a_1.jpg" << false;
        QTest::newRow("climbing out") << root + "/.episode_previews/../../../etc/a_1.jpg" << false;
        // Once cleaned, this path would point straight into the previews folder. It is refused all
        // the same, so a ".." is rejected as written, not resolved.
        QTest::newRow("climbing in the folder part") << root + "/x/../.episode_previews/a_1.jpg" << false;
        // Only files directly in the previews folder qualify.
        QTest::newRow("deeper") << root + "/.episode_previews/sub/a_1.jpg" << false;
        QTest::newRow("not our name") << root + "/.episode_previews/passwd" << false;
        // The name has the right shape up to the extension, so this row fails on the extension
        // alone.
        QTest::newRow("wrong extension") << root + "/.episode_previews/a_1.sh" << false;
        QTest::newRow("file URL") << "file://" + good << false;
        // The folder and the file name both look right here; only the root is wrong, so matching
        // on the folder name is not enough.
        QTest::newRow("the old loose rule") << "/tmp/x/.episode_previews/a_1.jpg" << false;
    }

    void isLocalPreviewPath()
    {
        QFETCH(QString, value);
        QFETCH(bool, local);
        // The allowed roots are passed in, which keeps the result independent of the folders on
        // the machine running the test.
        QCOMPARE(EpisodePreviewDownloader::isLocalPreviewPath(value, {"/home/u/Documents"}), local);
    }

    void previewIsSavedOnceAndFoundAgain()
    {
        testsupport::FakeCdn cdn;
        testsupport::TempDir root;
        // The length is given as 8: one byte for the escape, three letters and four dots. The
        // escape ends before P because P is not a hex digit.
        cdn.serveText("/p/Shot.PNG", QByteArray("\x89PNG....", 8), "image/png");
        const QString address = cdn.url("/p/Shot.PNG").toString();
        const auto saved = testsupport::run(EpisodePreviewDownloader::download(address, root.path(), "ep 1.mp4"));
        // There are two optional layers, one from the runner and one from the download, and both
        // must hold a value before the double dereference below.
        QVERIFY(saved && *saved);
        const QString expected = EpisodePreviewDownloader::previewPath(root.path(), "ep 1.mp4", address);
        QCOMPARE(**saved, expected);
        QVERIFY(expected.endsWith(".png"));
        QCOMPARE(readAll(expected), QByteArray("\x89PNG....", 8));
        // No partial file may stay behind once the preview has its final name.
        QVERIFY(!QFileInfo::exists(expected + ".part"));
        // The path that download() produces must pass the check applied to stored preview values,
        // or a saved preview would not be accepted later.
        QVERIFY(EpisodePreviewDownloader::isLocalPreviewPath(**saved, {root.path()}));
        const auto again = testsupport::run(EpisodePreviewDownloader::download(address, root.path(), "ep 1.mp4"));
        QCOMPARE(**again, expected);
        // The second call finds the saved file, so the server has seen one request in total.
        QCOMPARE(cdn.count("/p/Shot.PNG"), 1);
    }

    void badPreviewAnswersLeaveTheAddress_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("404") << "404";
        QTest::newRow("html page") << "html";
        QTest::newRow("empty body") << "empty";
        // This body does not end by itself, so the download has to give up on its own for the test
        // to finish.
        QTest::newRow("endless body") << "endless";
        QTest::newRow("file scheme") << "file";
    }

    void badPreviewAnswersLeaveTheAddress()
    {
        QFETCH(QString, kind);
        testsupport::FakeCdn cdn;
        testsupport::TempDir root;
        // Starts from an answer that looks like a proper image; the branches below then spoil it
        // for each case except "file", which changes the address instead.
        FakeAnswer answer = FakeAnswer::withStatus(200, "img");
        answer.headers = {{"Content-Type", "image/jpeg"}};
        if (kind == "404")
            answer = FakeAnswer::withStatus(404, "missing");
        else if (kind == "html")
            answer.body = "<html>login</html>", answer.headers = {{"Content-Type", "text/html"}};
        else if (kind == "empty")
            answer = FakeAnswer::withStatus(200);
        else if (kind == "endless")
            answer = FakeAnswer::endlessBody(QByteArray(64 * 1024, 'x')), answer.headers = {{"Content-Type", "image/jpeg"}};
        cdn.scriptAnswers("/p/a.jpg", {answer});
        const QString address = kind == "file" ? "file:///etc/passwd" : cdn.url("/p/a.jpg").toString();
        // The runner gets a wider time limit here because the endless body has to be cut off
        // first.
        const auto got = testsupport::run(EpisodePreviewDownloader::download(address, root.path(), "e"), 60000);
        QVERIFY(got && *got);
        // A failed preview is not an error: the caller gets the original address back and can go
        // on using it.
        QCOMPARE(**got, address);
        const QDir previews(root.path() + "/.episode_previews");
        // Hidden files are listed too, so a leftover partial or dot file would be noticed. The
        // folder itself may or may not have been created.
        QVERIFY(!previews.exists() || previews.entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // ---- restorer ----------------------------------------------------------------------------

    void restorerChoosesTheLink_data()
    {
        QTest::addColumn<int>("sourceType"); // 0 direct, 1 kodik
        QTest::addColumn<EpisodeQuality>("quality");
        QTest::addColumn<QJsonObject>("links");
        QTest::addColumn<QString>("expected"); // "" = the empty-link error
        const QJsonObject hdOnly{{"hd", "https://c/hd.m3u8"}};
        const QJsonObject all{{"sd", "https://c/sd.m3u8"}, {"hd", "https://c/hd.m3u8"}, {"fhd", "https://c/fhd.m3u8"}};
        // A direct job whose quality has no link moves to another one: sd is missing here, so hd
        // is taken.
        QTest::newRow("sd takes hd when alone") << 0 << EpisodeQuality::sd << hdOnly << "https://c/hd.m3u8";
        QTest::newRow("fhd takes fhd") << 0 << EpisodeQuality::fhd << all << "https://c/fhd.m3u8";
        // The answer has links for sd, hd and fhd, but none of them may stand in for microSd, so
        // the restore fails.
        QTest::newRow("microSd has none") << 0 << EpisodeQuality::microSd << all << "";
        // For Kodik the saved quality does not decide: the job asks for fhd and fhd is on offer,
        // yet hd comes first. The next row shows fhd used when it is the only link.
        QTest::newRow("kodik takes hd first") << 1 << EpisodeQuality::fhd << all << "https://c/hd.m3u8";
        QTest::newRow("kodik falls to fhd") << 1 << EpisodeQuality::sd << QJsonObject{{"fhd", "https://c/f"}} << "https://c/f";
    }

    void restorerChoosesTheLink()
    {
        QFETCH(int, sourceType);
        QFETCH(EpisodeQuality, quality);
        QFETCH(QJsonObject, links);
        QFETCH(QString, expected);
        QueueFixture fx;
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        backend.setAnswer("Episode", FakeAnswer::json(episodesJson({episode(3, links)}, "198.51.100.7")));
        testsupport::TempDir root;
        // The empty source link is what makes the restorer ask the backend; a job that still has
        // its link is returned without a request.
        DownloadJob job = hlsJob(root.filePath("j.velmoradl"), QString());
        job.sourceType = sourceType ? DownloadSourceType::kodik : DownloadSourceType::direct;
        job.selectedQuality = quality;
        DownloadSourceRestorer restorer;
        const auto out = dltest::runCaptured(restorer.restore(job));
        if (expected.isEmpty()) {
            QCOMPARE(out.error, QString("Пустая ссылка на источник для эпизода 3"));
            return;
        }
        QVERIFY2(out.value, qPrintable(out.error));
        QCOMPARE(out.value->sourceLink, expected);
        // The address comes from the same answer as the link, and both are put into the job
        // together.
        QCOMPARE(out.value->serverSideIp, std::optional<QString>("198.51.100.7"));
        // The new link must also reach the manifest on disk, not just the returned job, so that it
        // survives a restart.
        QCOMPARE(DownloadJob::readFromDirectorySync(job.folderName)->sourceLink, expected);
    }

    void restorerFailsForAMissingEpisodeAndLeavesALinkedJob()
    {
        QueueFixture fx;
        testsupport::FakeBackend backend;
        testsupport::pointApiAt(backend);
        // The answer is valid but holds only episode 99, while the job wants episode 3; this is a
        // different failure from an episode with an empty link.
        backend.setAnswer("Episode", FakeAnswer::json(episodesJson({episode(99, {{"hd", "x"}})})));
        testsupport::TempDir root;
        DownloadJob job = hlsJob(root.filePath("j.velmoradl"), QString());
        DownloadSourceRestorer restorer;
        QCOMPARE(dltest::runCaptured(restorer.restore(job)).error,
                 QString("Не удалось восстановить эпизод 3 для возобновления загрузки"));
        // The backend still has no episode 3, so success from here on can only come from the link
        // already in the job.
        job.sourceLink = "https://kept/e.m3u8";
        const int before = backend.count("Episode");
        QCOMPARE(dltest::runCaptured(restorer.restore(job)).value->sourceLink, QString("https://kept/e.m3u8"));
        QCOMPARE(backend.count("Episode"), before);
        // Neither the failed restore nor the one that had nothing to do may write a manifest.
        QVERIFY(!QFileInfo::exists(job.folderName + "/manifest.json"));
    }

    // ---- jobs cut off by the end of the process ----------------------------------------------

    void interruptedJobsAreWrittenCanceledAtStart()
    {
        QueueFixture fx;
        testsupport::TempDir root;
        QStringList folders;
        // The order matters: the two unfinished states come first, and the checks below use the
        // same indexes, 0 and 1 for rewritten jobs, 2 and 3 for untouched ones.
        const QList<DownloadStatus> states{DownloadStatus::downloading, DownloadStatus::queued,
                                           DownloadStatus::failed, DownloadStatus::completed};
        for (int i = 0; i < states.size(); ++i) {
            DownloadJob job = hlsJob(root.filePath(QString("j%1.velmoradl").arg(i)), "https://c/e.m3u8");
            job.status = states[i];
            QVERIFY(testsupport::run(job.save()));
            DownloadQueueStore().add(job.folderName);
            folders << job.folderName;
        }
        // Registered but never created, as if the folder had been deleted by hand.
        DownloadQueueStore().add(root.filePath("missing.velmoradl"));
        writeFile(root.filePath("junk.velmoradl/manifest.json"), "{not json");
        DownloadQueueStore().add(root.filePath("junk.velmoradl"));
        // A manifest that links to a running job's manifest elsewhere is not read (nor rewritten).
        DownloadJob outside = hlsJob(root.filePath("outside/o.velmoradl"), "https://c/e.m3u8");
        // This job is not registered itself, so the recovery could reach it only through the link
        // made below. Its running status would qualify it for a rewrite.
        outside.status = DownloadStatus::downloading;
        QVERIFY(testsupport::run(outside.save()));
        QDir().mkpath(root.filePath("linked.velmoradl"));
        QVERIFY(QFile::link(outside.folderName + "/manifest.json", root.filePath("linked.velmoradl/manifest.json")));
        DownloadQueueStore().add(root.filePath("linked.velmoradl"));
        const auto rewritten = testsupport::run(PendingDownloadRecovery::cancelInterruptedJobs());
        // Only the downloading and the queued job count. The missing folder, the broken manifest
        // and the linked one add nothing.
        QCOMPARE(rewritten, std::optional<int>(2));
        for (int i = 0; i < 2; ++i) {
            const auto job = DownloadJob::readFromDirectorySync(folders[i]);
            QCOMPARE(job->status, DownloadStatus::canceled);
            // The rewritten job carries the engine's cancel text as its error, not just the
            // status.
            QCOMPARE(job->error, std::optional<QString>(DownloadEngine::kCanceledText));
        }
        QCOMPARE(DownloadJob::readFromDirectorySync(folders[2])->status, DownloadStatus::failed);
        QCOMPARE(DownloadJob::readFromDirectorySync(folders[3])->status, DownloadStatus::completed);
        QCOMPARE(readAll(root.filePath("junk.velmoradl/manifest.json")), QByteArray("{not json"));
        // Looking at a missing job must not create its folder.
        QVERIFY(!QDir(root.filePath("missing.velmoradl")).exists());
        // Saving over the link could have replaced it with a regular file, so the link itself is
        // checked as well as its target.
        QVERIFY(QFileInfo(root.filePath("linked.velmoradl/manifest.json")).isSymLink());
        // Every entry has ended now: the pending list is empty.
        QCOMPARE(DownloadQueueStore().paths(), QStringList());
        QCOMPARE(DownloadJob::readFromDirectorySync(outside.folderName)->status, DownloadStatus::downloading);
    }

    void theQuitWritesRunningJobsCanceled()
    {
        QueueFixture fx;
        testsupport::TempDir root;
        DownloadJob running = hlsJob(root.filePath("run.velmoradl"), "https://c/e.m3u8");
        running.status = DownloadStatus::downloading;
        QVERIFY(testsupport::run(running.save()));
        DownloadJob idle = hlsJob(root.filePath("idle.velmoradl"), "https://c/e.m3u8");
        // Both manifests say downloading, so the status cannot tell the jobs apart; only the
        // folder registry can.
        idle.status = DownloadStatus::downloading;
        QVERIFY(testsupport::run(idle.save()));
        // Holding the folder in the registry marks the job as running in this process.
        QVERIFY(JobFolderRegistry::tryAcquire(running.folderName));
        PendingDownloadRecovery::cancelRunningJobsSync();
        // Released only after the call, since a job released earlier would look idle and be
        // skipped. Leaving it held would keep the folder taken for the rest of the process.
        JobFolderRegistry::release(running.folderName);
        QCOMPARE(DownloadJob::readFromDirectorySync(running.folderName)->status, DownloadStatus::canceled);
        QCOMPARE(DownloadJob::readFromDirectorySync(idle.folderName)->status, DownloadStatus::downloading);
    }

    void theDownloadRootIsTheDocumentsFolderAndTheAppDataFolderIsRead()
    {
        const auto root = testsupport::run(DownloadStorageService::findLocalPath());
        QVERIFY(root && *root);
        QCOMPARE(**root, QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QVERIFY(QDir(**root).exists());
        // Downloads are written to the documents folder; the library also reads the app data folder, after it.
        const QString appData = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // Makes sure the two locations really differ here, so the order checked next means
        // something.
        QVERIFY(appData != **root);
        QCOMPARE(DownloadStorageService::downloadRoots(), (QStringList{**root, appData}));
        // The call finishes but yields no figure: the outer optional holds a value and the inner
        // one is empty. Callers must be ready for free space that is unknown.
        QCOMPARE(*testsupport::run(DownloadStorageService::availableBytes(**root)), std::optional<qint64>());
    }
};

QTEST_MAIN(TestDownloadStores)
#include "tst_download_stores.moc"
