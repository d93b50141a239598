#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include "qt_web_engine.h"
#include "web/web_engine_loader.h"

namespace test_env_detail {

// Test programs link the application statically and the web library with it: pages with a web
// view use that engine instead of loading data/libweb.so. Every test program links this file.
const bool g_builtInWebEngine = [] {
    WebEngineLoader::setBuiltInEngine(&velmora_web::qtWebEngine);
    return true;
}();

} // namespace test_env_detail

namespace testsupport {

TempDir::TempDir() : dir_(QDir(qEnvironmentVariable("VELMORA_TEST_TMP", QDir::tempPath())).filePath("tmp-XXXXXX")) {}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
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
