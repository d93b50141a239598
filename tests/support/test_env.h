#pragma once
// Small helpers shared by every test: a temporary folder per test and signal waits.
#include <QDir>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace testsupport {

// A fresh folder under the test's private sandbox; removed with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

private:
    QTemporaryDir dir_;
};

// Spins the event loop until `condition` holds or `timeoutMs` passes; true when it holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Waits for `spy` to hold at least `count` emissions.
bool waitForCount(QSignalSpy& spy, int count = 1, int timeoutMs = 5000);

// The repository root (VELMORA_SOURCE_DIR from CTest, else the current folder).
QString sourceDir();

} // namespace testsupport
