/*
 * Decides what fills the player's rectangle and wires gestures to the player state. The holders'
 * notifications all end in refresh, which reduces their state to one View; rebuild replaces the
 * current child only when that View changes. The engine view is kept across notifications, and
 * refreshEngineView merely adjusts which of its parts exist, show and lie on top. The parts are
 * children of `current_`, so their pointers are cleared whenever it is replaced. Gesture badges
 * live outside this tree, as children of the window, and are therefore removed separately when the
 * player hides or is destroyed.
 */
#include "anime_description_page/widgets/components/web_player/web_player_body.h"
#include "anime_description_page/widgets/player/video_player_widget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPalette>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/broken_episode_widget.h"
#include "anime_description_page/widgets/player/continue_watch_button.h"
#include "anime_description_page/widgets/player/double_tap_seek_widget.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/pip_buttons.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_frame.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_side_panels.h"
#include "anime_description_page/widgets/player/player_tap_zone.h"
#include "anime_description_page/widgets/player/skip_opening_button.h"
#include "anime_description_page/widgets/player/video_player_loader.h"
#include "anime_description_page/providers/anime_provider.h"
#include "utils/async.h"
#include "utils/change_notifier.h"

namespace video_player_widget_detail {

// The entry that carries a feedback badge over the player's rectangle in the window; it ignores
// the pointer and keeps the badge centred above the middle.
class TooltipOverlayEntry : public QWidget {
public:
    TooltipOverlayEntry(QWidget* badge, int bottomOffset, QWidget* window)
        : QWidget(window), badge_(badge), bottomOffset_(bottomOffset)
    {
        setObjectName(QLatin1String(VideoPlayerWidget::kTooltipOverlayName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Reparenting hands the badge over to the entry, which deletes it with itself.
        badge_->setParent(this);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QWidget* badge() const { return badge_; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize hint = badge_->sizeHint();
        // The badge is centred in the height left above the offset: with 600 px, an offset of 100
        // and a badge 80 high, its top is at (500 - 80) / 2 = 210. In an area shorter than the
        // offset the height counts as 0 and the badge starts above the top edge.
        const int areaHeight = std::max(0, height() - bottomOffset_);
        badge_->setGeometry((width() - hint.width()) / 2, (areaHeight - hint.height()) / 2, hint.width(), hint.height());
    }

private:
    QWidget* badge_;
    int bottomOffset_;
};

} // namespace video_player_widget_detail

using namespace video_player_widget_detail;

// ---- choices and formulas -----------------------------------------------------------------------

bool VideoPlayerWidget::isInAppType(std::optional<PlayerType> type)
{
    return isInAppPlayerType(type);
}

// The first matching test wins, so the order is the priority: error, web player, the two
// preloaders, and the engine as the remaining case. A local file ignores the broken mark on the
// episode but still shows a failed start. A broken Kodik episode shows the error even while its
// links are not ready.
VideoPlayerWidget::View VideoPlayerWidget::chooseView(const ViewInputs& in)
{
    // A start that failed for good shows its error with the retry icon, whatever the source kind:
    // without it the loader would stay, as no load is left to end it.
    if (in.hasEpisode && (in.startFailed || (in.playerType != PlayerType::localFile && in.episodeBroken)))
        return View::brokenEpisode;
    if (!isInAppType(in.playerType))
        return View::webPlayer;
    if (in.playerType == PlayerType::internalKodik && !in.kodikLinksReady)
        return View::kodikPreloader;
    if (in.resolvingAnimeVostSource)
        return View::animeVostPreloader;
    return View::engine;
}

VideoPlayerWidget::EngineLayers VideoPlayerWidget::chooseEngineLayers(bool initialized, bool castDeviceConnected)
{
    // An engine that is not ready counts first, so loading is shown even with a cast device
    // connected.
    if (!initialized)
        return EngineLayers::loading;
    return castDeviceConnected ? EngineLayers::casting : EngineLayers::full;
}

// Splits the player into gesture zones and leaves a free band above and below them. With a band of
// 60 a height of 400 gives zones from 60 to 340; at a height of 100 the top stops at 50 and the
// zones have no height.
QList<QRect> VideoPlayerWidget::tapZoneRects(const QSize& size, bool wide, bool isPip)
{
    const int band = wide ? kZoneBandWide : kZoneBandSmall;
    const int top = std::min(band, size.height() / 2);
    const int height = std::max(0, size.height() - 2 * band);
    if (isPip)
        return {QRect(0, top, size.width(), height)};
    const int parts = 2 * kSideZoneFlex + kMiddleZoneFlex;
    const int side = size.width() * kSideZoneFlex / parts;
    // The middle takes the rounding remainder, so the zones meet without gaps. With flex values of
    // 2 and 3, for example, a width of 1003 gives sides of 286 and a middle of 431.
    const int middle = size.width() - 2 * side;
    return {QRect(0, top, side, height), QRect(side, top, middle, height), QRect(side + middle, top, side, height)};
}

// ---- badges -------------------------------------------------------------------------------------

void VideoPlayerWidget::showTooltip(QWidget* badge, QWidget* context, VideoPlayerProvider* player)
{
    if (!badge)
        return;
    // The function owns `badge` from the call on: it goes into the entry or is deleted here, so
    // callers can pass a new widget and forget it.
    if (!player || !context) {
        delete badge;
        return;
    }
    // This has to come before `removeTooltipOverlay` is replaced below, because the old callback
    // holds the handle to the previous entry.
    player->hideTooltip();
    QWidget* window = context->window();
    // The entry is a child of the window, so the player's rectangle is translated into window
    // coordinates. A hidden or empty context falls back to the whole window.
    QRect area(context->mapTo(window, QPoint(0, 0)), context->size());
    if (!context->isVisible() || area.isEmpty())
        area = QRect(QPoint(0, 0), window->size());
    const bool fullscreenWide = player->isFullscreen() && PlayerControlSizes::isWide(context);
    auto* entry = new TooltipOverlayEntry(badge, fullscreenWide ? kBadgeBottomFullscreenWide : kBadgeBottom, window);
    entry->setGeometry(area);
    entry->show();
    entry->raise();
    // The window may delete the entry first; the guarded pointer turns a later removal into a
    // no-op.
    QPointer<QWidget> held(entry);
    // The entry never outlives the state that holds it.
    QObject::connect(player, &QObject::destroyed, entry, &QObject::deleteLater);
    // Hidden and renamed at once, deleted later: removal may run while Qt walks the window's
    // children (a page hiding its player).
    player->removeTooltipOverlay = [held] {
        if (!held)
            return;
        held->hide();
        // Without its name the dying entry is no longer found by tooltipOverlayIn, which could
        // otherwise return it in place of a newer badge.
        held->setObjectName(QString());
        held->deleteLater();
    };
}

QWidget* VideoPlayerWidget::tooltipOverlayIn(QWidget* window)
{
    if (!window)
        return nullptr;
    // Entries are direct children of the window, so a deep search is not needed.
    return window->findChild<QWidget*>(QLatin1String(kTooltipOverlayName), Qt::FindDirectChildrenOnly);
}

// ---- the view -----------------------------------------------------------------------------------

VideoPlayerWidget::VideoPlayerWidget(PlayerPageHolders holders, bool isPip, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), isPip_(isPip)
{
    setObjectName(QStringLiteral("PlayerScope"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Keys pass through to the handlers around the player; the scope takes focus only by itself.
    setFocusPolicy(Qt::TabFocus);
    // The fourth holder, cast, matters because a connected device changes the engine layers.
    // Missing holders are skipped.
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.ui.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data()),
                                   static_cast<ChangeNotifier*>(holders_.cast.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    // Builds the first view without waiting for a notification.
    refresh();
}

VideoPlayerWidget::~VideoPlayerWidget()
{
    // The badge belongs to the window and would outlive this widget.
    removeOwnBadge();
}

void VideoPlayerWidget::removeOwnBadge()
{
    if (holders_.player)
        holders_.player->hideTooltip();
}

bool VideoPlayerWidget::wide() const
{
    return PlayerControlSizes::isWide(this);
}

void VideoPlayerWidget::refresh()
{
    VideoPlayerProvider* player = holders_.player;
    DubsProvider* dubs = holders_.dubs;
    View next = View::none;
    // Both states are needed to choose a view; if either is gone, `next` stays `none` and the
    // current view is taken down.
    if (player && dubs) {
        ViewInputs in;
        in.playerType = dubs->playerType;
        in.hasEpisode = dubs->currentEpisode != nullptr;
        in.episodeBroken = dubs->currentEpisode && dubs->currentEpisode->isEpisodeBroken();
        in.startFailed = player->startFailed;
        in.kodikLinksReady = player->kodikLinksReady;
        in.resolvingAnimeVostSource = player->isResolvingAnimeVostSource;
        next = chooseView(in);
    }
    // Rebuilding on every notification would destroy the tap zones in the middle of a gesture, so
    // the view is replaced only when the choice differs.
    if (next != view_)
        rebuild(next);
    if (view_ == View::engine)
        refreshEngineView();
}

// Only forgets the parts; they are deleted with the old `current_`. As that deletion is deferred,
// the pointers would not clear themselves in time, and the null checks elsewhere would let the old
// widgets through.
void VideoPlayerWidget::clearEngineParts()
{
    frame_ = nullptr;
    loader_ = nullptr;
    left_ = middle_ = right_ = nullptr;
    skip_ = continue_ = bottomBar_ = mute_ = buffering_ = settings_ = pipPlayPause_ = pipClose_ = nullptr;
    switcher_ = dismissLayer_ = castMenu_ = nullptr;
    layer_ = nullptr;
}

void VideoPlayerWidget::rebuild(View view)
{
    // Deferred: the change that switches views often comes from a tap inside the old one (the
    // retry icon, the preloader, the continue chip).
    if (current_) {
        // The old view lives on until the event loop deletes it, so it is hidden now to keep it
        // from covering the new one.
        current_->hide();
        current_->deleteLater();
    }
    clearEngineParts();
    // Must be set before buildEngineView, which ends in layoutEngineView, and that returns early
    // unless `view_` is the engine.
    view_ = view;
    QWidget* next = nullptr;
    switch (view) {
    case View::none:
        break;
    case View::brokenEpisode:
        next = new BrokenEpisodeWidget(holders_, this);
        break;
    case View::webPlayer:
        next = new WebPlayerBody(holders_, this);
        break;
    case View::kodikPreloader:
    case View::animeVostPreloader: {
        QPointer<VideoPlayerWidget> self(this);
        // Both preloader views use the same widget; the flag tells it whether a tap may start the
        // Kodik load. Going from one to the other still builds a new widget, as the View values
        // differ.
        next = new KodikPlayerPreloader(holders_, view == View::kodikPreloader,
                                        [self] {
                                            if (self)
                                                self->toggleFullscreen();
                                        },
                                        this);
        break;
    }
    case View::engine:
        next = new QWidget(this);
        next->setObjectName(QStringLiteral("playerEngineView"));
        // The parts are laid out in the host's rectangle as they are built; nothing lays them out
        // again until this widget changes size (a view that replaces the preloader or the error
        // would keep a new widget's default 100 × 30).
        next->setGeometry(rect());
        current_ = next; // the engine parts are built into it
        buildEngineView();
        break;
    }
    // For the engine this repeats the assignment above; for `none` it stores null, which the later
    // guards rely on.
    current_ = next;
    if (next) {
        next->setGeometry(rect());
        next->show();
    }
}

void VideoPlayerWidget::buildEngineView()
{
    QWidget* host = current_;
    const PlayerHolders controls = holders_.controls();
    frame_ = new PlayerFrame(controls, true, host);
    // The loader is built for the floating player too, as refreshEngineView and layoutEngineView
    // use it without a null check.
    loader_ = new VideoPlayerLoader(holders_, host);

    QPointer<VideoPlayerProvider> player = holders_.player;
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    // The callbacks keep guarded pointers to the states. Without an interface state gestures are
    // refused.
    const auto allowed = [ui] { return ui && ui->allowGestures(); };
    const auto hover = [this] { showPointerHover(); };

    middle_ = new PlayerTapZone(host);
    middle_->setObjectName(QStringLiteral("playerMiddleZone"));
    middle_->gesturesAllowed = allowed;
    middle_->onHover = hover;
    if (isPip_) {
        // In the floating player a tap just toggles the interface, and no double tap is set, so
        // full screen cannot be reached by this gesture.
        middle_->onTap = [ui] {
            if (ui)
                ui->togglePlayerInterface();
        };
    } else {
        middle_->onTap = [player] {
            if (player)
                player->onPlayerMiddleAreaTap();
        };
        middle_->onDoubleTap = [this] { toggleFullscreen(); };
    }
    // The same toggle runs at the start and the end of a hold, so holding pauses a playing video
    // for as long as the press lasts, and plays a paused one for that time.
    middle_->onHoldStart = [player] {
        if (player)
            spawn(player->togglePlayPause());
    };
    middle_->onHoldEnd = middle_->onHoldStart;

    // The floating player has no side zones. `left_` and `right_` stay null there, and the loops
    // over the zones check for that.
    if (!isPip_) {
        const auto sideTap = [player] {
            if (player)
                player->onPlayerSideAreaTap();
        };
        left_ = new PlayerTapZone(host);
        left_->setObjectName(QStringLiteral("playerLeftZone"));
        left_->gesturesAllowed = allowed;
        left_->onHover = hover;
        left_->onTap = sideTap;
        left_->onDoubleTap = [this] { seekBack(); };
        // The factor and the label are passed separately and the badge shows the label as it is,
        // so the two have to be changed together. The same holds for the right zone.
        left_->onHoldStart = [this] { holdSpeed(kLeftHoldFactor, QStringLiteral("2x")); };
        left_->onHoldEnd = [this] { releaseSpeed(); };

        right_ = new PlayerTapZone(host);
        right_->setObjectName(QStringLiteral("playerRightZone"));
        right_->gesturesAllowed = allowed;
        right_->onHover = hover;
        right_->onTap = sideTap;
        right_->onDoubleTap = [this] { seekBy(kSeekForwardSeconds); };
        right_->onHoldStart = [this] { holdSpeed(kRightHoldFactor, QStringLiteral("1.5x")); };
        right_->onHoldEnd = [this] { releaseSpeed(); };
    }

    layer_ = new PlayerControlsLayer(holders_, host);
    if (isPip_) {
        // The floating player's own two buttons; each keeps its place in the view.
        pipPlayPause_ = new PipPlayPauseButton(holders_, host);
        pipClose_ = new PipCloseButton(holders_, host);
    } else {
        AnimeProvider* anime = holders_.anime;
        QPointer<AnimeProvider> animeHolder = anime;
        std::function<QList<OpeningSkip>()> titleSkips = [animeHolder] {
            // The skips are read anew on each call, so a title that is loaded later supplies them
            // without a rebuild of the view.
            return animeHolder && animeHolder->anime ? animeHolder->anime->skips : QList<OpeningSkip>{};
        };
        skip_ = new SkipOpeningButton(controls, std::move(titleSkips), host);
        continue_ = new ContinueWatchButton(controls, false, host);
        auto* bar = new PlayerBottomBar(controls, false, false, host);
        bar->setFullscreenButton(new FullscreenButton(holders_));
        QPointer<VideoPlayerWidget> self(this);
        bar->durationWidget()->onToggleFullscreen = [self] {
            if (self)
                self->toggleFullscreen();
        };
        bottomBar_ = bar;
        mute_ = new MuteButton(controls, false, false, host);
        buffering_ = new PlayerBufferingAnimation(controls, host);
        // The dots sit over the middle zone and must not take its taps.
        buffering_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* settings = new PlayerSettingsButton(controls, false, host);
        if (holders_.cast)
            settings->setCastProvider(holders_.cast);
        settings_ = settings;
        layer_->place(PlayerControlsLayer::Slot::skip, skip_);
        layer_->place(PlayerControlsLayer::Slot::continueChip, continue_);
        layer_->place(PlayerControlsLayer::Slot::bottomBar, bottomBar_);
        layer_->place(PlayerControlsLayer::Slot::topLeft, mute_);
        layer_->place(PlayerControlsLayer::Slot::centre, buffering_);
        layer_->place(PlayerControlsLayer::Slot::topRight, settings_);
    }
    // Also runs the first refreshEngineView, so the parts get their visibility and stacking before
    // the view is shown.
    layoutEngineView();
}

bool VideoPlayerWidget::tapZonesShown() const
{
    // The middle zone stands for all of them: it exists in both modes and the zones are switched
    // together. isHidden looks at the widget's own flag, so the answer does not depend on the
    // window being visible.
    return middle_ && !middle_->isHidden();
}

void VideoPlayerWidget::refreshEngineView()
{
    VideoPlayerProvider* player = holders_.player;
    PlayerInterfaceProvider* ui = holders_.ui;
    if (!player || !current_)
        return;
    const bool casting = holders_.cast && holders_.cast->device();
    layers_ = chooseEngineLayers(player->isInitialized(), casting);
    const bool full = layers_ == EngineLayers::full;
    // The loader shows only while loading. When casting, both it and the parts that depend on
    // `full` are hidden, which leaves just the frame.
    loader_->setVisible(layers_ == EngineLayers::loading);

    // The zones give way to the episode selector and the dub list, so taps there do not also act
    // as player gestures. The lock does not hide them.
    const bool zones = full && !(ui && (ui->showFullscreenEpisodesSelector || ui->showDubsList));
    for (PlayerTapZone* zone : {left_.data(), middle_.data(), right_.data()}) {
        if (zone)
            zone->setVisible(zones);
    }
    const bool locked = ui && ui->isLocked;
    const bool overlay = ui && (ui->showPlayerSettings || ui->showCastMenu || ui->showAnimeEnhancementSettings ||
                                ui->showDubsList);
    // The main controls need all three conditions: full layers, no lock and no open panel.
    const bool mainGroup = full && !locked && !overlay;
    for (QWidget* w : {skip_.data(), bottomBar_.data(), mute_.data(), buffering_.data()}) {
        if (w)
            w->setVisible(mainGroup);
    }
    if (continue_) {
        auto* chip = static_cast<ContinueWatchButton*>(continue_.data());
        // The chip has a condition of its own, so an open main group alone must not force it to
        // show.
        chip->setVisible(mainGroup && chip->isOffered());
    }
    // The settings button ignores the lock and the other panels; of these only the dub list hides
    // it.
    if (settings_)
        settings_->setVisible(full && !(ui && ui->showDubsList));
    for (QWidget* w : {pipPlayPause_.data(), pipClose_.data()}) {
        if (w) {
            w->setVisible(full);
            // These two are not placed in the controls layer, so they are raised above the tap
            // zone by hand.
            w->raise();
        }
    }

    // The pieces that exist only in some states.
    QWidget* host = current_;
    // The factories below capture this copy, and `host` as their parent, so the pieces they build
    // go away with the engine view.
    const PlayerPageHolders holders = holders_;
    PlayerControlsLayer::keepWhile(dismissLayer_, full && !isPip_ && ui && ui->showFullscreenEpisodesSelector,
                                   [host, ui] { return new FullscreenEpisodeDismissLayer(ui, host); });
    // The lock removes the switcher, while the dismiss layer above does not depend on it.
    PlayerControlsLayer::keepWhile(switcher_, full && !isPip_ && !locked && ui && ui->canShowPlayerControls(),
                                   [host, holders] { return new FullScreenEpisodeSwitcher(holders, false, host); });
    // The panel's existence depends on the width and the cast holder, not on `showCastMenu`.
    PlayerControlsLayer::keepWhile(castMenu_, full && !isPip_ && holders_.cast && wide(),
                                   [host, holders] { return new PlayerSectionCastMenu(holders, host); });
    // Bottom to top: frame, tap zones, dismiss layer, controls (raised by the layer), switcher,
    // cast panel.
    if (dismissLayer_)
        dismissLayer_->raise();
    if (layer_)
        layer_->relayout();
    if (switcher_)
        switcher_->raise();
    if (castMenu_)
        castMenu_->raise();
    // While loading, the loader goes above everything else, since it brings its own controls and
    // tap area.
    if (loader_->isVisible())
        loader_->raise();
}

void VideoPlayerWidget::layoutEngineView()
{
    // resizeEvent calls this whatever the view is; the other views have no parts to lay out.
    if (view_ != View::engine || !current_)
        return;
    const QRect r = current_->rect();
    frame_->setGeometry(r);
    loader_->setGeometry(r);
    const QList<QRect> zones = tapZoneRects(r.size(), wide(), isPip_);
    // tapZoneRects returns one rectangle for the floating player and three otherwise, matching the
    // zones that were built.
    if (isPip_) {
        middle_->setGeometry(zones.at(0));
    } else {
        left_->setGeometry(zones.at(0));
        middle_->setGeometry(zones.at(1));
        right_->setGeometry(zones.at(2));
    }
    frame_->lower();
    // A new size can change the result of wide(), on which the cast panel depends, and the
    // controls layer has to be laid out again.
    refreshEngineView();
}

void VideoPlayerWidget::resizeEvent(QResizeEvent*)
{
    // The host is resized first, because layoutEngineView takes the rectangle from it.
    if (current_)
        current_->setGeometry(rect());
    layoutEngineView();
}

void VideoPlayerWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scope takes focus by itself when nothing else in the window holds it.
    if (!autoFocused_ && !QApplication::focusWidget()) {
        // Set once and not cleared here, so showing the player again does not take the focus a
        // second time.
        autoFocused_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void VideoPlayerWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The badge lies in the window and would stay on screen over whatever takes the player's
    // place.
    removeOwnBadge();
}

void VideoPlayerWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    PlayerInterfaceProvider* ui = holders_.ui;
    if (!ui)
        return;
    // The interface is brought up only if neither it nor one of these panels is open. The hide
    // timer restarts in either case.
    if (!ui->showPlayerInterface && !ui->showPlayerSettings && !ui->showCastMenu && !ui->showAnimeEnhancementSettings)
        ui->togglePlayerInterface(true);
    ui->resetHideTimer();
}

void VideoPlayerWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The preloaders report the pointer through their own tap area, so this is limited to the
    // engine view.
    if (view_ == View::engine)
        showPointerHover();
}

void VideoPlayerWidget::showPointerHover()
{
    if (holders_.ui)
        holders_.ui->showPlayerInterfaceOnPointerHover();
}

// ---- gestures -----------------------------------------------------------------------------------

void VideoPlayerWidget::toggleFullscreen()
{
    // The anime id comes from the dubs state, so without that state nothing happens.
    if (holders_.dubs)
        spawn(FullscreenButton::toggleFullscreen(holders_.dubs->animeId, holders_));
}

void VideoPlayerWidget::seekBy(int seconds)
{
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    // A negative value moves back; seekBack relies on this.
    player->seekForward(seconds);
    // The offset is read after the seek call, so the badge shows the value which that call left.
    auto* badge = new TooltipWidgetWrapper(new DoubleTapSeekWidget(player->seekOffsetSeconds, wide()));
    showTooltip(badge, this, player);
}

void VideoPlayerWidget::seekBack()
{
    VideoPlayerProvider* player = holders_.player;
    // There is nothing to go back to at position zero or before playback has started, so no badge
    // appears either.
    if (!player || player->currentPosition().count() <= 0 || !player->hasStarted())
        return;
    // The step depends on the offset collected so far: at or below the threshold the far step is
    // used, above it the ordinary one. Both are negated for seekBy.
    seekBy(player->seekOffsetSeconds <= kSeekBackFarFromOffset ? -kSeekBackFarSeconds : -kSeekBackSeconds);
}

void VideoPlayerWidget::holdSpeed(double factor, const QString& label)
{
    VideoPlayerProvider* player = holders_.player;
    // A hold while paused sets no speed and shows no badge.
    if (!player || !player->isPlaying)
        return;
    player->setTempPlaybackSpeed(factor);
    showTooltip(new TooltipWidgetWrapper(new PlaybackSpeedWidget(label, wide())), this, player);
}

void VideoPlayerWidget::releaseSpeed()
{
    VideoPlayerProvider* player = holders_.player;
    if (!player)
        return;
    // An empty value ends the temporary speed instead of setting a new one. There is no test for
    // playing here, so a speed set by a hold is also cleared if playback stopped before the
    // release.
    player->setTempPlaybackSpeed(std::nullopt);
    player->hideTooltip();
}
