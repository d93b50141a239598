// The Linux runner as a process: a missing or broken application library gives a clear message
// and exit code 1; a working one receives the arguments after the program path as UTF-8, finds
// the window hidden until the first frame, at (10, 10) with 1280 x 720, and the channels answering.
#include <QtTest>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>

namespace tst_velmora2_process_detail {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Copies velmora2 into a fresh folder with `library` (if any) as data/libapp.so and runs it.
Run runWith(const QTemporaryDir& dir, const QString& library, const QStringList& args)
{
    const QString exe = dir.filePath("velmora2");
    QFile::remove(exe);
    QFile::copy(VELMORA2_PATH, exe);
    QDir(dir.path()).mkpath("data");
    const QString target = dir.filePath("data/libapp.so");
    QFile::remove(target);
    if (!library.isEmpty())
        QFile::copy(library, target);
    QProcess p;
    p.start(exe, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tst_velmora2_process_detail

using namespace tst_velmora2_process_detail;

class TestVelmora2Process : public QObject {
    Q_OBJECT
private slots:
    void brokenApplicationLibraries()
    {
        QTemporaryDir dir;
        Run r = runWith(dir, {}, {});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), "velmora2: application library not found: " + dir.filePath("data/libapp.so"));

        const QString garbage = dir.filePath("garbage.so");
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a shared library");
        f.close();
        r = runWith(dir, garbage, {});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith("velmora2: cannot load the application library " + dir.filePath("data/libapp.so")),
                 qPrintable(r.err));

        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void*>(&QTest::qSleep), &info) && info.dli_fname);
        r = runWith(dir, QString::fromLocal8Bit(info.dli_fname), {});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("has no entry point velmora_app_entry"), qPrintable(r.err));

        r = runWith(dir, RUNNER_TEST_APP_PATH, {"--fail"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("velmora2: the application did not start (entry point returned 3)"));
    }

    void startsTheApplication()
    {
        QTemporaryDir dir;
        // "-reverse" is also an option of Qt's own: it still reaches the application.
        const QStringList args{"--report", "два слова", "", "-reverse"};
        const Run r = runWith(dir, RUNNER_TEST_APP_PATH, args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
        QStringList expected{"args 4"};
        for (const auto& a : args)
            expected << "arg " + a.toUtf8().toHex();
        expected << "visible-at-entry 0"
                 << "visible-after-first-frame 1"
                 << "geometry 10 10 1280 720"
                 << "isFullscreen 0"
                 << "setFullscreen bad_args Missing enabled flag.";
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
    }
};

QTEST_GUILESS_MAIN(TestVelmora2Process)
#include "tst_velmora2_process.moc"
