// velmora-test: xvfb libs=velmora_app_lib
// The shared GL context is made on first need, not at start: the runner creates its application
// object without it (this test's application links no web engine either), and the first video surface (or web page) creates it, so the GL contexts
// made afterwards share with it as the web engine and the video need.
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QtTest>

#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "utils/gl_share_context.h"

class TestGlShareContext : public QObject {
    Q_OBJECT
private slots:
    void videoSurfaceCreatesTheSharedContextOnFirstNeed()
    {
        // Nothing made one at start.
        QVERIFY(!QOpenGLContext::globalShareContext());
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

        MpvVideoView video;
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared);
        QVERIFY(shared->isValid());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(GlShareContext::ensure());
        QCOMPARE(QOpenGLContext::globalShareContext(), shared); // once per process

        // A GL widget shown afterwards draws in a context of the same share group.
        QOpenGLWidget other;
        other.resize(64, 64);
        other.show();
        QTRY_VERIFY_WITH_TIMEOUT(other.context() && other.context()->isValid(), 10000);
        QCOMPARE(other.context()->shareGroup(), shared->shareGroup());
    }
};

QTEST_MAIN(TestGlShareContext)
#include "tst_gl_share_context.moc"
