#pragma once
// A full disk on demand: run-test's "+smallfs" mode (marker word "smallfs") mounts a small tmpfs
// in the test's own mount namespace and names it by VELMORA_TEST_SMALL_FS. A test fills it with a
// DiskFiller to the free space it wants, lets the code under test run into "No space left on
// device", then releases the filler to give the space back.
//
//   void initTestCase() { VELMORA_REQUIRE_SMALL_FS(); }
//   testsupport::DiskFiller filler;                     // on the small file system
//   QVERIFY(filler.leaveFree(100 * 1024));
//   ... the code writes and fails ...
//   filler.release();
//
// Without the mode's rights (not root) the test skips; under CI=true, which runs as root, it fails.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QString>
#include <QTest>
#include <QUuid>
#include <algorithm>

namespace testsupport {

// The small file system's folder, or empty when the test runs without one.
inline QString smallFilesystem()
{
    return qEnvironmentVariable("VELMORA_TEST_SMALL_FS");
}

inline qint64 freeBytesOf(const QString& path)
{
    QStorageInfo info(path);
    info.refresh();
    return info.bytesAvailable();
}

// A new empty folder on the small file system.
inline QString smallFsFolder()
{
    const QString path = QDir(smallFilesystem()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(path);
    return path;
}

// One file that takes up the small file system's space. Removed when destroyed.
class DiskFiller {
public:
    static constexpr qint64 kPage = 4096;
    static constexpr qint64 kChunk = 64 * 1024;

    DiskFiller() : path_(QDir(smallFilesystem()).filePath(QStringLiteral(".filler"))) {}
    ~DiskFiller() { release(); }
    DiskFiller(const DiskFiller&) = delete;
    DiskFiller& operator=(const DiskFiller&) = delete;

    // Grows the filler until at most `bytes` (plus less than a page) stay free. False when the
    // file system has less free space than that already or the filler cannot be written.
    bool leaveFree(qint64 bytes)
    {
        const qint64 grow = (freeBytesOf(smallFilesystem()) - bytes) / kPage * kPage;
        if (grow < 0)
            return false;
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray chunk(int(kChunk), 'f');
        for (qint64 left = grow; left > 0;) {
            const qint64 n = std::min(left, kChunk);
            if (file.write(chunk.constData(), n) != n)
                return false;
            left -= n;
        }
        file.close();
        return freeBytesOf(smallFilesystem()) < bytes + kPage;
    }

    void release() { QFile::remove(path_); }

private:
    QString path_;
};

} // namespace testsupport

#define VELMORA_REQUIRE_SMALL_FS()                                                                          \
    do {                                                                                                    \
        if (testsupport::smallFilesystem().isEmpty()) {                                                     \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                        \
                QFAIL("no small file system: run-test's +smallfs mode needs a mount namespace (root, as CI)"); \
            QSKIP("needs a small file system (run through CTest as root)");                                 \
        }                                                                                                   \
    } while (false)
