/*
 * Keeps the flags for what is drawn over a video and the timer that hides the controls. Toggles
 * settle conflicting flags, start or cancel the timer and notify listeners; since they call one
 * another, one call may notify several times. The timer is started only during playback, with the
 * controls shown and the settings, enhancement panel and episode selector closed, and its expiry
 * arrives in onHideTimer(). Link the player before calls that read playback and the dubs before
 * toggling the full-screen selector or the lock, or they throw.
 */
#include "anime_description_page/providers/player_interface_provider.h"

#include <stdexcept>

#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player/video_player_provider.h"
#include "utils/shared_prefs.h"

PlayerInterfaceProvider::PlayerInterfaceProvider(QObject* parent) : ChangeNotifier(parent)
{
    gesturesInLockedPlayer = SharedPrefs::instance().gesturesInLockedPlayer();
}

PlayerInterfaceProvider::~PlayerInterfaceProvider()
{
    cancelHideTimer();
}

void PlayerInterfaceProvider::setVideoPlayerProvider(VideoPlayerProvider* player)
{
    if (playerLinked_)
        throw std::logic_error("PlayerInterfaceProvider: video player state linked twice");
    // The flag is kept apart from the pointer, so linking null is valid: isPlaying() then returns
    // false instead of throwing, as it does once a linked player has been deleted.
    playerLinked_ = true;
    player_ = player;
}

void PlayerInterfaceProvider::setDubsProvider(DubsProvider* dubs)
{
    if (dubsLinked_)
        throw std::logic_error("PlayerInterfaceProvider: dubs state linked twice");
    dubsLinked_ = true;
    dubs_ = dubs;
}

bool PlayerInterfaceProvider::isPlaying() const
{
    if (!playerLinked_)
        throw std::logic_error("PlayerInterfaceProvider: video player state not linked");
    return player_ && player_->isPlaying;
}

bool PlayerInterfaceProvider::canConfigureAnimeEnhancement() const
{
    if (!playerLinked_)
        throw std::logic_error("PlayerInterfaceProvider: video player state not linked");
    return player_ && player_->canConfigureAnimeEnhancement();
}

qsizetype PlayerInterfaceProvider::episodeCount() const
{
    if (!dubsLinked_)
        throw std::logic_error("PlayerInterfaceProvider: dubs state not linked");
    // A missing dubs holder counts as 0 episodes, which does not block the full-screen selector;
    // exactly 1 does.
    return dubs_ ? dubs_->episodes.size() : 0;
}

bool PlayerInterfaceProvider::hasAnyOverlay() const
{
    return showPlayerSettings || showCastMenu || showAnimeEnhancementSettings || showFullscreenEpisodesSelector
        || showDubsList;
}

// The full-screen episode selector is left out on purpose of this test, so the controls may be
// shown together with it.
bool PlayerInterfaceProvider::canShowPlayerControls() const
{
    return !(showPlayerSettings || showCastMenu || showAnimeEnhancementSettings || showDubsList);
}

// A lock blocks gestures only when gesturesInLockedPlayer is off; an overlay tested here blocks
// them in either case.
bool PlayerInterfaceProvider::allowGestures() const
{
    const bool overlay = showPlayerSettings || showCastMenu || showAnimeEnhancementSettings || showFullscreenEpisodesSelector;
    return !overlay && (!isLocked || gesturesInLockedPlayer);
}

void PlayerInterfaceProvider::togglePlayerInterface(std::optional<bool> val)
{
    // Read before any flag changes, so an unlinked player throws with the state untouched.
    const bool playing = isPlaying();
    cancelHideTimer();
    showPlayerInterface = val.value_or(!showPlayerInterface);
    if (playing)
        resetHideTimer();
    // The flag is already false here, so the resetHideTimer() inside the slider toggles returns
    // without starting a timer for hidden controls.
    if (!showPlayerInterface) {
        if (showSpeedSlider)
            toggleSpeedSlider(false);
        if (showVolumeSlider)
            toggleVolumeSlider(false);
    }
    notifyListeners();
}

// Each pointer move during playback restarts the full period, but listeners are told only when the
// controls were hidden, which spares them a notification per move.
void PlayerInterfaceProvider::showPlayerInterfaceOnPointerHover()
{
    const bool wasHidden = !showPlayerInterface;
    showPlayerInterface = true;
    if (isPlaying())
        resetHideTimer();
    if (wasHidden)
        notifyListeners();
}

