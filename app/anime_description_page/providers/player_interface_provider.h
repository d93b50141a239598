#pragma once
// The player's chrome on one page: whether the controls are shown, whether the interface is
// locked, which panel or list is open over the video (settings, enhancement settings, cast menu,
// dub list, trailer list, full-screen episode selector), whether the speed or volume slider is
// open, the scrub preview position, and the one-shot timer that hides the controls after 3 s of
// playback.
//
// One per page that shows a player, created with the page's holders and disposed after the video
// player state. The page links it once to its video player state and its dubs state; reading
// through a link that is not set, or setting one twice, throws std::logic_error. From those it
// reads only `isPlaying`, `canConfigureAnimeEnhancement` and the episode count.
//
// Toggles take an optional value: given, the flag is set to it; absent, the flag is flipped.
// Invariants: at most one slider is open; opening the settings panel closes every other overlay
// and both sliders; hiding the controls closes both sliders.
#include <QPointer>
#include <chrono>
#include <optional>

#include "utils/change_notifier.h"
#include "utils/clock.h"

class DubsProvider;
class VideoPlayerProvider;
struct DubsPlayerInterfaceHooks;

class PlayerInterfaceProvider : public ChangeNotifier {
public:
    static constexpr qint64 kHideControlsMs = 3000;

    explicit PlayerInterfaceProvider(QObject* parent = nullptr);
    ~PlayerInterfaceProvider() override;

    void setVideoPlayerProvider(VideoPlayerProvider* player);
    void setDubsProvider(DubsProvider* dubs);

    // ---- state ---------------------------------------------------------------------------------
    bool showPlayerInterface = true;
    bool isLocked = false;
    bool showPlayerSettings = false;
    bool showTrailersList = false;
    bool showCastMenu = false;
    bool showAnimeEnhancementSettings = false;
    bool gesturesInLockedPlayer = true; // copied from the preference at construction
    bool showDubsList = false;
    bool showFullscreenEpisodesSelector = false;
    bool showSpeedSlider = false;
    bool showVolumeSlider = false;
    std::optional<std::chrono::milliseconds> scrubPreviewPosition;
    bool isScrubPreviewActive = false;
    bool hasHideTimer() const { return hideTimer_ && hideTimer_->isActive(); }

    bool hasSettingsOrEpisodesOverlay() const { return showPlayerSettings || showAnimeEnhancementSettings; }
    bool hasAnyOverlay() const;
    bool canShowPlayerControls() const;
    bool canShowPlayerControlsWithoutEpisodeSelector() const { return canShowPlayerControls(); }
    bool allowGestures() const;

    // ---- operations ----------------------------------------------------------------------------
    void togglePlayerInterface(std::optional<bool> val = std::nullopt);
    void showPlayerInterfaceOnPointerHover();
    void resetHideTimer();
    void cancelHideTimer();
    void toggleSpeedSlider(std::optional<bool> val = std::nullopt);
    void toggleVolumeSlider(std::optional<bool> val = std::nullopt);
    bool closeOpenSlider();
    void togglePlayerSettings(std::optional<bool> val = std::nullopt);
    void toggleAnimeEnhancementSettings(bool open);
    void toggleCastMenu(std::optional<bool> val = std::nullopt);
    void toggleDubsList(std::optional<bool> val = std::nullopt);
    void toggleTrailersList(std::optional<bool> val = std::nullopt);
    void toggleFullscreenEpisodesSelector(std::optional<bool> val = std::nullopt);
    void toggleEpisodesSelector();
    void toggleLock(std::optional<bool> val = std::nullopt);
    bool closeActiveOverlay(bool includeDubsSelector = false);
    void updateScrubPreview(std::chrono::milliseconds position);
    void clearScrubPreview();
    void dispose();

private:
    // The dub and trailer lists: settings, enhancement panel and episode selector close first.
    void toggleSideList(bool& shown, std::optional<bool> val);
    bool isPlaying() const;
    bool canConfigureAnimeEnhancement() const;
    qsizetype episodeCount() const;
    void onHideTimer();

    QPointer<VideoPlayerProvider> player_;
    QPointer<DubsProvider> dubs_;
    bool playerLinked_ = false;
    bool dubsLinked_ = false;
    ClockTimerHandle hideTimer_;
};

// The dub state's hooks bound to `playerInterface` (closing the dub list, closing the episode
// overlays); they do nothing once it is gone.
DubsPlayerInterfaceHooks dubsPlayerInterfaceHooks(PlayerInterfaceProvider* playerInterface);
