// The AnimeVost fall-back resolver: the page readers over small snippets (labels, decoding,
// cleaning, the episode filter, repeats, malformed pages), candidate orders and URL plans, episode
// numbers from links, the rules for scraped URLs, and `resolve` across fake mirrors on loopback
// (first mirror down, frame page without the episode, the 8 s page limit, oversized pages, dispose)
// with its breadcrumbs.
#include <QTest>
#include <memory>

#include "anime_description_page/providers/player/anime_vost_fallback_resolver.h"
#include "support/fake_anime_vost_mirrors.h"
#include "support/test_ca.h"
#include "support/test_env.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/crash_reporter.h"

using testsupport::FakeAnswer;
using testsupport::FakeAnimeVostMirrors;

namespace {

using QualityMap = std::map<EpisodeQuality, QStringList>;

// "sd=a,b; hd=c" in quality order sd, hd, fhd.
QString describe(const QualityMap& map)
{
    // The map iterates by key, so the text does not depend on the order of insertion. An empty map
    // gives an empty string, while a quality with an empty list would still print as "sd=", so
    // rows that expect nothing also prove that the key itself is absent.
    QStringList out;
    for (const auto& [quality, urls] : map)
        out << episodeQualityName(quality) + QLatin1Char('=') + urls.join(QLatin1Char(','));
    return out.join(QStringLiteral("; "));
}

// One "url/quality" item per candidate, in list order, with "none" where the candidate has no
// quality: "f1/fhd u1/none". The order is part of what the tests compare.
QString describe(const QList<AnimeVostFallbackCandidate>& candidates)
{
    QStringList out;
    for (const auto& c : candidates)
        out << c.url + QLatin1Char('/') + (c.quality ? episodeQualityName(*c.quality) : QStringLiteral("none"));
    return out.join(QLatin1Char(' '));
}

// Shared by a test and the coroutine it started. `done` is kept apart from `result` because a
// finished resolve may give a null result, so null alone cannot tell "still running" from "nothing
// found".
struct ResolveOutcome {
    bool done = false;
    AnimeVostFallbackResultPtr result;
};

// Starts a resolve without blocking, so the test can move the clock, inspect the mirrors or
// dispose the resolver while it runs. The coroutine holds its own reference to the outcome, which
// keeps it alive even if a failed check makes the test return early.
std::shared_ptr<ResolveOutcome> startResolve(AnimeVostFallbackResolver& resolver, const QString& episodeId)
{
    auto o = std::make_shared<ResolveOutcome>();
    QCoro::Task<AnimeVostFallbackResultPtr> task = resolver.resolve(episodeId);
    // The task and the outcome are passed as parameters, not captured: the lambda is a temporary
    // that is gone after this statement, while parameters are moved into the coroutine's frame and
    // live until it ends.
    spawn([](QCoro::Task<AnimeVostFallbackResultPtr> t, std::shared_ptr<ResolveOutcome> out) -> QCoro::Task<void> {
        // The result is stored before `done` is set, so a test that sees `done` can read the
        // result.
        out->result = co_await std::move(t);
        out->done = true;
    }(std::move(task), o));
    return o;
}

// Breadcrumbs in recorded order, each cut after its first blank so that exact texts can be
// compared. A line without a blank is kept whole, since indexOf then gives -1 and the cut starts
// at 0.
QStringList resolverCrumbs()
{
    QStringList out;
    for (const QString& line : CrashReporter::breadcrumbs()) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        out << line.mid(blank + 1); // without the time stamp
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The first tests call the static readers directly on text; the later ones run whole
// resolves against a failing and a good mirror and check the result, the requests made and the
// breadcrumbs.
class TestAnimeVostResolver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::trustTestCa(); }
    // Runs before each test and each data row, so the exact breadcrumb lists compared below start
    // from a clean reporter.
    void init() { CrashReporter::resetForTests(); }

