// The AnimeVost dub start with the real resolver over fake site mirrors: site links first and the
// backend link last, one candidate per URL, a failing lookup falling back to the backend link,
// three attempts per candidate, a newer load stopping the rotation, and a link without an episode
// number.
#include <QtTest>

#include "anime_description_page/providers/player/anime_vost_start.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "player_fixture.h"
#include "support/fake_anime_vost_mirrors.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using testsupport::FakeAnimeVostMirrors;

namespace tst_anime_vost_start_detail {
// Both links carry 2147, the key under which the tests set the mirror's frame page. They differ in
// the path, so deduplication by URL keeps them as two candidates.
const QString kBackendHd = QStringLiteral("https://v.example/hd/2147.mp4");
const QString kSiteSd = QStringLiteral("https://v.example/sd/2147.mp4");
// The URL here matches no candidate. The breadcrumb check expects it shortened to <url:v.example>,
// so the logged error keeps the host and loses the path.
const QString kFailure = QStringLiteral("failed to open https://v.example/x/2147.mp4: HTTP error 403");

// The text up to the first space of a breadcrumb is skipped before the match. Without a space
// indexOf gives -1, so mid(0) compares the whole line. Since this is a prefix match, a caller may
// leave off the tail of a line.
bool hasCrumb(const QString& prefix)
{
    for (const QString& line : CrashReporter::breadcrumbs())
        if (line.mid(line.indexOf(QLatin1Char(' ')) + 1).startsWith(prefix))
            return true;
    return false;
}
} // namespace tst_anime_vost_start_detail
using namespace tst_anime_vost_start_detail;

class TestAnimeVostStart : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<FakeAnimeVostMirrors> vost_;
    std::unique_ptr<PlayerFixture> f_;

    // Set the frame page before the load starts, not necessarily before this call: the lookup runs
    // inside initializeController. The episode gets one link, in the third argument, and the
    // second stays empty.
    VideoPlayerProvider& player(const QString& backendUrl)
    {
        f_->addEpisode(1, std::nullopt, backendUrl);
        return f_->makePlayer();
    }

    // Both mirrors are summed, so zero proves that no lookup went out at all.
    int mirrorRequests() const { return int(vost_->good().requests().size() + vost_->failing().requests().size()); }

