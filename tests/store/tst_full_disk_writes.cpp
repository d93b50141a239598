// velmora-test: smallfs
// Whole-file writes on a full disk (a small tmpfs filled up): the atomic writer and the preference
// store on it keep the previous file whole, leave no temporary file behind and write once space is
// back.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include "support/small_fs.h"
#include "support/task_runner.h"
#include "utils/atomic_file.h"
#include "utils/key_value_store.h"

namespace full_disk_writes_detail {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace full_disk_writes_detail

using namespace full_disk_writes_detail;

class TestFullDiskWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { VELMORA_REQUIRE_SMALL_FS(); }

    void aWriteThatDoesNotFitKeepsWhatTheFileHeld_data()
    {
        QTest::addColumn<QByteArray>("before"); // empty: no file before
        QTest::addColumn<qint64>("free");       // bytes left free (less than a page more)
        QTest::addColumn<int>("size");          // bytes of the new content
        const QByteArray old = "{\n    \"theme_key\": 1\n}\n";
        QTest::newRow("disk full, text small enough to wait in the write buffer") << old << qint64(0) << 300;
        QTest::newRow("disk full, no file before") << QByteArray() << qint64(0) << 300;
        QTest::newRow("a few pages free, text larger than them") << old << qint64(3 * 4096) << 64 * 1024;
    }

    void aWriteThatDoesNotFitKeepsWhatTheFileHeld()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, free);
        QFETCH(int, size);
        const QString folder = testsupport::smallFsFolder();
        const QString path = folder + "/store.json";
        if (!before.isEmpty())
            QVERIFY(AtomicFile::write(path, before));
        const QByteArray next(size, 'n');
        testsupport::DiskFiller filler;
        QVERIFY(filler.leaveFree(free));

        QString error;
        QVERIFY(!AtomicFile::write(path, next, &error));
        QVERIFY2(error.contains("No space left on device"), qPrintable(error));
        QCOMPARE(readAll(path), before);
        QCOMPARE(QFile::exists(path), !before.isEmpty());
        QCOMPARE(entries(folder), before.isEmpty() ? QStringList() : QStringList{"store.json"}); // no temporary file

        filler.release();
        QVERIFY2(AtomicFile::write(path, next, &error), qPrintable(error));
        QCOMPARE(readAll(path), next);
        QCOMPARE(entries(folder), QStringList{"store.json"});
    }

    // The preference store's change that the full disk refused stays pending and lands once there
    // is space; the file on disk is the previous one meanwhile.
    void thePreferenceStoreKeepsItsFileOnAFullDisk()
    {
        const QString folder = testsupport::smallFsFolder();
        const QString path = folder + "/prefs.json";
        {
            KeyValueStore store(path);
            QVERIFY(store.open());
            QVERIFY(QCoro::waitFor(store.set("theme_key", 1)));
        }
        const QByteArray before = readAll(path);
        QVERIFY(KeyValueStore::readEntries(before));
        testsupport::DiskFiller filler;
        QVERIFY(filler.leaveFree(0));

        KeyValueStore store(path);
        QVERIFY(store.open());
        QVERIFY(!QCoro::waitFor(store.set("preferred_quality_key", "best")));
        QCOMPARE(readAll(path), before);
        QCOMPARE(entries(folder), QStringList{"prefs.json"});

        filler.release();
        QVERIFY(store.flush());
        const auto written = KeyValueStore::readEntries(readAll(path));
        QVERIFY(written);
        QCOMPARE(written->value("theme_key").toInt(), 1);
        QCOMPARE(written->value("preferred_quality_key").toString(), QString("best"));
    }
};

QTEST_GUILESS_MAIN(TestFullDiskWrites)
#include "tst_full_disk_writes.moc"
