#pragma once
// The player's waiting views, each a black box with a thin line at the top and the bottom and the
// preview filling it, the buffering dots in the middle and the placeholder controls over it.
//
// VideoPlayerLoader: while the engine is not initialised. A tap on the preview closes the settings
// panel, the enhancement view, the full-screen episode selector and the dub list. Controls: the
// bottom bar and the volume cluster when the controls may show, the settings cluster while the dub
// list is closed.
//
// KodikPlayerPreloader: before the Kodik links of an internal Kodik episode are loaded
// (`awaitingKodikLinks` true) and while an AnimeVost source is resolved (false). A tap on the
// preview closes the first open overlay (not the dub list); when nothing was closed and links are
// awaited it starts the Kodik load at the player state's pending start position. A double tap, only
// while gestures are allowed, toggles the full-screen page. Controls, while neither the settings
// panel nor the enhancement view is open: the bottom bar, the volume cluster and the continue chip
// (in its preloader form when links are awaited); the settings cluster while the dub list is closed.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "anime_description_page/widgets/player/player_page_holders.h"

class ContinueWatchButton;
class PlayerControlsLayer;
class PlayerEpisodePreview;
class PlayerTapZone;

// The shared frame of the waiting views.
class PlayerWaitingView : public QWidget {
public:
    static constexpr double kLineWidth = 0.5;
    static constexpr double kLineOpacity = 0.2;

    PlayerWaitingView(PlayerPageHolders holders, QWidget* parent);
    PlayerTapZone* previewArea() const { return area_; }
    PlayerEpisodePreview* preview() const { return preview_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Sets which controls show; called on every notification of the holders.
    virtual void refresh() = 0;
    void watchHolders();
    // The settings cluster in placeholder mode (with the cast segment when the page casts).
    QWidget* settingsButton(const PlayerHolders& controls);
    // The bottom bar in placeholder mode, with the full-screen button at its end.
    QWidget* bottomBar(const PlayerHolders& controls);
    void keepSwitcher(bool wanted);

    PlayerPageHolders holders_;
    PlayerEpisodePreview* preview_;
    PlayerTapZone* area_;
    PlayerControlsLayer* layer_;
    QWidget* bottomBar_ = nullptr;
    QWidget* mute_ = nullptr;
    QWidget* settings_ = nullptr;
    QPointer<QWidget> switcher_; // the episode switcher's placeholder form, while it may show
};

class VideoPlayerLoader : public PlayerWaitingView {
public:
    VideoPlayerLoader(PlayerPageHolders holders, QWidget* parent = nullptr);

protected:
    void refresh() override;
};

class KodikPlayerPreloader : public PlayerWaitingView {
public:
    KodikPlayerPreloader(PlayerPageHolders holders, bool awaitingKodikLinks, std::function<void()> toggleFullscreen,
                         QWidget* parent = nullptr);
    bool awaitingKodikLinks() const { return awaiting_; }
    ContinueWatchButton* continueButton() const { return continue_; }

protected:
    void refresh() override;

private:
    void onPreviewTap();

    bool awaiting_;
    ContinueWatchButton* continue_;
};
