// `cmake --install` into a temporary prefix: the executable with its data folder, the command on
// PATH, the icon in the hicolor theme and a desktop entry that desktop-file-validate accepts and
// that hands links of the app's scheme to velmora2.
// velmora-test: timeout=300
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace tst_install_detail {

// The defaults stand for a tool that did not start, ran out of time or crashed: exitCode stays -1
// and output stays empty, so a test for exitCode == 0 covers those cases too.
struct Run {
    int exitCode = -1;
    QString output;
};

// Blocks until the tool ends. On a timeout the early return destroys the QProcess, which kills the
// child; whatever it had printed is not returned.
Run runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    // Merging stderr into stdout puts error text into the failure messages and lets the validator
    // check below see warnings from either stream.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

// An unreadable file and an empty one both give an empty string; both callers treat that as a
// failure.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace tst_install_detail

using namespace tst_install_detail;

class TstInstall : public QObject {
    Q_OBJECT

    QTemporaryDir prefixDir_{QDir(qEnvironmentVariable("VELMORA_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("prefix-XXXXXX"))};
    QDir prefix_;

private slots:
    // Every other test reads the installed tree, so the install runs once here. Qt Test skips the
    // test functions when initTestCase() fails.
    void initTestCase()
    {
        QVERIFY(prefixDir_.isValid());
        prefix_ = QDir(prefixDir_.path());
        const Run install = runTool(QStringLiteral(VELMORA_CMAKE_COMMAND),
                                    {QStringLiteral("--install"), QStringLiteral(VELMORA_BUILD_DIR),
                                     QStringLiteral("--prefix"), prefix_.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void executableAndDataLandTogether()
    {
        // The macro and the literal join at compile time: a libdir of "lib" gives lib/velmora
        // under the prefix.
        const QString appDir = prefix_.filePath(QStringLiteral(VELMORA_TEST_LIBDIR "/velmora"));
        const QFileInfo exe(appDir + QStringLiteral("/velmora2"));
        QVERIFY2(exe.isFile() && exe.isExecutable(), qPrintable(exe.filePath()));
        QVERIFY(QFileInfo(appDir + QStringLiteral("/data/libapp.so")).isFile());
        QVERIFY(QFileInfo(appDir + QStringLiteral("/data/fonts")).isDir());

        // The command on PATH is a relative link: the prefix can move, and the executable, which
        // looks for data/ beside its real path, still finds its library.
        const QFileInfo command(prefix_.filePath(QStringLiteral("bin/velmora2")));
        QVERIFY(command.isSymLink());
        char target[4096];
        // The raw link text is needed because QFileInfo reports link targets as absolute paths.
        // readlink() adds no terminator, so only target[0] is read, and only after n > 0 has shown
        // that it was written.
        const ssize_t n = ::readlink(QFile::encodeName(command.filePath()).constData(), target, sizeof target - 1);
        QVERIFY(n > 0);
        QVERIFY(target[0] != '/');
        // Both sides are resolved, so a symlink in the path of the temporary folder itself cannot
        // make them differ.
        QCOMPARE(QFileInfo(command.canonicalFilePath()), QFileInfo(exe.canonicalFilePath()));
    }

    void desktopEntryIsValidAndHandlesTheScheme()
    {
        const QString entry = prefix_.filePath(QStringLiteral("share/applications/velmora2.desktop"));
        const QString text = readText(entry);
        QVERIFY2(!text.isEmpty(), qPrintable(entry));
        const QStringList lines = text.split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("Exec=velmora2 %u")));
        QVERIFY(lines.contains(QStringLiteral("Icon=velmora2")));
        QVERIFY(lines.contains(QStringLiteral("Name=Velmora")));
        const QString scheme = QStringLiteral(VELMORA_TEST_URL_SCHEME);
        // Builds without a scheme skip this check. A scheme of "velmora" needs the exact line
        // "MimeType=x-scheme-handler/velmora;".
        if (!scheme.isEmpty())
            QVERIFY(lines.contains(QStringLiteral("MimeType=x-scheme-handler/%1;").arg(scheme)));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/install-deps installs desktop-file-utils)");
        const Run check = runTool(validator, {entry});
        // The validator can print warnings and still exit with 0, so the output has to be empty as
        // well.
        QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
    }

    void iconIsInTheHicolorTheme()
    {
        const QString icon = readText(prefix_.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/velmora2.svg")));
        // The file must begin with the svg element itself: an XML declaration in front of it
        // fails, as does a missing file.
        QVERIFY(icon.startsWith(QLatin1String("<svg")));
    }
};

QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
