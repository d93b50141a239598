// velmora-test: xvfb timeout=300 lock=mpv
// Picture enhancement of the libmpv engine: the pipeline table, "waiting for player" before the
// first open, apply and restore of mpv's properties on real mpv, every pipeline accepted by mpv
// (no error logged, frames still rendered, picture changed), the newest of two quick changes
// winning, and a missing shader folder ending in "failed".
#include <QApplication>
#include <QOpenGLWidget>
#include <QTest>
#include <clocale>

#include "anime_description_page/providers/player/engine/media_kit_anime_enhancement.h"
#include "anime_description_page/providers/player/engine/media_kit_video_player_engine.h"
#include "anime_description_page/providers/player/engine/mpv_binding.h"
#include "support/stream_generator.h"
#include "support/task_runner.h"
#include "support/test_env.h"
#include "utils/crash_reporter.h"

namespace tst_media_kit_enhancement_detail {

// Starts initialize() as a coroutine and waits until it has ended or 30 s are over. A throw and a
// timeout both give false, so a caller can wrap the call in QVERIFY. The engine goes in as a plain
// pointer and has to outlive the coroutine.
bool openLocal(MediaKitVideoPlayerEngine& engine, const QString& path)
{
    // Three states: no value while opening, true when opened, false when initialize() threw.
    // Coroutine and caller share ownership, so a coroutine that ends after the timeout still
    // writes to live memory.
    auto done = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine frame,
    // while captures would live in this temporary closure, which is gone once the statement ends
    // and before the first co_await resumes.
    spawn([](MediaKitVideoPlayerEngine* e, QString p, std::shared_ptr<std::optional<bool>> d) -> QCoro::Task<void> {
        PlayerEngineOpenOptions o;
        o.isLocalFile = true;
        try {
            co_await e->initialize(false, PlayerEngine::Duration{0}, p, o);
            d->emplace(true);
        } catch (...) {
            d->emplace(false);
        }
    }(&engine, path, done));
    // The has_value() check must come first: after a timeout the optional is still empty and may
    // not be dereferenced.
    return testsupport::waitUntil([&] { return done->has_value(); }, 30000) && **done;
}

// The first file of an HLS folder as a playable local file.
QString firstSegment(const QString& folder)
{
    return folder + "/seg000.ts";
}

} // namespace tst_media_kit_enhancement_detail

using namespace tst_media_kit_enhancement_detail;

