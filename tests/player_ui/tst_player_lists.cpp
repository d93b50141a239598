// The dub and trailer rows and the player's side panels: the tag-line table, the full-HD rule,
// the dub menu signed in and out, a dub tap that starts playback only with an episode, a trailer
// tap that closes its panel first, the panels' widths following their flags (and a swipe closing
// them), rows kept by studio id, and a casting panel that takes no space without a cast state.
// Screenshots: the dub, trailer and cast panels over the player (the cast panel over scripted
// cast clients: the device rows, then the controls of a running cast).
#include <QMenu>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/services/title_page_services.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/widgets/cast/cast_control_menu.h"
#include "anime_description_page/widgets/cast/cast_device_tile.h"
#include "anime_description_page/widgets/cast/cast_progress_indicator.h"
#include "anime_description_page/widgets/cast/cast_devices_list.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "cast/scripted_cast.h"
#include "components/authorized.h"
#include "components/buttons/kit_icon_button.h"
#include "playback/player_fixture.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using playback_test::PlayerFixture;

namespace tst_player_lists_detail {

// Installed through TitlePageServices::setInstance, it keeps the kinds of requested snack bars in
// call order instead of showing them, so a test can compare the whole list and notice a missing or
// a doubled one.
class RecordingSnackBars : public TitlePageServices {
public:
    QList<SnackBar> shown;
    void showSnackBar(SnackBar kind) override { shown << kind; }
};

using playback_test::episodes;
using playback_test::studio;

// Replaces the process-wide session source. The lambda is kept and builds a session when asked, so
// the flag is captured by value; a session without a user is the signed-out state. Calling it
// again mid-test changes what later reads see, which the dub menu test relies on.
void signIn(bool signedIn)
{
    Authorized::setSessionSource([signedIn] {
        Authorized::Session s;
        if (signedIn) {
            User u;
            u.userId = 77;
            s.user = u;
        }
        return s;
    });
}

} // namespace tst_player_lists_detail

using namespace tst_player_lists_detail;

// Each test gets a new player fixture, a title with two dubs and two trailers, and a signed-in
// session from init. Tiles and panels are built over holders(), then driven through their own
// methods such as choose, openMenu and swipe, and the effect is read from the providers, the
// scripted backend or the engine's call counts.
class TestPlayerLists : public QObject {
    Q_OBJECT

private:
    // The fixture owns the dubs, player and interface providers as well as the backend and engine
    // that the tests inspect.
    std::unique_ptr<PlayerFixture> fx_;
    std::unique_ptr<AnimeProvider> anime_;
    RecordingSnackBars snacks_;

    // Hands out borrowed pointers, valid only until cleanup, so widgets built from them must not
    // outlive the test. The cast member is left unset here; the screenshot test fills it in on its
    // own copy.
    PlayerPageHolders holders()
    {
        PlayerPageHolders h;
        h.anime = anime_.get();
        h.dubs = fx_->dubs.get();
        h.player = fx_->player.get();
        h.ui = fx_->ui.get();
        return h;
    }

private slots:
    void init()
    {
        fx_ = std::make_unique<PlayerFixture>();
        fx_->makePlayer();
        auto title = Anime::forDescription(5);
        // Two dubs with shares 30 and 20 give the panel an order to prove.
        title->kodikStudios = {studio(1, QString::fromLatin1(KodikStudio::kInternalAnilibria), QStringLiteral("AniLibria"), 30, true),
                               studio(20, QStringLiteral("1978"), QStringLiteral("AniDUB"), 20)};
        // One trailer has a title and one has none, so both the given text and the fallback text
        // can be checked.
        title->trailers = {AnimeTrailer{QStringLiteral("PV 1"), QStringLiteral("https://127.0.0.1:1/t1"), std::nullopt},
                           AnimeTrailer{std::nullopt, QStringLiteral("https://127.0.0.1:1/t2"), std::nullopt}};
        anime_ = std::make_unique<AnimeProvider>(title);
        // Any selection left by the fixture is cleared before init runs with this title. Otherwise
        // the tap test could find an episode that its tap did not load.
        fx_->dubs->currentStudio.reset();
        fx_->dubs->currentEpisode.reset();
        fx_->dubs->episodes.clear();
        // The load is run to its end here, so the tests can index studios() straight away.
        testsupport::run(fx_->dubs->init(title));
        snacks_.shown.clear();
        // The recorder is a member of the test object, so its list is emptied for each test and
        // its address stays valid until cleanup takes it back out.
        TitlePageServices::setInstance(&snacks_);
        signIn(true);
    }
    // Qt Test runs this after failed tests too, so the process-wide services and session source do
    // not leak into the next test. They are reset before the objects go, and the title's provider
    // goes before the fixture.
    void cleanup()
    {
        TitlePageServices::setInstance(nullptr);
        Authorized::setSessionSource({});
        anime_.reset();
        fx_.reset();
    }

