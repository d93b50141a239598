// The trailer player: video ids read from links (anything else refused before a program runs),
// the yt-dlp adapter run against a fake program of ours (argument list, HLS and muxed choices,
// manifests without playable streams, garbage, failures, a run that hangs, a missing program),
// and a trailer start through the session with its two retries.
#include <QFile>
#include <QtTest>

#include "anime_description_page/providers/player/engine/platform_exception.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "anime_description_page/providers/player/video_player_youtube_coordinator.h"
#include "anime_description_page/providers/player/youtube_stream_resolver.h"
#include "anime_description_page/providers/player/yt_dlp_stream_resolver.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"
#include "utils/clock.h"

using playback_test::FixtureOptions;
using playback_test::PlayerFixture;

namespace tst_trailer_player_detail {
// Eleven characters, the length the parser accepts; the rows with ten and twelve characters are
// refused.
const QString kId = QStringLiteral("dQw4w9WgXcQ");

// Either url is filled or the error fields are, so one comparison of all three covers success and
// failure alike.
struct Outcome {
    QString url;
    QString code; // of a PlatformException
    QString message;
};

// Turns a PlatformException into plain data that a test can compare; any other exception passes
// through. The link is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<Outcome> resolve(VideoPlayerYoutubeCoordinator* youtube, QString link)
{
    Outcome out;
    try {
        out.url = co_await youtube->resolvePlayableUri(link);
    } catch (const PlatformException& e) {
        out.code = e.code();
        // A missing message and an empty one look the same in the outcome.
        out.message = e.message().value_or(QString());
    }
    co_return out;
}
} // namespace tst_trailer_player_detail
using namespace tst_trailer_player_detail;

