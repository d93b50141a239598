// velmora-test: web
// The video player view over the scripted engine and the real page holders: which view shows for
// which state (a start that failed for good among them, with its retry icon), the three tap zones
// driven by synthetic mouse events (taps, double taps, holds, locked player), the feedback badges
// and their removal, a tap on a hidden control, casting, the floating player's form, the frame's
// geometry, which preview sources are read at all, how the controls glide between their offsets
// on the frame clock, and the loading view repainting only its dots, a dozen times a second.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QtTest>
#include <cmath>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/video_player_session_coordinator.h"
#include "anime_description_page/widgets/player/broken_episode_widget.h"
#include "anime_description_page/widgets/player/continue_watch_button.h"
#include "anime_description_page/widgets/player/double_tap_seek_widget.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/player_frame.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_state_icon.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_tap_zone.h"
#include "anime_description_page/widgets/player/video_player_loader.h"
#include "anime_description_page/widgets/player/video_player_widget.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/full_screen_video_player.h"
#include "cast/scripted_cast.h"
#include "anime_description_page/widgets/player/player_settings_panel.h"
#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "navigation/global_navigator.h"
#include "support/animation_rows.h"
#include "support/nav_window.h"
#include "playback/player_fixture.h"
#include "support/task_runner.h"
#include "utils/clock.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/connectivity_monitor.h"
#include "utils/connectivity_provider.h"
#include "utils/platform_predicates.h"

namespace tst_video_player_widget_detail {

// A connection that is Wi-Fi or not, as the test says.
class FixedMonitor final : public ConnectivityMonitor {
public:
    explicit FixedMonitor(ConnectionKind kind) : kind_(kind) {}
    // Reports success without listening to anything; a change reaches the provider only when the
    // test calls announce().
    bool subscribe() override { return true; }
    // Sends the same kind that currentConnections() returns, so the signal and a direct query
    // agree.
    void announce() { emit connectionsChanged(ConnectionKinds{kind_}); }
    std::optional<ConnectionKinds> currentConnections() override { return ConnectionKinds{kind_}; }

private:
    ConnectionKind kind_;
};

// The host probe answers yes at once and the other two hooks do nothing, so the provider's result
// depends on the connection kind alone and no network is touched.
ServerReachability alwaysReachable()
{
    ServerReachability r;
    r.probeActiveHost = []() -> QCoro::Task<bool> { co_return true; };
    r.failoverFromCurrent = []() -> QCoro::Task<bool> { co_return false; };
    r.maybeRestorePrimary = [] {};
    return r;
}

} // namespace tst_video_player_widget_detail

using playback_test::PlayerFixture;
using Ms = std::chrono::milliseconds;
using View = VideoPlayerWidget::View;

// Drives the real view with scripted engine calls and synthetic mouse events. A test prepares
// episodes and a player in the fixture, calls show(), then changes state through the holders and
// reads back the view, its controls and the engine's list of calls. Taps, holds, badges and
// motions run on the manual clock and move when a test advances it; results of coroutines and
// deferred deletions are awaited with waitUntil().
class TestVideoPlayerWidget : public QObject {
    Q_OBJECT

private:
    // First in, last out: the members are destroyed in reverse order, so the clock outlives
    // everything that reads it.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PlayerFixture> f_;
    // Null unless a test casts. It has to be made after the player, whose pointer it takes, and
    // before show(), because holders() copies the pointer at that moment.
    std::unique_ptr<CastProvider> cast_;
    std::unique_ptr<QWidget> window_;
    // A child of window_, which deletes it. Tests that drop the window or the view themselves also
    // clear this pointer.
    VideoPlayerWidget* view_ = nullptr;

    // A snapshot of raw pointers: a holder replaced later is not seen by a view built earlier. The
    // first entry is null in the whole class.
    PlayerPageHolders holders() { return {nullptr, f_->dubs.get(), f_->player.get(), f_->ui.get(), cast_.get()}; }

    // Leaves an initialised, playing player that counts as started, with the engine at `position`.
    // Call it before show(), which needs the player to exist.
    VideoPlayerProvider& startPlaying(Ms position = Ms(100'000))
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        // QVERIFY returns from the enclosing function without a value, which does not compile in a
        // function that returns something. The lambda takes that return; a failure is still
        // recorded, but the code after it goes on.
        [&] { QVERIFY(testsupport::run(p.initializeController(true))); }();
        // Set after the start, so that opening the source cannot overwrite it.
        f_->engine().position.setValue(position);
        if (!p.hasStarted())
            p.setHasStarted(true);
        return p;
    }

    // The view filling a window of `size` (wide 1280 × 720 by default).
    VideoPlayerWidget* show(bool isPip = false, QSize size = QSize(1280, 720))
    {
        // Replaces the window of an earlier call and deletes its view with it. No layout ties the
        // view to the window, so a test that resizes the window must set the view's geometry
        // again.
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        view_ = new VideoPlayerWidget(holders(), isPip, window_.get());
        view_->setGeometry(window_->rect());
        window_->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        return view_;
    }

    // The badge is looked up in the window rather than in the view, and the result is null while
    // none is shown.
    QWidget* badge() { return VideoPlayerWidget::tooltipOverlayIn(window_.get()); }
    // The badge pieces carry no meta-object of their own: look them up by C++ type.
    template <typename T>
    T* badgePiece()
    {
        // Null both without a badge and with a badge of another kind, so a caller can ask for one
        // type after the other.
        QWidget* entry = badge();
        if (!entry)
            return nullptr;
        for (QWidget* w : entry->findChildren<QWidget*>()) {
            if (auto* piece = dynamic_cast<T*>(w))
                return piece;
        }
        return nullptr;
    }
    // Tries the seek badge, then the speed badge, and gives an empty string when neither is there.
    QString badgeText()
    {
        if (auto* seek = badgePiece<DoubleTapSeekWidget>())
            return seek->text();
        auto* speed = badgePiece<PlaybackSpeedWidget>();
        return speed ? speed->label() : QString();
    }

    // The manual clock stands still between the two clicks, so they fall within the double-tap
    // time however slow the machine is.
    void doubleTap(QWidget* zone)
    {
        QTest::mouseClick(zone, Qt::LeftButton);
        QTest::mouseClick(zone, Qt::LeftButton);
    }
    // Presses and moves the clock to the moment the long press is recognised. The button stays
    // down, so the caller must finish with release() on the same zone.
    void hold(QWidget* zone) { QTest::mousePress(zone, Qt::LeftButton); clock_->clock().advance(CombinedTapAndLongPressGestureRecognizer::kLongPressMs); }
    void release(QWidget* zone) { QTest::mouseRelease(zone, Qt::LeftButton); }
    // Counts recorded engine calls by prefix: "seekTo" counts every seek, "seekTo 300000" those to
    // that position.
    int calls(const QString& prefix) { return f_->engine().count(prefix); }

private slots:
    void init()
    {
        clock_ = std::make_unique<ScopedManualClock>();
        f_ = std::make_unique<PlayerFixture>();
    }
    void cleanup()
    {
        // The view points into the holders and the cast provider points at the player, so they go
        // in this order: window, cast, fixture. The clock is last, as the others may still read it
        // while they are destroyed.
        window_.reset();
        view_ = nullptr;
        cast_.reset();
        f_.reset();
        clock_.reset();
    }

    // ---- which view -----------------------------------------------------------------------------

    void viewChoice_data()
    {
        QTest::addColumn<int>("type"); // -1: none
        QTest::addColumn<bool>("hasEpisode");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("linksReady");
        QTest::addColumn<bool>("resolvingVost");
        QTest::addColumn<bool>("startFailed");
        QTest::addColumn<int>("view");
        // The types travel as plain integers, so that -1 can stand for no type at all.
        const int internal = int(PlayerType::internal);
        const int kodik = int(PlayerType::internalKodik);
        const int web = int(PlayerType::externalKodik);
        const int local = int(PlayerType::localFile);
        const int youtube = int(PlayerType::internalYoutube);
        // Taken together the rows fix an order of precedence: a broken episode or a failed start,
        // then the web player, the Kodik preloader, the Anime Vost preloader and at last the
        // engine. A local file ignores the broken flag but not a failed start, and without an
        // episode both are ignored.
        QTest::newRow("internal, playable") << internal << true << false << false << false << false << int(View::engine);
        QTest::newRow("internal, broken") << internal << true << true << false << false << false << int(View::brokenEpisode);
        QTest::newRow("web player, broken: broken view") << web << true << true << false << false << false << int(View::brokenEpisode);
        QTest::newRow("web player") << web << true << false << false << false << false << int(View::webPlayer);
        QTest::newRow("no type: web player") << -1 << true << false << true << false << false << int(View::webPlayer);
        QTest::newRow("local file, broken flags ignored") << local << true << true << false << false << false << int(View::engine);
        QTest::newRow("broken flag without episode") << internal << false << true << false << false << false << int(View::engine);
        QTest::newRow("kodik, links not loaded") << kodik << true << false << false << false << false << int(View::kodikPreloader);
        QTest::newRow("kodik, links loaded") << kodik << true << false << true << false << false << int(View::engine);
        QTest::newRow("kodik, broken beats preloader") << kodik << true << true << false << false << false << int(View::brokenEpisode);
        QTest::newRow("anime vost resolving") << internal << true << false << false << true << false << int(View::animeVostPreloader);
        QTest::newRow("kodik preloader beats vost") << kodik << true << false << false << true << false << int(View::kodikPreloader);
        QTest::newRow("trailer") << youtube << false << false << false << false << false << int(View::engine);
        // A start that failed for good shows its error and retry icon instead of the loader.
        QTest::newRow("internal, start failed") << internal << true << false << false << false << true << int(View::brokenEpisode);
        QTest::newRow("kodik, start failed") << kodik << true << false << true << false << true << int(View::brokenEpisode);
        QTest::newRow("local file, start failed") << local << true << false << false << false << true << int(View::brokenEpisode);
        QTest::newRow("start failed without episode") << internal << false << false << false << false << true << int(View::engine);
    }
    void viewChoice()
    {
        QFETCH(int, type);
        QFETCH(bool, hasEpisode);
        QFETCH(bool, broken);
        QFETCH(bool, linksReady);
        QFETCH(bool, resolvingVost);
        QFETCH(bool, startFailed);
        QFETCH(int, view);
        VideoPlayerWidget::ViewInputs in;
        // With -1 the optional type stays empty, which is the input of the "no type" row.
        if (type >= 0)
            in.playerType = PlayerType(type);
        in.hasEpisode = hasEpisode;
        in.episodeBroken = broken;
        in.kodikLinksReady = linksReady;
        in.resolvingAnimeVostSource = resolvingVost;
        in.startFailed = startFailed;
        // The choice is a static function of its inputs, so the table needs no window, player or
        // engine.
        QCOMPARE(int(VideoPlayerWidget::chooseView(in)), view);
    }

    // Checks the same choice through the live widget: a test changes a holder's fields, calls its
    // notifyListeners(), and the view must have switched by the time that call returns.
    void theViewFollowsThePageState()
    {
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        show();
        QCOMPARE(view_->view(), View::engine);
        QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::loading);
        // The loader has no meta-object of its own: look it up by its dynamic type.
        const QList<QWidget*> children = view_->currentView()->findChildren<QWidget*>();
        const auto loader = std::find_if(children.begin(), children.end(),
                                         [](QWidget* w) { return dynamic_cast<VideoPlayerLoader*>(w) != nullptr; });
        QVERIFY(loader != children.end() && (*loader)->isVisible());

        // A web-player episode whose qualities are all broken shows the broken view.
        f_->dubs->playerType = PlayerType::externalKodik;
        episode->hdBroken = true;
        f_->dubs->notifyListeners();
        QCOMPARE(view_->view(), View::brokenEpisode);
        auto* broken = qobject_cast<QWidget*>(view_->currentView());
        QVERIFY(dynamic_cast<BrokenEpisodeWidget*>(broken));
        // The text arrives after the broken view is already up. It is read through the pointer
        // taken before, so the existing widget has to take the new text instead of being replaced.
        p.errorText = QStringLiteral("Видео недоступно");
        p.notifyListeners();
        QCOMPARE(static_cast<BrokenEpisodeWidget*>(broken)->errorText(), QStringLiteral("Видео недоступно"));

        episode->hdBroken = false;
        f_->dubs->notifyListeners();
        QCOMPARE(view_->view(), View::webPlayer);

        f_->dubs->playerType = PlayerType::internalKodik;
        f_->dubs->notifyListeners();
        QCOMPARE(view_->view(), View::kodikPreloader);
        QVERIFY(static_cast<KodikPlayerPreloader*>(view_->currentView())->awaitingKodikLinks());

        f_->dubs->playerType = PlayerType::internal;
        // The type went back to internal just before, because an internal Kodik player without
        // links would show its own preloader ahead of this one.
        p.isResolvingAnimeVostSource = true;
        p.notifyListeners();
        QCOMPARE(view_->view(), View::animeVostPreloader);
        // Both preloaders are the same widget class, so this flag is what tells the two uses
        // apart.
        QVERIFY(!static_cast<KodikPlayerPreloader*>(view_->currentView())->awaitingKodikLinks());
    }

