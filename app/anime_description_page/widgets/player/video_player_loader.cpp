/*
 * Shows a preview with placeholder controls while playback is not ready. The PlayerWaitingView
 * constructor builds the shared parts: preview, tap area, buffering dots and controls layer. Each
 * subclass then sets the tap actions, creates its buttons and places them in the layer. Its
 * constructor must call watchHolders last, because that connects the holders and at once runs the
 * subclass's refresh, which uses the buttons without null checks. From then on a notification from
 * the player, interface or dubs state leads to the same refresh, which recomputes the visibility
 * of the controls from scratch.
 */
#include "anime_description_page/widgets/player/video_player_loader.h"

#include <QPainter>

#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "anime_description_page/widgets/player/continue_watch_button.h"
#include "anime_description_page/widgets/player/full_screen_episode_switcher.h"
#include "anime_description_page/widgets/player/fullscreen_button.h"
#include "anime_description_page/widgets/player/mute_button.h"
#include "anime_description_page/widgets/player/player_bottom_bar.h"
#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_episode_preview.h"
#include "anime_description_page/widgets/player/player_settings_button.h"
#include "anime_description_page/widgets/player/player_tap_zone.h"
#include "utils/async.h"
#include "utils/change_notifier.h"
#include "utils/my_theme.h"

// ---- PlayerWaitingView --------------------------------------------------------------------------

PlayerWaitingView::PlayerWaitingView(PlayerPageHolders holders, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders))
{
    const PlayerHolders controls = holders_.controls();
    preview_ = new PlayerEpisodePreview(controls, this);
    area_ = new PlayerTapZone(this);
    area_->setObjectName(QStringLiteral("playerPreviewArea"));
    // The callbacks hold the interface state through a QPointer, as it may be destroyed before
    // this view.
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    area_->onHover = [ui] {
        if (ui)
            ui->showPlayerInterfaceOnPointerHover();
    };
    auto* buffering = new PlayerBufferingAnimation(controls, this);
    // The dots lie over the tap area, so they must let the pointer through to it.
    buffering->setAttribute(Qt::WA_TransparentForMouseEvents);
    layer_ = new PlayerControlsLayer(holders_, this);
    layer_->place(PlayerControlsLayer::Slot::centre, buffering);
}

QWidget* PlayerWaitingView::settingsButton(const PlayerHolders& controls)
{
    auto* settings = new PlayerSettingsButton(controls, true, this);
    if (holders_.cast)
        settings->setCastProvider(holders_.cast);
    return settings;
}

QWidget* PlayerWaitingView::bottomBar(const PlayerHolders& controls)
{
    auto* bar = new PlayerBottomBar(controls, true, false, this);
    bar->setFullscreenButton(new FullscreenButton(holders_));
    return bar;
}

void PlayerWaitingView::keepSwitcher(bool wanted)
{
    // The factory carries its own copy of the holders and is there to build the switcher when it
    // is wanted and absent; `switcher_` clears itself if the widget is deleted elsewhere.
    const PlayerPageHolders holders = holders_;
    PlayerControlsLayer::keepWhile(switcher_, wanted,
                                   [this, holders] { return new FullScreenEpisodeSwitcher(holders, true, this); });
}

void PlayerWaitingView::watchHolders()
{
    // The casts to the common base let three different types share one list. A missing holder is
    // skipped, and the connections end with this view.
    for (ChangeNotifier* holder : {static_cast<ChangeNotifier*>(holders_.player.data()),
                                   static_cast<ChangeNotifier*>(holders_.ui.data()),
                                   static_cast<ChangeNotifier*>(holders_.dubs.data())}) {
        if (holder)
            connect(holder, &ChangeNotifier::changed, this, [this] { refresh(); });
    }
    // Sets the starting state, since no holder may notify for a while.
    refresh();
}

void PlayerWaitingView::resizeEvent(QResizeEvent*)
{
    preview_->setGeometry(rect());
    area_->setGeometry(rect());
    // Each lower() sends its widget to the very bottom, so the last call decides: the preview ends
    // up lowest with the tap area right above it. In the reverse order the preview would cover the
    // tap area.
    area_->lower();
    preview_->lower();
    layer_->relayout();
}

void PlayerWaitingView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QColor line = MyTheme::current().bodyTextStyle.color;
    line.setAlphaF(kLineOpacity);
    p.setPen(QPen(line, kLineWidth));
    // A pen is centred on its path, so a quarter-pixel offset keeps the 0.5 px line inside the
    // widget: at height 200 the lines cover 0 to 0.5 and 199.5 to 200.
    p.drawLine(QPointF(0, kLineWidth / 2), QPointF(width(), kLineWidth / 2));
    p.drawLine(QPointF(0, height() - kLineWidth / 2), QPointF(width(), height() - kLineWidth / 2));
}

