#pragma once
// The engine's picture in the player: the engine's video surface laid out by the picture's aspect
// ratio (a ratio that is not a positive number counts as 16:9): centred at that ratio outside full
// screen; in full screen by the stretch mode: fill (2) the whole box, distorted; cover (3) a box of
// the full width and matching height scaled to cover, the overflow cut; contain (1) and any other
// value centred at the ratio. An engine with its own full-screen layout fills a black box. While
// the engine's native picture-in-picture is active a black box with the preview and a centred
// picture-in-picture icon covers it; before playback has started, when the current episode has a
// preview, the preview lies on top.
//
// The surface comes from the player state's `buildPlayerView` and is built again when the state
// replaces its engine. Aspect-ratio and picture-in-picture changes relayout only this frame.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class PlayerEpisodePreview;

class PlayerFrame : public QWidget {
public:
    static constexpr double kDefaultAspect = 16.0 / 9.0;
    static constexpr int kPipIcon = 44;
    static constexpr double kPipIconOpacity = 0.7;

    // `expand`: the frame fills the remaining space of the row it stands in.
    PlayerFrame(PlayerHolders holders, bool expand, QWidget* parent = nullptr);

    // The rectangle of the engine's surface inside a frame of `box` (may reach outside it: cover).
    static QRectF surfaceRect(const QSizeF& box, double aspectRatio, bool fullscreen, bool nativeFullscreenLayout,
                              int stretchMode);

    QWidget* surface() const { return surface_; }
    bool showsPreview() const;
    bool showsNativePipBox() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildSurface(QObject* context);
    void relayout();

    PlayerHolders holders_;
    QPointer<QWidget> surface_;
    PlayerEpisodePreview* preview_;
    QWidget* pipBox_;
    PlayerEpisodePreview* pipPreview_;
    PlayerEngineWatch* watch_ = nullptr;
};