private slots:
    void init()
    {
        // The manual clock comes first so that the fixture and the mirrors are built while it is
        // in force.
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>(FixtureOptions{true, PlayerType::internal, AnimeDubProviderType::animevost});
        vost_ = std::make_unique<FakeAnimeVostMirrors>();
        vost_->install();
    }
    void cleanup()
    {
        // The player's fixture goes before the mirrors it may still be asking, and the clock goes
        // last because both were built under it.
        f_.reset();
        vost_.reset();
        clock_.reset();
    }

    void siteLinksComeFirstAndEachUrlOnce()
    {
        // The page's HD link equals the backend link, so SD, HD and backend make three entries but
        // two distinct URLs. That gives candidates=2, both from the site. The preferred quality hd
        // moves the HD link to index 0, although the page lists SD first.
        vost_->setFramePage(QStringLiteral("2147"), FakeAnimeVostMirrors::framePage({{"SD", {kSiteSd}}, {"HD", {kBackendHd}}}));
        auto& p = player(kBackendHd);
        QVERIFY(testsupport::run(p.initializeController(true)));
        QVERIFY(p.isInitialized());
        QCOMPARE(f_->engine().count("initialize"), 1);
        QCOMPARE(f_->engine().lastSource, kBackendHd);
        // Both site qualities are recorded, including SD, which was never opened because the first
        // candidate played.
        QCOMPARE(p.animeVostSiteQualities, (QSet<EpisodeQuality>{EpisodeQuality::sd, EpisodeQuality::hd}));
        QVERIFY(!p.isResolvingAnimeVostSource);
        QVERIFY(hasCrumb("animevost_site_primary_rotation_start candidates=2 siteCandidates=2 preferredQuality=hd"));
        QVERIFY(hasCrumb("animevost_fallback_candidate_success index=0 attempt=1 strategy=frame5Old"));
        QVERIFY(p.hasAnimeVostSiteQuality(EpisodeQuality::sd));
        QVERIFY(!p.hasAnimeVostSiteQuality(EpisodeQuality::fhd));
        // One lookup: both pages of the failing mirror, then the good mirror's frame page, which
        // answered; nothing after that success.
        QCOMPARE(vost_->failing().totalCount(), 2);
        QCOMPARE(vost_->good().totalCount(), 1);
        QCOMPARE(vost_->good().countPath(QStringLiteral("/frame5.php")), 1);
    }

    void deduplicationKeepsTheFirstOfEachUrl()
    {
        // Two candidates share this result. Its mirror name shows later which of two equal URLs
        // survived.
        auto site = std::make_shared<AnimeVostFallbackResult>();
        site->mirror = QStringLiteral("https://mirror.example");
        const QList<AnimeVostFallbackCandidate> list{
            {kBackendHd, EpisodeQuality::hd, site},
            {kSiteSd, EpisodeQuality::sd, site},
            AnimeVostStart::backendCandidate(QStringLiteral("2147"), kBackendHd, EpisodeQuality::fhd),
        };
        // The third entry repeats the first one's URL under another quality and mirror. Quality hd
        // and the site's mirror in slot 0 prove that the earlier entry wins and that quality plays
        // no part in the comparison.
        const auto unique = AnimeVostStart::deduplicate(list);
        QCOMPARE(unique.size(), 2);
        QCOMPARE(unique[0].quality, std::optional(EpisodeQuality::hd));
        QCOMPARE(unique[0].result->mirror, QStringLiteral("https://mirror.example"));
        QCOMPARE(unique[1].url, kSiteSd);
        const auto backend = AnimeVostStart::backendCandidate(QStringLiteral("9"), kBackendHd, EpisodeQuality::sd);
        QCOMPARE(backend.result->mirror, QStringLiteral("backend"));
        QCOMPARE(backend.result->strategy, AnimeVostFallbackStrategy::backendApi);
        // The URL counts as unlabelled in the result even though the candidate was given a
        // quality.
        QCOMPARE(backend.result->unlabelledUrls, QStringList{kBackendHd});
    }

    void aFailedLookupTriesTheBackendThreeTimesThenBreaks()
    {
        auto& p = player(kBackendHd); // the mirrors know no episode 2147
        // One scripted failure for each attempt: one candidate times three attempts makes the
        // three engine starts expected below.
        for (int i = 0; i < 3; ++i)
            f_->engine().scriptFailure(kFailure);
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(f_->engine().count("initialize"), 3);
        QCOMPARE(f_->engine().calls.filter("initialize").last().contains("source=" + kBackendHd), true);
        QVERIFY(p.animeVostSiteQualities.isEmpty());
        QCOMPARE(p.errorText, QStringLiteral("Не удалось подключиться к источнику"));
        const auto e = p.currentEpisode();
        // All three qualities are marked broken, although the episode had a single link.
        // Exhausting the rotation condemns the whole episode, not just the quality tried.
        QVERIFY(e->sdBroken && e->hdBroken && e->fhdBroken);
        QVERIFY(hasCrumb("animevost_site_primary_rotation_exhausted candidates=1"));
        QVERIFY(hasCrumb("animevost_fallback_candidate_failed index=0 attempt=3 quality=hd error=failed to open <url:v.example>"));
        QCOMPARE(p.session().retryCount, 0); // no session retries on top of the attempts
    }

    void aCandidateMayPlayOnItsThirdAttempt()
    {
        // The site offers SD alone, so the list is site SD, then backend HD. Two failures use up
        // attempts 1 and 2 of the first candidate and the unscripted third start succeeds, so the
        // backend link is never opened.
        vost_->setFramePage(QStringLiteral("2147"), FakeAnimeVostMirrors::framePage({{"SD", {kSiteSd}}}));
        auto& p = player(kBackendHd);
        f_->engine().scriptFailure(kFailure);
        f_->engine().scriptFailure(kFailure);
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(f_->engine().count("initialize"), 3);
        QCOMPARE(f_->engine().lastSource, kSiteSd);
        // The current quality follows the candidate that played, not the preferred one.
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::sd));
        QVERIFY(p.isInitialized());
        QVERIFY(p.errorText.isEmpty());
        QVERIFY(hasCrumb("animevost_fallback_candidate_success index=0 attempt=3"));
    }

    void aNewerLoadStopsTheRotation()
    {
        vost_->setFramePage(QStringLiteral("2147"), FakeAnimeVostMirrors::framePage({{"SD", {kSiteSd}}}));
        auto& p = player(kBackendHd);
        // The hold keeps the first engine start pending, so the load can be cancelled in the
        // middle of an attempt.
        auto hold = f_->engine().scriptHold();
        // The player is passed as a parameter, not captured: the coroutine frame keeps its
        // parameters, while captures would die with the temporary lambda. The bool result exists
        // so that has_value() can signal the end.
        auto load = testsupport::start([](VideoPlayerProvider* player) -> QCoro::Task<bool> {
            co_await player->initializeController(true);
            co_return true;
        }(&p));
        // Cancelling before the engine was reached would test an earlier stage of the load, not
        // the rotation.
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 1; }));
        p.cancelPendingLoads();
        // The failure arrives after the cancel, when the load is already stale. It must cause
        // neither a second attempt nor an error text nor a broken mark.
        hold.complete(std::optional(kFailure));
        QVERIFY(testsupport::waitUntil([&] { return load->has_value(); }));
        QCOMPARE(f_->engine().count("initialize"), 1);
        QVERIFY(p.errorText.isEmpty());
        QVERIFY(!p.currentEpisode()->hdBroken);
    }

    void aLinkWithoutAnEpisodeNumberTriesOnlyTheBackend()
    {
        // The path holds no number to look up, so the mirrors are not asked and the backend link
        // gets the usual three attempts.
        const QString link = QStringLiteral("https://v.example/hd/stream.m3u8");
        auto& p = player(link);
        for (int i = 0; i < 3; ++i)
            f_->engine().scriptFailure(kFailure);
        QVERIFY(testsupport::run(p.initializeController(true)));
        QCOMPARE(mirrorRequests(), 0);
        QCOMPARE(f_->engine().count("initialize"), 3);
        QCOMPARE(p.errorText, QStringLiteral("Не удалось подключиться к источнику"));
    }
};

QTEST_MAIN(TestAnimeVostStart)
#include "tst_anime_vost_start.moc"