    void tagLine_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<bool>("specials");
        QTest::addColumn<bool>("ova");
        QTest::addColumn<QStringList>("tags");
        // The share is too small to show, and a studio that is not internal gets the "Kodik" tag,
        // which then leads the line.
        QTest::newRow("0.005: no share, Kodik first") << 0.005 << false << false << false << false << QStringList{"Kodik"};
        // The limit is exclusive: exactly 0.01 still gives no share tag, and as the studio is
        // internal the line is empty.
        QTest::newRow("0.01 is not above") << 0.01 << true << false << false << false << QStringList{};
        // 0.456 is 45.6 percent, so cutting off the fraction would give 45% and fail.
        QTest::newRow("0.456 rounds to 46%") << 0.456 << true << false << false << false << QStringList{"46%"};
        // The share is capped; without the cap 1.7 would read 170%.
        QTest::newRow("above 1 is 100%") << 1.7 << true << false << false << false << QStringList{"100%"};
        QTest::newRow("everything, in order") << 0.2 << false << true << true << true
                                              << QStringList{"20%", "Kodik", "Субтитры", "SPECIAL", "+OVA"};
    }
    void tagLine()
    {
        QFETCH(double, share);
        QFETCH(bool, internal);
        QFETCH(bool, subtitles);
        QFETCH(bool, specials);
        QFETCH(bool, ova);
        QFETCH(QStringList, tags);
        KodikStudio s;
        s.popularityShare = share;
        s.isInternal = internal;
        s.isSubtitles = subtitles;
        s.containsSpecials = specials;
        s.containsOVA = ova;
        QCOMPARE(DubListTile::tags(s), tags);
    }

    // Every tag is drawn whole: in a row as narrow as the inline dubs panel's the line shrinks so
    // that "+OVA" stays; where even the smallest size has no room, a tag goes with its separator.
    void tagLineShowsWholeTagsOnly()
    {
        // A copy, so that changing its fields does not alter the studio held by the dubs provider.
        KodikStudioPtr all = std::make_shared<KodikStudio>(*fx_->dubs->studios().at(0));
        all->popularityShare = 0.2;
        all->isInternal = false;
        all->isSubtitles = true;
        all->containsSpecials = false;
        all->containsOVA = true;
        // Four tags at this point: the share, "Kodik", the subtitles tag and "+OVA". Specials are
        // off until the narrow widths are tried.
        QStringList every = DubListTile::tags(*all);
        QWidget holder;
        auto* tile = new DubListTile(holders(), all, &holder);
        holder.show();
        // The panel's width less 8 on either side, the space a row has inside it.
        tile->resize(PlayerDubsList::kWidth - 2 * 8, 72);
        QCoreApplication::processEvents();
        DubListTile::TagLine line = tile->currentTagLine();
        // Comparing with the first n of all tags shows that tags are dropped from the end only,
        // and that none is shortened or reordered.
        QCOMPARE(line.tags, every.mid(0, line.tags.size())); // whole tags only, no separator left hanging
        QVERIFY(line.pixelSize <= DubListTile::kTagSize && line.pixelSize >= DubListTile::kMinTagSize);
        // With ample width nothing may shrink or go: all four tags at the full size.
        tile->resize(700, 72);
        QCoreApplication::processEvents();
        line = tile->currentTagLine();
        QCOMPARE(line.tags, every);
        QCOMPARE(line.pixelSize, DubListTile::kTagSize);
        all->containsSpecials = true; // five tags: more than the narrowest rows can hold
        every = DubListTile::tags(*all);
        // The static tagLine is asked directly here, so no tile has to be resized. Shrinking comes
        // before dropping: a result with fewer than five tags is accepted only at the smallest
        // size.
        for (int width : {60, 90, 120, 150}) {
            const DubListTile::TagLine narrow = DubListTile::tagLine(every, true, width);
            QCOMPARE(narrow.tags, every.mid(0, narrow.tags.size())); // whole tags, in order, nothing cut
            if (narrow.tags.size() < every.size())
                QCOMPARE(narrow.pixelSize, DubListTile::kMinTagSize); // a tag is left out only at the smallest size
        }
    }

    // The mark has two sources. An AniLibria dub takes it from the title's isLibriaFullHd, so a
    // missing title means no mark. The AnimeVost id earns it with no title at all. A full-HD title
    // does not pass it on to another studio.
    void fullHdMark()
    {
        KodikStudio libria;
        libria.isInternalAnilibria = true;
        KodikStudio vost;
        vost.kodikId = QString::fromLatin1(KodikStudio::kInternalAnimeVost);
        KodikStudio other;
        other.kodikId = QStringLiteral("610");
        Anime fullHd;
        fullHd.isLibriaFullHd = true;
        Anime plain;
        QVERIFY(DubListTile::showsFullHd(libria, &fullHd));
        QVERIFY(!DubListTile::showsFullHd(libria, &plain));
        QVERIFY(!DubListTile::showsFullHd(libria, nullptr));
        QVERIFY(DubListTile::showsFullHd(vost, nullptr));
        QVERIFY(!DubListTile::showsFullHd(other, &fullHd));
    }

    void dubMenuSignedOutShowsTheSnackBarOnly()
    {
        const KodikStudioPtr dub = fx_->dubs->studios().at(1);
        DubListTile tile(holders(), dub);
        // Signing out after the tile is built shows that the tile does not keep the session it was
        // created under.
        signIn(false);
        QMenu* menu = tile.openMenu();
        QVERIFY(menu);
        signIn(true); // what counts is the session when the menu opened
        tile.chooseMenuEntry();
        // The whole list is compared, so a second snack bar would fail as well.
        QCOMPARE(snacks_.shown, (QList<TitlePageServices::SnackBar>{TitlePageServices::SnackBar::onlyForAuthorized}));
        QVERIFY(!fx_->dubs->isFavoriteLoading);
        // The request count is taken after the choice and again after pending events have run, so
        // a request queued by the refused choice would show up as a difference.
        const int sent = int(fx_->backend->requests().size());
        QCoreApplication::processEvents();
        QCOMPARE(int(fx_->backend->requests().size()), sent);

        // Signed in, the entry toggles the favourite dub.
        QCOMPARE(DubListTile::menuEntryText(*dub), QStringLiteral("Вкл. уведомления"));
        tile.openMenu();
        tile.chooseMenuEntry();
        // The flag is read without waiting: the toggle marks itself as loading before any answer
        // arrives.
        QVERIFY(fx_->dubs->isFavoriteLoading);
    }

    void dubTapStartsPlaybackOnlyWithAnEpisode()
    {
        const KodikStudioPtr dub = fx_->dubs->studios().at(0);
        DubListTile tile(holders(), dub);
        // An empty episode list is the case under test: the dub becomes current, but there is
        // nothing to play.
        fx_->backend->setAnswer("Episode", episodes(0));
        tile.choose();
        // The studio alone would not prove that the episode answer has been handled, so the end of
        // loading is awaited too.
        QVERIFY(testsupport::waitUntil([&] { return fx_->dubs->currentStudio == dub && !fx_->dubs->isLoading; }));
        QVERIFY(!fx_->dubs->currentEpisode);
        // Gives a queued start the chance to run; without this the zero below could just mean "not
        // yet".
        QCoreApplication::processEvents();
        QCOMPARE(fx_->engine().count(QStringLiteral("initialize")), 0);

        // The same dub is chosen again through a new tile, now with three episodes in the answer,
        // so the episodes are what makes the difference.
        fx_->backend->setAnswer("Episode", episodes(3));
        DubListTile internal(holders(), fx_->dubs->studios().at(0));
        internal.choose();
        QVERIFY(testsupport::waitUntil([&] { return fx_->dubs->currentEpisode != nullptr; }));
        // Waited for separately, since the engine may start only after the episode has been
        // selected.
        QVERIFY(testsupport::waitUntil([&] { return fx_->engine().count(QStringLiteral("initialize")) == 1; }));
    }

    void trailerTapClosesItsPanelFirst()
    {
        fx_->ui->toggleTrailersList(true);
        TrailerListTile named(holders(), anime_->anime->trailers.at(0));
        TrailerListTile unnamed(holders(), anime_->anime->trailers.at(1));
        QCOMPARE(named.text(), QStringLiteral("PV 1"));
        QCOMPARE(unnamed.text(), QStringLiteral("Трейлер"));
        unnamed.choose();
        // No events are processed between the tap and this check, so the panel must close inside
        // choose itself. The trailer arrives later and is awaited.
        QVERIFY(!fx_->ui->showTrailersList); // at once, before the trailer starts
        QVERIFY(testsupport::waitUntil([&] { return fx_->dubs->trailer.has_value(); }));
    }

    void panelsFollowTheirFlags()
    {
        // Created before the panels so that their width animations run on it and can be stopped
        // halfway.
        ScopedManualClock clock;
        QWidget area;
        area.resize(800, 450);
        auto* dubsList = new PlayerDubsList(holders(), &area);
        auto* trailers = new PlayerSectionTrailersList(holders(), &area);
        auto* cast = new PlayerSectionCastMenu(holders(), &area); // no cast state on this page
        area.show();
        QCOMPARE(dubsList->currentWidth(), 0);
        QVERIFY(!dubsList->isVisible());

        fx_->ui->toggleDubsList(true);
        // At 125 ms the panel must be strictly between closed and full width, and at 275 ms it
        // must be done. An animation that jumps or runs longer fails one of the two checks.
        clock->advance(125);
        QVERIFY(dubsList->currentWidth() > 0 && dubsList->currentWidth() < PlayerDubsList::kWidth);
        clock->advance(150);
        QCOMPARE(dubsList->currentWidth(), PlayerDubsList::kWidth);
        // Open, the panel sits at the left edge and takes the area's full height of 450.
        QCOMPARE(dubsList->geometry(), QRect(0, 0, PlayerDubsList::kWidth, 450));
        // Favourites first, then by share: AniLibria (30) before AniDUB (20).
        QList<DubListTile*> rows = dubsList->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->studio()->studioName, QStringLiteral("AniLibria"));
        // Rows are kept by studio id across updates.
        fx_->dubs->notifyListeners();
        // The lists hold pointers, so equality means the very same tiles survived the update and
        // were not rebuilt.
        QCOMPARE(dubsList->rows(), rows);

        // A right-to-left swipe closes the dubs list; a left-to-right one does not.
        dubsList->swipe(QPointF(300, 100), QPointF(340, 100));
        QVERIFY(fx_->ui->showDubsList);
        // The finger moves 100 to the left and 10 down, so a slightly slanted swipe still counts.
        // The earlier one went 40 to the right and left the flag set.
        dubsList->swipe(QPointF(300, 100), QPointF(200, 110));
        QVERIFY(!fx_->ui->showDubsList);
        // The flag drops at once, but the width needs the closing animation, which 300 ms covers.
        clock->advance(300);
        QCOMPARE(dubsList->currentWidth(), 0);

        fx_->ui->toggleTrailersList(true);
        clock->advance(300);
        QCOMPARE(trailers->currentWidth(), PlayerSectionTrailersList::kWidth);

        // The flag is on and the time for opening has passed, yet without a cast state the width
        // stays 0.
        fx_->ui->toggleCastMenu(true);
        clock->advance(300);
        QCOMPARE(cast->currentWidth(), 0);
        QVERIFY(!cast->isVisible());
    }

    void screenshots_data() { screenshots::addThemeAndSizeRows(); }
    void screenshots()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        QWidget window;
        window.resize(size);
        window.setStyleSheet(QStringLiteral("QWidget#playerArea { background: black; }"));
        auto* area = new QWidget(&window);
        // The name ties the area to the style sheet's selector, so the black background is not
        // applied to the panels inside it.
        area->setObjectName(QStringLiteral("playerArea"));
        area->setAttribute(Qt::WA_StyledBackground, true);
        // A 16:9 area in integer arithmetic: a width of 360 gives 3240 / 16 = 202.
        area->setGeometry(0, 0, size.width(), size.width() * 9 / 16);
        auto* dubsList = new PlayerDubsList(holders(), area);
        auto* trailers = new PlayerSectionTrailersList(holders(), area);
        window.show();
        fx_->ui->toggleDubsList(true);
        // There is no manual clock in this test; the animations run in real time and are awaited.
        QVERIFY(testsupport::waitUntil([&] { return dubsList->currentWidth() == PlayerDubsList::kWidth; }));
        // Full width does not yet mean that the rows are there, and the layout check needs visible
        // ones.
        QVERIFY(testsupport::waitUntil([&] { return !dubsList->rows().isEmpty() && dubsList->rows().first()->isVisible(); }));
        QList<const QWidget*> rows;
        for (DubListTile* row : dubsList->rows())
            rows << row;
        QString why;
        QVERIFY2(screenshots::laidOut(&window, rows, &why), qPrintable(why));
        screenshots::saveAndCheck(&window, window.grab().toImage(), QStringLiteral("player_dubs_list_") + suffix);

        // The dubs list is still open, so this picture shows both lists over the player.
        fx_->ui->toggleTrailersList(true);
        QVERIFY(testsupport::waitUntil([&] { return trailers->currentWidth() == PlayerSectionTrailersList::kWidth; }));
        QList<const QWidget*> tiles;
        for (const TrailerListTile* tile : trailers->findChildren<TrailerListTile*>())
            tiles << tile;
        QCOMPARE(tiles.size(), 2);
        QVERIFY2(screenshots::laidOut(&window, tiles, &why), qPrintable(why));
        screenshots::saveAndCheck(&window, window.grab().toImage(), QStringLiteral("player_trailers_list_") + suffix);
        // Both lists are closed before the cast panel is opened, which leaves the area to it.
        fx_->ui->toggleTrailersList(false);
        fx_->ui->toggleDubsList(false);

        // The cast panel over scripted clients: first the device rows, then the running cast's controls.
        auto episode = fx_->addEpisode(31, QStringLiteral("https://cdn.example/31-sd.mp4"),
                                       QStringLiteral("https://cdn.example/31-hd.mp4"));
        episode->name = QStringLiteral("Серия 1");
        CastProvider::ClientList clients;
        auto dlnaClient = std::make_unique<cast_test::ScriptedClient>(CastProtocol::dlna);
        // The client is moved into the provider next; this plain pointer is kept to script it and
        // is valid only while the provider lives.
        cast_test::ScriptedClient* dlna = dlnaClient.get();
        clients.push_back(std::move(dlnaClient));
        auto cast = std::make_unique<CastProvider>(fx_->player.get(), std::move(clients));
        // The player and cast providers are attached to the window before the cast panel is
        // created in it.
        VideoPlayerProviderScope::attach(&window, fx_->player.get());
        CastProviderScope::attach(&window, cast.get());
        PlayerPageHolders withCast = holders();
        withCast.cast = cast.get();
        auto* castMenu = new PlayerSectionCastMenu(withCast, area);
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        castMenu->show();
        // As the settings' cast button does: discovery starts, then the panel opens.
        cast->startDiscoveryIfNeeded();
        fx_->ui->toggleCastMenu(true);
        QVERIFY(testsupport::waitUntil([&] { return castMenu->currentWidth() == PlayerSectionCastMenu::kWidth; }));
        QCOMPARE(castMenu->shownPart(), QStringLiteral("devices"));
        // Two devices, one with a very long name, to see whether such a row still fits the panel.
        dlna->emitDevices({cast_test::device(QStringLiteral("Гостиная")),
                           cast_test::device(QStringLiteral("Очень длинное имя телевизора в спальне на втором этаже"))});
        auto* devices = castMenu->findChild<CastDevicesList*>();
        QVERIFY(devices);
        QVERIFY(testsupport::waitUntil([&] { return devices->tiles().size() == 2 && devices->tiles().last()->isVisible(); }));
        QList<const QWidget*> deviceRows;
        for (auto* t : devices->tiles())
            deviceRows << t;
        // New rows are placed by the list's next layout pass.
        testsupport::waitUntil([&] { return screenshots::laidOut(&window, deviceRows, &why); });
        // The wait just before drops its result, so the check is repeated here to fail with the
        // reason in the message.
        QVERIFY2(screenshots::laidOut(&window, deviceRows, &why), qPrintable(why));
        // The bottom-right pixel of each row is mapped to the area, the same coordinates as the
        // panel's geometry, so a row wider or lower than the panel is caught.
        for (const QWidget* row : deviceRows)
            QVERIFY(castMenu->geometry().contains(row->mapTo(area, QPoint(row->width() - 1, row->height() - 1))));
        screenshots::save(window.grab().toImage(), QStringLiteral("player_cast_devices_") + suffix);

        QVERIFY(testsupport::run(cast->startCasting(cast_test::device(QStringLiteral("Гостиная")), episode,
                                                   PlayerType::internal, std::nullopt, EpisodeQuality::hd, true)));
        // The panel changes by itself from the device rows to the controls once casting has
        // started.
        QVERIFY(testsupport::waitUntil([&] { return castMenu->shownPart() == QLatin1String("controls"); }));
        // The session exists only after startCasting, so this status cannot be pushed earlier.
        dlna->sessions.last()->pushStatus(65'000, 1'440'000);
        auto* controls = castMenu->findChild<CastControlMenu*>();
        QVERIFY(controls);
        QVERIFY(testsupport::waitUntil([&] { return controls->playPauseButton()->isVisible(); }));
        QCOMPARE(controls->headerText(), QStringLiteral("Гостиная"));
        // Playback controls and the lower buttons are checked as two separate groups, so a failure
        // tells which of them is badly placed.
        QVERIFY2(screenshots::laidOut(&window, {controls->playPauseButton(), controls->progress()}, &why), qPrintable(why));
        QVERIFY2(screenshots::laidOut(&window, {controls->volumeUpButton(), controls->settingsButton(), controls->stopButton()}, &why),
                 qPrintable(why));
        screenshots::save(window.grab().toImage(), QStringLiteral("player_cast_controls_") + suffix);
        // Casting is stopped while the panel still exists.
        QVERIFY(testsupport::run(cast->stopCasting()));
        // The local cast provider is destroyed before the window, because it was declared later.
        // Deleting the panel by hand keeps it from outliving the provider it points to.
        delete castMenu;
    }
};

QTEST_MAIN(TestPlayerLists)
#include "tst_player_lists.moc"
