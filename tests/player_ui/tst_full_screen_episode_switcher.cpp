// The full-screen episode switcher over the scripted engine: the list's opening offset and the
// centre label tables, the bar only in full screen on windows wider than 500 pixels, a tap while the
// controls are hidden only shows them, moving by one episode reloads the player once, choosing the
// current episode only closes the list, a single episode never opens it, the dismiss layer closes
// it, the list grows and shrinks on the frame clock, and the episode row's progress bar, reset rules and reset flow (the dialog's answer map, with
// absent or non-boolean values as false, and one history reload in every case).
#include <QtTest>
#include <cmath>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "components/animation/kit_animation.h"
#include "playback/player_fixture.h"
#include "support/animation_rows.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"

using playback_test::PlayerFixture;
using Label = FullScreenEpisodeSwitcher::CentreLabel;
using LabelKind = FullScreenEpisodeSwitcher::CentreLabel::Kind;


// The early tests call static functions with plain values and need no window. The later ones call
// playing, which creates the player state, and then mostly switcherIn, which shows a real switcher
// in a window. Animations and delays run on the manual clock, so a test moves time itself.
class TestFullScreenEpisodeSwitcher : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    // Held apart from the playback fixture because the rows and the label read the title's kind
    // and its filler list.
    std::unique_ptr<AnimeProvider> anime_;
    std::unique_ptr<QWidget> window_;
    // Counts calls to the replacement installed by init, so tests can check reloads without
    // running the real one.
    int historyReloads_ = 0;
    // Keeps the hook that was installed before the test, for cleanup to put back.
    std::function<void()> realReload_;

    PlayerPageHolders holders() const
    {
        // Copies raw pointers, so it must be called after playing has made the player, and the
        // result must not outlive the fixture.
        PlayerPageHolders h;
        h.anime = anime_.get();
        h.dubs = f_->dubs.get();
        h.player = f_->player.get();
        h.ui = f_->ui.get();
        return h;
    }

    // `count` episodes named "Серия N"; the player state in full screen, playing the first.
    VideoPlayerProvider& playing(int count)
    {
        for (int i = 1; i <= count; ++i) {
            // The ids start at 101, which keeps them apart from positions in the list: the second
            // episode has index 1 and id 102.
            auto e = f_->addEpisode(100 + i, std::nullopt, QStringLiteral("https://cdn.example/%1.mp4").arg(i));
            e->name = QStringLiteral("Серия %1").arg(i);
        }
        auto& p = f_->makePlayer();
        // QVERIFY returns without a value on failure, which does not compile in a function that
        // returns a reference. The lambda gives it a void function to leave, and the caller
        // carries on with the failure recorded.
        [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
        p.setIsFullscreen(true);
        return p;
    }

    FullScreenEpisodeSwitcher* switcherIn(int width, int height = 720)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(width, height);
        // Owned by the window, so resetting window_ deletes it. The false argument asks for the
        // working bar, not the placeholder form.
        auto* s = new FullScreenEpisodeSwitcher(holders(), false, window_.get());
        window_->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        QCoreApplication::processEvents();
        return s;
    }

    static QPoint centre(const QRect& r) { return r.center(); }

    // Lets the list's growth run to its end on the manual clock.
    void settle() { clock_->clock().advance(FullScreenEpisodeSwitcher::kListAnimationMs + FrameTicker::frameIntervalMs()); }

    static AnimeEpisodePtr episode(qint64 number, QString name)
    {
        // Uses one value for both id and number. The object stands alone and is not part of the
        // dubs state's list.
        auto e = std::make_shared<AnimeEpisode>();
        e->id = number;
        e->number = number;
        e->name = std::move(name);
        return e;
    }