void PlayerInterfaceProvider::resetHideTimer()
{
    // Cancelling comes before the test, so a state that forbids hiding also drops a timer started
    // earlier.
    cancelHideTimer();
    if (showPlayerSettings || showAnimeEnhancementSettings || showFullscreenEpisodesSelector || !isPlaying()
        || !showPlayerInterface)
        return;
    hideTimer_ = Clock::instance().schedule(kHideControlsMs, this, [this] { onHideTimer(); });
}

void PlayerInterfaceProvider::cancelHideTimer()
{
    if (hideTimer_)
        hideTimer_->cancel();
    hideTimer_.reset();
}

// With the volume slider open during playback, the slider closes at 3 s and the controls hide at 6
// s. If playback has stopped by the first expiry, no second period starts and the controls stay.
void PlayerInterfaceProvider::onHideTimer()
{
    hideTimer_.reset();
    // An open slider costs one more period: the first expiry closes it, the next hides the controls.
    if (showSpeedSlider || showVolumeSlider) {
        if (showSpeedSlider)
            showSpeedSlider = false;
        else
            showVolumeSlider = false;
        if (isPlaying())
            resetHideTimer();
        notifyListeners();
        return;
    }
    showPlayerInterface = false;
    notifyListeners();
}

void PlayerInterfaceProvider::toggleSpeedSlider(std::optional<bool> val)
{
    showSpeedSlider = val.value_or(!showSpeedSlider);
    // Opening closes the other slider, which keeps at most one open; closing leaves the other flag
    // alone.
    if (showSpeedSlider)
        showVolumeSlider = false;
    notifyListeners();
    resetHideTimer();
}

void PlayerInterfaceProvider::toggleVolumeSlider(std::optional<bool> val)
{
    showVolumeSlider = val.value_or(!showVolumeSlider);
    if (showVolumeSlider)
        showSpeedSlider = false;
    notifyListeners();
    resetHideTimer();
}

// Returns whether a slider was closed, so a caller can tell if its request was used up here.
bool PlayerInterfaceProvider::closeOpenSlider()
{
    if (showSpeedSlider) {
        toggleSpeedSlider(false);
        return true;
    }
    if (showVolumeSlider) {
        toggleVolumeSlider(false);
        return true;
    }
    return false;
}

void PlayerInterfaceProvider::togglePlayerSettings(std::optional<bool> val)
{
    showPlayerSettings = val.value_or(!showPlayerSettings);
    if (showPlayerSettings) {
        showAnimeEnhancementSettings = false;
        showCastMenu = false;
        showFullscreenEpisodesSelector = false;
        showDubsList = false;
        showSpeedSlider = false;
        showVolumeSlider = false;
        cancelHideTimer();
    } else {
        // The enhancement panel lives inside the settings, so it cannot stay open without them.
        showAnimeEnhancementSettings = false;
    }
    // The settings flag is already set, so when opening, the timer reset inside this call starts
    // nothing. Closing also brings hidden controls back, and then the timer does start during
    // playback.
    if (!showPlayerInterface)
        togglePlayerInterface(true);
    notifyListeners();
}

void PlayerInterfaceProvider::toggleAnimeEnhancementSettings(bool open)
{
    // An open request that the player cannot honour acts as a close, and notifies only if the
    // panel was open.
    if (open && !canConfigureAnimeEnhancement()) {
        if (showAnimeEnhancementSettings) {
            showAnimeEnhancementSettings = false;
            notifyListeners();
        }
        return;
    }
    showAnimeEnhancementSettings = open;
    if (open) {
        // The panel needs the settings open beneath it. Closing does not clear this flag, so the
        // user returns to the settings.
        showPlayerSettings = true;
        showCastMenu = false;
        showFullscreenEpisodesSelector = false;
        showDubsList = false;
        showSpeedSlider = false;
        showVolumeSlider = false;
        cancelHideTimer();
        if (!showPlayerInterface)
            togglePlayerInterface(true);
    }
    notifyListeners();
}

void PlayerInterfaceProvider::toggleCastMenu(std::optional<bool> val)
{
    showCastMenu = val.value_or(!showCastMenu);
    if (showCastMenu) {
        showAnimeEnhancementSettings = false;
        showFullscreenEpisodesSelector = false;
    }
    if (!showPlayerInterface)
        togglePlayerInterface(true);
    notifyListeners();
}

// The shown argument refers to one of the list flags. It is flipped after the closing calls, which
// is sound because togglePlayerSettings(false) leaves both list flags alone. Listeners hear three
// notifications, or four when the controls were hidden and had to be brought back.
void PlayerInterfaceProvider::toggleSideList(bool& shown, std::optional<bool> val)
{
    togglePlayerSettings(false);
    toggleAnimeEnhancementSettings(false);
    showFullscreenEpisodesSelector = false;
    shown = val.value_or(!shown);
    notifyListeners();
}

