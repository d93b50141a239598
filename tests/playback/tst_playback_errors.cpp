// Playback error classes and the playback crash logger: the class of an error text and the three
// narrower answers, which errors become reports and which only breadcrumbs, URL compaction, the
// allowed custom keys, and the source host/format helpers.
#include <QTest>
#include <stdexcept>

#include "anime_description_page/providers/player/engine/playback_error_kind.h"
#include "anime_description_page/providers/player/engine/player_crashlytics_logger.h"
#include "utils/analytics_client.h"
#include "utils/crash_reporter.h"

namespace {
// Reads one custom key back from the PostHog global properties. A key that is missing and a key
// holding a non-string value both come back as "<unset>", so a passing comparison also shows that
// the value was stored as text.
QString keyValue(const char* key)
{
    const auto v = PostHogClient::globalProperty(QString::fromLatin1(key));
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("<unset>");
}

// Returns the newest breadcrumb without its leading part, which ends at the first space. With no
// space, indexOf gives -1 and the cut starts at 0, so the whole line comes back; an empty list
// gives an empty string.
QString lastCrumb()
{
    const QStringList crumbs = CrashReporter::breadcrumbs();
    return crumbs.isEmpty() ? QString() : crumbs.last().mid(crumbs.last().indexOf(QLatin1Char(' ')) + 1);
}
} // namespace