private slots:
    void init()
    {
        // The clock comes first, so the fixture made next already runs under manual time.
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
        auto anime = std::make_shared<Anime>();
        anime->animeId = 5;
        // Marks number 2 as a filler, which the row test relies on.
        anime->fillers = {2};
        anime_ = std::make_unique<AnimeProvider>(anime);
        historyReloads_ = 0;
        // reloadHistory hands out a reference to a shared function object, so assigning to it
        // affects later tests too. It is saved here before being replaced.
        realReload_ = EpisodeDropdownItem::reloadHistory();
        EpisodeDropdownItem::reloadHistory() = [this] { ++historyReloads_; };
    }
    void cleanup()
    {
        // The replacement captures this test object, so it is taken out before anything is torn
        // down.
        EpisodeDropdownItem::reloadHistory() = realReload_;
        // The switcher and the rows were given raw pointers to the providers, so their window is
        // destroyed before those providers are.
        window_.reset();
        f_.reset();
        anime_.reset();
        clock_.reset();
    }

    // ---- formulas --------------------------------------------------------------------------------

    void initialOffset_data()
    {
        // The rows fit 48 × index − 82, held between 0 and 48 × count − 208. Index 1 gives −34,
        // raised to 0, and index 10 gives 398. Index 29 of 30 gives 1310, cut to 1440 − 208 =
        // 1232. With three episodes the upper limit is itself below zero, so the list stays at the
        // top.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("offset");
        QTest::newRow("not in the list") << -1 << 30 << 0;
        QTest::newRow("first of 30") << 0 << 30 << 0;
        QTest::newRow("second of 30: below zero") << 1 << 30 << 0;
        QTest::newRow("third of 30") << 2 << 30 << 14;
        QTest::newRow("eleventh of 30") << 10 << 30 << 398;
        QTest::newRow("last of 30") << 29 << 30 << 1232;
        QTest::newRow("last of 3: fits, no scroll") << 2 << 3 << 0;
        QTest::newRow("sixth of 10") << 5 << 10 << 158;
        QTest::newRow("last of 10") << 9 << 10 << 272;
    }
    void initialOffset()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(int, offset);
        QCOMPARE(FullscreenEpisodesDropdown::initialOffset(index, count), offset);
    }

    void centreLabel_data()
    {
        // The order of choice is the episode, then the trailer, then an empty spacer. For an
        // episode the width decides next: from 190 up there is room for the film label or the
        // name, below that just the number.
        QTest::addColumn<bool>("hasEpisode");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("hasTrailer");
        QTest::addColumn<QString>("trailerName"); // null: a trailer without a name
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("labelKind");
        QTest::addColumn<QString>("text");
        // A default QString is null, which is different from an empty one. The test reads null as
        // a trailer whose name was never set.
        const QString none;
        QTest::newRow("nothing chosen: spacer") << false << 0 << "tv" << false << none << 300.0 << int(LabelKind::spacer) << "";
        QTest::newRow("trailer") << false << 0 << "tv" << true << "PV 1" << 300.0 << int(LabelKind::trailer) << "PV 1";
        QTest::newRow("trailer without a name") << false << 0 << "tv" << true << none << 300.0 << int(LabelKind::trailer) << "";
        // The sole episode of a film gets the bare word, although its number is 3. With three
        // episodes in the list a number follows the word.
        QTest::newRow("film, one episode") << true << 1 << "movie" << false << none << 190.0 << int(LabelKind::film) << "Фильм";
        QTest::newRow("film, three episodes") << true << 3 << "movie" << false << none << 190.0 << int(LabelKind::film)
                                              << "Фильм 3";
        // Width wins over the kind: one pixel below the limit even a film falls back to the number
        // of its episode, 3.
        QTest::newRow("film at 189: number") << true << 1 << "movie" << false << none << 189.0 << int(LabelKind::number) << "3";
        QTest::newRow("tv at 190: name") << true << 3 << "tv" << false << none << 190.0 << int(LabelKind::name) << "Серия три";
        QTest::newRow("tv at 189: number") << true << 3 << "tv" << false << none << 189.0 << int(LabelKind::number) << "3";
        // Both an episode and a trailer are given, and the trailer's name is ignored.
        QTest::newRow("an episode wins over a trailer") << true << 3 << "tv" << true << "PV" << 300.0 << int(LabelKind::name)
                                                        << "Серия три";
    }
    void centreLabel()
    {
        QFETCH(bool, hasEpisode);
        QFETCH(int, listSize);
        QFETCH(QString, kind);
        QFETCH(bool, hasTrailer);
        QFETCH(QString, trailerName);
        QFETCH(double, width);
        QFETCH(int, labelKind);
        QFETCH(QString, text);
        Anime anime;
        anime.kind.name = kind;
        QList<AnimeEpisodePtr> list;
        for (int i = 0; i < listSize; ++i)
            list << episode(i + 1, QStringLiteral("x"));
        // Made separately from the list, with number 3 throughout, so a number label can be told
        // apart from a list size of 1.
        const AnimeEpisodePtr current = hasEpisode ? episode(3, QStringLiteral("Серия три")) : nullptr;
        std::optional<AnimeTrailer> trailer;
        if (hasTrailer) {
            trailer = AnimeTrailer{};
            // Leaves the name unset for the nameless trailer, which must produce an empty text and
            // still count as a trailer.
            if (!trailerName.isNull())
                trailer->name = trailerName;
        }
        const Label got = FullScreenEpisodeSwitcher::centreLabel(current, trailer, list, &anime, width);
        // Compared as int because the data column stores the enum that way.
        QCOMPARE(int(got.kind), labelKind);
        QCOMPARE(got.text, text);
    }

    // The header's selected episode (a compact row as wide as the header dropdown) shows the
    // whole name: "Серия 1" and "Серия 10" are never cut; a filler keeps its tag.
    void headerShowsTheWholeName_data()
    {
        // The names grow from one digit to three, and the last row takes width away for the filler
        // tag.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filler");
        QTest::newRow("Серия 1") << QStringLiteral("Серия 1") << false;
        QTest::newRow("Серия 10") << QStringLiteral("Серия 10") << false;
        QTest::newRow("Серия 100") << QStringLiteral("Серия 100") << false;
        QTest::newRow("Серия 10, filler") << QStringLiteral("Серия 10") << true;
    }
    void headerShowsTheWholeName()
    {
        QFETCH(QString, name);
        QFETCH(bool, filler);
        auto episode = std::make_shared<AnimeEpisode>();
        episode->name = name;
        EpisodeDropdownItem::Look look;
        look.episode = episode;
        look.compact = true;
        look.isCurrent = true;
        look.isFiller = filler;
        // The arrow takes its room out of the header, so the name has to fit into what is left of
        // the size hint.
        const QRectF header(0, 0, PlayerEpisodeDropdown::kSizeHintWidth - PlayerEpisodeDropdown::kArrowRoom, EpisodeDropdownItem::kHeight);
        const EpisodeDropdownItem::NameFit fit = EpisodeDropdownItem::fitName(header, look);
        // Equal text shows that nothing was cut. The next check measures it in the font that
        // fitName chose, so a name that is complete but too wide fails as well.
        QCOMPARE(fit.text, name);
        QVERIFY(QFontMetricsF(fit.font).horizontalAdvance(name) <= fit.rect.width());
        // The tag shares the row with the name, so the space for the name has to end before the
        // tag begins.
        if (filler)
            QVERIFY(fit.rect.right() <= EpisodeDropdownItem::fillerTagRect(header, look).left());
    }

    void progressFraction_data()
    {
        // Times are cut to whole seconds before dividing. A stop at 900 ms counts as 0 s and shows
        // no bar, while 1000 ms gives 1/1200. For the half row, 600900 and 1200500 ms become 600
        // and 1200 s, exactly 0.5, where the raw values would give about 0.5005.
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("stoppedMs");
        QTest::addColumn<int>("lengthMs");
        QTest::addColumn<double>("fraction"); // -1: no bar
        QTest::newRow("no status") << false << false << 0 << 0 << -1.0;
        QTest::newRow("stopped 0.9 s") << true << false << 900 << 1'200'000 << -1.0;
        QTest::newRow("stopped 1 s") << true << false << 1000 << 1'200'000 << 1.0 / 1200;
        QTest::newRow("half, whole seconds") << true << false << 600'900 << 1'200'500 << 0.5;
        // A finished episode fills the bar whatever its stop position: here 5 s of 1200 s still
        // gives 1.
        QTest::newRow("finished") << true << true << 5000 << 1'200'000 << 1.0;
        // An unknown length must not lead to a division by zero. The bar exists but is empty,
        // unlike the rows with −1, where there is no bar.
        QTest::newRow("no length") << true << false << 5000 << 0 << 0.0;
        // 2000 s of 1200 s is held at 1, so the bar cannot run past its cell.
        QTest::newRow("past the end") << true << false << 2'000'000 << 1'200'000 << 1.0;
    }
    void progressFraction()
    {
        QFETCH(bool, hasStatus);
        QFETCH(bool, finished);
        QFETCH(int, stoppedMs);
        QFETCH(int, lengthMs);
        QFETCH(double, fraction);
        AnimeEpisode e;
        if (hasStatus)
            e.status = AnimeEpisodeStatus{finished, std::chrono::milliseconds(stoppedMs), std::chrono::milliseconds(lengthMs), {}};
        const auto got = EpisodeDropdownItem::progressFraction(e);
        // A negative expected value means that no fraction is returned, so the sign of the column
        // tells whether there is a bar.
        QCOMPARE(got.has_value(), fraction >= 0);
        // qFuzzyCompare is relative and does not work against zero, which the row without a length
        // expects. Adding 1 to both sides moves the comparison away from zero.
        if (got)
            QVERIFY(qFuzzyCompare(*got + 1, fraction + 1));
    }

    void resetAllowed_data()
    {
        // A watch status is required in every case. For a local file the device must also be
        // connected and the server reachable, while the online player row is allowed with both of
        // those false.
        QTest::addColumn<bool>("hasStatus");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("allowed");
        const int local = int(PlayerType::localFile);
        const int kodik = int(PlayerType::internalKodik);
        QTest::newRow("no status") << false << kodik << true << true << false;
        QTest::newRow("status, online player") << true << kodik << false << false << true;
        QTest::newRow("status, local, online") << true << local << true << true << true;
        QTest::newRow("status, local, server unreachable") << true << local << true << false << false;
        QTest::newRow("status, local, offline") << true << local << false << true << false;
        QTest::newRow("no status, local, online") << false << local << true << true << false;
    }
    void resetAllowed()
    {
        QFETCH(bool, hasStatus);
        QFETCH(int, type);
        QFETCH(bool, connected);
        QFETCH(bool, reachable);
        QFETCH(bool, allowed);
        AnimeEpisode e;
        // An unfinished status, 30 s into 1200 s: being partly watched is enough to offer a reset.
        if (hasStatus)
            e.status = AnimeEpisodeStatus{false, std::chrono::seconds(30), std::chrono::seconds(1200), {}};
        QCOMPARE(EpisodeDropdownItem::canReset(e, PlayerType(type), connected, reachable), allowed);
    }

    // ---- the reset flow --------------------------------------------------------------------------

    void resetAnswer_data()
    {
        // Only a real boolean true counts in the answer map. The text "true" and the number 1
        // would both convert to true in a QVariant, so these rows catch a loose conversion.
        QTest::addColumn<QVariantMap>("answer");
        QTest::addColumn<QString>("request"); // "": none; "one": this episode; "all": the dub
        QTest::newRow("dismissed") << QVariantMap{} << "";
        QTest::newRow("reset") << QVariantMap{{"reset", true}} << "one";
        QTest::newRow("reset false") << QVariantMap{{"reset", false}} << "";
        QTest::newRow("reset as text") << QVariantMap{{"reset", "true"}} << "";
        QTest::newRow("reset as number") << QVariantMap{{"reset", 1}} << "";
        // Both flags are set and the wider one decides, so there is one request for the whole dub,
        // not two.
        QTest::newRow("season wins") << QVariantMap{{"reset", true}, {"season", true}} << "all";
        // The text "yes" is not a boolean, so the season flag reads as false and the reset covers
        // the one episode.
        QTest::newRow("season as text: reset") << QVariantMap{{"reset", true}, {"season", "yes"}} << "one";
    }
    void resetAnswer()
    {
        QFETCH(QVariantMap, answer);
        QFETCH(QString, request);
        playing(3);
        // The scripted reply is set before the call, so the request finds its answer waiting.
        f_->backend->setAnswer(QStringLiteral("EpisodeStatus"), testsupport::FakeAnswer::json(QByteArray("{}"), 200));
        // The second episode has id 102, the value expected in the request below. It is also the
        // dubs state's own object, so a cleared status is visible through this pointer.
        auto second = f_->dubs->episodes.at(1);
        second->status = AnimeEpisodeStatus{false, std::chrono::seconds(30), std::chrono::seconds(1200), {}};
        QVERIFY(testsupport::run(EpisodeDropdownItem::applyResetAnswer(holders(), second, answer)));
        const auto requests = f_->backend->requests(QStringLiteral("EpisodeStatus"));
        // Exactly one request for either kind of reset, and none when the answer asks for nothing.
        QCOMPARE(requests.size(), request.isEmpty() ? 0 : 1);
        if (request == QLatin1String("one")) {
            // A single reset still sends its id as a list of one.
            QCOMPARE(requests.first().query(QStringLiteral("episodeIds")), QStringLiteral("[102]"));
            QVERIFY(!second->status);
        } else if (request == QLatin1String("all")) {
            // Leaving the parameter out altogether is what marks a reset of the whole dub, so a
            // null value is expected here, not an empty list.
            QVERIFY(requests.first().query(QStringLiteral("episodeIds")).isNull());
            QVERIFY(!second->status);
        } else {
            // With nothing confirmed the local status has to survive, not just the request be
            // skipped.
            QVERIFY(second->status);
        }
        // The reload happens for a dismissed dialog too, so the count is checked outside the
        // branches.
        QCOMPARE(historyReloads_, 1);
    }

    void longPressOnTheProgressCell()
    {
        playing(3);
        auto second = f_->dubs->episodes.at(1);
        second->status = AnimeEpisodeStatus{false, std::chrono::seconds(30), std::chrono::seconds(1200), {}};
        // The rows are placed in a bare window without the switcher, so the gesture is tested with
        // no list or bar around it.
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 200);
        // The first episode has no watch status and the second has one. That difference decides
        // what a long press does.
        auto* item = new EpisodeDropdownItem(holders(), f_->dubs->episodes.at(0), false, false, window_.get());
        auto* withStatus = new EpisodeDropdownItem(holders(), second, false, false, window_.get());
        item->setGeometry(0, 0, 300, 48);
        withStatus->setGeometry(0, 60, 300, 48);
        // Shared by both rows, so the expected values below run on from one step to the next.
        int taps = 0;
        item->onTap = [&] { ++taps; };
        withStatus->onTap = [&] { ++taps; };
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The middle of the progress cell: half its width across, and 24 of the row's 48 pixels
        // down.
        const QPoint cell(EpisodeDropdownItem::kProgressCellWidth / 2, 24);

        // No watch status: a long press is a plain tap, no reset.
        QTest::mousePress(item, Qt::LeftButton, {}, cell);
        // Moves manual time to the long-press limit while the button is still down, so the test
        // neither sleeps nor depends on machine speed.
        clock_->clock().advance(CombinedTapAndLongPressGestureRecognizer::kLongPressMs);
        QTest::mouseRelease(item, Qt::LeftButton, {}, cell);
        QCOMPARE(historyReloads_, 0);
        QCOMPARE(taps, 1);

        // With a status the long press runs the reset flow (here the dialog closes with no answer:
        // nothing is reset and the history reloads once) and does not tap.
        QTest::mousePress(withStatus, Qt::LeftButton, {}, cell);
        clock_->clock().advance(CombinedTapAndLongPressGestureRecognizer::kLongPressMs);
        // The reset flow passes through a dialog and finishes later, so the reload is waited for.
        QVERIFY(testsupport::waitUntil([&] { return historyReloads_ == 1; }));
        QTest::mouseRelease(withStatus, Qt::LeftButton, {}, cell);
        // Still 1 after the release, so letting go of a completed long press does not add a tap of
        // its own.
        QCOMPARE(taps, 1);
        // A dialog closed without an answer must leave the watch status alone, even though the
        // history was reloaded.
        QVERIFY(second->status);

        // A short press on the cell taps.
        QTest::mouseClick(withStatus, Qt::LeftButton, {}, cell);
        QCOMPARE(taps, 2);
    }

    void rowShowsTheDubsCopyAndFiller()
    {
        playing(3);
        // Shares id 102 with the second episode but has another name and the number 102. The
        // filler list holds just 2, so the filler flag cannot come from this object's own number.
        auto stale = episode(102, QStringLiteral("Старое имя"));
        const auto look = EpisodeDropdownItem::lookFor(holders(), stale, true, true);
        QCOMPARE(look.episode, f_->dubs->episodes.at(1)); // the dubs state's own copy
        QVERIFY(look.isFiller);                          // number 2 is in the filler list
        QVERIFY(!look.isCurrent);
        // The first episode is the one playing, so of the rows checked here it is the one marked
        // as current.
        QVERIFY(EpisodeDropdownItem::lookFor(holders(), f_->dubs->episodes.at(0), false, false).isCurrent);
        QVERIFY(!EpisodeDropdownItem::lookFor(holders(), f_->dubs->episodes.at(2), false, false).isFiller);
    }

    // ---- the bar ---------------------------------------------------------------------------------

    void shownOnlyInFullScreenOnWideWindows_data()
    {
        // The limit is strict: 500 pixels is too narrow and 501 is enough. Full screen is needed
        // as well, whatever the width.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("shown");
        QTest::newRow("500 wide") << 500 << true << false;
        QTest::newRow("501 wide") << 501 << true << true;
        QTest::newRow("1280 wide") << 1280 << true << true;
        QTest::newRow("not full screen") << 1280 << false << false;
    }
    void shownOnlyInFullScreenOnWideWindows()
    {
        QFETCH(int, width);
        QFETCH(bool, fullscreen);
        QFETCH(bool, shown);
        auto& p = playing(3);
        p.setIsFullscreen(fullscreen);
        auto* s = switcherIn(width);
        QCOMPARE(s->isVisible(), shown);
        // A hidden bar has no placement to check, so the geometry tests are left to the visible
        // rows.
        if (!shown)
            return;
        // A second limit at 768 picks the margins and the bar height: the 501 row uses the small
        // set and the 1280 row the wide one.
        const bool wide = width >= 768;
        QCOMPARE(s->geometry().left(), wide ? FullScreenEpisodeSwitcher::kLeftWide : FullScreenEpisodeSwitcher::kLeftSmall);
        QCOMPARE(s->geometry().top(), wide ? FullScreenEpisodeSwitcher::kTopWide : FullScreenEpisodeSwitcher::kTopSmall);
        // QRect::right() is the last pixel inside, left + width − 1, so 1 is added to get the true
        // edge. A rectangle from 0 with width 100 has right() 99 and its edge at 100.
        QCOMPARE(s->geometry().right() + 1,
                 width - (wide ? FullScreenEpisodeSwitcher::kRightWide : FullScreenEpisodeSwitcher::kRightSmall));
        QCOMPARE(s->height(), wide ? FullScreenEpisodeSwitcher::kBarHeightWide : FullScreenEpisodeSwitcher::kBarHeightSmall);
        // Leaving full screen hides it.
        p.setIsFullscreen(false);
        // Checked with no wait, so the bar has to hide in direct response to the state change.
        QVERIFY(!s->isVisible());
    }

    void aTapWhileTheControlsAreHiddenOnlyShowsThem()
    {
        playing(3);
        auto* s = switcherIn(1280);
        f_->ui->togglePlayerInterface(false);
        // Waits until the bar has faded out completely, so the clicks below land on invisible
        // buttons.
        QVERIFY(testsupport::waitUntil([&] { return s->barOpacity() == 0.0; }));
        const auto first = f_->dubs->currentEpisode;
        // Next and label would change something on a normal tap, so an unchanged episode and a
        // closed list show that the tap was used up by bringing the controls back.
        for (const QRect& r : {s->nextRect(), s->labelRect(), s->previousRect()}) {
            QTest::mouseClick(s, Qt::LeftButton, {}, centre(r));
            QVERIFY(f_->ui->showPlayerInterface);
            QCOMPARE(f_->dubs->currentEpisode, first);
            QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
            // The tap has just shown the controls, so they are hidden again before the next button
            // is tried.
            f_->ui->togglePlayerInterface(false);
        }
        // The placeholder form stays visible while the controls are hidden.
        FullScreenEpisodeSwitcher placeholder(holders(), true, window_.get());
        // This switcher is a local with the window as parent. It is destroyed at the end of the
        // test and leaves its parent then, so the window does not delete it a second time.
        QCOMPARE(placeholder.barOpacity(), 1.0);
    }

    void nextAndPreviousMoveOnceAndReload()
    {
        auto& p = playing(3);
        auto* s = switcherIn(1280);
        auto& engine = f_->engine();
        // The player has been initialized once by playing, so reloads are counted from this
        // baseline and not from zero.
        const int loads = engine.count(QStringLiteral("initialize"));
        // The list starts open, so the check after the click shows that moving to another episode
        // also closes it.
        f_->ui->toggleFullscreenEpisodesSelector(true);
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->nextRect()));
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(1));
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
        // The episode changes at once but the reload runs later, so the engine count is waited
        // for.
        QVERIFY(testsupport::waitUntil([&] { return engine.count(QStringLiteral("initialize")) == loads + 1; }));
        // A second press within the dubs state's 250 ms is refused and reloads nothing.
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->nextRect()));
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(1));
        // Passes the refusal period, which also clears the way for the click on the previous
        // button.
        clock_->clock().advance(DubsProvider::kEpisodeSwitchDebounceMs);
        // Runs the event loop once, so a reload queued by the refused press would be counted here
        // and fail the next line.
        QTest::qWait(0);
        QCOMPARE(engine.count(QStringLiteral("initialize")), loads + 1);
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->previousRect()));
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(0));
        // At the first episode the previous button does nothing.
        clock_->clock().advance(DubsProvider::kEpisodeSwitchDebounceMs);
        // The refusal period is over by now, so the unchanged episode comes from being at the
        // start of the list and not from the time limit.
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->previousRect()));
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(0));
        Q_UNUSED(p);
    }

    void theListOpensChoosesAndCloses()
    {
        playing(30);
        // Takes an index counted from zero, so this is the thirtieth and last episode. It is set
        // before the switcher is built.
        f_->dubs->setEpisode(29);
        auto* s = switcherIn(1280);
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->labelRect()));
        QVERIFY(f_->ui->showFullscreenEpisodesSelector);
        settle();
        // After settle the growth is complete, so the widget is the bar plus the full height of
        // the list.
        QCOMPARE(s->height(), FullScreenEpisodeSwitcher::kBarHeightWide + FullscreenEpisodesDropdown::kMaxHeight);
        EpisodeListView* list = s->dropdown()->list();
        // The same value as in the table for the last of 30: 30 × 48 − 208 = 1232, the end of the
        // scroll range.
        QCOMPARE(list->scrollOffset(), 1232);

        // The current episode: only closes.
        const auto current = f_->dubs->currentEpisode;
        // Row rectangles are used in viewport coordinates, so the click goes to the viewport, not
        // to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(29).center());
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
        QCOMPARE(f_->dubs->currentEpisode, current);
        // The state says closed immediately, but the height shrinks over the animation, so time is
        // moved before measuring.
        settle();
        QCOMPARE(s->height(), FullScreenEpisodeSwitcher::kBarHeightWide);

        // Another episode: chosen, list closed, player reloaded.
        f_->ui->toggleFullscreenEpisodesSelector(true);
        settle();
        QVERIFY(s->dropdown()->isVisible() && list->height() > 0);
        QCOMPARE(list->scrollOffset(), 1232); // opened anew at the current episode
        const int loads = f_->engine().count(QStringLiteral("initialize"));
        // Row 27 is in view without scrolling: it starts at 27 × 48 = 1296, which is 64 pixels
        // below the top at offset 1232.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(27).center());
        QCOMPARE(f_->dubs->currentEpisode, f_->dubs->episodes.at(27));
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
        QVERIFY(testsupport::waitUntil([&] { return f_->engine().count(QStringLiteral("initialize")) == loads + 1; }));

        // The dismiss layer closes it too.
        f_->ui->toggleFullscreenEpisodesSelector(true);
        // The window owns the layer. It is made after the switcher and so lies above it, and it
        // sizes itself to the whole window, as the geometry check confirms.
        auto* layer = new FullscreenEpisodeDismissLayer(f_->ui.get(), window_.get());
        layer->show();
        QCOMPARE(layer->geometry(), window_->rect());
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(640, 600));
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
    }

    // The list grows from the bar's lower edge and shrinks back over 220 ms (ease-out cubic).
    void theListGrowsAndShrinksOnTheFrameClock()
    {
        playing(30);
        auto* s = switcherIn(1280);
        f_->ui->togglePlayerInterface(true);
        // Finishes whatever showing the controls has started, so the rows below measure the list
        // alone.
        settle();
        constexpr int bar = FullScreenEpisodeSwitcher::kBarHeightWide;
        constexpr int full = FullscreenEpisodesDropdown::kMaxHeight;
        const auto height = [s] { return double(s->height()); };
        // The expected height at progress t from 0 to 1, rounded to whole pixels as widget heights
        // are. Halfway through, 1 − 0.5³ = 0.875 of the list is already out.
        const auto grows = [](double t) { return double(bar + std::lround(full * (1 - std::pow(1 - t, 3)))); };
        // The same curve applied to closing: halfway through, 0.5³ = 0.125 of the list is left
        // above the bare bar height.
        const auto shrinks = [](double t) { return double(bar + std::lround(full * std::pow(1 - t, 3))); };
        // The order matters, because the second row closes the list that the first one has left
        // open.
        const std::vector<testsupport::AnimationRow> rows{
            {QStringLiteral("list opens"), [&] { f_->ui->toggleFullscreenEpisodesSelector(true); },
             FullScreenEpisodeSwitcher::kListAnimationMs, {{QStringLiteral("height"), height, grows}}},
            {QStringLiteral("list closes"), [&] { f_->ui->toggleFullscreenEpisodesSelector(false); },
             FullScreenEpisodeSwitcher::kListAnimationMs, {{QStringLiteral("height"), height, shrinks}}},
        };
        testsupport::checkAnimationRows(clock_->clock(), rows);
        // A failed check inside the helper returns from the helper alone, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Unseen, it opens at once.
        window_->hide();
        f_->ui->toggleFullscreenEpisodesSelector(true);
        // With the window hidden no animation is registered with the frame ticker, and the full
        // height is there without moving the clock.
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(s->height(), bar + full);
    }

    void aSingleEpisodeNeverOpensTheList()
    {
        // Set before the switcher is built, so its first label already sees a film. With one
        // episode the label is the bare word without a number.
        anime_->anime->kind.name = QStringLiteral("movie");
        playing(1);
        auto* s = switcherIn(1280);
        QCOMPARE(s->currentLabel().text, QStringLiteral("Фильм"));
        // The bar itself rules the list out, so the click below has nothing to open and falls
        // through to the controls.
        QVERIFY(!s->listMayOpen());
        QTest::mouseClick(s, Qt::LeftButton, {}, centre(s->labelRect()));
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
        QVERIFY(!f_->ui->showPlayerInterface); // the label toggled the controls instead
    }

    // The bar with its list open over a black player, saved when VELMORA_SCREENSHOT_DIR is set.
    void screenshots_data() { screenshots::addThemeAndSizeRows(); }
    void screenshots()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        playing(12);
        // The first three rows cover the different looks: a finished episode with a full bar, one
        // stopped at 600 of 1420 s with a bar of about 0.42, and a name too long for its row.
        f_->dubs->episodes.at(0)->status = AnimeEpisodeStatus{true, std::chrono::seconds(1400), std::chrono::seconds(1420), {}};
        f_->dubs->episodes.at(1)->status = AnimeEpisodeStatus{false, std::chrono::seconds(600), std::chrono::seconds(1420), {}};
        f_->dubs->episodes.at(2)->name = QStringLiteral("Очень длинное название третьей серии, которое не помещается");
        // Index 2 is the episode with the long name, so the bar has to cope with that name as well
        // as the list.
        f_->dubs->setEpisode(2);
        auto* s = switcherIn(size.width(), size.height());
        window_->setStyleSheet(QStringLiteral("background: black;"));
        f_->ui->toggleFullscreenEpisodesSelector(true);
        // On sizes at or below the minimum width the bar stays hidden even with the list flag set,
        // and the saved picture then shows the window without it.
        if (size.width() > FullScreenEpisodeSwitcher::kMinWindowWidth) {
            settle();
            // More than 200 pixels of growth shows that the list is really open in the picture,
            // without tying the check to an exact height.
            QVERIFY(s->height() > FullScreenEpisodeSwitcher::kBarHeightWide + 200);
            QVERIFY(window_->rect().contains(s->geometry()));
        } else {
            QVERIFY(!s->isVisible());
        }
        screenshots::saveAndCheck(window_.get(), window_->grab().toImage(), QStringLiteral("episode_switcher_") + suffix);
    }
};

// Creates the QApplication that the widgets need before any test runs. The moc output is included
// below it because the test class lives in this source file.
QTEST_MAIN(TestFullScreenEpisodeSwitcher)
#include "tst_full_screen_episode_switcher.moc"
