// Source and quality selection: the default quality from the setting, the resolution order over
// backend URLs and Kodik links (one step down at most, full HD as the last resort, everything
// broken when nothing is usable), https for plain links, marking the current quality broken,
// quality changes with and without a restart (backend and Kodik), player type switches restarting
// where playback was, and the Kodik links fetched for casting.
#include <QtTest>

#include "anime_description_page/providers/player/video_player_source_coordinator.h"
#include "player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using namespace std::chrono_literals;
using playback_test::FixtureOptions;
using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

namespace tst_playback_sources_detail {
// Names other than "sd" and "fhd" give hd, including an empty string or a misspelt one, so a typo
// in a data row tests hd instead of failing. The value "none" from the resolution table has to be
// handled before calling this.
EpisodeQuality qualityOf(const QString& name)
{
    if (name == QLatin1String("sd"))
        return EpisodeQuality::sd;
    if (name == QLatin1String("fhd"))
        return EpisodeQuality::fhd;
    return EpisodeQuality::hd;
}
} // namespace tst_playback_sources_detail
using tst_playback_sources_detail::qualityOf;

// QtTest calls init and cleanup around each test function and again for each data row, so every
// row gets its own clock and fixture, and flags or links set on an episode in one row cannot reach
// the next.
class TestPlaybackSources : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;