    void framePageReading_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected"); // after the filter for episode 2147
        // A value holds labelled groups: the next label ends the group before it, " or " separates
        // alternatives within a group, and the comma before [HD] must not stay on the last SD URL.
        // Slashes arrive escaped as in JSON.
        QTest::newRow("labels split the value")
            << QStringLiteral("var p = {\"file\":\"[SD]https:\\/\\/v.example\\/sd\\/2147.mp4 or https:\\/\\/v.example\\/alt\\/2147.mp4,"
                              "[HD]https:\\/\\/v.example\\/hd\\/2147.mp4\"};")
            << QStringLiteral("sd=https://v.example/sd/2147.mp4,https://v.example/alt/2147.mp4; hd=https://v.example/hd/2147.mp4");
        // 12147.mp4 ends in the wanted digits, so this row fails if the filter compares only the
        // end of the name. SD loses both URLs and vanishes from the result.
        QTest::newRow("other episodes dropped")
            << QStringLiteral("\"file\":\"[SD]https://v.example/2148.mp4 or https://v.example/12147.mp4,[HD]https://v.example/2147.mp4\"")
            << QStringLiteral("hd=https://v.example/2147.mp4");
        // The page lists FHD first, yet hd is expected first because the map orders the output.
        // The label's case and extra text are ignored, while the URL keeps its own upper-case
        // extension.
        QTest::newRow("labels in any case, with more text")
            << QStringLiteral("\"file\" : \"[fhd 1080p]https://v.example/f/2147.MP4,[Hd (720)]https://v.example/h/2147.mp4\"")
            << QStringLiteral("hd=https://v.example/h/2147.mp4; fhd=https://v.example/f/2147.MP4");
        // URLs of both members are merged into one list per quality. A repeat is dropped within a
        // member and across members, and the first occurrence fixes the position.
        QTest::newRow("repeats and two file members")
            << QStringLiteral("\"file\":\"[SD]https://v.example/2147.mp4 or https://v.example/2147.mp4\" "
                              "\"file\":\"[SD]https://v.example/2147.mp4 or https://w.example/2147.mp4\"")
            << QStringLiteral("sd=https://v.example/2147.mp4,https://w.example/2147.mp4");
        QTest::newRow("entities decoded")
            << QStringLiteral("\"file\":\"[SD]https://v.example/2147.mp4?a=1&amp;b=2&#038;c=3\"")
            << QStringLiteral("sd=https://v.example/2147.mp4?a=1&b=2&c=3");
        // Only the scheme that starts the URL is changed, in either case of letters. The http link
        // inside the query is data for the server and must stay as it is.
        QTest::newRow("http upgraded at the start only")
            << QStringLiteral("\"file\":\"[SD]HTTP://v.example/2147.mp4?back=http://v.example/x,[HD]http://v.example/h/2147.mp4\"")
            << QStringLiteral("sd=https://v.example/2147.mp4?back=http://v.example/x; hd=https://v.example/h/2147.mp4");
        // Loopback, private and link-local hosts are dropped, also when written as IPv6, as one
        // whole number or in hexadecimal. The last host is kept because its second number, 32,
        // lies just past the private 172 block, which covers 16 to 31.
        QTest::newRow("inside addresses dropped")
            << QStringLiteral("\"file\":\"[SD]https://127.0.0.1/2147.mp4 or https://localhost/2147.mp4 or https://10.1.2.3/2147.mp4 "
                              "or https://192.168.0.9/2147.mp4 or https://172.16.0.1/2147.mp4 or https://169.254.0.1/2147.mp4 "
                              "or https://[::1]/2147.mp4 or https://[fe80::1]/2147.mp4 or https://[fd00::1]/2147.mp4 "
                              "or https://2130706433/2147.mp4 or https://0x7f.1/2147.mp4 or https://172.32.0.1/2147.mp4\"")
            << QStringLiteral("sd=https://172.32.0.1/2147.mp4");
        // A URL that no label precedes has no quality to be filed under, so it is left out of the
        // map.
        QTest::newRow("no labels") << QStringLiteral("\"file\":\"https://v.example/2147.mp4\"") << QString();
        // Labels and links elsewhere in the page do not count; only the quoted value of a "file"
        // member is read.
        QTest::newRow("no file member") << QStringLiteral("<a href=\"https://v.example/2147.mp4\">[SD]</a>") << QString();
        QTest::newRow("broken label") << QStringLiteral("\"file\":\"[SD https://v.example/2147.mp4\"") << QString();
        QTest::newRow("unterminated quote") << QStringLiteral("\"file\":\"[SD]https://v.example/2147.mp4") << QString();
        QTest::newRow("label without urls") << QStringLiteral("\"file\":\"[SD],[HD]https://v.example/2147.mp4\"")
                                            << QStringLiteral("hd=https://v.example/2147.mp4");
        // The data contains zero bytes, so its length is taken from sizeof, less the final zero
        // that the literal adds. Building the array from the pointer alone would stop at the very
        // first byte.
        static const char binary[] = "\x00\x01\"file\":\"[SD]\xff\xfe\x00\"";
        QTest::newRow("binary") << QString::fromLatin1(QByteArray(binary, sizeof binary - 1)) << QString();
        QTest::newRow("empty") << QString() << QString();
        // Large hostile values finish quickly (a rescan from every start would not).
        QTest::newRow("a megabyte of unclosed labels")
            << QStringLiteral("\"file\":\"[SD]https://v.example/2147.mp4") + QString(1 << 20, QLatin1Char('[')).replace(
                   QStringLiteral("["), QStringLiteral(" [SD")) + QStringLiteral("\"")
            << QStringLiteral("sd=https://v.example/2147.mp4");
        // The x after the brackets keeps them from being trailing characters that could be
        // stripped, so no URL whose file is 2147.mp4 remains and the row expects nothing.
        QTest::newRow("a url ending in a megabyte of brackets")
            << QStringLiteral("\"file\":\"[SD]https://v.example/2147.mp4") + QString(1 << 20, QLatin1Char(']'))
                   + QStringLiteral("x\"")
            << QString();
        // i % 25000 produces each URL twice: n=0 comes from i=0 and again from i=25000. Of the
        // 50000 entries 25000 are distinct, so removing repeats has to stay fast on long lists
        // too.
        QString many = QStringLiteral("\"file\":\"[SD]");
        for (int i = 0; i < 50000; ++i)
            many += QStringLiteral("https://v.example/2147.mp4?n=%1 or ").arg(i % 25000);
        QTest::newRow("fifty thousand urls") << many + QStringLiteral("\"") << QStringLiteral("count=25000");
    }

    void framePageReading()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        const QualityMap parsed = AnimeVostFallbackResolver::parsePlayerJsFile(page);
        // A "count=" row checks only the number of SD URLs the parser returns, because the full
        // text would be unwieldy. It skips the episode filter, and mid(6) removes the six
        // characters of "count=".
        if (expected.startsWith(QLatin1String("count="))) {
            QCOMPARE(parsed.at(EpisodeQuality::sd).size(), expected.mid(6).toInt());
            return;
        }
        // The other rows pass through both steps, parsing and then filtering, so an empty
        // expectation does not tell which of the two dropped the URLs.
        QCOMPARE(describe(AnimeVostFallbackResolver::filterVideoUrlsByEpisode(parsed, QStringLiteral("2147"))), expected);
    }

    // This reader works on any text and needs neither a "file" member nor labels. It does not look
    // at the episode either, so the rows cover only where a URL starts and ends and which ones are
    // accepted.
    void urlExtraction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("trailing bracket, parenthesis, semicolon")
            << QStringLiteral("play(https://v.example/a/5.mp4]);") << QStringList{"https://v.example/a/5.mp4"};
        QTest::newRow("trailing commas and blanks") << QStringLiteral("https://v.example/5.mp4,,, x")
                                                    << QStringList{"https://v.example/5.mp4"};
        QTest::newRow("the same url three times")
            << QStringLiteral("'https://v.example/5.mp4' \"https://v.example/5.mp4\" https://v.example/5.mp4")
            << QStringList{"https://v.example/5.mp4"};
        QTest::newRow("escaped slashes") << QStringLiteral("https:\\/\\/v.example\\/5.mp4") << QStringList{"https://v.example/5.mp4"};
        // A URL needs a path to be accepted, and a single slash is enough: the first host has none
        // and is dropped, the second is kept.
        QTest::newRow("no path") << QStringLiteral("https://v.example and https://w.example/") << QStringList{"https://w.example/"};
        QTest::newRow("not http") << QStringLiteral("ftp://v.example/5.mp4 file:///etc/5.mp4 javascript:x") << QStringList{};
        QTest::newRow("not a url") << QStringLiteral("https://exa mple/5.mp4 https://[zz]/5.mp4") << QStringList{};
    }

    void urlExtraction()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QCOMPARE(AnimeVostFallbackResolver::extractUrls(text), urls);
    }

    void episodeFileFilter_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("kept");
        QTest::newRow("file of the episode") << QStringLiteral("https://v.example/720/5.mp4") << true;
        QTest::newRow("upper-case extension") << QStringLiteral("https://v.example/5.MP4") << true;
        QTest::newRow("with a query") << QStringLiteral("https://v.example/5.mp4?t=1") << true;
        QTest::newRow("another episode") << QStringLiteral("https://v.example/15.mp4") << false;
        // With the closing slash, 5.mp4 is a folder and the last part of the path is empty, so the
        // URL names no file.
        QTest::newRow("folder named like the file") << QStringLiteral("https://v.example/5.mp4/") << false;
        QTest::newRow("no path") << QStringLiteral("https://v.example") << false;
        QTest::newRow("does not parse") << QStringLiteral("https://v example/5.mp4") << false;
    }

    void episodeFileFilter()
    {
        QFETCH(QString, url);
        QFETCH(bool, kept);
        QCOMPARE(AnimeVostFallbackResolver::isEpisodeVideoUrl(url, QStringLiteral("5")), kept);
        // The list filter must agree with the single check and also remove repeats: the same URL
        // given twice leaves one entry when it is kept and none when it is not.
        QCOMPARE(AnimeVostFallbackResolver::filterVideoUrls({url, url}, QStringLiteral("5")).size(), kept ? 1 : 0);
    }

    void candidateOrders_data()
    {
        QTest::addColumn<EpisodeQuality>("wanted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fhd") << EpisodeQuality::fhd << QStringLiteral("f1/fhd s1/fhd h1/hd s2/sd u1/none");
        QTest::newRow("sd") << EpisodeQuality::sd << QStringLiteral("s1/sd s2/sd h1/hd f1/fhd u1/none");
        QTest::newRow("hd") << EpisodeQuality::hd << QStringLiteral("h1/hd f1/fhd s1/fhd s2/sd u1/none");
        // An unsupported quality is treated like hd, so callers still get a full list.
        QTest::newRow("unsupported") << EpisodeQuality::unsupported << QStringLiteral("h1/hd f1/fhd s1/fhd s2/sd u1/none");
    }

    void candidateOrders()
    {
        QFETCH(EpisodeQuality, wanted);
        QFETCH(QString, expected);
        AnimeVostFallbackResult result;
        result.episodeId = QStringLiteral("5");
        // s1 is filed under both sd and fhd, and h1 is both labelled and unlabelled. For hd the
        // order is h1, then fhd's f1 and s1, then sd, where s1 is skipped as already listed and s2
        // added, then u1; the unlabelled h1 is skipped. A repeated URL keeps the quality under
        // which it was first met, so s1 is "sd" only when sd is wanted.
        result.urlsByQuality = {{EpisodeQuality::sd, {"s1", "s2"}}, {EpisodeQuality::hd, {"h1"}}, {EpisodeQuality::fhd, {"f1", "s1"}}};
        result.unlabelledUrls = {"u1", "h1"};
        // The count is taken before repeats are removed: 2 sd + 1 hd + 2 fhd + 2 unlabelled = 7,
        // although only five different URLs exist.
        QCOMPARE(result.candidateCount(), 7);
        const auto candidates = result.candidatesFor(wanted);
        QCOMPARE(describe(candidates), expected);
        QCOMPARE(candidates.first().result->episodeId, QStringLiteral("5"));

        AnimeVostUrlPlan plan{QStringLiteral("f1"), candidates};
        QVERIFY(plan.hasFallbacks());
        // The primary URL is listed once, at the front.
        const QStringList all = plan.allUrls();
        QCOMPARE(all.first(), QStringLiteral("f1"));
        // The primary f1 is also one of the five candidates, so the total stays 5 and does not
        // become 6.
        QCOMPARE(all.size(), 5);
        QCOMPARE(all.count(QStringLiteral("f1")), 1);
    }

    void episodeNumbers_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("id");
        using O = std::optional<QString>;
        QTest::newRow("none") << O() << O();
        // An empty link gives no number at all, not an empty one, so callers need to test only for
        // a missing value.
        QTest::newRow("empty") << O(QString()) << O();
        QTest::newRow("digits") << O("https://v.example/720/2147.mp4") << O("2147");
        QTest::newRow("upper-case extension") << O("https://v.example/2147.MP4") << O("2147");
        QTest::newRow("with a query") << O("https://v.example/2147.mp4?t=3") << O("2147");
        // The whole name before the extension must be digits; digits at its end are not enough.
        QTest::newRow("not all digits") << O("https://v.example/ep2147.mp4") << O();
        QTest::newRow("other extension") << O("https://v.example/2147.mkv") << O();
        QTest::newRow("no path") << O("https://v.example") << O();
        QTest::newRow("does not parse") << O("https://v example/2147.mp4") << O();
    }

    void episodeNumbers()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, id);
        QCOMPARE(AnimeVostFallbackResolver::extractEpisodeIdFromUrl(url), id);
    }

    void episodeNumberFromTheFirstLinkThatHasOne()
    {
        // The links are tried from fhd to hd to sd. A link that is present but carries no number,
        // like abc.mp4, does not stop the search, and only when none is left is the answer empty.
        AnimeEpisode episode;
        episode.fhd = QStringLiteral("https://v.example/1080/abc.mp4");
        episode.hd = QStringLiteral("https://v.example/720/99.mp4");
        episode.sd = QStringLiteral("https://v.example/480/98.mp4");
        QCOMPARE(AnimeVostFallbackResolver::extractEpisodeId(episode), std::optional<QString>("99"));
        episode.hd.reset();
        QCOMPARE(AnimeVostFallbackResolver::extractEpisodeId(episode), std::optional<QString>("98"));
        episode.sd.reset();
        QCOMPARE(AnimeVostFallbackResolver::extractEpisodeId(episode), std::optional<QString>());
    }

    void mirrorsComeFromTheBuildInOrder()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        AnimeVostFallbackResolver fromBuild;
        QCOMPARE(fromBuild.mirrors(), vost.mirrorUrls());
        // The closing slash is removed, so that joining a path such as "/frame5.php" does not
        // produce two slashes. The order is kept because it decides which mirror is asked first.
        AnimeVostFallbackResolver given({"https://a.example/", "https://b.example"});
        QCOMPARE(given.mirrors(), (QStringList{"https://a.example", "https://b.example"}));
    }

    void firstMirrorDownSecondGood()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        // The page also carries a file of episode 2146 and a plain http link, so the run covers
        // the filter and the https upgrade as well.
        vost.setFramePage(QStringLiteral("2147"),
                          FakeAnimeVostMirrors::framePage({{"SD", {"https://v.example/480/2147.mp4", "https://v.example/480/2146.mp4"}},
                                                           {"HD", {"http://v.example/720/2147.mp4"}}}));
        AnimeVostFallbackResolver resolver;
        auto o = startResolve(resolver, QStringLiteral("2147"));
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(o->result);
        QCOMPARE(o->result->strategy, AnimeVostFallbackStrategy::frame5Old);
        // Both mirrors run on loopback and look alike in the breadcrumbs, so this is the check
        // that tells which one answered.
        QCOMPARE(o->result->mirror, vost.mirrorUrls().at(1));
        QCOMPARE(describe(o->result->urlsByQuality),
                 QStringLiteral("sd=https://v.example/480/2147.mp4; hd=https://v.example/720/2147.mp4"));
        // The failing mirror was asked for both pages first, one after the other.
        const auto failed = vost.failing().requests();
        QCOMPARE(failed.size(), 2);
        QCOMPARE(QString::fromLatin1(failed[0].rawTarget), QStringLiteral("/frame5.php?play=2147&old=1"));
        QCOMPARE(QString::fromLatin1(failed[1].rawTarget), QStringLiteral("/getlink.php?id=2147"));
        // The frame page already gave usable links, so the link page of the same mirror is not
        // requested.
        QCOMPARE(vost.good().countPath(QStringLiteral("/getlink.php")), 0);
        QCOMPARE(resolverCrumbs(),
                 (QStringList{"animevost_fallback_resolve_start episodeId=2147",
                              // breadcrumbs carry hosts only
                              "animevost_fallback_resolve_success episodeId=2147 mirror=<url:127.0.0.1>"
                              " strategy=frame5Old candidates=2"}));
    }

    void framePageWithoutTheEpisodeFallsToTheLinkPage()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        // This page loads and parses, but its only link is for episode 6. A page left empty by the
        // filter must count as a miss, or the resolve would stop here with no URL.
        vost.setFramePage(QStringLiteral("5"), FakeAnimeVostMirrors::framePage({{"SD", {"https://v.example/6.mp4"}}}));
        vost.setLinkPage(QStringLiteral("5"), FakeAnimeVostMirrors::linkPage({"https://v.example/5.mp4", "https://v.example/5.mp4",
                                                                             "https://v.example/6.mp4"}));
        AnimeVostFallbackResolver resolver;
        auto o = startResolve(resolver, QStringLiteral("5"));
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(o->result);
        QCOMPARE(o->result->strategy, AnimeVostFallbackStrategy::getLink);
        QCOMPARE(o->result->unlabelledUrls, QStringList{"https://v.example/5.mp4"});
        QVERIFY(o->result->urlsByQuality.empty());
        QCOMPARE(describe(o->result->candidatesFor(EpisodeQuality::hd)), QStringLiteral("https://v.example/5.mp4/none"));
    }

    void nothingFoundCountsEveryFailure()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        AnimeVostFallbackResolver resolver;
        auto o = startResolve(resolver, QStringLiteral("5"));
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(!o->result);
        // 503 and 404 on both pages of both mirrors: four errors, no mirror breadcrumbs for statuses.
        QCOMPARE(resolverCrumbs(), (QStringList{"animevost_fallback_resolve_start episodeId=5",
                                                "animevost_fallback_resolve_failed episodeId=5 errors=4"}));
    }

    void urlPlanPutsTheBackendLinkFirst()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        vost.setFramePage(QStringLiteral("7"), FakeAnimeVostMirrors::framePage({{"SD", {"https://v.example/s/7.mp4"}},
                                                                               {"FHD", {"https://v.example/f/7.mp4"}}}));
        AnimeVostFallbackResolver resolver;
        const auto plan = QCoro::waitFor(resolver.resolveUrlPlan(QStringLiteral("7"), EpisodeQuality::hd,
                                                                  QStringLiteral("https://v.example/f/7.mp4")));
        // No hd link exists, so fhd comes before sd. The backend's link equals the fhd candidate:
        // it leads the list and is not repeated, which leaves two URLs from two candidates.
        QCOMPARE(plan.allUrls(), (QStringList{"https://v.example/f/7.mp4", "https://v.example/s/7.mp4"}));
        QCOMPARE(describe(plan.candidates), QStringLiteral("https://v.example/f/7.mp4/fhd https://v.example/s/7.mp4/sd"));
        // No page is set for episode 8, so the resolve finds nothing. The plan is still usable and
        // holds just the primary URL.
        const auto none = QCoro::waitFor(resolver.resolveUrlPlan(QStringLiteral("8"), EpisodeQuality::hd, QStringLiteral("p")));
        QVERIFY(!none.hasFallbacks());
        QCOMPARE(none.allUrls(), QStringList{"p"});
    }

    void pageFaultsFallToTheNextPage_data()
    {
        // 0 = hangs past 8 s, 1 = oversized, 2 = reset, 3 = oversized and stalling, 4 = endless
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("8 s limit") << 0 << QStringLiteral("TimeoutException after 0:00:08.000000: Future not completed");
        QTest::newRow("oversized page") << 1 << QStringLiteral("HttpException: Page larger than 2097152 bytes");
        // No error text is given for a reset, so the check below covers only the fixed start of
        // the breadcrumb.
        QTest::newRow("connection reset") << 2 << QString();
        // Cut off as it arrives: neither waits for the 8 s limit (the clock never moves).
        QTest::newRow("oversized page that stalls") << 3 << QStringLiteral("HttpException: Page larger than 2097152 bytes");
        QTest::newRow("endless page") << 4 << QStringLiteral("HttpException: Page larger than 2097152 bytes");
    }

    void pageFaultsFallToTheNextPage()
    {
        QFETCH(int, fault);
        QFETCH(QString, error);
        // Time moves only through advance(). Rows that never call it cannot end by the page limit,
        // so their failure must come from the fault itself.
        ScopedManualClock clock;
        FakeAnimeVostMirrors vost;
        vost.install();
        // Each fault hits only the good mirror's frame page. The oversized page starts with a
        // valid link and is padded past the limit, so finding that link would show up as the wrong
        // strategy.
        if (fault == 0)
            vost.setFrameAnswer(QStringLiteral("5"), FakeAnswer::hangForever());
        else if (fault == 1)
            vost.setFramePage(QStringLiteral("5"), FakeAnimeVostMirrors::framePage({{"SD", {"https://v.example/5.mp4"}}})
                                                       + QByteArray(AnimeVostFallbackResolver::kMaxPageBytes, ' '));
        else if (fault == 2)
            vost.setFrameAnswer(QStringLiteral("5"), FakeAnswer::resetAfterRequest());
        // Neither body arrives in full, the first because it stalls and the second because it has
        // no end, so a size check made only after reading the whole page would never run.
        if (fault == 3) {
            FakeAnswer stalling = FakeAnswer::text(QByteArray(AnimeVostFallbackResolver::kMaxPageBytes + 1, ' '));
            stalling.stallAfterBytes = 1024;
            vost.setFrameAnswer(QStringLiteral("5"), stalling);
        } else if (fault == 4) {
            vost.setFrameAnswer(QStringLiteral("5"), FakeAnswer::endlessBody());
        }
        // The link page of the same mirror stays healthy, so every row must end with a result from
        // getLink.
        vost.setLinkPage(QStringLiteral("5"), FakeAnimeVostMirrors::linkPage({"https://v.example/5.mp4"}));
        AnimeVostFallbackResolver resolver;
        auto o = startResolve(resolver, QStringLiteral("5"));
        if (fault == 0) {
            // The clock may move only once the request has reached the good mirror; advancing
            // earlier could pass the time before this page's limit has started to count.
            QVERIFY(testsupport::waitUntil([&] { return vost.good().countPath(QStringLiteral("/frame5.php")) == 1; }));
            // One millisecond short of the limit the resolve must still be waiting; the next
            // advance reaches the limit exactly.
            clock->advance(AnimeVostFallbackResolver::kPageTimeoutMs - 1);
            QVERIFY(!o->done);
            clock->advance(1);
        }
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(o->result);
        QCOMPARE(o->result->strategy, AnimeVostFallbackStrategy::getLink);
        const QStringList crumbs = resolverCrumbs();
        // Start, one failed page and success. The failing mirror's error statuses add no lines, so
        // any further breadcrumb breaks the count.
        QCOMPARE(crumbs.size(), 3);
        const QString prefix = QStringLiteral("animevost_fallback_mirror_failed mirror=<url:127.0.0.1> strategy=frame5Old error=");
        QVERIFY2(crumbs.at(1).startsWith(prefix + error), qPrintable(crumbs.at(1)));
        QVERIFY(crumbs.at(2).startsWith(QLatin1String("animevost_fallback_resolve_success episodeId=5")));
    }

    void disposeMidResolve()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        vost.setFrameAnswer(QStringLiteral("5"), FakeAnswer::hangForever());
        vost.setLinkPage(QStringLiteral("5"), FakeAnimeVostMirrors::linkPage({"https://v.example/5.mp4"}));
        AnimeVostFallbackResolver resolver;
        auto o = startResolve(resolver, QStringLiteral("5"));
        // Waits until the hanging request is really in flight, so that dispose() interrupts a
        // running page load and not a resolve that is still busy with the first mirror.
        QVERIFY(testsupport::waitUntil([&] { return vost.good().countPath(QStringLiteral("/frame5.php")) == 1; }));
        resolver.dispose();
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(!o->result);
        // The link page would have answered with a valid URL, so a count of 0 shows that the
        // resolve stops at once and does not go on to the next page.
        QCOMPARE(vost.good().countPath(QStringLiteral("/getlink.php")), 0);
        // No failure of the abandoned request is recorded; the last mirror ends with the cancellation.
        QCOMPARE(resolverCrumbs(), (QStringList{"animevost_fallback_resolve_start episodeId=5",
                                                "animevost_fallback_resolve_cancelled episodeId=5"}));

        // After dispose() a new resolve finishes inside the call, before the event loop runs
        // again. That is why `done` is checked without waiting.
        auto later = startResolve(resolver, QStringLiteral("5"));
        QVERIFY(later->done && !later->result);
        QCOMPARE(resolverCrumbs().last(), QStringLiteral("animevost_fallback_resolve_after_dispose episodeId=5"));
    }

    void destroyedMidResolve()
    {
        FakeAnimeVostMirrors vost;
        vost.install();
        vost.setFrameAnswer(QStringLiteral("5"), FakeAnswer::hangForever());
        auto resolver = std::make_unique<AnimeVostFallbackResolver>();
        auto o = startResolve(*resolver, QStringLiteral("5"));
        QVERIFY(testsupport::waitUntil([&] { return vost.good().countPath(QStringLiteral("/frame5.php")) == 1; }));
        // Destroying the resolver must also finish the pending resolve with a null result, or code
        // awaiting it would hang. The outcome is owned by the test and the coroutine, so it can be
        // read after the resolver is gone.
        resolver.reset();
        QVERIFY(testsupport::waitUntil([&] { return o->done; }));
        QVERIFY(!o->result);
    }
};

// The guiless main creates a core application: the network code and timers get their event loop,
// and no display is needed.
QTEST_GUILESS_MAIN(TestAnimeVostResolver)
#include "tst_anime_vost_resolver.moc"
