// The video player view's main states as a user sees them, at 1280 × 720 and 400 × 800 in the dark
// and light themes: playing with the controls, controls hidden, a seek badge, loading with the
// preview, the continue chip, the settings panel open, the Kodik preloader, the broken episode and the locked player; and
// full screen entered from the inline player, with and without the volume panel, once the controls
// have moved out to their full-screen offsets. Each shot checks the layout: the controls stay
// inside the player and do not overlap. With
// VELMORA_SCREENSHOT_DIR set the pictures are written there.
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QtTest>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/widgets/player/broken_episode_widget.h"
#include "anime_description_page/widgets/player/continue_watch_button.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/video_player_loader.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "components/animation/kit_animation.h"
#include "playback/player_fixture.h"
#include "support/screenshot_checks.h"
#include "support/task_runner.h"
#include "utils/clock.h"

using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;

// Puts the video player view through its visible states, one after another, and takes a checked
// picture of each. A test picks its theme and size with applyRowTheme(), adds episodes, makes the
// player and hands both to show(), which builds the window and the view over them. From then on
// the state changes through the fixture's player, interface and dubs holders, and shoot() settles
// the view, saves the picture and checks the layout. The states in states() share one player, so
// each step starts from what the last one left and undoes what would hide the next. Controls move
// on the manual clock, while the preview fades in on real time.
class TestVideoPlayerScreenshots : public QObject {
    Q_OBJECT

private:
    // Declared first, so it is destroyed last, after the fixture and the window that run on its
    // time; cleanup() keeps the same order.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its parent, so it is valid from show() until window_ is reset.
    VideoPlayerWidget* view_ = nullptr;
    // Comes from applyRowTheme() and ends the picture's name, so the same state taken in several
    // rows gives several files. Set it before the first shoot().
    QString suffix_;

