/*
 * Provides the tests' temporary folders and waits that pump the calling thread's event loop, so
 * timers and sockets served there keep running.
 */
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace testsupport {

TempDir::TempDir() : dir_(QDir(qEnvironmentVariable("VELMORA_TEST_TMP", QDir::tempPath())).filePath("tmp-XXXXXX")) {}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // On expiry the condition is asked once more, and that last answer is the result.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

bool waitForCount(QSignalSpy& spy, int count, int timeoutMs)
{
    return waitUntil([&] { return spy.count() >= count; }, timeoutMs);
}

QString sourceDir()
{
    return qEnvironmentVariable("VELMORA_SOURCE_DIR", QDir::currentPath());
}

} // namespace testsupport