void PlayerInterfaceProvider::toggleDubsList(std::optional<bool> val)
{
    toggleSideList(showDubsList, val);
}

void PlayerInterfaceProvider::toggleTrailersList(std::optional<bool> val)
{
    toggleSideList(showTrailersList, val);
}

// The dub list and enhancement panel close even when the episode count keeps the selector shut.
void PlayerInterfaceProvider::toggleFullscreenEpisodesSelector(std::optional<bool> val)
{
    showDubsList = false;
    showAnimeEnhancementSettings = false;
    // A one-episode list never opens the selector, but an open selector can always be closed.
    if (episodeCount() != 1 || showFullscreenEpisodesSelector)
        showFullscreenEpisodesSelector = val.value_or(!showFullscreenEpisodesSelector);
    if (showFullscreenEpisodesSelector)
        cancelHideTimer();
    else
        resetHideTimer();
    notifyListeners();
}

// Closes and never opens, despite its name. Unlike toggleFullscreenEpisodesSelector(false), it
// neither reads the episode count nor restarts the hide timer.
void PlayerInterfaceProvider::toggleEpisodesSelector()
{
    showDubsList = false;
    showAnimeEnhancementSettings = false;
    showFullscreenEpisodesSelector = false;
    notifyListeners();
}

void PlayerInterfaceProvider::toggleLock(std::optional<bool> val)
{
    // Runs in every case, so the selector closes even when the lock itself does not change.
    toggleFullscreenEpisodesSelector(false);
    if (val) {
        isLocked = *val;
        notifyListeners();
        return;
    }
    if (showPlayerSettings || showCastMenu || showAnimeEnhancementSettings)
        return;
    // Without a value, the lock flips only while the controls are visible. With them hidden, the
    // first call just shows them and a second one changes the lock.
    if (showPlayerInterface) {
        isLocked = !isLocked;
        notifyListeners();
    } else {
        togglePlayerInterface();
    }
}

// Closes the first open overlay in a fixed order, so repeated calls peel them off one by one;
// false means nothing was closed. Settings come first and take the enhancement panel with them, so
// one call closes both.
bool PlayerInterfaceProvider::closeActiveOverlay(bool includeDubsSelector)
{
    if (showPlayerSettings) {
        togglePlayerSettings(false);
        return true;
    }
    if (showCastMenu) {
        toggleCastMenu(false);
        return true;
    }
    if (showAnimeEnhancementSettings) {
        toggleAnimeEnhancementSettings(false);
        return true;
    }
    if (includeDubsSelector && showDubsList) {
        toggleDubsList(false);
        return true;
    }
    if (showFullscreenEpisodesSelector) {
        toggleFullscreenEpisodesSelector(false);
        return true;
    }
    return false;
}

void PlayerInterfaceProvider::updateScrubPreview(std::chrono::milliseconds position)
{
    // Clamped before the comparison, so -250 ms followed by -100 ms is 0 both times and notifies
    // once.
    if (position.count() < 0)
        position = std::chrono::milliseconds(0);
    if (isScrubPreviewActive && scrubPreviewPosition == position)
        return;
    isScrubPreviewActive = true;
    scrubPreviewPosition = position;
    notifyListeners();
}

void PlayerInterfaceProvider::clearScrubPreview()
{
    // Clearing an inactive preview stays silent, so callers may do it repeatedly.
    if (!isScrubPreviewActive && !scrubPreviewPosition)
        return;
    isScrubPreviewActive = false;
    scrubPreviewPosition.reset();
    notifyListeners();
}

void PlayerInterfaceProvider::dispose()
{
    cancelHideTimer();
    // Drops every receiver of the changed signal while the object itself lives on, so later
    // toggles reach no listener.
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

DubsPlayerInterfaceHooks dubsPlayerInterfaceHooks(PlayerInterfaceProvider* playerInterface)
{
    QPointer<PlayerInterfaceProvider> ui(playerInterface);
    DubsPlayerInterfaceHooks hooks;
    // Goes through toggleSideList(), so it also closes the settings and the episode selector, and
    // shows hidden controls.
    hooks.closeDubsList = [ui] {
        if (ui)
            ui->toggleDubsList(false);
    };
    hooks.closeEpisodesSelector = [ui] {
        if (ui)
            ui->toggleEpisodesSelector();
    };
    return hooks;
}