    // A preview picture inside the application's own folders.
    QString previewFile()
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Saving an image does not create missing folders, and on a fresh profile this one may not
        // exist yet.
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("preview.png"));
        QImage img(640, 360, QImage::Format_RGB32);
        // A smooth gradient, so a wrong crop or stretch can be seen: the hue goes from 0 at the
        // left to 213 at x = 639, and the brightness from 90 at the top to 179 at y = 359.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, QColor::fromHsv((x / 3) % 360, 160, 90 + y / 4));
        img.save(path);
        return path;
    }

    AnimeEpisodePtr addEpisode()
    {
        auto e = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        e->preview = previewFile();
        return e;
    }

    // Needs makePlayer() to have run, because the view takes raw pointers to the fixture's holders
    // here. The last holder, the cast provider, stays null, so nothing is cast in these pictures.
    void show(QSize size, bool isPip = false)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        window_->setStyleSheet(QString());
        view_ = new VideoPlayerWidget({nullptr, f_->dubs.get(), f_->player.get(), f_->ui.get(), nullptr}, isPip,
                                      window_.get());
        // The section's player: 16:9 of the window's width, at most the window.
        const int h = std::min(size.height(), size.width() * 9 / 16);
        // At 1280 × 720 the height is 720 and the view fills the window; at 400 × 800 it is 400 *
        // 9 / 16 = 225 and the view starts at y = 287.
        view_->setGeometry(0, (size.height() - h) / 2, size.width(), h);
        window_->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
    }

    // Takes the picture first and checks afterwards, so a failed layout check still leaves its
    // picture to look at. The controls passed in are those that must lie inside the player without
    // overlapping.
    void shoot(const QString& state, QList<const QWidget*> controls)
    {
        QCoreApplication::processEvents();
        clock_->clock().advance(1); // let the controls settle
        // The preview fades in on real time.
        QVERIFY(testsupport::waitUntil([&] {
            for (const QWidget* w : view_->findChildren<QWidget*>()) {
                const auto* image = dynamic_cast<const EpisodePreviewImage*>(w);
                // Holds the wait only for a visible image that has its picture; one without a
                // picture would keep the wait from ending.
                if (image && image->isVisible() && image->hasPicture() && image->opacity() < 1.0)
                    return false;
            }
            return true;
        }));
        const QImage shot = window_->grab().toImage();
        screenshots::saveAndCheck(window_.get(), shot, QStringLiteral("video_player_%1_%2").arg(state, suffix_));
        QString why;
        // Null and hidden controls are dropped, so a control that fails to appear does not fail
        // here. A test that relies on one has to check for it first, as states() does with the
        // chip.
        controls.removeIf([](const QWidget* w) { return !w || !w->isVisible(); });
        QVERIFY2(screenshots::laidOut(window_.get(), controls, &why), qPrintable(state + QStringLiteral(": ") + why));
        const QRect player = screenshots::inWindow(view_);
        for (const QWidget* w : controls)
            QVERIFY2(player.contains(screenshots::inWindow(w)), qPrintable(state + QStringLiteral(": ") + screenshots::nameOf(w)));
        QVERIFY2(screenshots::noClippedLabels(view_, &why), qPrintable(why));
    }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // The window goes first because its view still points into the fixture.
        window_.reset();
        f_.reset();
        clock_.reset();
    }

    void floatingForm()
    {
        suffix_ = screenshots::applyRowTheme(0, QSize(480, 270));
        addEpisode();
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        f_->engine().position.setValue(Ms(60'000));
        p.setHasStarted(true);
        show(QSize(480, 270), true);
        shoot(QStringLiteral("floating"), {view_->pipPlayPauseButton(), view_->pipCloseButton()});
    }

    void fullScreenWithTheSwitcher()
    {
        suffix_ = screenshots::applyRowTheme(0, QSize(1280, 720));
        addEpisode();
        f_->addEpisode(2, std::nullopt, QStringLiteral("https://cdn.example/2.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(true)));
        f_->engine().position.setValue(Ms(60'000));
        p.setHasStarted(true);
        show(QSize(1280, 720));
        view_->setGeometry(window_->rect());
        // The controls move out to their full-screen offsets; the shots show where they end.
        const qint64 frame = FrameTicker::frameIntervalMs();
        // Switched after show(), so the controls start at their inline offsets and have a way to
        // go. The extra frame below lets the tick that reaches the end of the move run.
        p.setIsFullscreen(true);
        clock_->clock().advance(PlayerControlsLayer::kMoveMs + frame);
        QVERIFY(view_->episodeSwitcher());
        // Built after the switch to full screen, since the episode switcher has to exist by now; a
        // null entry would be dropped by shoot() without notice.
        const QList<const QWidget*> controls{view_->muteCluster(), view_->episodeSwitcher(), view_->settingsButton(),
                                             view_->bottomBar()};
        shoot(QStringLiteral("fullscreen"), controls);
        f_->ui->toggleVolumeSlider(true);
        clock_->clock().advance(MuteButton::kPanelMs + frame);
        shoot(QStringLiteral("fullscreen_volume"), controls);
        p.setIsFullscreen(false);
    }

    void states_data() { screenshots::addThemeAndSizeRows(); }
    void states()
    {
        QFETCH(int, themeId);
        QFETCH(QSize, size);
        suffix_ = screenshots::applyRowTheme(themeId, size);
        auto episode = addEpisode();
        // An unfinished episode stopped at 5 of its 24 minutes, which is what makes the continue
        // chip appear.
        episode->status = AnimeEpisodeStatus{false, Ms(300'000), Ms(1'440'000), QDateTime()};
        auto& p = f_->makePlayer();
        // Shown before the controller is initialised, so the first picture catches the loading
        // view.
        show(size);
        shoot(QStringLiteral("loading"), {});

        QVERIFY(testsupport::run(p.initializeController(false)));
        p.notifyListeners();
        auto* chip = view_->continueButton();
        QVERIFY(chip && chip->isVisible());
        shoot(QStringLiteral("continue_chip"), {view_->muteCluster(), view_->settingsButton(), chip, view_->bottomBar()});

        spawn(p.play());
        QVERIFY(testsupport::waitUntil([&] { return p.isPlaying; }));
        f_->engine().position.setValue(Ms(400'000));
        p.setHasStarted(true);
        shoot(QStringLiteral("playing"), {view_->muteCluster(), view_->settingsButton(), view_->bottomBar()});

        // The open panel stands alone over the picture: the other controls step aside.
        f_->ui->togglePlayerSettings(true);
        clock_->clock().advance(PlayerSettingsButton::kSizeMs + FrameTicker::frameIntervalMs());
        QCOMPARE(static_cast<PlayerSettingsButton*>(view_->settingsButton())->mode(), PlayerSettingsButton::Mode::open);
        shoot(QStringLiteral("settings_panel"), {view_->muteCluster(), view_->settingsButton()});
        f_->ui->togglePlayerSettings(false);
        clock_->clock().advance(PlayerSettingsButton::kSizeMs + FrameTicker::frameIntervalMs());

        QTest::mouseClick(view_->rightZone(), Qt::LeftButton);
        QTest::mouseClick(view_->rightZone(), Qt::LeftButton);
        QVERIFY(VideoPlayerWidget::tooltipOverlayIn(window_.get()));
        shoot(QStringLiteral("seek_badge"), {view_->muteCluster(), view_->settingsButton(), view_->bottomBar()});
        // Longer than the 1.5 s a seek badge lives, so it is gone from the next pictures.
        clock_->clock().advance(2000);

        f_->ui->togglePlayerInterface(false);
        shoot(QStringLiteral("controls_hidden"), {});

        f_->ui->toggleLock(true);
        f_->ui->togglePlayerInterface(true);
        shoot(QStringLiteral("locked"), {view_->settingsButton()});
        f_->ui->toggleLock(false);

        // The episode has a single source, so marking that one broken breaks the whole episode.
        episode->hdBroken = true;
        p.errorText = QStringLiteral("Не удалось загрузить видео: сервер ответил ошибкой 503 (сервис временно недоступен)");
        f_->dubs->notifyListeners();
        QCOMPARE(view_->view(), VideoPlayerWidget::View::brokenEpisode);
        shoot(QStringLiteral("broken_episode"), {});
        // Has to be cleared before the next state, as a broken episode takes precedence over the
        // Kodik preloader.
        episode->hdBroken = false;

        f_->dubs->playerType = PlayerType::internalKodik;
        p.kodikLinksReady = false;
        p.setHasStarted(false);
        f_->dubs->notifyListeners();
        QCOMPARE(view_->view(), VideoPlayerWidget::View::kodikPreloader);
        auto* preloader = static_cast<KodikPlayerPreloader*>(view_->currentView());
        shoot(QStringLiteral("kodik_preloader"), {preloader->continueButton()});
    }
};

QTEST_MAIN(TestVideoPlayerScreenshots)
#include "tst_video_player_screenshots.moc"