// The classification tests are pure text in, answer out. The logger tests go through two
// process-wide stores instead: breadcrumbs in CrashReporter and custom keys in PostHogClient, read
// back with lastCrumb and keyValue.
class TestPlaybackErrors : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. Without it, keys set by a
    // reported row would still be there when a later row expects "<unset>".
    void init()
    {
        CrashReporter::resetForTests();
        PostHogClient::resetForTests();
    }

    void classes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        // Kept apart from the kind because neither answer follows from it: transientNetwork
        // appears below with a dead source (refused) and with a live one (our time-out).
        QTest::addColumn<bool>("likelyDead");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("engine cancellation, any case") << QStringLiteral("MEDIAKIT Open Cancelled: open") << QStringLiteral("cancelled") << false << false;
        QTest::newRow("disposed player") << QStringLiteral("Bad state: [Player] has been disposed") << QStringLiteral("cancelled") << false << false;
        QTest::newRow("codec") << QStringLiteral("Could not open codec h264") << QStringLiteral("codecFailure") << true << false;
        QTest::newRow("exo renderer") << QStringLiteral("ExoPlaybackException: VideoRenderer error") << QStringLiteral("codecFailure") << true << false;
        // The loopback address alone makes this a network error that leaves the source alive and
        // allows a retry. The next row adds an HTTP 404: the class and the dead answer flip, while
        // the retry stays allowed.
        QTest::newRow("local proxy") << QStringLiteral("failed to open http://127.0.0.1:4000/manifest") << QStringLiteral("transientNetwork") << false << true;
        QTest::newRow("local proxy with http error") << QStringLiteral("failed to open http://127.0.0.1:4000/m: HTTP error 404")
                                                     << QStringLiteral("sourceBroken") << true << true;
        // The text also holds the number 443, which must not be taken for an HTTP status.
        QTest::newRow("refused") << QStringLiteral("SocketException: Connection refused, address = cdn.example, port = 443")
                                 << QStringLiteral("transientNetwork") << true << false;
        QTest::newRow("host lookup") << QStringLiteral("SocketException: Failed host lookup: 'cdn.example'") << QStringLiteral("transientNetwork") << true << false;
        QTest::newRow("our time-out") << QStringLiteral("TimeoutException after 0:00:20.000000: Future not completed")
                                      << QStringLiteral("transientNetwork") << false << true;
        // Without the "after ... Future not completed" wording a time-out falls to fatal, yet it
        // still counts as retryable and does not mark the source dead.
        QTest::newRow("bare time-out") << QStringLiteral("TimeoutException: waiting") << QStringLiteral("fatal") << false << true;
        QTest::newRow("exo source error") << QStringLiteral("ExoPlaybackException: Source error") << QStringLiteral("transientNetwork") << true << false;
        // Same text as the row above plus 403: the status outranks the general source error and
        // moves the class from transientNetwork to sourceBroken.
        QTest::newRow("exo source error 403") << QStringLiteral("ExoPlaybackException: Source error 403") << QStringLiteral("sourceBroken") << true << false;
        QTest::newRow("status as a word") << QStringLiteral("server said 404") << QStringLiteral("sourceBroken") << true << false;
        // 404 sits inside 14040 and between letters in x404y. Neither stands as a word of its own,
        // so the text stays fatal, unlike "server said 404" above.
        QTest::newRow("status inside digits") << QStringLiteral("code 14040 at x404y") << QStringLiteral("fatal") << true << false;
        QTest::newRow("forbidden") << QStringLiteral("Forbidden") << QStringLiteral("sourceBroken") << true << false;
        QTest::newRow("kodik bad answer") << QStringLiteral("FormatException: Kodik answer is not the expected JSON (not a JSON object)")
                                          << QStringLiteral("fatal") << true << false;
        // The default for unknown text: fatal, source presumed dead, no retry of the first open.
        QTest::newRow("nothing known") << QStringLiteral("something odd") << QStringLiteral("fatal") << true << false;
    }

    void classes()
    {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(bool, likelyDead);
        QFETCH(bool, retryable);
        QCOMPARE(playbackErrorKindName(classifyPlaybackError(text)), kind);
        QCOMPARE(playbackSourceLikelyDead(text), likelyDead);
        QCOMPARE(playbackInitialOpenRetryable(text), retryable);
        // The exception overload must agree with the text overload, so callers may pass either the
        // caught error or its message.
        const std::runtime_error error(text.toStdString());
        QCOMPARE(classifyPlaybackError(error), classifyPlaybackError(text));
    }

    void offlineTexts()
    {
        QVERIFY(playbackErrorLooksOffline("SocketException: Failed host lookup: 'x'"));
        QVERIFY(playbackErrorLooksOffline("Network is unreachable"));
        QVERIFY(playbackErrorLooksOffline("SocketException: Connection failed"));
        // Offline is narrower than transientNetwork: a refused connection has the network class in
        // the table above but is not offline, since something had to answer to refuse it.
        QVERIFY(!playbackErrorLooksOffline("SocketException: Connection refused"));
    }

    void recordRoutes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("crumb"); // empty: a report (custom keys set)
        QTest::newRow("cancelled") << QStringLiteral("MediaKit open cancelled: stage=open") << QStringLiteral("MediaKit::open")
                                   << QStringLiteral("player_open_cancelled reason=MediaKit::open error=MediaKit open cancelled: stage=open");
        // The expected crumb keeps only the host of the address, so the path and the token in its
        // query do not reach the log.
        QTest::newRow("ios network") << QStringLiteral("NSURLErrorDomain -1009 at https://cdn.example/a.m3u8?token=x") << QStringLiteral("Native::open")
                                     << QStringLiteral("player_ios_network_error reason=Native::open error=NSURLErrorDomain -1009 at <url:cdn.example>");
        QTest::newRow("broken source") << QStringLiteral("HTTP error 404 on https://cdn.example/a.mp4?sig=secret") << QStringLiteral("MediaKit::open")
                                       << QStringLiteral("player_source_error kind=sourceBroken reason=MediaKit::open error=HTTP error 404 on <url:cdn.example>");
        QTest::newRow("network") << QStringLiteral("SocketException: Connection reset") << QStringLiteral("Download::segment")
                                 << QStringLiteral("player_source_error kind=transientNetwork reason=Download::segment error=SocketException: Connection reset");
        // Same kind of error as the "broken source" row, but this reason overrides the breadcrumb
        // route and forces a report.
        QTest::newRow("broken source, always reported reason") << QStringLiteral("HTTP error 404") << QStringLiteral("MediaKitHlsProxy::manifest") << QString();
        QTest::newRow("fatal") << QStringLiteral("something odd") << QStringLiteral("MediaKit::open") << QString();
    }

    void recordRoutes()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QFETCH(QString, crumb);
        PlayerCrashlyticsLogger::record(ReportedError(QStringLiteral("PlayerError"), text), StackTrace(), reason);
        if (crumb.isEmpty()) {
            QCOMPARE(keyValue("player_error_reason"), reason);
            QCOMPARE(keyValue("player_error_type"), QStringLiteral("PlayerError"));
            // The message can be compared unchanged because the reported rows are short and hold
            // no URL, so compaction leaves them as they are.
            QCOMPARE(keyValue("player_error_message"), text);
        } else {
            QCOMPARE(lastCrumb(), crumb);
            // The breadcrumb route must leave the report keys untouched, otherwise an expected
            // network failure would also look like a report.
            QCOMPARE(keyValue("player_error_reason"), QStringLiteral("<unset>"));
        }
    }

    void compactErrorReducesUrlsAndCuts()
    {
        // Two addresses, one with a query and one with a port, followed by 400 letters so that the
        // text is still over the limit after both have been shortened.
        const QString text = QStringLiteral("open https://a.example/x/y.m3u8?token=secret failed, then http://b.example:8080/z ")
            + QString(400, QLatin1Char('e'));
        const QString compact = PlayerCrashlyticsLogger::compactError(text);
        QVERIFY(compact.startsWith(QLatin1String("open <url:a.example> failed, then <url:b.example> eee")));
        // The limit applies to the kept text; the three dots are added on top of it.
        QCOMPARE(compact.size(), PlayerCrashlyticsLogger::kMaxErrorTextLength + 3);
        QVERIFY(compact.endsWith(QLatin1String("e...")));
        // An address without a host has nothing to name, so the marker loses its colon part.
        QCOMPARE(PlayerCrashlyticsLogger::compactError("at https://:80/x"), QStringLiteral("at <url>"));
    }

    void breadcrumbsNeverCarryAWholeUrl()
    {
        const QString line = QStringLiteral("animevost_fallback_candidate_failed index=0 error=failed to open "
                                            "https://cdn.example/v/1.mp4?md5=secret ") + QString(300, QLatin1Char('x'));
        PlayerCrashlyticsLogger::log(line);
        const QString crumb = lastCrumb();
        QVERIFY(crumb.startsWith(QLatin1String("animevost_fallback_candidate_failed index=0 error=failed to open <url:cdn.example> xxx")));
        QVERIFY(!crumb.contains(QLatin1String("secret")));
        QVERIFY(crumb.endsWith(QString(300, QLatin1Char('x')))); // lines are not cut, only error texts
    }

    void onlyAllowedKeysAreSet()
    {
        // A name outside the allowed list is dropped silently: nothing is stored and nothing
        // fails.
        PlayerCrashlyticsLogger::setKey(QStringLiteral("player_engine"), QStringLiteral("mpv"));
        QCOMPARE(keyValue("player_engine"), QStringLiteral("<unset>"));
        // An empty QVariant is stored as the text "null", which keeps "known to have no value"
        // apart from "never set".
        PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_engine"), QVariant());
        QCOMPARE(keyValue("playback_engine"), QStringLiteral("null"));
        PlayerCrashlyticsLogger::setKey(QStringLiteral("playback_episode_number"), 12);
        QCOMPARE(keyValue("playback_episode_number"), QStringLiteral("12"));
    }

    void sourceHelpers()
    {
        QCOMPARE(PlayerCrashlyticsLogger::sourceHost(std::nullopt), QStringLiteral("null"));
        QCOMPARE(PlayerCrashlyticsLogger::sourceHost(QString()), QStringLiteral("null"));
        QCOMPARE(PlayerCrashlyticsLogger::sourceHost(QStringLiteral("https://v.example/a.mp4")), QStringLiteral("v.example"));
        // The space makes the host invalid. A source that is present but unreadable gives
        // "unknown", while a missing or empty one gives "null".
        QCOMPARE(PlayerCrashlyticsLogger::sourceHost(QStringLiteral("https://exa mple/")), QStringLiteral("unknown"));
        // The extension is matched without regard to case, and the query after it is ignored.
        QCOMPARE(PlayerCrashlyticsLogger::sourceFormat(QStringLiteral("https://v.example/A.M3U8?x=1")), QStringLiteral("hls"));
        QCOMPARE(PlayerCrashlyticsLogger::sourceFormat(QStringLiteral("https://v.example/a.mp4")), QStringLiteral("mp4"));
        QCOMPARE(PlayerCrashlyticsLogger::sourceFormat(QStringLiteral("https://v.example/")), QStringLiteral("unknown"));
        PlayerCrashlyticsLogger::logPlaybackStartupSummary(3, QStringLiteral("animevost_fallback_success"),
                                                           QStringLiteral("https://v.example/5.mp4"), 1);
        QCOMPARE(lastCrumb(), QStringLiteral("player_startup_summary result=animevost_fallback_success fallbackUsed=true "
                                             "host=v.example format=mp4 fallbackCandidateCount=3 fallbackCandidateIndex=1"));
        // Without the last argument the candidate index is logged as -1, and an empty source gives
        // host null and format unknown.
        PlayerCrashlyticsLogger::logPlaybackStartupSummary(0, QStringLiteral("x"), QString());
        QVERIFY(lastCrumb().endsWith(QLatin1String("host=null format=unknown fallbackCandidateCount=0 fallbackCandidateIndex=-1")));
    }
};

// The guiless main creates only a QCoreApplication, which is enough here because no test touches a
// window.
QTEST_GUILESS_MAIN(TestPlaybackErrors)
#include "tst_playback_errors.moc"