// Runs the real resolver against a script that takes its orders from environment variables and
// logs each run. The tests compare what came back with how often, and with which arguments, the
// program was started.
class TestTrailerPlayer : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<testsupport::TempDir> dir_;
    QString log_;

    // Sets what the first and second run of the fake program do. A child process inherits the
    // environment as it is when started, so this must be called before anything is resolved.
    void modes(const char* first, const char* second)
    {
        qputenv("FAKE_YTDLP_FIRST", first);
        qputenv("FAKE_YTDLP_SECOND", second);
    }
    // One entry per start of the program, holding its arguments. A log that does not exist yet
    // gives an empty list, which is how a test sees that nothing was run.
    QStringList runs() const
    {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    VideoPlayerProvider& player()
    {
        // The trailer is in place before the player is made, so the session has a link to start
        // from.
        f_->dubs->trailer = AnimeTrailer{QStringLiteral("Трейлер"), QStringLiteral("https://www.youtube.com/watch?v=") + kId,
                                         std::nullopt};
        return f_->makePlayer();
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        dir_ = std::make_unique<testsupport::TempDir>();
        // Each test has its own directory and so an empty log; runs of an earlier test are never
        // counted.
        log_ = dir_->filePath(QStringLiteral("runs.log"));
        qputenv("FAKE_YTDLP_LOG", log_.toUtf8());
        // Set again for every test, which also undoes the missing program that one of them puts
        // here.
        BuildSettings::instance().ytDlpProgram = testsupport::sourceDir() + QStringLiteral("/tests/playback/fake_yt_dlp.sh");
        f_ = std::make_unique<PlayerFixture>(FixtureOptions{true, PlayerType::internalYoutube, AnimeDubProviderType::kodik});
        f_->dubs->currentStudio.reset();
    }
    void cleanup()
    {
        // The fixture goes while the clock and the log directory it may still use are there.
        f_.reset();
        clock_.reset();
        dir_.reset();
    }

    void videoIdsAreReadFromLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        // Blanks around an id are dropped, but one inside it makes the text invalid, as a later
        // row shows.
        QTest::newRow("bare id") << "  dQw4w9WgXcQ " << kId;
        QTest::newRow("watch link") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10" << kId;
        QTest::newRow("short link") << "https://youtu.be/dQw4w9WgXcQ?si=x" << kId;
        QTest::newRow("embed") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << kId;
        QTest::newRow("shorts without scheme") << "youtube.com/shorts/dQw4w9WgXcQ" << kId;
        QTest::newRow("ten characters") << "dQw4w9WgXc" << "";
        QTest::newRow("twelve characters") << "dQw4w9WgXcQQ" << "";
        // Text that a command line would take for an option must not pass as an id.
        QTest::newRow("option-like") << "--exec=rm" << "";
        QTest::newRow("id with a blank") << "https://youtu.be/dQw4w 9WgXcQ" << "";
        QTest::newRow("no id in the link") << "https://www.youtube.com/watch?list=abc" << "";
    }
    void videoIdsAreReadFromLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QCOMPARE(YoutubeStreamResolver::parseVideoId(text).value_or(QString()), id);
    }

    void anInvalidIdRunsNothing()
    {
        auto& p = player();
        // The last part of the link has five characters instead of eleven. The error is the same
        // as for a failed run, so only the empty log proves that no program was started.
        const auto out = testsupport::run(resolve(&p.youtube(), QStringLiteral("https://youtu.be/short")));
        QCOMPARE(out->code, QStringLiteral("yt_manifest_error"));
        QCOMPARE(out->message, QStringLiteral("Failed to load YouTube manifest"));
        QVERIFY(runs().isEmpty());
    }

    void theProgramGetsAnArgumentList()
    {
        modes("hls", "hls");
        auto& p = player();
        const auto out = testsupport::run(resolve(&p.youtube(), kId));
        // The log shows the arguments joined by blanks. The "--" ends the options, so an id that
        // begins with a hyphen is still read as an id.
        QCOMPARE(runs(), QStringList{"--extractor-args youtube:player_client=android,mweb -J --no-playlist --no-exec -- " + kId});
        // Client names are lowered and joined by a comma: ANDROID and MWEB become android,mweb.
        // Comparing the list as well shows where one argument ends and the next begins, which the
        // log line cannot.
        QCOMPARE(YtDlpStreamResolver::arguments(kId, {"ANDROID", "MWEB"}),
                 (QStringList{"--extractor-args", "youtube:player_client=android,mweb", "-J", "--no-playlist", "--no-exec",
                              "--", kId}));
        QCOMPARE(out->url, QStringLiteral("https://hls.example/b.m3u8"));
    }

    void theStreamChoice_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("runCount");
        QTest::newRow("HLS: the last one") << QByteArray("hls") << QByteArray("hls") << "https://hls.example/b.m3u8" << "" << "" << 1;
        // One run: the HLS answer waiting for the second is not asked for once the first has a
        // playable stream.
        QTest::newRow("muxed: highest bitrate") << QByteArray("muxed") << QByteArray("hls") << "https://mux.example/high.mp4" << "" << "" << 1;
        QTest::newRow("first list fails") << QByteArray("fail") << QByteArray("muxed") << "https://mux.example/high.mp4" << "" << "" << 2;
        QTest::newRow("first list garbage") << QByteArray("garbage") << QByteArray("hls") << "https://hls.example/b.m3u8" << "" << "" << 2;
        // The message names MWEB, the client of the second and last attempt.
        QTest::newRow("nothing playable") << QByteArray("neither") << QByteArray("neither") << ""
                                          << "yt_no_suitable_streams_for_clients" << "No suitable streams for clients=MWEB" << 2;
        // The last failure decides the error: the first run found no suitable stream, but the
        // garbage of the second makes it a manifest error.
        QTest::newRow("both fail") << QByteArray("neither") << QByteArray("garbage") << ""
                                   << "yt_manifest_error" << "Failed to load YouTube manifest" << 2;
    }
    void theStreamChoice()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, url);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, runCount);
        modes(first.constData(), second.constData());
        auto& p = player();
        const auto out = testsupport::run(resolve(&p.youtube(), kId));
        QCOMPARE(out->url, url);
        QCOMPARE(out->code, code);
        QCOMPARE(out->message, message);
        QCOMPARE(runs().size(), runCount);
    }

    void aHangingRunIsStoppedAtItsLimit()
    {
        modes("hang", "muxed");
        auto& p = player();
        // Started without waiting for its end, since the result comes only after the clock has
        // been moved by hand.
        auto out = testsupport::start(resolve(&p.youtube(), kId));
        // The log line proves the program is running. Advancing the clock earlier could miss a
        // limit that has not been set yet.
        QVERIFY(testsupport::waitUntil([&] { return runs().size() == 1; }));
        QVERIFY(!out->has_value());
        clock_->clock().advance(YtDlpStreamResolver::kRunTimeoutMs);
        QVERIFY(testsupport::waitUntil([&] { return out->has_value(); }));
        // The hanging run counts as a failed first attempt, so the second run still delivers its
        // muxed stream.
        QCOMPARE((*out)->url, QStringLiteral("https://mux.example/high.mp4"));
    }

    void aMissingProgramIsAManifestError()
    {
        // Replaces the path from init, before the player is made.
        BuildSettings::instance().ytDlpProgram = dir_->filePath(QStringLiteral("no-such-program"));
        auto& p = player();
        const auto out = testsupport::run(resolve(&p.youtube(), kId));
        QCOMPARE(out->code, QStringLiteral("yt_manifest_error"));
    }

    void aTrailerPlaysItsStream()
    {
        modes("muxed", "muxed");
        auto& p = player();
        QVERIFY(testsupport::run(p.initializeController(true)));
        // The end of initializeController is not taken as the end of the start; the mark is
        // awaited separately.
        QVERIFY(testsupport::waitUntil([&] { return p.isMarkedInitialized; }));
        QVERIFY(f_->engine().calls.contains(
            QStringLiteral("initialize autoplay=1 start=0 source=https://mux.example/high.mp4 local=0 proxy=0")));
        QVERIFY(p.isInitialized());
        QCOMPARE(p.session().youtubeRetryCount, 0);
    }

    void aTrailerThatNeverResolvesGivesUpAfterTwoRetries()
    {
        modes("garbage", "garbage");
        auto& p = player();
        QVERIFY(testsupport::run(p.initializeController(true)));
        // Six runs are three starts, the first and two retries, with two runs each. The retry
        // count must be back at 0 as well; on its own that would prove nothing, as it is 0 before
        // the first retry too.
        QVERIFY(testsupport::waitUntil([&] { return runs().size() == 6 && p.session().youtubeRetryCount == 0; }));
        QCOMPARE(p.errorText, QStringLiteral("Failed to load YouTube manifest"));
        // The engine is never opened without a stream address.
        QCOMPARE(f_->engine().count("initialize"), 0);
        QVERIFY(!p.isMarkedInitialized);
    }
};

QTEST_MAIN(TestTrailerPlayer)
#include "tst_trailer_player.moc"
