// The skip-opening offer, the settings panel's choices and sizes, and the enhancement view's texts:
// the skip recompute table (segment ends inclusive, the ending at half the duration, title skips,
// Kodik segments replacing the title's skip, per-episode memory), the button over the scripted
// engine (tap seeks and plays, a skipped stretch is not offered again, a new dub key offers it
// again), the settings height table, the source and quality options and names, and the status
// texts and chosen preset of the enhancement view.
#include <QtTest>

#include "anime_description_page/widgets/player/anime_enhancement_settings_content.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_settings_panel.h"
#include "components/app_dropdown.h"
#include <QComboBox>
#include "anime_description_page/widgets/player/skip_opening_button.h"
#include "playback/player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"

// QTest's addColumn and QFETCH carry values in a QVariant, so the element types of the list
// columns must be known to the meta-type system. QList of a declared type is then registered by Qt
// itself.
Q_DECLARE_METATYPE(SegmentRange)
Q_DECLARE_METATYPE(OpeningSkip)

using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

// The class has no fields: each slot builds its own inputs or fixture, so the slots can run in
// whatever order or alone. Rules that the widgets expose as static functions are checked directly,
// without a window, while the button and the settings cluster run over PlayerFixture, where a test
// sets the engine's position, moves a manual clock and reads back the calls the engine recorded.
class TestPlayerPanels : public QObject {
    Q_OBJECT

private:
    // Keeps two situations apart that look alike: nullopt leaves kodikSegments as constructed,
    // while an empty list stores a record that holds no ranges.
    static AnimeEpisodePtr episodeWith(qint64 number, std::optional<QList<SegmentRange>> segments)
    {
        auto e = std::make_shared<AnimeEpisode>();
        e->number = number;
        if (segments)
            e->kodikSegments = KodikSegments{*segments};
        return e;
    }
    // The bounds are whole seconds, unlike the positions in the table, which are milliseconds: a
    // begin of 90 is matched by 90'000. Either bound may be absent.
    static OpeningSkip titleSkip(qint64 episode, std::optional<qint64> begin, std::optional<qint64> end)
    {
        OpeningSkip s;
        s.episodeNumber = episode;
        s.begin = begin;
        s.end = end;
        return s;
    }

private slots:
    // Segments are given in seconds as doubles, position and duration in milliseconds. The label
    // column does two jobs: its text is the expected label, and an empty string means that nothing
    // may be shown.
    void skipRecompute_data()
    {
        QTest::addColumn<QList<SegmentRange>>("segments");
        // When false, the segments column is ignored and the episode gets no record. When true
        // with an empty list, the episode has a record without ranges.
        QTest::addColumn<bool>("hasSegmentsRecord");
        QTest::addColumn<QList<OpeningSkip>>("titleSkips");
        QTest::addColumn<bool>("started");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("label"); // empty: nothing offered

        const QList<SegmentRange> opening{{85.0, 175.0}};
        const QList<SegmentRange> ending{{1300.0, 1390.0}};
        const QList<OpeningSkip> none;
        const QString op = QString::fromUtf8(SkipOpeningButton::kOpeningLabel);
        const QString ed = QString::fromUtf8(SkipOpeningButton::kEndingLabel);
        const QString fr = QString::fromUtf8(SkipOpeningButton::kFragmentLabel);
        // 85.0 s is exactly 85'000 ms, so this row and the next hold both bounds inclusive. The
        // two rows after them step just outside, by 500 ms past the end and by 1 ms before the
        // start.
        QTest::newRow("segment start included") << opening << true << none << true << qint64(85'000) << qint64(1'420'000) << op;
        QTest::newRow("segment end included") << opening << true << none << true << qint64(175'000) << qint64(1'420'000) << op;
        QTest::newRow("past the end") << opening << true << none << true << qint64(175'500) << qint64(1'420'000) << QString();
        QTest::newRow("before the start") << opening << true << none << true << qint64(84'999) << qint64(1'420'000) << QString();
        // Half of 1'420 s is 710 s. This segment starts at 1300 s and so counts as the ending,
        // while the one at 85 s in the rows above counts as the opening.
        QTest::newRow("ending at 1300 s") << ending << true << none << true << qint64(1'310'000) << qint64(1'420'000) << ed;
        // With a duration of 0 there is no half to compare with, so the segment is still offered
        // but under the neutral fragment label.
        QTest::newRow("no duration: fragment") << opening << true << none << true << qint64(100'000) << qint64(0) << fr;
        // Position 0 lies inside 0–90 s, so the started flag is the sole reason that nothing is
        // offered here.
        QTest::newRow("not started: nothing even at 0")
            << QList<SegmentRange>{{0.0, 90.0}} << true << none << false << qint64(0) << qint64(1'420'000) << QString();
        QTest::newRow("title skip 90-180 at 90.000") << QList<SegmentRange>{} << false
                                                     << QList<OpeningSkip>{titleSkip(1, 90, 180)} << true
                                                     << qint64(90'000) << qint64(1'420'000) << op;
        QTest::newRow("title skip 90-180 at 180.000") << QList<SegmentRange>{} << false
                                                      << QList<OpeningSkip>{titleSkip(1, 90, 180)} << true
                                                      << qint64(180'000) << qint64(1'420'000) << op;
        // One millisecond past the end must already fall outside. Cutting the position down to
        // whole seconds would give 180 and wrongly match the inclusive end.
        QTest::newRow("title skip 90-180 at 180.001") << QList<SegmentRange>{} << false
                                                      << QList<OpeningSkip>{titleSkip(1, 90, 180)} << true
                                                      << qint64(180'001) << qint64(1'420'000) << QString();
        // Position 0 would satisfy an inclusive 0–0 range, so the zero-length skip has to be
        // rejected on its own account and not by the position check.
        QTest::newRow("title skip begin 0 end 0 never") << QList<SegmentRange>{} << false
                                                        << QList<OpeningSkip>{titleSkip(1, 0, 0)} << true << qint64(0)
                                                        << qint64(1'420'000) << QString();
        // A skip without an end gives the button nowhere to seek to, so it is not offered although
        // 100 s is past its begin.
        QTest::newRow("title skip without an end") << QList<SegmentRange>{} << false
                                                   << QList<OpeningSkip>{titleSkip(1, 90, std::nullopt)} << true
                                                   << qint64(100'000) << qint64(1'420'000) << QString();
        // The episode under test is number 1, so a skip recorded for number 2 must not apply even
        // though the position is inside its range.
        QTest::newRow("title skip of another episode") << QList<SegmentRange>{} << false
                                                       << QList<OpeningSkip>{titleSkip(2, 90, 180)} << true
                                                       << qint64(100'000) << qint64(1'420'000) << QString();
        QTest::newRow("empty Kodik list: title skip applies") << QList<SegmentRange>{} << true
                                                             << QList<OpeningSkip>{titleSkip(1, 90, 180)} << true
                                                             << qint64(100'000) << qint64(1'420'000) << op;
        // 100 s is inside the title's 90–180 s, but the episode has a segment list of its own that
        // starts at 1300 s. A list with entries switches the title skip off entirely instead of
        // adding to it; the row before shows that an empty list does not.
        QTest::newRow("Kodik list replaces the title skip") << ending << true << QList<OpeningSkip>{titleSkip(1, 90, 180)}
                                                           << true << qint64(100'000) << qint64(1'420'000) << QString();
    }
    // Runs one row through the static recompute with a fresh State, so no remembered skip can
    // influence the result.
    void skipRecompute()
    {
        QFETCH(QList<SegmentRange>, segments);
        QFETCH(bool, hasSegmentsRecord);
        QFETCH(QList<OpeningSkip>, titleSkips);
        QFETCH(bool, started);
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        QFETCH(QString, label);
        SkipOpeningButton::Inputs in;
        // The number is fixed at 1, which is what makes titleSkip(1, …) apply and titleSkip(2, …)
        // not.
        in.episode = episodeWith(1, hasSegmentsRecord ? std::optional(segments) : std::nullopt);
        in.hasStarted = started;
        in.position = Ms(positionMs);
        in.duration = Ms(durationMs);
        in.titleSkips = titleSkips;
        SkipOpeningButton::State state;
        SkipOpeningButton::recompute(state, in);
        // The label is compared only when something is offered, so the table makes no demand on
        // the text left in a hidden state.
        QCOMPARE(state.shown, !label.isEmpty());
        if (!label.isEmpty())
            QCOMPARE(state.label, label);
    }

    // Reuses one State across several recomputes, as the button does between polls, to show what
    // is remembered and what makes the memory stop applying.
    void skipMemoryPerEpisodeAndDub()
    {
        SkipOpeningButton::Inputs in;
        in.episode = episodeWith(3, QList<SegmentRange>{{85.0, 175.0}});
        in.hasStudio = true;
        in.studioName = QStringLiteral("Студия");
        in.hasStarted = true;
        in.position = Ms(100'000);
        in.duration = Ms(1'420'000);
        SkipOpeningButton::State state;
        // The return value says whether the visible state changed. The first call goes from
        // nothing to an offer and returns true; the same inputs again must return false.
        QVERIFY(SkipOpeningButton::recompute(state, in));
        // The key joins the episode number with the studio name, so the same episode in another
        // dub is remembered separately.
        QCOMPARE(state.episodeKey, QStringLiteral("ep:3|dub:Студия"));
        QVERIFY(!SkipOpeningButton::recompute(state, in)); // nothing changed: no rebuild
        // Records the skip by hand in the set that recompute consults. Dereferencing state.segment
        // is valid here because the first recompute found the 85–175 s range around 100 s.
        state.skipped.insert(SkipOpeningButton::segmentKey(state.episodeKey, *state.segment));
        SkipOpeningButton::recompute(state, in);
        QVERIFY(!state.shown);
        // Position and segment stay the same and just the dub differs. The episode key changes
        // with it, so the entry stored under the old key no longer hides the offer.
        in.studioName = QStringLiteral("Другая");
        SkipOpeningButton::recompute(state, in);
        QVERIFY(state.shown);
        // Without an episode and a studio the key is still well formed: -1 stands in for the
        // number and a dash for the dub.
        QCOMPARE(SkipOpeningButton::episodeKey(nullptr, nullptr), QStringLiteral("ep:-1|dub:-"));
    }

    void theSkipButtonSeeksPlaysAndRemembers()
    {
        // Installed before the button is built, so that its polling moves on advance() and not on
        // real time.
        ScopedManualClock clock;
        PlayerFixture f;
        auto episode = f.addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->kodikSegments = KodikSegments{{{85.0, 175.0}}};
        auto& player = f.makePlayer();
        QVERIFY(testsupport::run(player.initializeController(true)));
        // Recompute offers nothing before playback has started, whatever the position, so this
        // flag has to be set first.
        player.setHasStarted(true);
        SkipOpeningButton button({&player, f.ui.get(), f.dubs.get()}, {});
        auto& engine = f.engine();
        // Moving the engine into the segment does not by itself bring the offer up. The button
        // learns of it at its next poll, hence the negative check before the clock moves and the
        // positive one after.
        engine.position.setValue(Ms(90'000));
        QVERIFY(!button.isOffering());
        clock->advance(SkipOpeningButton::kPollMs);
        QVERIFY(button.isOffering());
        QCOMPARE(button.state().label, QString::fromUtf8(SkipOpeningButton::kOpeningLabel));
        // Paused first, so that isPlaying turning true after skip() proves that skipping starts
        // playback and did not merely leave it running.
        player.pause(false);
        QVERIFY(testsupport::waitUntil([&] { return !player.isPlaying; }));
        button.skip();
        // The target is the segment's end turned into milliseconds: 175.0 s becomes 175000.
        QVERIFY(testsupport::waitUntil([&] { return engine.calls.contains(QStringLiteral("seekTo 175000")); }));
        QVERIFY(testsupport::waitUntil([&] { return player.isPlaying; }));
        QVERIFY(!button.isOffering());
        // 120 s is again inside 85–175 s, so without the memory of the skip this poll would bring
        // the offer back.
        engine.position.setValue(Ms(120'000)); // back into the skipped stretch
        clock->advance(SkipOpeningButton::kPollMs);
        QVERIFY(!button.isOffering());
        // A swipe dismisses in the same way, without seeking.
        SkipOpeningButton fresh({&player, f.ui.get(), f.dubs.get()}, {});
        // The engine is still at 120 s from the step above, so one poll is enough for the new
        // button to find the segment.
        clock->advance(SkipOpeningButton::kPollMs);
        QVERIFY(fresh.isOffering()); // a recreated button starts with empty memory
        // The earlier skip has already added a seek, so the check compares against this count and
        // not against zero.
        const int seeks = engine.count(QStringLiteral("seekTo"));
        fresh.dismiss();
        clock->advance(SkipOpeningButton::kPollMs);
        QVERIFY(!fresh.isOffering());
        QCOMPARE(engine.count(QStringLiteral("seekTo")), seeks);
    }

    // Drives one cluster through its modes in sequence. Each block starts from the state that the
    // one before left behind, so the blocks cannot be reordered freely.
    void theSettingsCluster()
    {
        ScopedManualClock clock;
        playback_test::FixtureOptions o;
        o.playerType = PlayerType::internalKodik;
        PlayerFixture f(o);
        auto& player = f.makePlayer(); // no episode chosen yet
        QWidget window;
        window.resize(1280, 720);
        // The window owns the cluster. It is declared after the fixture and so destroyed before
        // it, which keeps the cluster's pointers to the player, UI and dubs valid for its whole
        // life. The false argument gives a cluster whose lock can be released; the placeholder
        // test passes true.
        auto* cluster = new PlayerSettingsButton({&player, f.ui.get(), f.dubs.get()}, false, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::collapsed);
        QVERIFY(cluster->settingsSegment());
        QVERIFY(cluster->lockSegment());

        // Locked: only the lock segment; its tap unlocks.
        QTest::mouseClick(cluster->lockSegment(), Qt::LeftButton);
        QVERIFY(f.ui->isLocked);
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::locked);
        QVERIFY(!cluster->settingsSegment());
        QTest::mouseClick(cluster->lockSegment(), Qt::LeftButton);
        QVERIFY(!f.ui->isLocked);

        // A tap on the settings segment while the controls are hidden only shows them.
        f.ui->togglePlayerInterface(false);
        QVERIFY(cluster->isFadedOut());
        // The same segment needs two taps here: with the controls hidden the first only brings
        // them back, and the second opens the settings.
        QTest::mouseClick(cluster->settingsSegment(), Qt::LeftButton);
        QVERIFY(f.ui->showPlayerInterface);
        QVERIFY(!f.ui->showPlayerSettings);
        QTest::mouseClick(cluster->settingsSegment(), Qt::LeftButton);
        QVERIFY(f.ui->showPlayerSettings);
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::open);
        QCOMPARE(cluster->headerTitle(), QStringLiteral("Настройки"));
        QVERIFY(cluster->sourceDropdown());
        QVERIFY(cluster->qualityDropdown());

        // Choosing a quality before any episode records it without loading.
        QComboBox* combo = cluster->qualityDropdown()->comboBox();
        // No episode exists, so the three qualities are offered whole, in the order fhd, hd, sd.
        // Index 2 is therefore sd, which is called 360p for a Kodik player.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QStringLiteral("360p"));
        // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test
        // emits it directly to act as the user.
        emit combo->activated(2);
        QCOMPARE(player.currentQuality, std::optional(EpisodeQuality::sd));
        QCOMPARE(f.engine().count(QStringLiteral("initialize")), 0);

        // The enhancement view takes the header's title; the close segment closes both.
        if (player.canConfigureAnimeEnhancement()) {
            f.ui->toggleAnimeEnhancementSettings(true);
            QCOMPARE(cluster->headerTitle(), QStringLiteral("Улучшение"));
        }
        // Both flags must be cleared by this one tap; otherwise the enhancement view would still
        // be marked open the next time the settings are shown.
        QTest::mouseClick(cluster->closeSegment(), Qt::LeftButton);
        QVERIFY(!f.ui->showPlayerSettings);
        QVERIFY(!f.ui->showAnimeEnhancementSettings);
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::collapsed);

        // The cast menu hides the cluster.
        f.ui->toggleCastMenu(true);
        QVERIFY(cluster->isFadedOut());
    }

    // The true argument makes the difference: the tap that unlocks an ordinary cluster leaves this
    // one locked.
    void aPlaceholderClusterCannotBeUnlocked()
    {
        PlayerFixture f;
        f.addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& player = f.makePlayer();
        QWidget window;
        window.resize(1280, 720);
        auto* cluster = new PlayerSettingsButton({&player, f.ui.get(), f.dubs.get()}, true, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The lock is set through the UI state, and released the same way further down, because
        // the cluster's own lock segment does nothing here.
        f.ui->toggleLock(true);
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::locked);
        QTest::mouseClick(cluster->lockSegment(), Qt::LeftButton);
        QVERIFY(f.ui->isLocked);
        // A local file without enhancement has nothing to configure: no settings segment.
        f.ui->toggleLock(false);
        f.dubs->playerType = PlayerType::localFile;
        player.animeEnhancementAvailable = false;
        // The player type and the enhancement flag were written straight into their fields, so the
        // notification is what makes the cluster work out its segments again.
        f.ui->notifyListeners();
        QCOMPARE(cluster->mode(), PlayerSettingsButton::Mode::collapsed);
        QVERIFY(!cluster->settingsSegment());
        QVERIFY(cluster->lockSegment());
    }

    // The wide rows agree with the window height less 32, held between 120 and 420: 400 gives 368,
    // 500 would give 468 and is cut to 420, and 151 would give 119 and is raised to 120. The small
    // layout takes off more, as 250 gives 164 and not 218.
    void settingsHeight_data()
    {
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("maxHeight");
        QTest::newRow("wide 500 → 420") << 500.0 << true << 420.0;
        QTest::newRow("wide 400 → 368") << 400.0 << true << 368.0;
        QTest::newRow("small 250 → 164") << 250.0 << false << 164.0;
        QTest::newRow("wide under 152 → 120") << 151.0 << true << 120.0;
        QTest::newRow("small under 152 → 120") << 100.0 << false << 120.0;
    }
    void settingsHeight()
    {
        QFETCH(double, windowHeight);
        QFETCH(bool, wide);
        QFETCH(double, maxHeight);
        // The enhancement flag and the last argument stay at false and 0 here; settingsWidth
        // varies them.
        QCOMPARE(PlayerSectionSettings::maxPanelHeight(windowHeight, wide, false, 0), maxHeight);
    }

    // The enhancement view is one and a half times as wide as the plain panel: 190 becomes 285 and
    // 148 becomes 222.
    void settingsWidth()
    {
        QCOMPARE(PlayerSectionSettings::panelWidthFor(true), 190.0);
        QCOMPARE(PlayerSectionSettings::panelWidthFor(false), 148.0);
        QCOMPARE(PlayerSectionSettings::panelWidthFor(true) * PlayerSectionSettings::kEnhancementWidthFactor, 285.0);
        QCOMPARE(PlayerSectionSettings::panelWidthFor(false) * PlayerSectionSettings::kEnhancementWidthFactor, 222.0);
        // With the enhancement flag set, the same window of 500 gives 32 less than the 420 in the
        // table above.
        QCOMPARE(PlayerSectionSettings::maxPanelHeight(500, true, true, 0), 388.0);
        // The last argument comes straight off the height: 400 gives 368 without it, and 368 less
        // 34 is 334.
        QCOMPARE(PlayerSectionSettings::maxPanelHeight(400, true, false, 34), 334.0);
    }

    // One quality value has different names by player: on Kodik each step reads one lower, so fhd
    // is 720p there and 1080p on the internal player. A missing player type names sd as Kodik
    // does, and microSd has no name on the internal player.
    void qualityNames()
    {
        const auto name = &PlayerSectionSettings::qualityName;
        QCOMPARE(name(EpisodeQuality::fhd, PlayerType::internal), QStringLiteral("1080p"));
        QCOMPARE(name(EpisodeQuality::hd, PlayerType::internal), QStringLiteral("720p"));
        QCOMPARE(name(EpisodeQuality::sd, PlayerType::internal), QStringLiteral("480p"));
        QCOMPARE(name(EpisodeQuality::fhd, PlayerType::internalKodik), QStringLiteral("720p"));
        QCOMPARE(name(EpisodeQuality::hd, PlayerType::internalKodik), QStringLiteral("480p"));
        QCOMPARE(name(EpisodeQuality::sd, std::nullopt), QStringLiteral("360p"));
        QCOMPARE(name(EpisodeQuality::microSd, PlayerType::internal), QString());
        QCOMPARE(PlayerSectionSettings::sourceLabel(QStringLiteral("SovetRomantica")), QStringLiteral("SR"));
        // The short label is matched without regard to case; other studio names pass through
        // unchanged.
        QCOMPARE(PlayerSectionSettings::sourceLabel(QStringLiteral("SOVETROMANTICA")), QStringLiteral("SR"));
        QCOMPARE(PlayerSectionSettings::sourceLabel(QStringLiteral("AniLibria")), QStringLiteral("AniLibria"));
    }

    void sourceAndQualityOptions()
    {
        // A Kodik studio: the two Kodik options; before the links come, all three qualities.
        {
            playback_test::FixtureOptions o;
            o.playerType = PlayerType::internalKodik;
            PlayerFixture f(o);
            auto e = f.addEpisode(1, std::nullopt, std::nullopt);
            auto& player = f.makePlayer();
            const auto sources = PlayerSectionSettings::sourceOptions(*f.dubs);
            QCOMPARE(sources.size(), 2);
            QCOMPARE(sources[0], (PlayerSourceOption{PlayerType::internalKodik, QStringLiteral("Kodik"), false}));
            QCOMPARE(sources[1], (PlayerSourceOption{PlayerType::externalKodik, QStringLiteral("Kodik"), true}));
            QCOMPARE(PlayerSectionSettings::selectedSource(sources, f.dubs->playerType), sources[0]);
            // The episode has no links yet, so this list is the full default set and says nothing
            // about what can really be played.
            QCOMPARE(PlayerSectionSettings::qualityOptions(*f.dubs, player),
                     (QList<EpisodeQuality>{EpisodeQuality::fhd, EpisodeQuality::hd, EpisodeQuality::sd}));
            // Once the links are marked ready, the options come from them: 480 maps to hd and 360
            // to sd. There is no 720 link, so fhd drops out.
            player.kodikLinksReady = true;
            e->kodikLinks = {KodikVideoLink(QStringLiteral("480"), QStringLiteral("https://k/480.m3u8")),
                             KodikVideoLink(QStringLiteral("360"), QStringLiteral("https://k/360.m3u8"))};
            QCOMPARE(PlayerSectionSettings::qualityOptions(*f.dubs, player),
                     (QList<EpisodeQuality>{EpisodeQuality::hd, EpisodeQuality::sd}));
            // The web player offers no quality row.
            f.dubs->playerType = PlayerType::externalKodik;
            QVERIFY(!PlayerSectionSettings::resolvePlayerSettingsContent(*f.dubs, player).showQualitySelector);
            QVERIFY(PlayerSectionSettings::resolvePlayerSettingsContent(*f.dubs, player).showSourceSelector);
        }
        // An internal studio with a Kodik twin: its own name first, then both Kodik options; the
        // qualities are the episode's links.
        {
            PlayerFixture f;
            f.dubs->currentStudio->isInternal = true;
            f.dubs->currentStudio->studioName = QStringLiteral("AniLibria");
            // The links are given in the order sd, hd, fhd, with hd left out. That gap is what the
            // quality check below looks for.
            f.addEpisode(1, QStringLiteral("https://cdn/sd.mp4"), std::nullopt, QStringLiteral("https://cdn/fhd.mp4"));
            auto& player = f.makePlayer();
            QCOMPARE(PlayerSectionSettings::sourceOptions(*f.dubs).size(), 1);
            // Adding the twin takes the list from one option to three: the studio itself, then the
            // in-app and the web form of Kodik.
            f.dubs->currentStudio->kodikTwin = std::make_shared<KodikStudio>();
            const auto sources = PlayerSectionSettings::sourceOptions(*f.dubs);
            QCOMPARE(sources.size(), 3);
            QCOMPARE(sources[0].label, QStringLiteral("AniLibria"));
            QVERIFY(sources[2].isWeb);
            QCOMPARE(PlayerSectionSettings::qualityOptions(*f.dubs, player),
                     (QList<EpisodeQuality>{EpisodeQuality::fhd, EpisodeQuality::sd}));
            // A trailer: only YouTube, no quality row.
            f.dubs->trailer = AnimeTrailer{};
            // The studio and its twin are still set, yet neither shows up among the sources while
            // the trailer plays.
            f.dubs->playerType = PlayerType::internalYoutube;
            QCOMPARE(PlayerSectionSettings::sourceOptions(*f.dubs),
                     (QList<PlayerSourceOption>{{PlayerType::internalYoutube, QStringLiteral("YouTube"), false}}));
            QVERIFY(!PlayerSectionSettings::resolvePlayerSettingsContent(*f.dubs, player).showQualitySelector);
            // A local file: neither row; with enhancement unavailable nothing at all.
            f.dubs->trailer.reset();
            f.dubs->playerType = PlayerType::localFile;
            // Enhancement alone could still give a local file something to configure, so it has to
            // be off for any() to become false.
            player.animeEnhancementAvailable = false;
            const auto content = PlayerSectionSettings::resolvePlayerSettingsContent(*f.dubs, player);
            QVERIFY(!content.showSourceSelector && !content.showQualitySelector);
            QVERIFY(!content.any());
        }
    }

    // Maps raw status strings to the texts shown. A string that is not recognised reads as
    // switched off, and the restart hint is a sentence added after the normal text, except for the
    // unsupported status.
    void enhancementStatusTexts_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("mayNeedRestart");
        QTest::addColumn<QString>("text");
        QTest::newRow("applied") << "applied" << false << QStringLiteral("Активировано");
        QTest::newRow("disabled") << "disabled" << false << QStringLiteral("Выключено");
        QTest::newRow("failed") << "failed" << false << QStringLiteral("Не удалось применить");
        QTest::newRow("waiting") << "waiting for player" << false << QStringLiteral("Ожидаем инициализацию плеера");
        QTest::newRow("unsupported") << "unsupported" << false
                                     << QStringLiteral("Не поддерживается текущим плеером / устройством");
        QTest::newRow("not applied") << "not applied" << false << QStringLiteral("Выключено");
        QTest::newRow("unknown") << "whatever" << false << QStringLiteral("Выключено");
        QTest::newRow("restart") << "applied" << true
                                 << QStringLiteral("Активировано. Может потребоваться перезапуск плеера.");
        QTest::newRow("unsupported never asks for a restart")
            << "unsupported" << true << QStringLiteral("Не поддерживается текущим плеером / устройством");
    }
    void enhancementStatusTexts()
    {
        QFETCH(QString, status);
        QFETCH(bool, mayNeedRestart);
        QFETCH(QString, text);
        AnimeEnhancementDebugInfo info;
        info.status = status;
        info.mayNeedRestart = mayNeedRestart;
        QCOMPARE(AnimeEnhancementSettingsContent::statusText(info), text);
    }

    // Walks the fallbacks in order: the preset with the requested id, then anime-balanced, then
    // the first in the list, and for an empty list a preset made up on the spot.
    void enhancementSelectedPreset()
    {
        const auto presets = AnimeEnhancementPreset::builtIn();
        QVERIFY(presets.size() >= 2);
        const auto pick = &AnimeEnhancementSettingsContent::selectedPreset;
        QCOMPARE(pick(QStringLiteral("anime-maximum"), presets).id, QStringLiteral("anime-maximum"));
        QCOMPARE(pick(QStringLiteral("anime-balanced"), presets).id, QStringLiteral("anime-balanced"));
        QCOMPARE(pick(QStringLiteral("other"), presets).id, QStringLiteral("anime-balanced"));
        // Ids are compared with case, so this counts as unknown and falls back to balanced.
        QCOMPARE(pick(QStringLiteral("ANIME-MAXIMUM"), presets).id, QStringLiteral("anime-balanced"));
        // The list lacks anime-balanced, which forces the next fallback: the first entry is taken,
        // not the last.
        const QList<AnimeEnhancementPreset> onlyMaximum{{QStringLiteral("anime-maximum"), QStringLiteral("M"), {}},
                                                        {QStringLiteral("x"), QStringLiteral("X"), {}}};
        QCOMPARE(pick(QStringLiteral("other"), onlyMaximum).id, QStringLiteral("anime-maximum"));
        // Even the requested id is not honoured when the list is empty; the caller still gets a
        // usable preset with an id and a label.
        const auto fallback = pick(QStringLiteral("anime-maximum"), {});
        QCOMPARE(fallback.id, QStringLiteral("anime-balanced"));
        QCOMPARE(fallback.label, QStringLiteral("Сбалансированное"));
        // The desktop build asks nothing before enabling.
        QVERIFY(AnimeEnhancementButton::confirmEnableIfNeeded());
    }
};

// Supplies main() with an application object that widgets need. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPlayerPanels)
#include "tst_player_panels.moc"
