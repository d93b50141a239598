// velmora-test: web
// The title page's player section over the scripted engine and the fake backend: the first frame
// (preferred dub and start, first trailer and start, a chosen dub kept), the site name and the
// placeholder with no dub, the name's fitting sizes, the content table (placeholder, video view,
// preview while the web player is full-window), one episode disabling both arrows, a dropdown
// choice while locked unlocking and closing the dub list, the dismiss layer, the chevron turning
// on the frame clock, and the full-window form leaving the web player's full-window mode on Esc.
#include <QScrollBar>
#include <QtTest>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/player/desktop_player_keyboard_listener.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/mobile_player_body.h"
#include "anime_description_page/widgets/player/player_section.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "components/animation/kit_animation.h"
#include "playback/player_fixture.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/build_settings.h"
#include "utils/clock.h"

using playback_test::PlayerFixture;
using Content = PlayerSection::Content;

namespace tst_player_section_detail {

using playback_test::episodes;
using playback_test::studio;

} // namespace tst_player_section_detail

using namespace tst_player_section_detail;

// Each test works on shared fields in a fixed order: init() makes the fixture and its player,
// makeTitle() loads a title into the dubs provider, chooseDub() optionally selects a dub, and
// sectionIn() builds and shows the section. What has been chosen before the section appears
// decides what its first frame does, so swapping the last two steps changes what is tested. The
// tables for name fitting and content use static functions and build no section.
class TestPlayerSection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PlayerFixture> fx_;
    std::unique_ptr<AnimeProvider> anime_;
    // Owns the section built by sectionIn(), whose pointer is therefore valid only until this
    // window is replaced or reset.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<ScopedManualClock> clock_; // only for the tests that drive time

    // The holders are plain pointers into fx_ and anime_, which must outlive a section made from
    // them. Call it after makeTitle(), since anime_ is null until then.
    PlayerPageHolders holders() const
    {
        PlayerPageHolders h;
        h.anime = anime_.get();
        h.dubs = fx_->dubs.get();
        h.player = fx_->player.get();
        h.ui = fx_->ui.get();
        return h;
    }

    // A title with two studios (AniLibria first by share) and two trailers, or trailers only.
    void makeTitle(bool withStudios)
    {
        auto title = Anime::forDescription(5);
        // Without studios the title has nothing but trailers, and that is what puts the section
        // into its trailer form.
        if (withStudios)
            title->kodikStudios = {studio(1, QString::fromLatin1(KodikStudio::kInternalAnilibria), QStringLiteral("AniLibria"), 30, true),
                                   studio(20, QStringLiteral("1978"), QStringLiteral("AniDUB"), 20, false)};
        // The second trailer has no name, which the fallback title needs. Neither link holds a
        // video id, so starting one ends in an error text instead of playback.
        title->trailers = {AnimeTrailer{QStringLiteral("PV 1"), QStringLiteral("https://127.0.0.1:1/t1"), std::nullopt},
                           AnimeTrailer{std::nullopt, QStringLiteral("https://127.0.0.1:1/t2"), std::nullopt}};
        anime_ = std::make_unique<AnimeProvider>(title);
        // The fixture comes with a studio already selected. It is cleared before init() so that
        // the section really finds nothing chosen and has to pick for itself.
        fx_->dubs->currentStudio.reset();
        fx_->dubs->currentEpisode.reset();
        fx_->dubs->episodes.clear();
        // QVERIFY leaves the function it stands in when it fails. Inside the lambda it leaves just
        // the lambda: the failure is recorded, but the caller runs on.
        [&] { QVERIFY(testsupport::run(fx_->dubs->init(title))); }();
    }

    // Builds the section as a child of a new window and waits until it is on screen. Assigning
    // window_ destroys an earlier window together with its section.
    PlayerSection* sectionIn(QSize size, bool fullWindow = false)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        auto* section = new PlayerSection(holders(), fullWindow, window_.get());
        // The window has no layout, so the section is given its size by hand.
        section->setGeometry(window_->rect());
        window_->show();
        // The lambda is required here: QVERIFY contains a bare return, which would not compile in
        // a function that returns a pointer.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        return section;
    }

    // The dub chosen with `count` episodes, the first current.
    void chooseDub(int count)
    {
        // The answer has to be in place first, because setDub() asks the backend for the episodes.
        // The title must have studios, or at(0) below has nothing to return.
        fx_->backend->setAnswer("Episode", episodes(count));
        [&] { QVERIFY(testsupport::run(fx_->dubs->setDub(fx_->dubs->studios().at(0)))); }();
    }

