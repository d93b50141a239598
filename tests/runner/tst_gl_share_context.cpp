// velmora-test: xvfb libs=velmora_app_lib
// The shared GL context is made on first need, not at start: the runner creates its application
// object without it (this test's application links no web engine either). The app's first need is
// a video output (the player's frames are drawn before any video view exists), so that output
// creates it, and the views made afterwards draw its texture from the same share group.
#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QtTest>
#include <clocale>
#include <memory>

#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "utils/gl_share_context.h"

class TestGlShareContext : public QObject {
    Q_OBJECT

    std::unique_ptr<MpvPlayer> player_;
    std::unique_ptr<MpvVideoController> output_;

private slots:
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void videoOutputMadeFirstCreatesTheSharedContext()
    {
        // Nothing made one at start.
        QVERIFY(!QOpenGLContext::globalShareContext());
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

        player_ = std::make_unique<MpvPlayer>(MpvPlayer::Configuration{});
        output_ = std::make_unique<MpvVideoController>(player_.get());
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        QVERIFY(shared);
        QVERIFY(shared->isValid());
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(QOpenGLContext::areSharing(output_->glContext(), shared));
        QVERIFY(GlShareContext::ensure());
        QCOMPARE(QOpenGLContext::globalShareContext(), shared); // once per process
    }

    void viewsShareWithTheVideoOutput()
    {
        QVERIFY(output_);
        MpvVideoView video;
        video.setController(output_.get());
        video.resize(64, 64);
        video.show();
        QTRY_VERIFY_WITH_TIMEOUT(video.context() && video.context()->isValid(), 10000);
        QVERIFY(QOpenGLContext::areSharing(video.context(), output_->glContext()));

        // Any GL widget shown afterwards draws in a context of the same share group.
        QOpenGLWidget other;
        other.resize(64, 64);
        other.show();
        QTRY_VERIFY_WITH_TIMEOUT(other.context() && other.context()->isValid(), 10000);
        QCOMPARE(other.context()->shareGroup(), QOpenGLContext::globalShareContext()->shareGroup());
    }

    void cleanupTestCase()
    {
        output_.reset();
        player_.reset();
    }
};

QTEST_MAIN(TestGlShareContext)
#include "tst_gl_share_context.moc"