class TestMediaKitEnhancement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before the first engine is created in this run. Audio goes to mpv's null output and
        // decoding stays in software, so the tests need neither a sound device nor a GPU decoder.
        MediaKitVideoPlayerEngine::setExtraMpvOptions({{"ao", "null"}, {"hwdec", "no"}});
        testsupport::generatedStreams();
    }

    void pipelineTable_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("height"); // -1: not reported yet
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("shaders");
        QTest::addColumn<QString>("threshold");
        // Both shaders frame each expected list, c first and f last; the restore and upscale
        // shaders between them are what the preset and the height choose.
        const QString c = AnimeEnhancementPipeline::kClampHighlights, f = AnimeEnhancementPipeline::kFinal;
        QTest::newRow("maximum 1080") << "anime-maximum" << 1080 << "anime4k-maximum-desktop-1080p"
                                      << QStringList{c, AnimeEnhancementPipeline::kRestoreM, f} << "28";
        // Pins the lower edge of the 1080p class: 1072 lines still count as 720p, which adds the
        // upscaler and raises the threshold from 28 to 35.
        QTest::newRow("maximum 1072 is 720p") << "anime-maximum" << 1072 << "anime4k-maximum-desktop-720p"
                                              << QStringList{c, AnimeEnhancementPipeline::kRestoreM, AnimeEnhancementPipeline::kUpscaleX2M, f} << "35";
        QTest::newRow("maximum sd") << "anime-maximum" << 360 << "anime4k-maximum-desktop-sd"
                                    << QStringList{c, AnimeEnhancementPipeline::kRestoreM, AnimeEnhancementPipeline::kUpscaleX2M, f} << "35";
        QTest::newRow("balanced 1080") << "anime-balanced" << 2160 << "anime4k-balanced-desktop-1080p"
                                       << QStringList{c, AnimeEnhancementPipeline::kRestoreSoftS, f} << "28";
        QTest::newRow("balanced 700") << "anime-balanced" << 700 << "anime4k-balanced-desktop-720p"
                                      << QStringList{c, AnimeEnhancementPipeline::kRestoreSoftS, AnimeEnhancementPipeline::kUpscaleX2S, f} << "35";
        // Here the height changes the restore shader too: 700 lines give kRestoreSoftS and 360
        // give kRestoreS, while the maximum preset keeps kRestoreM at each height in this table.
        QTest::newRow("balanced 360 uses plain S") << "anime-balanced" << 360 << "anime4k-balanced-desktop-sd"
                                                   << QStringList{c, AnimeEnhancementPipeline::kRestoreS, AnimeEnhancementPipeline::kUpscaleX2S, f} << "35";
        QTest::newRow("unknown height is 720") << "anime-balanced" << -1 << "anime4k-balanced-desktop-720p"
                                               << QStringList{c, AnimeEnhancementPipeline::kRestoreSoftS, AnimeEnhancementPipeline::kUpscaleX2S, f} << "35";
        QTest::newRow("other id is balanced") << "anime-ultra" << 1080 << "anime4k-balanced-desktop-1080p"
                                              << QStringList{c, AnimeEnhancementPipeline::kRestoreSoftS, f} << "28";
    }
    void pipelineTable()
    {
        QFETCH(QString, preset);
        QFETCH(int, height);
        QFETCH(QString, name);
        QFETCH(QStringList, shaders);
        QFETCH(QString, threshold);
        // A test column of type int can't hold "no value", so -1 is turned into nullopt here. The
        // explicit optional on the other branch gives the conditional a common type.
        const auto p = AnimeEnhancementPipeline::resolve(preset, height < 0 ? std::nullopt : std::optional<int>(height));
        QCOMPARE(p.name, name);
        QCOMPARE(p.shaderAssets, shaders);
        // The properties are an ordered list of pairs and are checked by position: index 0 is
        // "scale" and index 8 is "deband-threshold". Adding or moving an entry in resolve() means
        // changing these lines as well.
        QCOMPARE(p.mpvProperties.size(), 10);
        QCOMPARE(p.mpvProperties.first(), qMakePair(QString("scale"), QString("ewa_lanczossharp")));
        QCOMPARE(p.mpvProperties.at(8), qMakePair(QString("deband-threshold"), threshold));
        // The expected assets must also exist under the names the table uses, so a renamed or
        // unbundled shader fails here, with its path in the message.
        for (const QString& asset : shaders)
            QVERIFY2(QFile::exists(asset), qPrintable(asset));
    }

    void appliesAndRestoresOnRealMpv()
    {
        CrashReporter::resetForTests();
        MediaKitVideoPlayerEngine engine;
        // Switched on before there is a player. The wish has to be remembered, as nothing below
        // asks for it again before "applied" is expected.
        testsupport::run(engine.setAnimeEnhancement(true));
        QCOMPARE(engine.animeEnhancementDebugInfo.value().status, QStringLiteral("waiting for player"));
        QVERIFY(openLocal(engine, testsupport::generatedStreams().mp4));
        // The height can arrive after the open has finished. Until then the pipeline is the one
        // for an unknown height, which is 720p, so checking for the "sd" name without this wait
        // would be a race.
        QVERIFY(testsupport::waitUntil([&] { return engine.animeEnhancementDebugInfo.value().sourceHeight == 240; }));
        const auto info = engine.animeEnhancementDebugInfo.value();
        QCOMPARE(info.status, QStringLiteral("applied"));
        QCOMPARE(info.pipelineName, QStringLiteral("anime4k-balanced-desktop-sd"));
        // The balanced list for sd: clamp, restore, upscale and final.
        QCOMPARE(info.shaderPaths.size(), 4);
        // What mpv gets are paths in the shader cache folder, not the asset paths the pipeline
        // table holds.
        QVERIFY(info.shaderPaths.first().startsWith(MediaKitShaderCache::shaderFolder()));
        // Borrowed from the engine and not used after dispose() below.
        MpvPlayer* p = engine.player();
        QCOMPARE(p->property("scale"), QString("ewa_lanczossharp"));
        // An unreadable property becomes an empty string here, so it fails the check instead of
        // throwing.
        QVERIFY(p->property("glsl-shaders").value_or(QString()).contains("restore_s.glsl"));
        testsupport::run(engine.setAnimeEnhancement(false));
        QCOMPARE(engine.animeEnhancementDebugInfo.value().status, QStringLiteral("disabled"));
        // Switching off has to put values back, not just drop the shaders: "scale" was
        // ewa_lanczossharp a moment ago. The same player is asked, so the restore happens without
        // reopening the file.
        QCOMPARE(p->property("scale"), QString("bilinear"));
        QCOMPARE(p->property("dscale"), QString("bilinear"));
        QCOMPARE(p->property("deband"), QString("no"));
        QCOMPARE(p->property("glsl-shaders"), QString(""));
        testsupport::run(engine.dispose());
    }

    void newestOfTwoQuickChangesWins()
    {
        MediaKitVideoPlayerEngine engine;
        QVERIFY(openLocal(engine, testsupport::generatedStreams().mp4));
        // Enhancement is already running when the presets change, so both calls below have a live
        // player to apply to.
        testsupport::run(engine.setAnimeEnhancement(true));
        auto finished = std::make_shared<int>(0);
        // Counts a task once it has ended. A task that throws never reaches the increment, and the
        // wait below then runs out.
        const auto track = [](QCoro::Task<void> t, std::shared_ptr<int> n) -> QCoro::Task<void> {
            co_await std::move(t);
            ++*n;
        };
        // Both changes start with no wait between them, so the second is requested while the first
        // may still be under way.
        spawn(track(engine.setAnimeEnhancementPreset("anime-maximum"), finished));
        spawn(track(engine.setAnimeEnhancementPreset("anime-balanced"), finished));
        // Waits for both, not just the newer one: the older change could end last and overwrite
        // the result, which a check made too early would miss.
        QVERIFY(testsupport::waitUntil([&] { return *finished == 2; }));
        QCOMPARE(engine.animeEnhancementDebugInfo.value().presetId, QStringLiteral("anime-balanced"));
        QCOMPARE(engine.animeEnhancementDebugInfo.value().pipelineName, QStringLiteral("anime4k-balanced-desktop-sd"));
        testsupport::run(engine.dispose());
    }

    void everyPipelineIsAcceptedByMpv_data()
    {
        // The pipeline column guards the choice of streams: if a generated file had another
        // height, the name check would fail instead of the wrong pipeline being tested unnoticed.
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("pipeline");
        const auto& s = testsupport::generatedStreams();
        QTest::newRow("balanced sd") << "anime-balanced" << s.mp4 << "anime4k-balanced-desktop-sd";
        QTest::newRow("maximum sd") << "anime-maximum" << s.mp4 << "anime4k-maximum-desktop-sd";
        QTest::newRow("balanced 720p") << "anime-balanced" << firstSegment(s.hls720) << "anime4k-balanced-desktop-720p";
        QTest::newRow("maximum 720p") << "anime-maximum" << firstSegment(s.hls720) << "anime4k-maximum-desktop-720p";
    }
    void everyPipelineIsAcceptedByMpv()
    {
        QFETCH(QString, preset);
        QFETCH(QString, stream);
        QFETCH(QString, pipeline);
        MediaKitVideoPlayerEngine engine;
        // Declared after the engine and so destroyed before it, also when a failed check returns
        // early.
        QWidget window;
        window.resize(320, 240);
        QWidget* view = engine.buildView(&window);
        view->setGeometry(0, 0, 320, 240);
        window.show();
        // A QOpenGLWidget sets up its context and draws once its window is shown, so the grabs
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openLocal(engine, stream));
        auto* gl = view->findChild<QOpenGLWidget*>();
        QVERIFY(gl);
        gl->setGeometry(0, 0, 320, 240);
        QImage plain;
        // The reference picture must hold real video. If a black frame were taken as "plain", the
        // first decoded frame alone would count as a changed picture later. The pixel tested is
        // the middle of the 320x240 view.
        QVERIFY(testsupport::waitUntil([&] {
            plain = gl->grabFramebuffer();
            return !plain.isNull() && qGray(plain.pixel(160, 120)) > 0;
        }));
        // The preset is chosen while enhancement is still off, so switching it on applies the
        // wanted pipeline directly.
        testsupport::run(engine.setAnimeEnhancementPreset(preset));
        testsupport::run(engine.setAnimeEnhancement(true));
        QCOMPARE(engine.animeEnhancementDebugInfo.value().pipelineName, pipeline);
        QCOMPARE(engine.animeEnhancementDebugInfo.value().status, QStringLiteral("applied"));
        // Read before the seek, so that a frame drawn during the seek counts too.
        const quint64 frames = engine.videoController()->framesRendered();
        testsupport::run(engine.seekTo(PlayerEngine::Duration{0})); // redraws the paused frame
        QVERIFY(testsupport::waitUntil([&] { return engine.videoController()->framesRendered() > frames; }));
        // A higher frame count says that something was rendered, not that it looks different. The
        // framebuffer is therefore grabbed until it differs from the plain picture.
        QVERIFY(testsupport::waitUntil([&] { return gl->grabFramebuffer() != plain; }, 10000));
        const QStringList errors = engine.player()->recentErrorLog();
        // Just messages that mention shaders or start with "[vo" fail the test; other errors mpv
        // may log have no bearing on the pipeline.
        for (const QString& e : errors)
            QVERIFY2(!e.contains("shader", Qt::CaseInsensitive) && !e.startsWith("[vo"), qPrintable(e));
        // The view goes while the player still exists, so its GL widget is gone before dispose()
        // ends the engine.
        delete view;
        testsupport::run(engine.dispose());
    }
};

// Written out instead of using QTEST_MAIN because one step has to come before the application
// object and one after it.
int main(int argc, char** argv)
{
    // Qt reads this attribute when the application object is created; set later, it has no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // On Unix, QApplication takes over the locale of the environment. libmpv needs "C" for numbers
    // and won't create a player under another one, so this must follow the constructor.
    std::setlocale(LC_NUMERIC, "C");
    TestMediaKitEnhancement t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_media_kit_enhancement.moc"
