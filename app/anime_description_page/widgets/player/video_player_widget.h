#pragma once
// The rectangle that plays an episode or trailer wherever the player is shown: the title page's
// player section, the full-page player body, the full-screen page, the mini player and, as its
// picture-in-picture form (`isPip`), the in-app floating player.
//
// What it shows, first match: the broken-episode view when the current episode has no usable
// quality link (not for local files; also over the web player); the web player for a type that is
// not played in the app; the Kodik preloader while an internal Kodik episode's links are not loaded
// (awaiting them) or while an AnimeVost source is resolved; otherwise the engine view.
//
// The engine view, bottom to top: black with the engine's frame; the loading view while the engine
// is not initialised (and nothing else); nothing more while casting to a connected device;
// otherwise the three tap zones (absent while the full-screen episode selector or the dub list is
// open), the controls and the picture-in-picture form's two buttons.
//
// Tap zones: left, middle and right at 2:3:2 of the width, leaving out a band of 64 (wide window)
// or 48 at the top and bottom; only the middle one in the picture-in-picture form. Taps always
// work; double taps and holds only while the interface state allows gestures.
//   left   tap: side tap | double: back 5 s (10 s once the offset is −10 or less), only past 0 and
//          after playback started | hold while playing: speed ×2 with the badge "2x"
//   middle tap: middle tap (pip: show/hide controls) | double: full-screen page (pip: none) |
//          hold: pause at the start, resume at the end
//   right  tap: side tap | double: forward 10 s | hold while playing: speed ×1.5 with "1.5x"
// A hold's release restores the speed and removes the badge, whatever happened at its start.
//
// Feedback badges (showTooltip) sit in an entry over the player's rectangle in the window, above
// the centre; the video player state holds the entry through `removeTooltipOverlay`, so it outlives
// a rebuild of this view. The entry goes when the state hides it, when the state is disposed or
// destroyed, and when this view is hidden or destroyed (the page leaves), so no badge is left over
// another page.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "anime_description_page/models/episode_quality.h"
#include "anime_description_page/widgets/player/player_controls_layer.h"
#include "anime_description_page/widgets/player/player_frame.h"
#include "anime_description_page/widgets/player/player_page_holders.h"
#include "anime_description_page/widgets/player/player_tap_zone.h"
#include "anime_description_page/widgets/player/video_player_loader.h"

class VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoneBandWide = 64;
    static constexpr int kZoneBandSmall = 48;
    static constexpr int kSideZoneFlex = 2;
    static constexpr int kMiddleZoneFlex = 3;
    static constexpr int kSeekBackSeconds = 5;
    static constexpr int kSeekBackFarSeconds = 10;
    static constexpr int kSeekBackFarFromOffset = -10;
    static constexpr int kSeekForwardSeconds = 10;
    static constexpr double kLeftHoldFactor = 2.0;
    static constexpr double kRightHoldFactor = 1.5;
    static constexpr int kBadgeBottomFullscreenWide = 170;
    static constexpr int kBadgeBottom = 100;
    static constexpr const char* kTooltipOverlayName = "playerTooltipOverlay";

    enum class View { none, brokenEpisode, webPlayer, kodikPreloader, animeVostPreloader, engine };
    enum class EngineLayers { loading, casting, full };

    struct ViewInputs {
        std::optional<PlayerType> playerType;
        bool hasEpisode = false;
        bool episodeBroken = false;
        // The newest start failed for good (VideoPlayerProvider::startFailed).
        bool startFailed = false;
        bool kodikLinksReady = false;
        bool resolvingAnimeVostSource = false;
    };
    static View chooseView(const ViewInputs& in);
    static EngineLayers chooseEngineLayers(bool initialized, bool castDeviceConnected);
    // internal, internalKodik, internalYoutube and localFile play in the app.
    static bool isInAppType(std::optional<PlayerType> type);
    // The zones' rectangles in a player of `size`: left, middle, right (only the middle one in the
    // picture-in-picture form, as wide as the player).
    static QList<QRect> tapZoneRects(const QSize& size, bool wide, bool isPip);

    // Shows `badge` over `context`'s rectangle in its window, replacing the state's previous badge.
    static void showTooltip(QWidget* badge, QWidget* context, VideoPlayerProvider* player);
    // The badge entry shown in `window` (null when none).
    static QWidget* tooltipOverlayIn(QWidget* window);

    explicit VideoPlayerWidget(PlayerPageHolders holders, bool isPip = false, QWidget* parent = nullptr);
    ~VideoPlayerWidget() override;

    const PlayerPageHolders& holders() const { return holders_; }
    bool isPip() const { return isPip_; }

    View view() const { return view_; }
    EngineLayers engineLayers() const { return layers_; }
    // The widget of the current view (null before the holders exist).
    QWidget* currentView() const { return current_; }
    // Engine view parts (null in other views or when absent).
    PlayerFrame* frame() const { return frame_; }
    PlayerTapZone* leftZone() const { return left_; }
    PlayerTapZone* middleZone() const { return middle_; }
    PlayerTapZone* rightZone() const { return right_; }
    bool tapZonesShown() const;
    QWidget* bottomBar() const { return bottomBar_; }
    QWidget* muteCluster() const { return mute_; }
    QWidget* settingsButton() const { return settings_; }
    QWidget* skipButton() const { return skip_; }
    QWidget* continueButton() const { return continue_; }
    // The floating form's play/pause and close buttons (null in the other forms).
    QWidget* pipPlayPauseButton() const { return pipPlayPause_; }
    QWidget* pipCloseButton() const { return pipClose_; }
    QWidget* episodeSwitcher() const { return switcher_; }
    QWidget* episodeDismissLayer() const { return dismissLayer_; }
    QWidget* castMenu() const { return castMenu_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void refresh();
    void rebuild(View view);
    void buildEngineView();
    void refreshEngineView();
    void layoutEngineView();
    void clearEngineParts();
    bool wide() const;
    void toggleFullscreen();
    void showPointerHover();
    // Gesture actions.
    void seekBy(int seconds);
    void seekBack();
    void holdSpeed(double factor, const QString& label);
    void releaseSpeed();
    void removeOwnBadge();

    PlayerPageHolders holders_;
    bool isPip_;
    View view_ = View::none;
    EngineLayers layers_ = EngineLayers::loading;
    QPointer<QWidget> current_;

    QPointer<PlayerFrame> frame_;
    QPointer<VideoPlayerLoader> loader_;
    QPointer<PlayerTapZone> left_;
    QPointer<PlayerTapZone> middle_;
    QPointer<PlayerTapZone> right_;
    QPointer<QWidget> skip_;
    QPointer<QWidget> continue_;
    QPointer<QWidget> bottomBar_;
    QPointer<QWidget> mute_;
    QPointer<QWidget> buffering_;
    QPointer<QWidget> settings_;
    QPointer<QWidget> pipPlayPause_;
    QPointer<QWidget> pipClose_;
    QPointer<QWidget> switcher_;
    QPointer<QWidget> dismissLayer_;
    QPointer<QWidget> castMenu_;
    QPointer<PlayerControlsLayer> layer_;
    bool autoFocused_ = false;
};
