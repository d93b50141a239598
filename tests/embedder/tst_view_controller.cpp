// The Qt view controller: the first frame is drawn off screen while the window is still hidden
// and reported once; the root widget fills the view; loading errors are clear.
#include <QtTest>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "embedder/in_process_messenger.h"
#include "qt/view_controller.h"

using namespace embedder;

namespace tst_view_controller_detail {

class PaintCounter : public QLabel {
public:
    using QLabel::QLabel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        QLabel::paintEvent(e);
    }
};

} // namespace tst_view_controller_detail

using tst_view_controller_detail::PaintCounter;

class TestViewController : public QObject {
    Q_OBJECT
private slots:
    void firstFrameIsDrawnWhileHiddenAndReportedOnce()
    {
        InProcessMessengerPair pair;
        QWidget window;
        window.resize(640, 360);
        ViewController controller(&window, pair.appEnd());
        controller.view()->setGeometry(0, 0, 640, 360);
        QCOMPARE(&controller.messenger(), &pair.appEnd());
        QCOMPARE(controller.topLevelWindow(), &window);

        int early = 0;
        controller.addFirstFrameCallback([&] { ++early; });
        QSignalSpy frames(&controller, &ViewController::firstFrameDrawn);
        auto* root = new PaintCounter(QStringLiteral("V E L M O R A"));
        controller.setRootWidget(root);
        controller.forceRedraw();
        QVERIFY(frames.wait(2000));
        QVERIFY(!window.isVisible());
        QVERIFY(root->paints >= 1); // the application's own paint code drew that frame
        QCOMPARE(root->parentWidget(), controller.view());
        QCOMPARE(early, 1);
        QVERIFY(controller.hasDrawnFirstFrame());

        // Later frames (the window shown, more redraws) report nothing more.
        window.show();
        controller.forceRedraw();
        QTest::qWait(50);
        QCOMPARE(frames.count(), 1);

        int late = 0;
        controller.addFirstFrameCallback([&] { ++late; });
        QCOMPARE(late, 0); // not inside the caller
        QVERIFY(QTest::qWaitFor([&] { return late == 1; }));

        // A new root replaces the old one, which is deleted.
        QPointer<QWidget> old = root;
        controller.setRootWidget(new QLabel(QStringLiteral("другой")));
        QVERIFY(QTest::qWaitFor([&] { return old.isNull(); }));
    }

    void loadingErrorsAreClear()
    {
        InProcessMessengerPair pair;
        QWidget window;
        ViewController controller(&window, pair.appEnd());
        QCOMPARE(controller.runApplication({}), -1);

        QTemporaryDir dir;
        QString error;
        const QString missing = dir.filePath("data/libapp.so");
        QVERIFY(!controller.loadApplication(missing, &error));
        QCOMPARE(error, QStringLiteral("application library not found: ") + missing);

        const QString garbage = dir.filePath("libapp.so");
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a shared object");
        f.close();
        QVERIFY(!controller.loadApplication(garbage, &error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot load the application library ") + garbage), qPrintable(error));

        // A real shared library without the entry point: the test library itself.
        Dl_info info{};
        QVERIFY(dladdr(reinterpret_cast<void*>(&QTest::qSleep), &info) && info.dli_fname);
        const QString other = QString::fromLocal8Bit(info.dli_fname);
        QVERIFY(!controller.loadApplication(other, &error));
        QCOMPARE(error, QStringLiteral("the application library %1 has no entry point velmora_app_entry").arg(other));
        QCOMPARE(controller.runApplication({}), -1);
    }
};

QTEST_MAIN(TestViewController)
#include "tst_view_controller.moc"