// ---- VideoPlayerLoader --------------------------------------------------------------------------

VideoPlayerLoader::VideoPlayerLoader(PlayerPageHolders holders, QWidget* parent)
    : PlayerWaitingView(std::move(holders), parent)
{
    setObjectName(QStringLiteral("videoPlayerLoader"));
    const PlayerHolders controls = holders_.controls();
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    area_->onTap = [ui] {
        if (!ui)
            return;
        ui->togglePlayerSettings(false);
        ui->toggleAnimeEnhancementSettings(false);
        ui->toggleEpisodesSelector();
        ui->toggleDubsList(false);
    };
    // The buttons are created after the base constructor has made the layer they are placed in,
    // and before watchHolders, whose first refresh uses them.
    bottomBar_ = bottomBar(controls);
    mute_ = new MuteButton(controls, true, false, this);
    settings_ = settingsButton(controls);
    layer_->place(PlayerControlsLayer::Slot::bottomBar, bottomBar_);
    layer_->place(PlayerControlsLayer::Slot::topLeft, mute_);
    layer_->place(PlayerControlsLayer::Slot::topRight, settings_);
    watchHolders();
}

void VideoPlayerLoader::refresh()
{
    PlayerInterfaceProvider* ui = holders_.ui;
    // Without an interface state the bar, the volume button and the switcher are hidden, but the
    // settings button stays. The switcher has its own condition, separate from the one for the
    // bar.
    const bool controls = ui && ui->canShowPlayerControlsWithoutEpisodeSelector();
    bottomBar_->setVisible(controls);
    mute_->setVisible(controls);
    keepSwitcher(ui && ui->canShowPlayerControls());
    settings_->setVisible(!ui || !ui->showDubsList);
}

// ---- KodikPlayerPreloader -----------------------------------------------------------------------

KodikPlayerPreloader::KodikPlayerPreloader(PlayerPageHolders holders, bool awaitingKodikLinks,
                                           std::function<void()> toggleFullscreen, QWidget* parent)
    : PlayerWaitingView(std::move(holders), parent), awaiting_(awaitingKodikLinks)
{
    setObjectName(QStringLiteral("kodikPlayerPreloader"));
    const PlayerHolders controls = holders_.controls();
    // Capturing `this` directly is enough here: the tap area is a child of this view and is
    // destroyed with it.
    area_->onTap = [this] { onPreviewTap(); };
    area_->onDoubleTap = std::move(toggleFullscreen);
    QPointer<PlayerInterfaceProvider> ui = holders_.ui;
    // Once the interface state is gone, gestures are refused.
    area_->gesturesAllowed = [ui] { return ui && ui->allowGestures(); };
    bottomBar_ = bottomBar(controls);
    mute_ = new MuteButton(controls, true, false, this);
    // `continue_` has no initial value in the class, so refresh must not run before this
    // assignment.
    continue_ = new ContinueWatchButton(controls, awaiting_, this);
    settings_ = settingsButton(controls);
    layer_->place(PlayerControlsLayer::Slot::bottomBar, bottomBar_);
    layer_->place(PlayerControlsLayer::Slot::topLeft, mute_);
    layer_->place(PlayerControlsLayer::Slot::continueChip, continue_);
    layer_->place(PlayerControlsLayer::Slot::topRight, settings_);
    watchHolders();
}

void KodikPlayerPreloader::onPreviewTap()
{
    // A tap that closes an overlay is used up by that, and a second one is needed to start the
    // load. With `awaiting_` false a tap does nothing more than close overlays.
    if (holders_.ui && holders_.ui->closeActiveOverlay(false))
        return;
    if (awaiting_ && holders_.player)
        spawn(holders_.player->initKodikInternal(std::nullopt, holders_.player->pendingKodikStartPosition));
}

void KodikPlayerPreloader::refresh()
{
    PlayerInterfaceProvider* ui = holders_.ui;
    // Unlike in VideoPlayerLoader, a missing interface state counts as nothing being open, so the
    // controls show.
    const bool controls = !ui || !ui->hasSettingsOrEpisodesOverlay();
    bottomBar_->setVisible(controls);
    mute_->setVisible(controls);
    // The chip decides its own visibility inside the group.
    if (!controls)
        continue_->hide();
    else if (continue_->isOffered())
        continue_->show();
    // The switcher here follows the same condition as the bar and the volume button.
    keepSwitcher(controls);
    // This depends on the dub list alone, so the settings button stays in place while its own
    // panel hides the other controls.
    settings_->setVisible(!ui || !ui->showDubsList);
}