private slots:
    // Qt Test calls this before each test function and also before each data row, so rows share no
    // player state. The player is made here because holders() reads it from the fixture.
    void init()
    {
        fx_ = std::make_unique<PlayerFixture>();
        fx_->makePlayer();
    }
    // The window goes first because its section points into the title and the fixture. The clock
    // follows once nothing on screen runs on it, and the fixture is dropped last.
    void cleanup()
    {
        window_.reset();
        clock_.reset();
        anime_.reset();
        fx_.reset();
        // The settings are one shared instance, and a test that changes the web host would
        // otherwise affect those that run after it.
        BuildSettings::instance() = BuildSettings::defaults();
    }

    // A size of -1 means that the exact value depends on the font's metrics, so the test asks just
    // for a size strictly between the limits of 12 and 22.
    void nameFit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short: 22") << "AniLibria" << 400.0 << 22.0 << false;
        QTest::newRow("empty: 22") << "" << 10.0 << 22.0 << false;
        QTest::newRow("shrinks between") << "Очень длинное имя студии" << 240.0 << -1.0 << false;
        // The text is too wide even at the smallest size, so it stays at 12 and is shortened
        // instead of shrinking further.
        QTest::newRow("even 12 is too big: cut") << "Очень длинное имя студии озвучки" << 80.0 << 12.0 << true;
    }
    void nameFit()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(double, size);
        QFETCH(bool, cut);
        const auto fit = PlayerNameButton::fit(text, width);
        if (size > 0)
            QCOMPARE(fit.pixelSize, size);
        else
            QVERIFY(fit.pixelSize > PlayerNameButton::kMinPx && fit.pixelSize < PlayerNameButton::kMaxPx);
        // The text must be untouched whenever it fits and changed whenever it was cut, so one
        // comparison covers both directions.
        QCOMPARE(fit.shown != text, cut);
        if (cut)
            QVERIFY(fit.shown.endsWith(QChar(0x2026)));
    }

    // The enums travel as int, which avoids registering them as meta-types; content() casts them
    // back.
    void content_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("chosen"); // dub and episode (dub form) or trailer (trailer form)
        QTest::addColumn<int>("playerType");
        QTest::addColumn<bool>("webFullWindow");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("floating");
        QTest::addColumn<int>("content");
        const int dub = int(PlayerSection::Form::dub);
        const int trailer = int(PlayerSection::Form::trailer);
        const int inApp = int(PlayerType::internal);
        const int web = int(PlayerType::externalKodik);
        const int yt = int(PlayerType::internalYoutube);
        QTest::newRow("dub: nothing chosen") << dub << false << inApp << false << false << false << int(Content::placeholder);
        QTest::newRow("dub: in-app") << dub << true << inApp << false << false << false << int(Content::video);
        QTest::newRow("dub: web, inline") << dub << true << web << false << false << false << int(Content::video);
        QTest::newRow("dub: web full-window") << dub << true << web << true << false << false << int(Content::preview);
        // The full-window flag counts only together with the web player. Left over while an in-app
        // player is active, it must not replace the video with the preview.
        QTest::newRow("dub: in-app ignores the web flag") << dub << true << inApp << true << false << false << int(Content::video);
        QTest::newRow("trailer: none chosen") << trailer << false << yt << false << false << false << int(Content::placeholder);
        QTest::newRow("trailer: plays here") << trailer << true << yt << false << false << false << int(Content::video);
        // A trailer gives way to the preview for either of two reasons, the full-screen page or
        // the floating window, and this row and the next test one at a time.
        QTest::newRow("trailer: full-screen page") << trailer << true << yt << false << true << false << int(Content::preview);
        QTest::newRow("trailer: floating") << trailer << true << yt << false << false << true << int(Content::preview);
    }
    void content()
    {
        QFETCH(int, form);
        QFETCH(bool, chosen);
        QFETCH(int, playerType);
        QFETCH(bool, webFullWindow);
        QFETCH(bool, fullscreen);
        QFETCH(bool, floating);
        QFETCH(int, content);
        DubsProvider& dubs = *fx_->dubs;
        dubs.playerType = PlayerType(playerType);
        // The fixture starts with a studio, so the rows where nothing is chosen have to remove it.
        if (!chosen)
            dubs.currentStudio.reset();
        if (chosen && PlayerSection::Form(form) == PlayerSection::Form::dub)
            fx_->addEpisode(1, QStringLiteral("https://cdn.example/1.mp4"), std::nullopt);
        // An empty trailer is enough, since the choice of content depends on whether one is set
        // and not on its link.
        if (chosen && PlayerSection::Form(form) == PlayerSection::Form::trailer)
            dubs.trailer = AnimeTrailer{};
        fx_->player->setIsWebFullscreenActive(webFullWindow);
        fx_->player->setIsFullscreen(fullscreen);
        // contentFor is static and takes its state as arguments, so the table needs neither a
        // window nor an event loop.
        QCOMPARE(int(PlayerSection::contentFor(PlayerSection::Form(form), dubs, fx_->player.get(), floating)), content);
    }

    void firstFrameChoosesThePreferredDubAndStarts()
    {
        makeTitle(true);
        // Set before the section is shown, because its first frame selects the dub and that
        // requests the episodes.
        fx_->backend->setAnswer("Episode", episodes(3));
        auto* section = sectionIn({1280, 720});
        // The choice is made after the section has been shown and not in its constructor, hence
        // the waiting here and for the engine's start.
        QVERIFY(testsupport::waitUntil([&] { return fx_->dubs->currentStudio == fx_->dubs->studios().at(0); }));
        QVERIFY(testsupport::waitUntil([&] { return fx_->engine().count(QStringLiteral("initialize")) == 1; }));
        QCOMPARE(section->nameText(), QStringLiteral("AniLibria"));
        QVERIFY(section->episodeSwitcher()->isVisible());
        QCOMPARE(section->content(), Content::video);
        QVERIFY(section->videoView() && section->videoView()->isVisible());
        QCOMPARE(section->dropdown()->width(), PlayerSection::kDropdownWidth);
    }

    void firstFrameChoosesTheFirstTrailer()
    {
        makeTitle(false);
        auto* section = sectionIn({1280, 720});
        QCOMPARE(section->form(), PlayerSection::Form::trailer);
        QVERIFY(testsupport::waitUntil([&] { return fx_->dubs->trailer.has_value(); }));
        QCOMPARE(fx_->dubs->trailer->url, QStringLiteral("https://127.0.0.1:1/t1"));
        QCOMPARE(section->nameText(), QStringLiteral("PV 1"));
        QVERIFY(!section->episodeSwitcher()->isVisible());
        // The trailer is started: the player state tries it (this link has no video id, so the
        // start fails with its error text).
        QCOMPARE(fx_->dubs->playerType, std::optional(PlayerType::internalYoutube));
        QVERIFY(testsupport::waitUntil([&] { return !fx_->player->errorText.isEmpty(); }));
        // A failed start does not fall back to the placeholder: a chosen trailer keeps the video
        // content, whatever became of its playback.
        QCOMPARE(section->content(), Content::video);
        // An unnamed trailer reads "Трейлер".
        QVERIFY(testsupport::run(fx_->dubs->setTrailer(anime_->anime->trailers.at(1))));
        QCOMPARE(section->nameText(), QStringLiteral("Трейлер"));
    }

    // A dub that was picked before the section appeared must survive the first frame: no other
    // choice, no second episode request and no start of the engine.
    void firstFrameKeepsAChosenDub()
    {
        makeTitle(true);
        chooseDub(3);
        const KodikStudioPtr chosen = fx_->dubs->studios().at(0);
        // Choosing the dub has already made a request, so the later check compares with this
        // number and not with zero.
        const int requests = fx_->backend->count(QStringLiteral("Episode"));
        sectionIn({1280, 720});
        // Gives timers and posted events a chance to run. Without it the checks below could pass
        // simply because the first frame's work had not happened yet.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(fx_->dubs->currentStudio, chosen);
        QCOMPARE(fx_->backend->count(QStringLiteral("Episode")), requests);
        QCOMPARE(fx_->engine().count(QStringLiteral("initialize")), 0);
    }

    void noDubShowsTheSiteNameAndThePlaceholder()
    {
        // The name shown without a dub comes from this setting, so it is set before the section is
        // built.
        BuildSettings::instance().webHost = QStringLiteral("velmora.example");
        makeTitle(true);
        PlayerSection section(holders(), false); // not shown: no first frame yet
        // The form follows the title and not the selection: it has studios, so this is the dub
        // form although none is chosen.
        QCOMPARE(section.form(), PlayerSection::Form::dub);
        QCOMPARE(section.nameText(), QStringLiteral("velmora.example"));
        QCOMPARE(section.content(), Content::placeholder);
        QVERIFY(!section.videoView());
    }

    // With a single episode the current one is both the first and the last. The switcher stays
    // visible and just its arrows are disabled.
    void oneEpisodeDisablesBothArrows()
    {
        makeTitle(true);
        chooseDub(1);
        auto* section = sectionIn({1280, 720});
        QVERIFY(section->episodeSwitcher()->isVisible());
        QVERIFY(!section->previousButton()->isEnabled());
        QVERIFY(!section->nextButton()->isEnabled());
    }

    void aDropdownChoiceWhileLockedUnlocksAndClosesTheDubList()
    {
        makeTitle(true);
        chooseDub(4);
        auto* section = sectionIn({1280, 720});
        // Something must already be loaded, so that the episode picked from the menu shows up as
        // one more load on top of the count taken next.
        QVERIFY(testsupport::run(fx_->player->initializeController(true)));
        const int loads = fx_->engine().count(QStringLiteral("initialize"));
        fx_->ui->toggleLock(true); // locking closes the dub list: lock first
        fx_->ui->toggleDubsList(true);
        QVERIFY(fx_->ui->isLocked);
        QVERIFY(section->dismissLayer()->isVisible());
        QVERIFY(section->chevron()->isTurned());
        QTest::mouseClick(section->dropdown(), Qt::LeftButton);
        EpisodeListView* list = section->dropdown()->menuList();
        QVERIFY(list);
        QVERIFY(testsupport::waitUntil([&] { return list->isVisible(); }));
        // Row 3 is the fourth and last episode. The click goes to the viewport because that is
        // where a scrolling view receives its mouse events, and rowRect() is given in the same
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(3).center());
        QCOMPARE(fx_->dubs->currentEpisode, fx_->dubs->episodes.at(3));
        QVERIFY(!fx_->ui->isLocked);
        QVERIFY(!fx_->ui->showDubsList);
        QVERIFY(!section->dismissLayer()->isVisible());
        QVERIFY(testsupport::waitUntil([&] { return fx_->engine().count(QStringLiteral("initialize")) == loads + 1; }));
        // On the last of four episodes there is a previous one but no next one.
        QVERIFY(section->previousButton()->isEnabled());
        QVERIFY(!section->nextButton()->isEnabled());
    }

    // The episode menu shows a scroll bar only when its rows do not fit its 500-high cap.
    void episodeMenuScrollBarOnlyWhenTheRowsDoNotFit_data()
    {
        QTest::addColumn<int>("episodes");
        QTest::addColumn<bool>("scrollBar");
        QTest::newRow("four rows fit") << 4 << false;
        QTest::newRow("thirty rows do not") << 30 << true;
    }
    void episodeMenuScrollBarOnlyWhenTheRowsDoNotFit()
    {
        // The local name hides the episodes() helper in this function. chooseDub() still calls the
        // helper, since it sees the outer name.
        QFETCH(int, episodes);
        QFETCH(bool, scrollBar);
        makeTitle(true);
        chooseDub(episodes);
        auto* section = sectionIn({1280, 720});
        QTest::mouseClick(section->dropdown(), Qt::LeftButton);
        EpisodeListView* list = section->dropdown()->menuList();
        QVERIFY(list);
        QVERIFY(testsupport::waitUntil([&] { return list->isVisible(); }));
        // The height is the rows' total up to the cap: four rows give four times the row height,
        // and thirty stop at the cap and have to scroll.
        QCOMPARE(list->height(), std::min(PlayerEpisodeDropdown::kMenuMaxHeight, episodes * EpisodeDropdownItem::kHeight));
        // From the menu's first frame on: no bar that shows and then goes.
        QCOMPARE(list->verticalScrollBar()->isVisible(), scrollBar);
        // The same check runs again after the pending events, since a late layout pass could add
        // or remove the bar.
        QCoreApplication::processEvents();
        QCOMPARE(list->verticalScrollBar()->isVisible(), scrollBar);
        section->dropdown()->closeMenu();
    }

    // Both side lists share one dismiss layer over the player area: it shows while either is open,
    // and a click on it closes the open one.
    void theNameOpensTheListAndTheDismissLayerClosesIt()
    {
        makeTitle(true);
        chooseDub(3);
        auto* section = sectionIn({1280, 720});
        QTest::mouseClick(section->nameButton(), Qt::LeftButton);
        QVERIFY(fx_->ui->showDubsList);
        auto* layer = section->dismissLayer();
        QVERIFY(layer->isVisible());
        QCOMPARE(layer->size(), section->playerArea()->size());
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(layer->width() - 20, layer->height() / 2));
        QVERIFY(!fx_->ui->showDubsList);
        QVERIFY(!layer->isVisible());
        // The trailer list closes the same way.
        fx_->ui->toggleTrailersList(true);
        QVERIFY(layer->isVisible());
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(layer->width() - 20, layer->height() / 2));
        QVERIFY(!fx_->ui->showTrailersList);
    }

    // Half a turn at an even pace over 200 ms while the dub list opens, back while it closes; at
    // once while the section cannot be seen.
    void theChevronTurnsOnTheFrameClock()
    {
        makeTitle(true);
        chooseDub(3);
        // Installed before the section is built, so that the chevron's frames come from advance()
        // and not from real time.
        clock_ = std::make_unique<ScopedManualClock>();
        auto* section = sectionIn({1280, 720});
        PlayerChevronButton* chevron = section->chevron();
        QCOMPARE(chevron->angle(), 0.0);
        const qint64 frame = FrameTicker::frameIntervalMs();
        // Integer division rounds the middle of the turn down to a whole frame. With a frame of 16
        // ms, for example, 100 / 16 * 16 is 96, and the share t below becomes 96 / 200 = 0.48.
        const qint64 mid = PlayerChevronButton::kTurnMs / 2 / frame * frame;
        const double t = double(mid) / PlayerChevronButton::kTurnMs;
        // The loading dots keep the frames running: each turn starts on a frame and ends on the
        // first frame at or after its end, where the next one starts.
        const qint64 end = (PlayerChevronButton::kTurnMs + frame - 1) / frame * frame;
        for (const bool open : {true, false}) {
            fx_->ui->toggleDubsList(open);
            clock_->clock().advance(mid);
            // Opening runs from zero upwards and closing from the half turn downwards, so at t =
            // 0.48 the chevron stands at 0.48 of a half turn and then at 0.52.
            const double expected = PlayerChevronButton::kHalfTurn * (open ? t : 1 - t);
            QVERIFY2(qAbs(chevron->angle() - expected) < 1e-6, qPrintable(QString::number(chevron->angle())));
            clock_->clock().advance(end - mid);
            QCOMPARE(chevron->angle(), open ? PlayerChevronButton::kHalfTurn : 0.0);
        }
        window_->hide();
        // The clock is not moved after this, so the next check passes only if the angle was set at
        // once.
        fx_->ui->toggleDubsList(true);
        QCOMPARE(chevron->angle(), PlayerChevronButton::kHalfTurn);
    }

    void theKeyboardListenerCarriesTheFullScreenAction()
    {
        makeTitle(true);
        chooseDub(3);
        // The web player is needed for the last step, where F has to switch on web full-window
        // mode as well as full screen.
        fx_->dubs->playerType = PlayerType::externalKodik;
        const QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        const QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
        {
            // The inline section leaves Esc alone, as there is no full-window form to leave, but
            // it already maps F to the full-screen switch.
            PlayerSection inline_(holders(), false);
            QCOMPARE(inline_.keyboardListener()->actionFor(esc), DesktopPlayerKeyboardListener::KeyAction::none);
            QCOMPARE(inline_.keyboardListener()->actionFor(f), DesktopPlayerKeyboardListener::KeyAction::toggleFullscreen);
        }
        auto* section = sectionIn({1280, 720}, true);
        // The full-window form has no header row, so the keyboard listener with the player in it
        // covers the whole section.
        QVERIFY(!section->header());
        QCOMPARE(section->keyboardListener()->size(), section->size());
        QCOMPARE(section->keyboardListener()->actionFor(esc), DesktopPlayerKeyboardListener::KeyAction::escape);
        // F on the web player enters its full-window mode.
        window_->activateWindow();
        // Keyboard focus takes effect only in an active window, so activation is awaited before
        // setFocus() and the key press.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        section->keyboardListener()->setFocus();
        QTest::keyClick(section->keyboardListener(), Qt::Key_F);
        // Both flags must come on: the web one selects the preview in the inline section, while
        // the other marks the player as full screen.
        QVERIFY(testsupport::waitUntil([&] { return fx_->player->isWebFullscreenActive() && fx_->player->isFullscreen(); }));
    }

    void screenshots_data() { screenshots::addThemeAndSizeRows(); }
    void screenshots()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        // The theme is applied before the widgets are built, and the background colour below is
        // read from it.
        const QString suffix = screenshots::applyRowTheme(themeId, size);
        makeTitle(true);
        chooseDub(12);
        const QSize shown = size.width() < 768 ? QSize(800, 600) : size; // the section is not shown on small windows
        auto* section = sectionIn(shown);
        // The selector matches on the object name, so this background goes to the section alone
        // and not to its child widgets.
        window_->setStyleSheet(QStringLiteral("QWidget#playerSection { background: %1; }")
                                   .arg(MyTheme::current().backgroundColor.name()));
        QCoreApplication::processEvents();
        QString why;
        QVERIFY2(screenshots::laidOut(window_.get(),
                                      {section->nameButton(), section->chevron(), section->previousButton(),
                                       section->dropdown(), section->nextButton()},
                                      &why),
                 qPrintable(why));
        // The header and the player area must not overlap; laidOut() above was given just the
        // widgets of the header row.
        QVERIFY(section->header()->geometry().bottom() < section->keyboardListener()->geometry().top());
        screenshots::saveAndCheck(window_.get(), window_->grab().toImage(), QStringLiteral("player_section_") + suffix);

        // With the dub list open over the player.
        fx_->ui->toggleDubsList(true);
        auto* panel = section->findChild<PlayerDubsList*>();
        QVERIFY(panel);
        // The panel grows to its full width as it opens, so the picture waits for the final width;
        // taken earlier, it would catch the panel half open.
        QVERIFY(testsupport::waitUntil([&] { return panel->currentWidth() == PlayerDubsList::kWidth; }));
        QVERIFY(section->playerArea()->rect().contains(panel->geometry()));
        screenshots::saveAndCheck(window_.get(), window_->grab().toImage(), QStringLiteral("player_section_dubs_") + suffix);
    }
};

// Creates the application and runs the slots. The moc include must stay in this source file, since
// the Q_OBJECT class is defined here.
QTEST_MAIN(TestPlayerSection)
#include "tst_player_section.moc"