    // The loading view may stand for minutes (an outage) over the GL video surface, where every
    // repaint of the window composes the whole window: its dots repaint their own rectangle, about
    // twelve times a second, and nothing else repaints meanwhile.
    void theLoaderRepaintsOnlyItsDotsAtAFewFramesASecond()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        f_->makePlayer();
        show();
        QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::loading);
        // The view may hold more than one of these animations; the one on screen is the one to
        // measure.
        PlayerBufferingAnimation* dots = nullptr;
        for (auto* d : view_->findChildren<PlayerBufferingAnimation*>())
            if (d->isVisible())
                dots = d;
        QVERIFY(dots && dots->running());
        // Whatever the first show left to paint is painted first.
        QTest::qWait(50);

        // Installed on the application, it sees the paint events of every widget, including ones
        // the test does not know. It returns false throughout, so painting goes on undisturbed.
        struct PaintLog : QObject {
            QWidget* window = nullptr;
            QWidget* dots = nullptr;
            QRegion painted; // in window coordinates
            int dotFrames = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                // Events also reach objects that are not widgets, so the type is checked before
                // the cast below.
                if (e->type() != QEvent::Paint || !o->isWidgetType())
                    return false;
                auto* w = static_cast<QWidget*>(o);
                if (w->window() != window)
                    return false;
                // Paint regions are in the widget's own coordinates; they are moved into the
                // window's so that they can be added up and compared with the place of the dots.
                painted += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(window, QPoint(0, 0)));
                // The comparison adds 1 for a paint of the dots and 0 for a paint of another
                // widget.
                dotFrames += w == dots;
                return false;
            }
        } log;
        log.window = window_.get();
        log.dots = dots;
        qApp->installEventFilter(&log);
        // One second of the frame clock, each frame given the time to reach the screen.
        const qint64 frame = FrameTicker::frameIntervalMs();
        // Steps the clock frame by frame rather than by 1000 ms at once, since one jump would give
        // the animation a single tick. The short real wait lets the event loop deliver the paint
        // before the next frame.
        for (qint64 t = 0; t < 1000; t += frame) {
            clock_->clock().advance(frame);
            QTest::qWait(20);
        }
        qApp->removeEventFilter(&log);
        // The upper bound is the number of repaint intervals in a second, plus one for a repaint
        // at each end of it. The lower bound leaves room for repaints that Qt merges, yet still
        // fails if the dots stand still.
        QVERIFY2(log.dotFrames >= 8 && log.dotFrames <= 1000 / PlayerBufferingAnimation::kRepaintIntervalMs + 1,
                 qPrintable(QStringLiteral("%1 frames of the dots in a second").arg(log.dotFrames)));
        const QRect own(dots->mapTo(window_.get(), QPoint(0, 0)), dots->size());
        const auto text = [](QRect r) {
            return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        // The bounding rectangle spans everything painted, so one repaint elsewhere in the window
        // is enough to stretch it beyond the dots.
        QVERIFY2(own.contains(log.painted.boundingRect()),
                 qPrintable(QStringLiteral("painted %1 beyond the dots at %2").arg(text(log.painted.boundingRect()), text(own))));
    }

    // The icon belongs to the view that its own click replaces, so the old view has to survive
    // until the click has been handled and be deleted afterwards. The test checks both halves: the
    // new view is there at once, the old one is gone a little later.
    void theRetryIconReloadsAndLeavesTheBrokenView()
    {
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->hdBroken = true;
        f_->makePlayer();
        show();
        QCOMPARE(view_->view(), View::brokenEpisode);
        auto* broken = static_cast<BrokenEpisodeWidget*>(view_->currentView());
        // Turns null when the widget is deleted, which shows that the replaced view does not stay
        // behind.
        QPointer<QWidget> old = broken;
        // The view switches inside the icon's own tap.
        QTest::mouseClick(broken->retryButton(), Qt::LeftButton);
        QVERIFY(!episode->hdBroken);
        QCOMPARE(view_->view(), View::engine);
        QVERIFY(testsupport::waitUntil([&] { return !old; }));
        // The broken mark is cleared within the click, but the engine is opened by asynchronous
        // code, hence the wait.
        QVERIFY(testsupport::waitUntil([&] { return calls(QStringLiteral("initialize")) > 0; }));
    }

    // A start that fails for good (its retries spent within the 30 s budget, or a failure after the
    // budget) ends on the error with its retry icon, not on the loader: no load is left to end the
    // loader, and a source whose other qualities are not known dead keeps the episode playable. A
    // click on the icon loads the episode again, which then plays.
    void aStartThatFailedForGoodShowsTheErrorWithItsRetry_data()
    {
        // The number of engine openings that fail before the player gives up, which is also the
        // exact number of "initialize" calls expected before the retry.
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("pastTheBudget");
        QTest::addColumn<QString>("message");
        const QString timeout = QStringLiteral("TimeoutException: MediaKit open did not complete in 20s");
        QTest::newRow("four time-outs within the budget") << 4 << false << timeout;
        QTest::newRow("a time-out past the budget") << 1 << true << timeout;
        QTest::newRow("a dead quality past the budget") << 1 << true << QStringLiteral("Failed to open media: loading failed");
    }
    void aStartThatFailedForGoodShowsTheErrorWithItsRetry()
    {
        QFETCH(int, failures);
        QFETCH(bool, pastTheBudget);
        QFETCH(QString, message);
        // Both qualities have a source, so the failures below do not break the episode as a whole.
        // The broken view can then come only from the failed start.
        auto episode = f_->addEpisode(1, QStringLiteral("https://cdn.example/1-480.mp4"), QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        show();
        QCOMPARE(view_->view(), View::engine);
        if (pastTheBudget) {
            // Keeps the opening unanswered while the clock passes the budget by one millisecond.
            // The failure delivered afterwards comes too late for another attempt, so a single one
            // ends the start.
            auto hold = f_->engine().scriptHold();
            spawn(p.initializeController());
            clock_->clock().advance(VideoPlayerSessionCoordinator::kAttemptBudgetMs + 1);
            // Passing the budget alone changes nothing on screen: the loader stays until the
            // running attempt answers.
            QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::loading);
            hold.complete(std::optional(message));
        } else {
            // Queues one failure for each attempt, so with four of them the whole series fails
            // inside one initializeController() call.
            for (int i = 0; i < failures; ++i)
                f_->engine().scriptFailure(message);
            QVERIFY(testsupport::run(p.initializeController()));
        }
        QVERIFY(testsupport::waitUntil([&] { return calls(QStringLiteral("initialize")) == failures; }));
        // Shows that the view was not chosen by the episode's broken flag, which would take the
        // same branch and hide a missing failed-start state.
        QVERIFY(!episode->isEpisodeBroken());
        QCOMPARE(view_->view(), View::brokenEpisode);
        auto* broken = static_cast<BrokenEpisodeWidget*>(view_->currentView());
        QCOMPARE(broken->errorText(), message);
        QTest::mouseClick(broken->retryButton(), Qt::LeftButton);
        QCOMPARE(view_->view(), View::engine);
        // Exactly one more opening: the script holds no further failure, so the first attempt of
        // the retry succeeds.
        QVERIFY(testsupport::waitUntil([&] { return calls(QStringLiteral("initialize")) == failures + 1; }));
        QVERIFY(testsupport::waitUntil([&] { return p.isInitialized(); }));
        QCOMPARE(view_->view(), View::engine);
        QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::full);
    }

    // The engine view that replaces another view (the Kodik preloader once the links are there,
    // the broken view after a retry) is laid out at once: its frame and the engine's surface fill
    // the player, not a new widget's default 100 × 30.
    void anEngineViewReplacingAnotherFillsThePlayer_data()
    {
        QTest::addColumn<bool>("fromBroken");
        QTest::newRow("after the Kodik preloader") << false;
        QTest::newRow("after the broken view's retry") << true;
    }
    void anEngineViewReplacingAnotherFillsThePlayer()
    {
        QFETCH(bool, fromBroken);
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        // Set before show(), so the first view is not the engine's and the engine view has to be
        // built into a window that is already on screen.
        if (fromBroken)
            episode->hdBroken = true;
        else
            f_->dubs->playerType = PlayerType::internalKodik;
        show();
        QVERIFY(view_->view() != View::engine);
        if (fromBroken) {
            QTest::mouseClick(static_cast<BrokenEpisodeWidget*>(view_->currentView())->retryButton(), Qt::LeftButton);
        } else {
            p.kodikLinksReady = true;
            p.notifyListeners();
        }
        QCOMPARE(view_->view(), View::engine);
        PlayerFrame* frame = view_->frame();
        QVERIFY(frame);
        QVERIFY(testsupport::waitUntil([&] { return frame->isVisible(); }));
        QCOMPARE(frame->geometry(), view_->rect());
        QVERIFY(frame->surface());
        // The expected rectangle comes from the same function the frame's geometry test covers,
        // with the engine's own aspect ratio. toAlignedRect() gives the smallest whole-pixel
        // rectangle around it, as widget geometry has no fractions.
        const QRect expected = PlayerFrame::surfaceRect(QSizeF(frame->size()), f_->engine().aspectRatio.value(), false,
                                                        false, p.stretchMode)
                                   .toAlignedRect();
        QCOMPARE(frame->surface()->geometry(), expected);
        // Comparing two computed rectangles would also pass if both were tiny; this pins the
        // picture to nearly the full 1280 pixels.
        QVERIFY2(expected.width() >= 1200, qPrintable(QString::number(expected.width())));
    }

    void theKodikPreloaderContinuesAtTheStoredPosition()
    {
        // The player type is an option of the fixture's construction, so the one from init() is
        // thrown away. Resetting it first matters: a plain assignment would build the second
        // fixture while the first was still alive.
        f_.reset();
        playback_test::FixtureOptions options;
        options.playerType = PlayerType::internalKodik;
        f_ = std::make_unique<PlayerFixture>(options);
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->status = AnimeEpisodeStatus{false, Ms(300'000), Ms(1'440'000), QDateTime()};
        f_->makePlayer();
        show();
        QCOMPARE(view_->view(), View::kodikPreloader);
        auto* preloader = static_cast<KodikPlayerPreloader*>(view_->currentView());
        ContinueWatchButton* chip = preloader->continueButton();
        QVERIFY(chip->isVisible());
        QVERIFY(chip->inPreloader());
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(chip->isDismissed());
        // The links load and the engine opens at the stored position.
        QVERIFY(testsupport::waitUntil([&] { return f_->player->kodikLinksReady || f_->player->isLoadingKodikLinks; }));
        QVERIFY(testsupport::waitUntil([&] { return calls(QStringLiteral("initialize")) > 0; }));
        // The stored position must show up in the engine's calls as 300000 ms, which proves that
        // the tap opened the episode at 5 minutes and not at its start.
        QVERIFY(f_->engine().calls.join(QLatin1Char('\n')).contains(QStringLiteral("300000")));
    }

    void theContinueChipSeeksTheOpenPlayer()
    {
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->status = AnimeEpisodeStatus{false, Ms(300'000), Ms(1'440'000), QDateTime()};
        auto& p = f_->makePlayer();
        show();
        // Not initialised: no chip outside the preloader.
        QVERIFY(!view_->continueButton()->isVisible());
        // Initialised without playback, so the chip has a stopped player to offer the position
        // for.
        QVERIFY(testsupport::run(p.initializeController(false)));
        p.notifyListeners();
        auto* chip = static_cast<ContinueWatchButton*>(view_->continueButton());
        QVERIFY(chip->isVisible());
        // A swipe towards the end side dismisses it.
        QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(5, chip->height() / 2));
        // Moves exactly the dismiss distance, from x = 5 to 5 + kSwipeDismissPx, so the threshold
        // itself already counts as a swipe.
        QTest::mouseMove(chip, QPoint(5 + ContinueWatchButton::kSwipeDismissPx, chip->height() / 2));
        QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(5 + ContinueWatchButton::kSwipeDismissPx, chip->height() / 2));
        QVERIFY(chip->isDismissed());
        QVERIFY(!chip->isVisible());
        // The release at the end of a swipe must not be taken for a tap, which would seek to the
        // stored position.
        QCOMPARE(calls(QStringLiteral("seekTo")), 0);
    }

    void theContinueChipTapStartsFromTheStoredPosition()
    {
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->status = AnimeEpisodeStatus{false, Ms(300'000), Ms(1'440'000), QDateTime()};
        auto& p = f_->makePlayer();
        // Initialised before show() this time, so the chip has to be there from the first layout
        // and not only after a notification.
        QVERIFY(testsupport::run(p.initializeController(false)));
        show();
        auto* chip = static_cast<ContinueWatchButton*>(view_->continueButton());
        QVERIFY(chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return calls(QStringLiteral("seekTo 300000")) == 1; }));
        QVERIFY(testsupport::waitUntil([&] { return p.isPlaying; }));
        QVERIFY(!chip->isVisible());
        // A finished episode offers nothing.
        episode->status->hasFinished = true;
        // A fresh button is built for this check because the shown one is already used up by its
        // tap and would stay hidden for that reason alone.
        ContinueWatchButton finished(holders().controls(), false);
        QVERIFY(!finished.isOffered());
    }

    // The key decides whether an icon is new, not the painting function: two functions cannot be
    // compared, so the callers pass the same glyph again with the same key on an update.
    void theStateIconAnimatesOnlyOnANewKey()
    {
        const auto glyph = [](QPainter&, const QRectF&, const QColor&) {};
        QWidget window;
        auto* icon = new PlayerStateIcon(glyph, QStringLiteral("expand"), 24, Qt::white, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(icon->switchProgress(), 1.0);
        icon->setIcon(glyph, QStringLiteral("expand"));
        QCOMPARE(icon->switchProgress(), 1.0);
        icon->setIcon(glyph, QStringLiteral("compress"));
        QCOMPARE(icon->stateKey(), QStringLiteral("compress"));
        QVERIFY(icon->switchProgress() < 1.0);
        // A switch starts with the new icon moved by a share of its size, 24 here, and the offset
        // falls to 0 as the progress reaches 1.
        QCOMPARE(icon->slideOffset(), PlayerStateIcon::kSlideShare * 24);
        clock_->clock().advance(PlayerStateIcon::kSwitchMs + FrameTicker::frameIntervalMs());
        QCOMPARE(icon->switchProgress(), 1.0);
        QCOMPARE(icon->slideOffset(), 0.0);
    }

    // ---- gestures -------------------------------------------------------------------------------

    void aLeftDoubleTapAtZeroDoesNothing()
    {
        // At position 0 there is nothing to rewind, so neither a seek nor an offset nor a badge
        // may result.
        startPlaying(Ms(0));
        show();
        // The start may have sought already, so the count is compared with this one and not with
        // zero.
        const int seeks = calls(QStringLiteral("seekTo"));
        doubleTap(view_->leftZone());
        QCOMPARE(calls(QStringLiteral("seekTo")), seeks);
        QCOMPARE(f_->player->seekOffsetSeconds, 0);
        QVERIFY(!badge());
    }

    void leftDoubleTapsSeekFiveFiveThenTen()
    {
        auto& p = startPlaying(Ms(100'000));
        show();
        // The offset adds up over double taps that follow closely: steps of 5, 5 and 10 seconds
        // give -5, -10 and -20. The badge shows the sum without its sign, and the icon gives the
        // direction.
        const QList<int> offsets{-5, -10, -20};
        const QStringList texts{QStringLiteral("5s"), QStringLiteral("10s"), QStringLiteral("20s")};
        for (int i = 0; i < 3; ++i) {
            doubleTap(view_->leftZone());
            QCOMPARE(p.seekOffsetSeconds, offsets[i]);
            QVERIFY(badge());
            QCOMPARE(badgeText(), texts[i]);
            QVERIFY(badgePiece<DoubleTapSeekWidget>()->isRewind());
            clock_->clock().advance(1000); // within 1.5 s of the last seek
        }
        // The taps came at 0, 1000 and 2000 ms, each before the last one's 1.5 s ran out. The loop
        // leaves the clock at 3000, so the 500 ms below complete the 1.5 s counted from the third
        // tap, not from the first.
        QCOMPARE(calls(QStringLiteral("seekTo")), 3);
        // No single tap followed the double taps: the controls were not toggled away.
        QVERIFY(f_->ui->showPlayerInterface);
        // 1.5 s after the last seek the badge and the offset are gone.
        clock_->clock().advance(500);
        QVERIFY(!badge());
        QCOMPARE(p.seekOffsetSeconds, 0);

        // Forward: +10 at any time, the badge with the forward icon.
        doubleTap(view_->rightZone());
        // Starts again from 0, since the rewind offset has just expired; otherwise this would read
        // -10.
        QCOMPARE(p.seekOffsetSeconds, 10);
        QCOMPARE(badgeText(), QStringLiteral("10s"));
        QVERIFY(!badgePiece<DoubleTapSeekWidget>()->isRewind());
    }

    void holds_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("rate");  // the engine rate while held (empty: untouched)
        QTest::addColumn<QString>("label");
        QTest::newRow("left, playing") << false << true << QStringLiteral("setRate 2") << QStringLiteral("2x");
        QTest::newRow("right, playing") << true << true << QStringLiteral("setRate 1.5") << QStringLiteral("1.5x");
        QTest::newRow("left, paused") << false << false << QString() << QString();
        QTest::newRow("right, paused") << true << false << QString() << QString();
    }
    // A side hold speeds playback up, 2x on the left and 1.5x on the right, for as long as it
    // lasts. A paused player has no speed to raise, so neither a rate call nor a badge may appear.
    void holds()
    {
        QFETCH(bool, right);
        QFETCH(bool, playing);
        QFETCH(QString, rate);
        QFETCH(QString, label);
        auto& p = startPlaying();
        if (!playing) {
            p.pause();
            QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));
        }
        show();
        QWidget* zone = right ? view_->rightZone() : view_->leftZone();
        // Drops the calls of the start, so that what is read below comes from the hold.
        f_->engine().calls.clear();
        hold(zone);
        if (rate.isEmpty()) {
            QCOMPARE(calls(QStringLiteral("setRate")), 0);
            QVERIFY(!badge());
        } else {
            QCOMPARE(f_->engine().calls.last(), rate);
            QCOMPARE(badgeText(), label);
        }
        release(zone);
        // Release restores the speed and removes any badge, whatever the start did.
        QCOMPARE(f_->engine().calls.last(), QStringLiteral("setRate 1"));
        QVERIFY(!badge());
        // A hold is no tap: the controls were not toggled.
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        // The clock has moved past the double-tap time by now, so a tap wrongly queued by the
        // release would have acted and hidden the controls.
        QVERIFY(f_->ui->showPlayerInterface);
    }

    // Pausing and resuming go through asynchronous calls, so both ends of the hold are awaited
    // rather than read at once.
    void aMiddleHoldPausesAndItsReleaseResumes()
    {
        auto& p = startPlaying();
        show();
        hold(view_->middleZone());
        QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));
        release(view_->middleZone());
        QVERIFY(testsupport::waitUntil([&] { return p.isPlaying; }));
    }

    void aMiddleTapWaitsForTheDoubleTapThenActs()
    {
        auto& p = startPlaying();
        show();
        QVERIFY(f_->ui->showPlayerInterface);
        QTest::mouseClick(view_->middleZone(), Qt::LeftButton);
        QVERIFY(p.isPlaying);
        // Until this time is over the zone cannot know whether a second click follows, which is
        // why playback was still going on right after the first one.
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        // Controls shown: the middle tap toggles playback.
        QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));
        // A side tap toggles the controls.
        QTest::mouseClick(view_->leftZone(), Qt::LeftButton);
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        QVERIFY(!f_->ui->showPlayerInterface);
    }

    void aMiddleDoubleTapOpensTheFullScreenPage()
    {
        auto& p = startPlaying();
        // The full-screen page is pushed on a navigator, so the test needs a window that has one.
        // The player's own window is separate and does not hold the page.
        testsupport::NavWindow nav;
        QVERIFY(QTest::qWaitForWindowExposed(&nav.window));
        show();
        doubleTap(view_->middleZone());
        QVERIFY(p.isFullscreen());
        QVERIFY(testsupport::waitUntil([&] {
            auto* route = qobject_cast<PageRoute*>(nav.nav->topRoute());
            return route && qobject_cast<FullScreenVideoPlayer*>(route->content());
        }));
        // The double tap is no single tap: playback went on.
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        QVERIFY(p.isPlaying);
        // `nav` is destroyed when this function returns, before cleanup() runs, so the player's
        // window is taken down here while the navigator still exists.
        window_.reset();
        view_ = nullptr;
    }

    void theEpisodeSelectorReplacesTheZonesWithItsDismissLayer()
    {
        auto& p = startPlaying();
        f_->addEpisode(2, std::nullopt, QStringLiteral("https://cdn.example/2.mp4"));
        // The switcher exists only in full screen, so the flag is set before the view is built.
        p.setIsFullscreen(true);
        show();
        QVERIFY(view_->episodeSwitcher());
        QVERIFY(!view_->episodeDismissLayer());
        f_->ui->toggleFullscreenEpisodesSelector(true);
        QVERIFY(f_->ui->showFullscreenEpisodesSelector);
        QVERIFY(!view_->tapZonesShown());
        QWidget* layer = view_->episodeDismissLayer();
        QVERIFY(layer && layer->isVisible());
        // A tap on the picture closes the selector and does nothing else.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(layer->width() / 2, layer->height() - 120));
        // The layer's click runs while the layer itself is about to be removed; afterwards the tap
        // zones are back and playback has not been touched.
        QVERIFY(!f_->ui->showFullscreenEpisodesSelector);
        QVERIFY(view_->tapZonesShown());
        QVERIFY(!view_->episodeDismissLayer());
        QVERIFY(p.isPlaying);
        // Locked: no switcher.
        f_->ui->toggleLock(true);
        QVERIFY(!view_->episodeSwitcher());
        p.setIsFullscreen(false);
    }

    void lockedPlayer_data()
    {
        QTest::addColumn<bool>("gesturesInLocked");
        QTest::newRow("gestures off while locked") << false;
        QTest::newRow("gestures on while locked") << true;
    }
    // With gestures off, a tap can only show or hide the controls, and double taps and holds do
    // nothing. With gestures on, the zones work as in an unlocked player, including the wait for a
    // second click.
    void lockedPlayer()
    {
        QFETCH(bool, gesturesInLocked);
        auto& p = startPlaying();
        f_->ui->gesturesInLockedPlayer = gesturesInLocked;
        f_->ui->toggleLock(true);
        show();
        QVERIFY(f_->ui->isLocked);
        // Only the settings cluster (with its lock control) stays while locked.
        QVERIFY(view_->settingsButton()->isVisible());
        QVERIFY(!view_->bottomBar()->isVisible());
        QVERIFY(!view_->muteCluster()->isVisible());

        // The expectation is relative to the current state, so the test holds whether the controls
        // start shown or hidden.
        const bool shown = f_->ui->showPlayerInterface;
        QTest::mouseClick(view_->middleZone(), Qt::LeftButton);
        if (!gesturesInLocked) {
            // Double taps are off: the tap acts at once and only toggles the controls.
            QCOMPARE(f_->ui->showPlayerInterface, !shown);
            QVERIFY(p.isPlaying);
        } else {
            // With gestures on, a tap still waiting for its second click must not have changed the
            // controls yet. The clock step below then lets it act, so it cannot merge with the
            // double tap that follows.
            QVERIFY(!view_->middleZone()->hasPendingTap() || f_->ui->showPlayerInterface == shown);
            clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        }

        const int seeks = calls(QStringLiteral("seekTo"));
        doubleTap(view_->rightZone());
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        // One double tap is one seek, and none when gestures are off; counting from `seeks` leaves
        // out whatever happened earlier.
        QCOMPARE(calls(QStringLiteral("seekTo")), seeks + (gesturesInLocked ? 1 : 0));

        // The middle tap may have paused playback, and a hold raises the speed only of a playing
        // player, so playback is resumed before the hold is tried.
        if (!p.isPlaying) {
            spawn(p.play());
            QVERIFY(testsupport::waitUntil([&] { return p.isPlaying; }));
        }
        f_->engine().calls.clear();
        hold(view_->leftZone());
        QCOMPARE(calls(QStringLiteral("setRate 2")), gesturesInLocked ? 1 : 0);
        release(view_->leftZone());
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
    }

    void aTapOnAHiddenControlOnlyShowsTheControls()
    {
        auto& p = startPlaying();
        show();
        f_->ui->togglePlayerInterface(false);
        // The bar is still a visible widget while the controls are hidden, so it goes on receiving
        // clicks. That is why the first click has to be turned into showing the controls.
        auto* bar = static_cast<PlayerBottomBar*>(view_->bottomBar());
        QVERIFY(bar->isVisible());
        QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
        QVERIFY(f_->ui->showPlayerInterface);
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        // The clock has passed the double-tap time, so a delayed play or pause from the first
        // click would have shown by now.
        QVERIFY(p.isPlaying);
        // The same button at the same place now does its own work, as the controls are shown.
        QTest::mouseClick(bar->playPauseButton(), Qt::LeftButton);
        QVERIFY(testsupport::waitUntil([&] { return !p.isPlaying; }));
    }

    void withTheDubListOpenTheTapZonesAreAbsent()
    {
        startPlaying();
        show();
        // Checked before and after the list is open, so the test also proves that closing it
        // brings the zones back.
        QVERIFY(view_->tapZonesShown());
        f_->ui->toggleDubsList(true);
        QVERIFY(!view_->tapZonesShown());
        QVERIFY(!view_->settingsButton()->isVisible());
        f_->ui->toggleDubsList(false);
        QVERIFY(view_->tapZonesShown());
    }

    void whileCastingOnlyTheFrameShows()
    {
        auto& p = startPlaying();
        CastProvider::ClientList clients;
        auto dlna = std::make_unique<cast_test::ScriptedClient>(CastProtocol::dlna);
        clients.push_back(std::move(dlna));
        // Made before show(), because the view gets the provider through holders() at
        // construction.
        cast_ = std::make_unique<CastProvider>(f_->player.get(), std::move(clients));
        show();
        // Having a cast provider changes nothing by itself; the layers switch once a device is
        // connected.
        QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::full);
        QVERIFY(view_->tapZonesShown());
        QVERIFY(testsupport::run(cast_->startCasting(cast_test::device(QStringLiteral("tv")), p.currentEpisode(),
                                                     PlayerType::internal, std::nullopt, EpisodeQuality::hd, true)));
        QVERIFY(cast_->device());
        QCOMPARE(view_->engineLayers(), VideoPlayerWidget::EngineLayers::casting);
        QVERIFY(view_->frame()->isVisible());
        QVERIFY(!view_->tapZonesShown());
        for (QWidget* control : {view_->bottomBar(), view_->muteCluster(), view_->settingsButton(), view_->skipButton()})
            QVERIFY(!control->isVisible());
    }

    void theCastSegmentNeedsThePhonePredicate_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("wifi");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("shown");
        const int internal = int(PlayerType::internal);
        QTest::newRow("desktop") << false << true << internal << false << false;
        QTest::newRow("phone on wifi") << true << true << internal << false << true;
        QTest::newRow("phone off wifi") << true << false << internal << false << false;
        QTest::newRow("phone, local file") << true << true << int(PlayerType::localFile) << false << false;
        QTest::newRow("phone, trailer") << true << true << int(PlayerType::internalYoutube) << false << false;
        QTest::newRow("phone, full screen") << true << true << internal << true << false;
    }
    // The segment shows only when everything fits: a phone, on Wi-Fi, an ordinary episode and not
    // in full screen. Each remaining row breaks one of these conditions, so a failing row names
    // the one that is no longer respected.
    void theCastSegmentNeedsThePhonePredicate()
    {
        using namespace tst_video_player_widget_detail;
        QFETCH(bool, phone);
        QFETCH(bool, wifi);
        QFETCH(int, type);
        QFETCH(bool, fullscreen);
        QFETCH(bool, shown);
        auto& p = startPlaying();
        CastProvider::ClientList clients;
        clients.push_back(std::make_unique<cast_test::ScriptedClient>(CastProtocol::dlna));
        cast_ = std::make_unique<CastProvider>(f_->player.get(), std::move(clients));
        auto monitor = std::make_unique<FixedMonitor>(wifi ? ConnectionKind::wifi : ConnectionKind::mobile);
        // The provider takes over the monitor below, so this plain pointer is kept to send the
        // announcement. It is valid as long as `connectivity` lives.
        FixedMonitor* network = monitor.get();
        ConnectivityProvider connectivity(std::move(monitor), alwaysReachable());
        network->announce();
        // The provider looks at the connection only after a delay on the clock, and the check
        // itself is a coroutine, hence the wait that follows.
        clock_->clock().advance(ConnectivityProvider::kCheckDelayMs);
        QVERIFY(testsupport::waitUntil([&] { return connectivity.isWifi() == wifi; }));
        // The predicates are global to the process, so the last lines of the test set them back
        // for the tests that follow.
        PlatformPredicates::setForTests(false, phone);
        f_->dubs->playerType = PlayerType(type);
        p.setIsFullscreen(fullscreen);
        // The button is built alone, without the player view, because the view offers no way here
        // to pass the connectivity provider in.
        window_ = std::make_unique<QWidget>();
        window_->resize(1280, 720);
        auto* button = new PlayerSettingsButton(holders().controls(), false, window_.get());
        button->setCastProvider(cast_.get(), &connectivity);
        window_->show();
        QCOMPARE(button->showsCastSegment(), shown);
        QCOMPARE(button->castSegment() != nullptr, shown);
        if (shown) {
            // Wide window: the tap opens the cast menu (and discovery starts).
            QTest::mouseClick(button->castSegment(), Qt::LeftButton);
            // The segment also waits for a possible second click before it takes a single one.
            clock_->clock().advance(PlayerClusterSegment::kDoubleTapMs);
            QVERIFY(f_->ui->showCastMenu);
        }
        PlatformPredicates::setForTests(false, false);
        // The button points at `connectivity`, a local that ends with this function, so the window
        // must go now and not in cleanup().
        window_.reset();
    }

    void theFloatingFormHasOnlyTheMiddleZone()
    {
        auto& p = startPlaying();
        show(true, QSize(480, 270));
        QVERIFY(!view_->leftZone());
        QVERIFY(!view_->rightZone());
        // Without side zones the middle one takes the full width, so a tap anywhere across the
        // small player has the same effect.
        QCOMPARE(view_->middleZone()->width(), view_->width());
        QVERIFY(!view_->bottomBar());
        QVERIFY(!view_->settingsButton());
        QVERIFY(!view_->muteCluster());
        QVERIFY(!view_->episodeSwitcher());
        QVERIFY(view_->pipPlayPauseButton()->isVisible());
        QVERIFY(view_->pipCloseButton()->isVisible());
        // The tap toggles the controls at once (no double tap in this form); playback goes on.
        const bool shown = f_->ui->showPlayerInterface;
        QTest::mouseClick(view_->middleZone(), Qt::LeftButton);
        // Checked without moving the clock: with no double tap to wait for, the tap acts at once,
        // and a second click simply toggles back.
        QCOMPARE(f_->ui->showPlayerInterface, !shown);
        QTest::mouseClick(view_->middleZone(), Qt::LeftButton);
        QCOMPARE(f_->ui->showPlayerInterface, shown);
        clock_->clock().advance(PlayerTapZone::kDoubleTapMs);
        QVERIFY(p.isPlaying);
        // The close button closes the floating player.
        bool closed = false;
        // The callback holds a reference to the local `closed`, so it is removed again before that
        // variable goes out of scope.
        p.closeFloatingPlayer = [&closed] { closed = true; };
        QTest::mouseClick(view_->pipCloseButton(), Qt::LeftButton);
        QVERIFY(closed);
        p.closeFloatingPlayer = nullptr;
    }

    // ---- badges ---------------------------------------------------------------------------------

    void theBadgeGoesWithThePageOrTheState_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("view hidden (page left)") << 0;
        QTest::newRow("view destroyed") << 1;
        QTest::newRow("state disposed") << 2;
        QTest::newRow("state destroyed") << 3;
    }
    // The badge lives in the window beside the view, so it would not vanish with the view by
    // itself. The rows cover the ways its reason to exist can end: the view hidden or deleted, the
    // player's state disposed or destroyed.
    void theBadgeGoesWithThePageOrTheState()
    {
        QFETCH(int, how);
        startPlaying();
        show();
        doubleTap(view_->rightZone());
        // Turns null with the widget's deletion, so the last check sees a real removal and not
        // just a hidden badge.
        QPointer<QWidget> entry = badge();
        QVERIFY(entry);
        // Over the player's rectangle and ignoring the pointer.
        QCOMPARE(entry->geometry(), view_->geometry());
        QVERIFY(entry->testAttribute(Qt::WA_TransparentForMouseEvents));
        switch (how) {
        case 0: view_->hide(); break;
        case 1: delete view_; view_ = nullptr; break;
        case 2: f_->player->dispose(); break;
        case 3: f_->player.reset(); break;
        }
        // deleteLater() works through a posted event that ordinary event processing may leave for
        // later; this runs such deletions at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!entry);
    }

    // The width is split 2 : 3 : 2, so 1400 gives 400, 600 and 400, and 700 gives 200, 300 and
    // 200. A strip at the top and bottom stays free for the controls: 64 pixels when the first
    // flag is set (800 - 128 = 672), otherwise 48 (400 - 96 = 304). The floating form has one zone
    // of full width.
    void tapZoneRects()
    {
        const auto wide = VideoPlayerWidget::tapZoneRects(QSize(1400, 800), true, false);
        QCOMPARE(wide.size(), 3);
        QCOMPARE(wide[0], QRect(0, 64, 400, 672));
        QCOMPARE(wide[1], QRect(400, 64, 600, 672));
        QCOMPARE(wide[2], QRect(1000, 64, 400, 672));
        const auto small = VideoPlayerWidget::tapZoneRects(QSize(700, 400), false, false);
        QCOMPARE(small[0], QRect(0, 48, 200, 304));
        QCOMPARE(small[1].width(), 300);
        const auto pip = VideoPlayerWidget::tapZoneRects(QSize(480, 270), true, true);
        QCOMPARE(pip.size(), 1);
        QCOMPARE(pip[0], QRect(0, 64, 480, 142));
    }

    void badgeLabels()
    {
        QCOMPARE(DoubleTapSeekWidget::label(-5), QStringLiteral("5s"));
        QCOMPARE(DoubleTapSeekWidget::label(0), QStringLiteral("0s"));
        QCOMPARE(DoubleTapSeekWidget::label(20), QStringLiteral("20s"));
        // Zero counts as a rewind, in line with a left double tap that finds nothing to go back
        // to.
        QVERIFY(DoubleTapSeekWidget(0, false).isRewind());
        QVERIFY(!DoubleTapSeekWidget(10, false).isRewind());
    }

    // ---- geometry -------------------------------------------------------------------------------

    void frameGeometry_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRectF>("rect");
        const QSizeF box(1600, 900);
        Q_UNUSED(box);
        // The box under test is 800 × 600. A 16:9 picture is 450 high at full width, which leaves
        // (600 - 450) / 2 = 75 above and below.
        QTest::newRow("16:9 in a 4:3 box") << 16.0 / 9 << false << 1 << QRectF(0, 75, 800, 450);
        QTest::newRow("bad ratio counts as 16:9") << -1.0 << false << 1 << QRectF(0, 75, 800, 450);
        QTest::newRow("NaN ratio counts as 16:9") << std::nan("") << true << 1 << QRectF(0, 75, 800, 450);
        QTest::newRow("fill outside full screen: still the ratio box") << 16.0 / 9 << false << 2 << QRectF(0, 75, 800, 450);
        QTest::newRow("fill in full screen distorts") << 16.0 / 9 << true << 2 << QRectF(0, 0, 800, 600);
        // Covering keeps the ratio and fills the height: 600 * 16 / 9 is about 1066.7 wide, so the
        // left edge lies at about -133.3 and both sides are cut.
        QTest::newRow("cover in full screen cuts") << 16.0 / 9 << true << 3
                                                  << QRectF((800 - 600 * 16.0 / 9) / 2, 0, 600 * 16.0 / 9, 600);
        QTest::newRow("unknown mode contains") << 16.0 / 9 << true << 7 << QRectF(0, 75, 800, 450);
        // Here the height is the limit: 600 * 0.5 = 300 wide, centred at (800 - 300) / 2 = 250.
        QTest::newRow("tall picture") << 0.5 << false << 1 << QRectF(250, 0, 300, 600);
    }
    void frameGeometry()
    {
        QFETCH(double, ratio);
        QFETCH(bool, fullscreen);
        QFETCH(int, mode);
        QFETCH(QRectF, rect);
        QCOMPARE(PlayerFrame::surfaceRect(QSizeF(800, 600), ratio, fullscreen, false, mode), rect);
    }

    // In the tall case 400 * 9 / 16 = 225, times 1.7 is 382.5, rounded to 383, and (800 - 383) / 2
    // gives a top of 208. In the last case the same sum, 1224, exceeds the player, so its 450 is
    // taken.
    void controlsBox()
    {
        // Full-screen wide window: the whole player.
        QCOMPARE(PlayerControlsLayer::controlsBox(QSize(1280, 720), 1280), QRect(0, 0, 1280, 720));
        // A tall phone-sized player: 1.7 × the 16:9 height of the window's width, centred.
        QCOMPARE(PlayerControlsLayer::controlsBox(QSize(400, 800), 400), QRect(0, 208, 400, 383));
        // A section narrower than the window: never larger than the player.
        QCOMPARE(PlayerControlsLayer::controlsBox(QSize(800, 450), 1280), QRect(0, 0, 800, 450));
    }

    // ---- motions --------------------------------------------------------------------------------

    // Each group of controls keeps its offset from the edges of the controls box; entering or leaving
    // full screen and the window crossing the wide size move those offsets over the frame clock.
    void theControlsGlideBetweenTheirOffsets()
    {
        using L = PlayerControlsLayer;
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->status = AnimeEpisodeStatus{false, Ms(300'000), Ms(1'440'000), QDateTime()};
        auto& p = f_->makePlayer();
        // Initialised but not playing and with a stored position, so the continue chip is on
        // screen and can be measured with the rest.
        QVERIFY(testsupport::run(p.initializeController(false)));
        show();
        ManualClock& clock = clock_->clock();
        // Lets the motions begun by show() run out, so the first row starts from rest. The limit
        // of 100 frames keeps an animation that does not stop from hanging the test.
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());
        auto* chip = static_cast<ContinueWatchButton*>(view_->continueButton());
        QVERIFY(chip->isVisible());
        auto* mute = static_cast<MuteButton*>(view_->muteCluster());

        // Offsets from the box's edges, read after the posted relayouts ran.
        const auto box = [&] {
            // Offset changes are laid out through posted events; without delivering them the
            // positions read would be one step old.
            QCoreApplication::sendPostedEvents();
            return L::controlsBox(view_->currentView()->size(), window_->width());
        };
        const auto fromLeft = [&](QWidget* w) { return double(w->x() - box().left()); };
        const auto fromTop = [&](QWidget* w) { return double(w->y() - box().top()); };
        // QRect::right() is left + width - 1 for both rectangles, so the ones cancel out and the
        // true gap in pixels remains.
        const auto fromRight = [&](QWidget* w) { return double(box().right() + 1 - w->geometry().right() - 1); };
        const auto fromBottom = [&](QWidget* w) { return double(box().bottom() + 1 - w->geometry().bottom() - 1); };
        // Builds the expected value for a moment t from 0 to 1: the curve's point between the two
        // ends, rounded because widgets sit on whole pixels. From 10 to 21 on a straight line, t =
        // 0.5 gives 15.5 and so 16.
        const auto between = [](int from, int to, double (*curve)(double)) {
            return [from, to, curve](double t) { return double(std::lround(from + (to - from) * curve(t))); };
        };
        // Qt draws siblings in the order of the parent's child list, later ones on top, so
        // comparing indexes tells which widget lies above. Without a switcher the answer is false.
        const auto switcherAbove = [&](QWidget* control) {
            const QObjectList stack = view_->currentView()->children();
            QWidget* switcher = view_->episodeSwitcher();
            return switcher && stack.indexOf(switcher) > stack.indexOf(control);
        };
        const auto inOut = &KitCurves::easeInOut;
        const auto even = &KitCurves::linear;
        // The window's resize is processed first, so the view then gets the new rectangle; nothing
        // else in this test would pass the size on.
        const auto resizeTo = [&](int width) {
            window_->resize(width, 720);
            QCoreApplication::processEvents();
            view_->setGeometry(window_->rect());
        };
        QWidget* bar = view_->bottomBar();
        QWidget* settings = view_->settingsButton();
        QWidget* skip = view_->skipButton();
        const int h = MuteButton::kSegmentWide;
        // How much the volume or speed panel adds to the cluster's height when open: the gap, one
        // more segment and the extra length.
        const int panel = MuteButton::kPanelGap + h + MuteButton::kPanelExtra;
        auto* fullscreenButton = bar->findChild<FullscreenButton*>();
        QVERIFY(fullscreenButton);
        PlayerStateIcon* fullscreenIcon = fullscreenButton->icon();
        // An ease-out cubic running down to zero: the full share of the icon's size at t = 0, an
        // eighth of it at t = 0.5.
        const auto slideIn = [](double t) { return std::pow(1 - t, 3) * PlayerStateIcon::kSlideShare * FullscreenButton::kIconWide; };

        // Each row holds a name, the action that starts the motion, its duration and the values to
        // follow, some with a duration of their own. The order matters, because a row starts where
        // the one before ended: full screen is entered wide, then the window narrows, full screen
        // is left, and the window widens again. Values that should stay put are listed with equal
        // ends, so an unwanted move fails too.
        const std::vector<testsupport::AnimationRow> rows{
            {QStringLiteral("full screen on a wide window"), [&] { p.setIsFullscreen(true); }, int(L::kMoveMs),
             {{QStringLiteral("bar side"), [&] { return fromLeft(bar); }, between(L::kSide, L::kSideFullscreenWide, inOut)},
              {QStringLiteral("bar bottom"), [&] { return fromBottom(bar); }, between(L::kEdge, L::kEdgeFullscreenWide, inOut)},
              {QStringLiteral("bar right"), [&] { return fromRight(bar); }, between(L::kSide, L::kSideFullscreenWide, inOut)},
              {QStringLiteral("volume left"), [&] { return fromLeft(mute); }, between(L::kSide, L::kSideFullscreenWide, inOut)},
              {QStringLiteral("volume top"), [&] { return fromTop(mute); }, between(L::kEdge, L::kEdgeFullscreenWide, inOut)},
              {QStringLiteral("settings right"), [&] { return fromRight(settings); }, between(L::kSide, L::kSideFullscreenWide, even)},
              {QStringLiteral("settings top"), [&] { return fromTop(settings); }, between(L::kEdge, L::kEdgeFullscreenWide, even)},
              {QStringLiteral("skip stays"), [&] { return fromRight(skip); }, between(L::kSkipRightWide, L::kSkipRightWide, even)},
              {QStringLiteral("chip stays"), [&] { return fromBottom(chip); }, between(L::kLowBottomWide, L::kLowBottomWide, even)},
              {QStringLiteral("exit icon slides in"), [&] { return fullscreenIcon->slideOffset(); }, slideIn, PlayerStateIcon::kSwitchMs},
              // Moving restacks nothing: the episode switcher stays over the controls.
              {QStringLiteral("switcher above the bar"), [&] { return double(switcherAbove(bar)); }, [](double) { return 1.0; }}}},
            {QStringLiteral("full screen, window narrowed"), [&] { resizeTo(700); }, int(L::kMoveMs),
             {{QStringLiteral("bar side"), [&] { return fromLeft(bar); }, between(L::kSideFullscreenWide, L::kSide, inOut)},
              {QStringLiteral("bar bottom"), [&] { return fromBottom(bar); }, between(L::kEdgeFullscreenWide, L::kEdge, inOut)},
              {QStringLiteral("volume left"), [&] { return fromLeft(mute); }, between(L::kSideFullscreenWide, L::kSide, inOut)},
              {QStringLiteral("settings right"), [&] { return fromRight(settings); }, between(L::kSideFullscreenWide, L::kSide, even)},
              {QStringLiteral("skip stays roomy in full screen"), [&] { return fromBottom(skip); },
               between(L::kLowBottomWide, L::kLowBottomWide, even)},
              {QStringLiteral("chip bottom"), [&] { return fromBottom(chip); }, between(L::kLowBottomWide, L::kLowBottom, inOut)},
              {QStringLiteral("chip text"), [&] { return chip->textSize(); },
               [](double t) { return ContinueWatchButton::kTextWide + (ContinueWatchButton::kTextSmall - ContinueWatchButton::kTextWide) * t; },
               int(ContinueWatchButton::kTextSizeMs)}}},
            {QStringLiteral("full screen left on a narrow window"), [&] { p.setIsFullscreen(false); }, int(L::kMoveMs),
             {{QStringLiteral("skip right"), [&] { return fromRight(skip); }, between(L::kSkipRightWide, L::kSkipRight, inOut)},
              {QStringLiteral("skip bottom"), [&] { return fromBottom(skip); }, between(L::kLowBottomWide, L::kLowBottom, inOut)},
              {QStringLiteral("bar stays"), [&] { return fromLeft(bar); }, between(L::kSide, L::kSide, inOut)}}},
            {QStringLiteral("window widened"), [&] { resizeTo(1280); }, int(L::kMoveMs),
             {{QStringLiteral("skip right"), [&] { return fromRight(skip); }, between(L::kSkipRight, L::kSkipRightWide, inOut)},
              {QStringLiteral("chip bottom"), [&] { return fromBottom(chip); }, between(L::kLowBottom, L::kLowBottomWide, inOut)},
              {QStringLiteral("chip text"), [&] { return chip->textSize(); },
               [](double t) { return ContinueWatchButton::kTextSmall + (ContinueWatchButton::kTextWide - ContinueWatchButton::kTextSmall) * t; },
               int(ContinueWatchButton::kTextSizeMs)},
              {QStringLiteral("bar stays"), [&] { return fromLeft(bar); }, between(L::kSide, L::kSide, inOut)}}},
            {QStringLiteral("volume panel opens"), [&] { f_->ui->toggleVolumeSlider(true); }, int(MuteButton::kPanelMs),
             {{QStringLiteral("cluster height"), [&] { box(); return double(mute->height()); }, between(h, h + panel, even)}}},
            {QStringLiteral("speed panel replaces it"), [&] { f_->ui->toggleSpeedSlider(true); }, int(MuteButton::kPanelMs),
             {{QStringLiteral("cluster height"), [&] { box(); return double(mute->height()); }, between(h + panel, h + panel, even)}}},
            {QStringLiteral("panel closes"), [&] { f_->ui->toggleSpeedSlider(false); }, int(MuteButton::kPanelMs),
             {{QStringLiteral("cluster height"), [&] { box(); return double(mute->height()); }, between(h + panel, h, even)}}},
        };
        testsupport::checkAnimationRows(clock, rows);
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // itself before it builds on a wrong state.
        if (QTest::currentTestFailed())
            return;

        // Unseen, nothing ticks: the offsets land at once.
        window_->hide();
        p.setIsFullscreen(true);
        // No ticker may be active although the offsets have changed, so the new values below must
        // have been set directly.
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(fromLeft(bar), double(L::kSideFullscreenWide));
        QCOMPARE(fromRight(settings), double(L::kSideFullscreenWide));
        // A run cut short by hiding the view ends where it was going.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        p.setIsFullscreen(false);
        // Makes sure that a run is really under way; otherwise hiding the window would prove
        // nothing about cutting one short.
        QVERIFY(FrameTicker::instance().activeCount() > 0);
        window_->hide();
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(fromLeft(bar), double(L::kSide));
    }

    // Opening the settings panel, turning it to the enhancement view and closing it move the
    // header's width and the panel's size over the frame clock (ease-out cubic) from wherever they
    // stand; the open header lays its close segment out at its moving right edge. Unseen, the sizes
    // land at once.
    void theSettingsPanelGrowsAndShrinks()
    {
        f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        auto& p = f_->makePlayer();
        QVERIFY(testsupport::run(p.initializeController(false))); // paused: the buffering dots rest
        QVERIFY(p.canConfigureAnimeEnhancement());
        show();
        ManualClock& clock = clock_->clock();
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());
        auto* cluster = static_cast<PlayerSettingsButton*>(view_->settingsButton());
        QWidget* header = cluster->headerBox();
        QWidget* panel = cluster->panelBox();
        // The closed header's width and the row's height depend on the font and content, so they
        // are measured while the 190 and 285 of the open panel are fixed.
        const int collapsed = header->width();
        const int rowHeight = header->height();
        QVERIFY(collapsed > 0 && collapsed < PlayerSectionSettings::kPanelWidthWide);
        QVERIFY(!panel->isVisible());

        // The ends, taken while the window is hidden: nothing ticks and the sizes land at once.
        window_->hide();
        f_->ui->togglePlayerSettings(true);
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        QCOMPARE(header->width(), 190);
        // Taken as the end value for the animated rows further down, since the height follows from
        // the rows the panel holds.
        const int rowsHeight = panel->height();
        QCOMPARE(panel->width(), 190);
        f_->ui->toggleAnimeEnhancementSettings(true);
        QCOMPARE(header->width(), 285);
        const int enhancementHeight = panel->height();
        // Each panel has to hold more than its top gap, and the two heights must differ, or
        // turning from one view to the other would have no height change to check.
        QVERIFY(rowsHeight > PlayerSettingsButton::kRowGap && enhancementHeight > PlayerSettingsButton::kRowGap);
        QVERIFY(rowsHeight != enhancementHeight);
        f_->ui->togglePlayerSettings(false);
        QCOMPARE(header->width(), collapsed);
        QCOMPARE(panel->size(), QSize(0, 0));
        // Shown again in the closed state and run to rest, so the first row opens from the true
        // starting sizes.
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());

        const auto between = [](int from, int to) {
            // Ease-out cubic between two whole sizes. Halfway from 0 to 190 the share is 1 - 0.125
            // = 0.875, so 166.25 is expected as 166.
            return [from, to](double t) { return double(std::lround(from + (to - from) * (1 - std::pow(1 - t, 3)))); };
        };
        const auto placedHeight = [&] {
            // The cluster is placed by a posted relayout, so its height is read after that has
            // run; it is the header row plus the panel.
            QCoreApplication::sendPostedEvents();
            return double(cluster->height());
        };
        const auto fromRight = [&] {
            QCoreApplication::sendPostedEvents();
            const QRect box = PlayerControlsLayer::controlsBox(view_->currentView()->size(), window_->width());
            return double(box.right() - cluster->geometry().right());
        };
        // The distance between the close segment's right end and the header's right edge. Without
        // a close segment it gives -1, which cannot match the expected 0.
        const auto closeAtTheEdge = [&] {
            PlayerClusterSegment* close = cluster->closeSegment();
            return close ? double(header->width() - close->mapTo(header, QPoint(close->width(), 0)).x()) : -1.0;
        };
        const auto zero = [](double) { return 0.0; };
        const int ms = int(PlayerSettingsButton::kSizeMs);
        // Opening, turning and closing in turn, each from the sizes the last row reached. The
        // right offset stays constant while the cluster widens, so it has to grow to the left.
        const std::vector<testsupport::AnimationRow> rows{
            {QStringLiteral("opens"), [&] { f_->ui->togglePlayerSettings(true); }, ms,
             {{QStringLiteral("header width"), [&] { return double(header->width()); }, between(collapsed, 190)},
              {QStringLiteral("panel width"), [&] { return double(panel->width()); }, between(0, 190)},
              {QStringLiteral("panel height"), [&] { return double(panel->height()); }, between(0, rowsHeight)},
              {QStringLiteral("placed height"), placedHeight, between(rowHeight, rowHeight + rowsHeight)},
              {QStringLiteral("right offset"), fromRight, between(PlayerControlsLayer::kSide, PlayerControlsLayer::kSide)},
              {QStringLiteral("close segment at the header's edge"), closeAtTheEdge, zero}}},
            {QStringLiteral("enhancement view"), [&] { f_->ui->toggleAnimeEnhancementSettings(true); }, ms,
             {{QStringLiteral("header width"), [&] { return double(header->width()); }, between(190, 285)},
              {QStringLiteral("panel width"), [&] { return double(panel->width()); }, between(190, 285)},
              {QStringLiteral("panel height"), [&] { return double(panel->height()); }, between(rowsHeight, enhancementHeight)},
              {QStringLiteral("close segment at the header's edge"), closeAtTheEdge, zero}}},
            {QStringLiteral("closes"), [&] { f_->ui->togglePlayerSettings(false); }, ms,
             {{QStringLiteral("header width"), [&] { return double(header->width()); }, between(285, collapsed)},
              {QStringLiteral("panel width"), [&] { return double(panel->width()); }, between(285, 0)},
              {QStringLiteral("panel height"), [&] { return double(panel->height()); }, between(enhancementHeight, 0)},
              {QStringLiteral("placed height"), placedHeight, between(rowHeight + enhancementHeight, rowHeight)}}},
        };
        testsupport::checkAnimationRows(clock, rows);
        if (QTest::currentTestFailed())
            return;
        // At size 0 the panel must also be hidden, not merely empty.
        QVERIFY(!panel->isVisible());

        // Hidden halfway, a run ends where it was going.
        f_->ui->togglePlayerSettings(true);
        clock.advance(ms / 2);
        QVERIFY(FrameTicker::instance().activeCount() > 0);
        window_->hide();
        QCOMPARE(FrameTicker::instance().activeCount(), 0);
        // The panel stood at a size in between when the window was hidden, and it must land on the
        // full open size, not stay there or fall back to 0.
        QCOMPARE(panel->size(), QSize(190, rowsHeight));
    }

    // A panel taller than the window or the player allows stops at the limit and scrolls inside: the
    // last row can be brought into view and the whole cluster stays inside the window.
    void aTallSettingsPanelScrolls_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("maxHeight");
        // The height really available: the panel's own maximum or the room left in the player,
        // whichever is smaller. In the second row the maximum is 168, but 200 - 8 - 48 - 6 - 8
        // leaves 130.
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("small 400 × 250: 164") << QSize(400, 250) << 164 << 164 << true;
        // 8 above the header (48) and the gap (6), 8 left under the panel.
        QTest::newRow("wide 1280 × 200: the player's room") << QSize(1280, 200) << 168 << 130 << true;
        QTest::newRow("wide 1280 × 720: the rows fit") << QSize(1280, 720) << 420 << 420 << false;
    }
    void aTallSettingsPanelScrolls()
    {
        QFETCH(QSize, window);
        QFETCH(int, maxHeight);
        QFETCH(int, limit);
        QFETCH(bool, scrolls);
        auto& p = startPlaying();
        QVERIFY(p.canConfigureAnimeEnhancement());
        show(false, window);
        f_->ui->togglePlayerSettings(true);
        ManualClock& clock = clock_->clock();
        for (int i = 0; i < 100 && FrameTicker::instance().activeCount() > 0; ++i)
            clock.advance(FrameTicker::frameIntervalMs());
        QCoreApplication::sendPostedEvents();
        auto* cluster = static_cast<PlayerSettingsButton*>(view_->settingsButton());
        QCOMPARE(cluster->maxPanelHeight(), double(maxHeight));
        QCOMPARE(cluster->panelHeightLimit(cluster->headerBox()->height()), limit);
        SmoothScrollArea* scroll = cluster->panelScroll();
        QVERIFY(scroll && scroll->isVisible());
        // The enhancement row is the last one, so its position tells whether the end of the list
        // can be reached. It exists because the enhancement can be configured, as checked at the
        // start.
        QWidget* last = cluster->enhancementRow();
        QVERIFY(last && cluster->sourceDropdown() && cluster->qualityDropdown());
        // Mapped into the window's coordinates, because the cluster's own geometry is relative to
        // its parent.
        const QRect inWindow(cluster->mapTo(window_.get(), QPoint(0, 0)), cluster->size());
        QVERIFY2(window_->rect().contains(inWindow), "the cluster runs out of the window");
        QCOMPARE(cluster->panelBox()->height(), PlayerSettingsButton::kRowGap + scroll->height());
        // The scroll area is as tall as the limit exactly when the rows do not fit; otherwise it
        // shrinks to its rows.
        QCOMPARE(scroll->height() == limit, scrolls);
        QVERIFY(scroll->height() <= limit);
        const auto lastInView = [&] {
            const QRect r(last->mapTo(scroll, QPoint(0, 0)), last->size());
            return scroll->rect().contains(r);
        };
        QCOMPARE(scroll->position()->maxScrollExtent() > 0, scrolls);
        // Before scrolling, the last row is in view just when there is nothing to scroll.
        QCOMPARE(lastInView(), !scrolls);
        // With nothing to scroll the extent is 0 and the jump leaves the rows in place, so the
        // check below holds for each row of the table.
        scroll->position()->jumpTo(scroll->position()->maxScrollExtent());
        QCoreApplication::sendPostedEvents();
        QVERIFY(lastInView());
    }

    // ---- preview sources ------------------------------------------------------------------------

    void previewSources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("kind");
        const int none = int(BackgroundSource::Kind::none);
        const int network = int(BackgroundSource::Kind::network);
        const int local = int(BackgroundSource::Kind::localFile);
        QTest::newRow("https") << "https://img.example/1.jpg" << network;
        QTest::newRow("http") << "http://img.example/1.jpg" << network;
        QTest::newRow("ftp") << "ftp://img.example/1.jpg" << none;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << none;
        QTest::newRow("qrc") << "qrc:/icons/kit/close.svg" << none;
        QTest::newRow("empty") << "" << none;
        // ROOT and OUT stand for temporary folders whose paths are not known until the test runs,
        // so they are filled in there.
        QTest::newRow("file inside") << "file://ROOT/previews/1.png" << local;
        QTest::newRow("path inside") << "ROOT/previews/1.png" << local;
        QTest::newRow("path climbing out") << "ROOT/previews/../../outside.png" << none;
        QTest::newRow("file outside") << "file://OUT/outside.png" << none;
        QTest::newRow("link inside pointing out") << "ROOT/previews/link.png" << none;
        QTest::newRow("missing file inside") << "ROOT/previews/missing.png" << none;
    }
    void previewSources()
    {
        QFETCH(QString, source);
        QFETCH(int, kind);
        QTemporaryDir root;
        QTemporaryDir outside;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("previews")));
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(root.filePath(QStringLiteral("previews/1.png"))));
        QVERIFY(img.save(outside.filePath(QStringLiteral("outside.png"))));
        // Puts a real picture beside the root, where the climbing path leads, so that the path is
        // refused for its place and not because the file is missing. A failed write is let pass,
        // as the expected result is the same.
        QVERIFY(img.save(QDir(root.path()).absoluteFilePath(QStringLiteral("../outside.png"))) || true);
        // The link's own path is inside the root while its target is not, so the target has to be
        // what is judged.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("outside.png")), root.filePath(QStringLiteral("previews/link.png"))));
        source.replace(QStringLiteral("ROOT"), root.path()).replace(QStringLiteral("OUT"), outside.path());

        const QStringList roots{root.path()};
        QCOMPARE(int(EpisodePreviewImage::resolve(source, roots).kind), kind);
        // The widget must come to the same decision as the static function when given the same
        // roots. A local picture has to be loaded by the end of the constructor, since it is read
        // back without any wait.
        EpisodePreviewImage image(source, EpisodePreviewImage::Fit::cover, nullptr, roots);
        QCOMPARE(int(image.sourceKind()), kind);
        if (kind == int(BackgroundSource::Kind::localFile))
            QVERIFY(image.hasPicture());
        if (kind == int(BackgroundSource::Kind::none))
            QVERIFY(!image.hasPicture());
        // This file lies outside both temporary folders, which remove only their own contents, so
        // it is deleted by hand.
        QFile::remove(QDir(root.path()).absoluteFilePath(QStringLiteral("../outside.png")));
    }

    void thePreviewIsTheTrailersFirst()
    {
        auto episode = f_->addEpisode(1, std::nullopt, QStringLiteral("https://cdn.example/1.mp4"));
        episode->preview = QStringLiteral("https://img.example/episode.jpg");
        f_->makePlayer();
        // The first holder is null here, so the source falls to the current episode's own preview.
        const PlayerHolders h = holders().controls();
        QCOMPARE(PlayerEpisodePreview::previewSource(h), episode->preview);
        // The preview's box by stretch mode.
        QCOMPARE(PlayerEpisodePreview::pictureRect(QSizeF(800, 600), 1), QRectF(0, 75, 800, 450));
        QCOMPARE(PlayerEpisodePreview::pictureRect(QSizeF(800, 600), 2), QRectF(0, 0, 800, 600));
        // Mode 3 covers the box: full height and a width of 600 * 16 / 9, about 1067, which is
        // more than the 800 there is.
        const QRectF cover = PlayerEpisodePreview::pictureRect(QSizeF(800, 600), 3);
        QCOMPARE(cover.height(), 600.0);
        QVERIFY(cover.width() > 800);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// after it is needed because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestVideoPlayerWidget)
#include "tst_video_player_widget.moc"
