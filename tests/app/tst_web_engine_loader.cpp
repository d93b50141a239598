// velmora-test: xvfb web timeout=180
// The web library as the application loads it: the real data/libweb.so of the build gives an
// engine of its own whose views load pages and ask about every navigation; a folder without a
// usable library gives no engine and says why.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <memory>

#include "qt_web_engine.h"
#include "support/test_env.h"
#include "web/web_engine.h"
#include "web/web_engine_loader.h"

class TestWebEngineLoader : public QObject {
    Q_OBJECT
private slots:
    void loadsTheBuiltLibrary()
    {
        QString error;
        WebEngine* engine =
            WebEngineLoader::loadFrom(QDir(qEnvironmentVariable("VELMORA_BIN_DIR")).filePath("data"), &error);
        QVERIFY2(engine, qPrintable(error));
        // The library's own engine, not the one this test program links.
        QVERIFY(engine != velmora_web::qtWebEngine());

        const QUrl blocked(QStringLiteral("http://127.0.0.1:9/blocked"));
        QList<QUrl> asked;
        QList<bool> loading;
        WebView::Callbacks callbacks;
        callbacks.acceptNavigation = [&](const QUrl& url) {
            asked << url;
            return url != blocked;
        };
        callbacks.loadingChanged = [&](const QUrl&, bool started) { loading << started; };
        QWidget parent;
        parent.resize(320, 240);
        WebView* view = engine->createView(&parent, {}, std::move(callbacks));
        QVERIFY(view);
        QCOMPARE(view->widget()->parent(), &parent);
        parent.show();

        const QUrl page(QStringLiteral("data:text/html,<script>location.href = '%1';</script>").arg(blocked.toString()));
        view->load(page);
        QVERIFY(testsupport::waitUntil([&] { return asked.contains(blocked); }, 30000));
        QVERIFY(testsupport::waitUntil([&] { return !view->isLoading(); }, 30000));
        QCOMPARE(asked.value(0).scheme(), QStringLiteral("data"));
        QCOMPARE(loading.value(0), true);
        QCOMPARE(loading.value(loading.size() - 1), false);

        // The view belongs to its parent widget.
        delete view->widget();
        QVERIFY(parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }

    void unusableFolderGivesNoEngine_data()
    {
        QTest::addColumn<QByteArray>("content"); // of the folder's libweb.so; empty: no such file
        QTest::newRow("no library") << QByteArray();
        QTest::newRow("not a library") << QByteArray("this is not a shared object\n");
    }

    void unusableFolderGivesNoEngine()
    {
        QFETCH(QByteArray, content);
        testsupport::TempDir dir;
        if (!content.isEmpty()) {
            QFile f(dir.filePath(WebEngineLoader::kLibraryFileName));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QString error;
        QCOMPARE(WebEngineLoader::loadFrom(dir.path(), &error), nullptr);
        QVERIFY2(error.contains(dir.filePath(WebEngineLoader::kLibraryFileName)), qPrintable(error));
    }
};

QTEST_MAIN(TestWebEngineLoader)
#include "tst_web_engine_loader.moc"