private slots:
    void init()
    {
        // The clock goes in before the fixture, so whatever the fixture builds already runs on
        // manual time.
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init: the fixture has to go while the manual clock is
        // still in place.
        f_.reset();
        clock_.reset();
    }

    void theDefaultQualityFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("quality");
        QTest::newRow("best") << "best" << "fhd";
        QTest::newRow("worst") << "worst" << "sd";
        QTest::newRow("medium") << "medium" << "hd";
        // The setting is matched exactly: "Best" with a capital is treated like an unknown value
        // and gives hd, not fhd.
        QTest::newRow("other case") << "Best" << "hd";
        QTest::newRow("anything") << "1080p" << "hd";
    }
    void theDefaultQualityFollowsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, quality);
        // run returns an optional, so value_or(false) makes a write that yields no result fail in
        // the same way as one that reports false. The setting is stored before makePlayer, so the
        // player finds it whenever it reads it.
        QVERIFY(testsupport::run(SharedPrefs::instance().setPreferredQuality(setting)).value_or(false));
        auto& p = f_->makePlayer();
        QCOMPARE(p.getUserDefaultQuality(), qualityOf(quality));
    }

    // present / broken: qualities separated by blanks; expected: a quality or "none".
    void resolutionStepsDownOneQualityAtMost_data()
    {
        QTest::addColumn<bool>("kodik");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        // Each of the nine cases is added once per source kind, which holds the backend URLs and
        // the Kodik links to the same resolution rules. A case added for one kind is therefore
        // tested for both.
        for (bool kodik : {false, true}) {
            const char* src = kodik ? "kodik: " : "backend: ";
            const auto row = [&](const char* name) -> QTestData& {
                // The helper already streams the kodik column, so the values chained after
                // row(...) start at "present". newRow copies the tag, so the temporary string
                // behind qPrintable may die with the statement.
                return QTest::newRow(qPrintable(QString::fromLatin1(src) + name)) << kodik;
            };
            row("all three, fhd") << "sd hd fhd" << "" << "fhd" << "fhd";
            row("all three, sd") << "sd hd fhd" << "" << "sd" << "sd";
            row("no fhd, fhd asked") << "sd hd" << "" << "fhd" << "hd";
            // Nothing lies below sd, so the step down finds nothing, and full HD is taken as the
            // last resort although it is higher than what was asked.
            row("only fhd, sd asked") << "fhd" << "" << "sd" << "fhd";
            // The requested hd has a URL but is flagged broken, which counts the same as missing:
            // one step down reaches sd.
            row("hd broken, hd asked") << "sd hd" << "hd" << "hd" << "sd";
            // fhd is missing and one step down, hd, is broken. The sd URL would work but lies two
            // steps below the request, so it is not considered and the result is none.
            row("hd broken, no fhd, fhd asked") << "sd hd" << "hd" << "fhd" << "none";
            // A higher quality is not a fallback unless it is full HD: hd is present and unbroken
            // here, yet a request for sd gives none.
            row("sd missing, sd asked") << "hd" << "" << "sd" << "none";
            row("fhd broken, fhd asked") << "hd fhd" << "fhd" << "fhd" << "hd";
            row("nothing") << "" << "" << "hd" << "none";
        }
    }
    void resolutionStepsDownOneQualityAtMost()
    {
        QFETCH(bool, kodik);
        QFETCH(QString, present);
        QFETCH(QString, broken);
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        auto e = f_->addEpisode(1, std::nullopt, std::nullopt);
        const QStringList have = present.split(' ', Qt::SkipEmptyParts);
        // Kodik links carry a height as text rather than a quality name. In this test 360 stands
        // for sd, 480 for hd and 720 for fhd, so a 720 link has to resolve as full HD.
        const QHash<QString, QString> keys{{"sd", "360"}, {"hd", "480"}, {"fhd", "720"}};
        for (const QString& q : have) {
            const QString url = QStringLiteral("https://cdn.example/%1.m3u8").arg(q);
            if (kodik)
                e->kodikLinks.append(KodikVideoLink(keys.value(q), url));
            else if (q == "sd")
                e->sd = url;
            else if (q == "hd")
                e->hd = url;
            else
                e->fhd = url;
        }
        e->sdBroken = broken.contains("sd");
        // Split on blanks because "fhd" contains "hd": with broken = "fhd" a plain substring test
        // would flag hd too, and the row "fhd broken, fhd asked" could no longer step down to hd.
        // The names "sd" and "fhd" are not part of another name, so a substring test does for
        // them.
        e->hdBroken = broken.split(' ').contains("hd");
        e->fhdBroken = broken.contains("fhd");
        auto& p = f_->makePlayer();
        const auto source = kodik ? p.resolveKodikSource(qualityOf(requested)) : p.resolveInternalSource(qualityOf(requested));
        if (expected == "none") {
            QVERIFY(!source);
            // Finding nothing flags all three qualities, even those without a link and those that
            // would have worked. In "sd missing, sd asked" the unbroken hd ends up broken as well.
            QVERIFY(e->sdBroken && e->hdBroken && e->fhdBroken);
            return;
        }
        QVERIFY(source);
        QCOMPARE(source->quality, qualityOf(expected));
        QCOMPARE(source->url, QStringLiteral("https://cdn.example/%1.m3u8").arg(expected));
        // A successful resolution leaves the sd flag as it was, even when it had to step past
        // another quality on the way.
        QCOMPARE(e->sdBroken, broken.contains("sd"));
    }

    void onlyALeadingPlainSchemeBecomesHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("http") << "http://cdn.example/a.mp4" << "https://cdn.example/a.mp4";
        QTest::newRow("upper case") << "HTTP://cdn.example/a.mp4" << "https://cdn.example/a.mp4";
        QTest::newRow("https") << "https://cdn.example/a.mp4" << "https://cdn.example/a.mp4";
        QTest::newRow("http inside a query") << "https://cdn.example/r?to=http://x.example/"
                                             << "https://cdn.example/r?to=http://x.example/";
        QTest::newRow("http later in a path") << "ftp://mirror/http://x" << "ftp://mirror/http://x";
    }
    void onlyALeadingPlainSchemeBecomesHttps()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        QCOMPARE(VideoPlayerSourceCoordinator::ensureHttps(url), opened);
    }

    void markingTheCurrentQualitySetsOnlyItsFlag_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::newRow("sd") << "sd";
        QTest::newRow("hd") << "hd";
        QTest::newRow("fhd") << "fhd";
    }
    void markingTheCurrentQualitySetsOnlyItsFlag()
    {
        QFETCH(QString, quality);
        auto e = f_->addEpisode(1, QStringLiteral("https://a/sd"), QStringLiteral("https://a/hd"), QStringLiteral("https://a/fhd"));
        auto& p = f_->makePlayer();
        // The quality is set directly instead of by starting playback, so no resolution runs and
        // any flag found below was set by markCurrentAsBroken alone.
        p.currentQuality = qualityOf(quality);
        p.markCurrentAsBroken();
        // Each flag is compared with the row's quality, so the three checks together demand that
        // exactly one is set. For "hd" that means false, true, false.
        QCOMPARE(e->sdBroken, quality == "sd");
        QCOMPARE(e->hdBroken, quality == "hd");
        QCOMPARE(e->fhdBroken, quality == "fhd");
    }

    void markingWithoutAQualityOnlyLeavesABreadcrumb()
    {
        auto e = f_->addEpisode(1, QStringLiteral("https://a/sd"), std::nullopt);
        auto& p = f_->makePlayer();
        // currentQuality has not been set, as no playback was started. There is an episode but no
        // quality to flag, so the call must change nothing on the episode.
        p.markCurrentAsBroken();
        QVERIFY(!e->sdBroken && !e->hdBroken && !e->fhdBroken);
        // Only the end of the newest breadcrumb is compared, so whatever may come before the
        // message does not matter. The text tells the two preconditions apart: the episode was
        // there, the quality was not.
        QVERIFY(CrashReporter::breadcrumbs().last().endsWith(QLatin1String("player_mark_broken_skipped episode=ok quality=null")));
    }

    void aQualityChangeRestartsWherePlaybackWas()
    {
        f_->addEpisode(1, QStringLiteral("https://a/sd.mp4"), QStringLiteral("https://a/hd.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        // The position is pushed straight into the fake engine's notifier. It has to come back as
        // start=90000, in milliseconds, when the second initialize is recorded.
        f_->engine().position.setValue(90s);
        p.setQuality(EpisodeQuality::sd);
        // setQuality is not awaited here, so the restart is recognised by the engine's call count:
        // the first initialize came from initializeController, the second belongs to the quality
        // change.
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 2; }));
        QCOMPARE(f_->engine().calls.filter("initialize").last(),
                 QStringLiteral("initialize autoplay=1 start=90000 source=https://a/sd.mp4 local=0 proxy=0"));
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::sd));

        // No full HD URL and no AnimeVost site quality: the quality stays, the restart still happens.
        p.setQuality(EpisodeQuality::fhd);
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 3; }));
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::sd));
        QVERIFY(f_->engine().calls.filter("initialize").last().contains("source=https://a/sd.mp4"));
    }

    void aQualityRecordedWithoutAnEpisodeIsKeptUnchecked_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("backend") << int(PlayerType::internal);
        QTest::newRow("kodik") << int(PlayerType::internalKodik);
    }
    void aQualityRecordedWithoutAnEpisodeIsKeptUnchecked()
    {
        // No episode is added in this test, so there are no links to compare a quality with,
        // whichever player type is set.
        QFETCH(int, type);
        f_->dubs->playerType = PlayerType(type);
        auto& p = f_->makePlayer();
        f_->ui->togglePlayerSettings(true);
        // microSd is not recorded as such: the current quality becomes hd. The fhd request that
        // follows is kept as it is, although no link for it exists.
        p.setQualityDummy(EpisodeQuality::microSd);
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::hd));
        p.setQualityDummy(EpisodeQuality::fhd);
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::fhd));
        // Recording a quality also closes the settings panel opened above, but it does not open
        // the engine.
        QVERIFY(!f_->ui->showPlayerSettings);
        QCOMPARE(f_->engine().count("initialize"), 0);
    }

    // Casting asks for the Kodik links of the current episode: from its HD link, else SD, else
    // full HD, only when it has none; a failed or unreadable answer leaves none and raises nothing.
    void ensureKodikLinksAsksOnceFromTheBestLink_data()
    {
        QTest::addColumn<QString>("sd");
        QTest::addColumn<QString>("hd");
        QTest::addColumn<QString>("fhd");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("status"); // of the link API; 0 = a 200 that is not JSON
        QTest::addColumn<QString>("asked"); // empty: no request
        QTest::addColumn<int>("links");
        QTest::newRow("HD link first") << "//k/sd" << "//k/hd" << "//k/fhd" << false << 200 << "//k/hd" << 3;
        QTest::newRow("SD without HD") << "//k/sd" << "" << "//k/fhd" << false << 200 << "//k/sd" << 3;
        QTest::newRow("full HD only") << "" << "" << "//k/fhd" << false << 200 << "//k/fhd" << 3;
        // The episode already holds one link, so the row expects no request and still one link
        // afterwards. A refetch would show up as a request and as three links.
        QTest::newRow("links already there") << "" << "//k/hd" << "" << true << 200 << "" << 1;
        // In both failing rows the request is still made, from the HD link, but the episode is
        // left with no links.
        QTest::newRow("refused") << "" << "//k/hd" << "" << false << 403 << "//k/hd" << 0;
        QTest::newRow("not JSON") << "" << "//k/hd" << "" << false << 0 << "//k/hd" << 0;
    }
    void ensureKodikLinksAsksOnceFromTheBestLink()
    {
        QFETCH(QString, sd);
        QFETCH(QString, hd);
        QFETCH(QString, fhd);
        QFETCH(bool, cached);
        QFETCH(int, status);
        QFETCH(QString, asked);
        QFETCH(int, links);
        // The data table holds plain strings, so an empty one stands for a missing link and has to
        // become nullopt before it reaches the episode. Otherwise the player would see a link that
        // is present but empty.
        auto opt = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
        auto e = f_->addEpisode(1, opt(sd), opt(hd), opt(fhd));
        if (cached)
            e->kodikLinks = {KodikVideoLink(QStringLiteral("720"), QStringLiteral("https://cdn.kodik.example/720.m3u8"))};
        // With status 200 the fake keeps its default answer, which yields the three links the
        // first rows expect. Only the failing rows replace it, and they do so before anything can
        // ask.
        if (status == 0)
            f_->kodik->setLinksAnswer(testsupport::FakeAnswer::json(QByteArray("<html>")));
        else if (status != 200)
            f_->kodik->setLinksAnswer(testsupport::FakeAnswer::withStatus(status));
        auto& p = f_->makePlayer();
        QSignalSpy notified(&p, &ChangeNotifier::changed);
        // The "refused" and "not JSON" rows have to complete here as well: a failed fetch ends the
        // task normally instead of reaching the caller.
        QVERIFY(testsupport::run(p.ensureKodikLinks()));
        QCOMPARE(notified.count(), 0); // nothing a screen shows changed
        QCOMPARE(f_->kodik->linkRequestCount(), asked.isEmpty() ? 0 : 1);
        // The link parameter of the request shows which of the episode's links was chosen, so this
        // is where the order HD, SD, full HD is checked.
        if (!asked.isEmpty())
            QCOMPARE(f_->kodik->linkRequests().first().query(QStringLiteral("link")), asked);
        QCOMPARE(e->kodikLinks.size(), links);
        // Fetching links for casting must not open anything in the local engine.
        QCOMPARE(f_->engine().count("initialize"), 0);
    }

    // In the in-app Kodik player a quality change restarts the stream where it was, at the new
    // quality when the episode has a Kodik link of it and at the old one otherwise.
    void aKodikQualityChangeRestartsWherePlaybackWas()
    {
        f_->dubs->playerType = PlayerType::internalKodik;
        auto e = f_->addEpisode(1, std::nullopt, QStringLiteral("//kodik.example/seria/1"));
        e->kodikLinks = {KodikVideoLink(QStringLiteral("720"), QStringLiteral("https://cdn.kodik.example/720.m3u8")),
                         KodikVideoLink(QStringLiteral("480"), QStringLiteral("https://cdn.kodik.example/480.m3u8"))};
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initKodikInternal(true)));
        // The 720 link is first in the list, yet 480 is opened: the link is picked by quality, not
        // by its position in the list.
        QCOMPARE(f_->engine().lastSource, QStringLiteral("https://cdn.kodik.example/480.m3u8"));
        f_->engine().position.setValue(90s);

        p.setQuality(EpisodeQuality::sd); // no 360 link: the quality stays
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 2; }));
        // The sd request does not move playback to the 720 link, although full HD is the
        // resolver's last resort for sd. The stream reopens at 480, still at 90 s.
        QCOMPARE(f_->engine().calls.filter("initialize").last(),
                 QStringLiteral("initialize autoplay=1 start=90000 source=https://cdn.kodik.example/480.m3u8 local=0 proxy=0"));
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::hd));

        // A position other than the earlier 90 s, so start=95000 proves that this restart read the
        // engine again and did not reuse the previous start.
        f_->engine().position.setValue(95s);
        p.setQuality(EpisodeQuality::fhd);
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 3; }));
        QCOMPARE(f_->engine().calls.filter("initialize").last(),
                 QStringLiteral("initialize autoplay=1 start=95000 source=https://cdn.kodik.example/720.m3u8 local=0 proxy=0"));
        QCOMPARE(p.currentQuality, std::optional(EpisodeQuality::fhd));
        // The links were on the episode from the start, so neither the first opening nor the two
        // restarts may ask the link API.
        QCOMPARE(f_->kodik->linkRequestCount(), 0);
    }

    // Switching the player type restarts where playback was, playing only when it played.
    void aPlayerTypeSwitchRestartsWherePlaybackWas_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("playing") << true;
        QTest::newRow("paused") << false;
    }
    void aPlayerTypeSwitchRestartsWherePlaybackWas()
    {
        QFETCH(bool, playing);
        f_->dubs->playerType = PlayerType::internal;
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://a/hd.mp4"));
        // Has to be set before the switch, because setPlayerType asks the backend for "Episode"
        // again and playback goes on from what that answer holds.
        f_->backend->setAnswer(QStringLiteral("Episode"), playback_test::episodes(3, 12)); // the refetched list
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        QVERIFY(p.hasStarted());
        f_->engine().position.setValue(90s);
        // pause is not awaited, so the test waits until the engine reports it. Switching earlier
        // could still find the engine playing and restart with autoplay=1 in the paused row.
        if (!playing) {
            p.pause();
            QVERIFY(testsupport::waitUntil([&] { return !f_->engine().playing.value(); }));
        }
        QVERIFY(testsupport::run(p.setPlayerType(PlayerType::internalKodik)));
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count("initialize") == 2; }));
        const QString last = f_->engine().calls.filter("initialize").last();
        // Only the start of the call is compared: autoplay, position and the Kodik host matter
        // here, while the quality of the chosen link is left open.
        QVERIFY2(last.startsWith(QStringLiteral("initialize autoplay=%1 start=90000 source=https://cdn.kodik.example/")
                                     .arg(playing ? 1 : 0)),
                 qPrintable(last));
    }

    void switchingThePlayerTypeRefetchesTheListFirst()
    {
        auto e = f_->addEpisode(1, std::nullopt, QStringLiteral("https://a/hd.mp4"));
        e->number = 3;
        f_->dubs->playerType = PlayerType::internal;
        auto& p = f_->makePlayer();
        // Choosing the type already in use must not reach the backend, which gives the count below
        // its zero baseline.
        QVERIFY(testsupport::run(p.setPlayerType(PlayerType::internal)));
        QCOMPARE(f_->backend->count("Episode"), 0);

        // A real change of type costs exactly one episode list request, and the new type is stored
        // on the dub state rather than only in the player.
        QVERIFY(testsupport::run(p.setPlayerType(PlayerType::internalKodik)));
        QCOMPARE(f_->dubs->playerType, std::optional(PlayerType::internalKodik));
        QCOMPARE(f_->backend->count("Episode"), 1);
    }
};

// The moc include that follows is needed because a Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestPlaybackSources)
#include "tst_playback_sources.moc"
