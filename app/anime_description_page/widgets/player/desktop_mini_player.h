#pragma once
// The title page's content while the main window is the mini player (a borderless, always-on-top
// 480 × 270 window): the video, controls that appear while the pointer is over the window, a thin
// progress bar along the bottom edge, and eight resize handles around the edges. The runner moves
// and resizes the window while the left button is held; this content only starts that.
//
// Every press with the left button alone, wherever it lands except on a resize handle (controls
// included), starts a window drag; a second such press less than 400 ms after the first leaves
// the mini player instead. The controls show on pointer entry and movement and hide 2 s after the
// last movement, or at once when the pointer leaves.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "anime_description_page/widgets/player/player_page_holders.h"
#include "utils/clock.h"

class QGraphicsOpacityEffect;
class KitAnimationController;
class QVariantAnimation;
class PlayerEngineWatch;

// A handle along an edge or at a corner; a left press asks the runner to resize from there.
class MiniPlayerResizeHandle : public QWidget {
    Q_OBJECT
public:
    MiniPlayerResizeHandle(int edgeMask, QWidget* parent);
    int edgeMask() const { return mask_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int mask_;
};

// The thin bar along the bottom edge: 3 pixels, 6 while the controls are shown (it changes over
// kAnimationMs on the frame clock, at once while it cannot be seen); a press on it
// seeks while the controls are shown and the episode has a duration. Its press area reaches above
// the bottom resize handle, which covers the bar's own strip.
class MiniPlayerProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThin = 3;
    static constexpr int kThick = 6;
    static constexpr int kHitHeight = 16;
    static constexpr int kAnimationMs = 150;

    MiniPlayerProgressBar(PlayerPageHolders holders, QWidget* parent);
    void setControlsShown(bool shown);
    double filledFraction() const;
    double barHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncCursor();
    qint64 durationMs() const;

    PlayerPageHolders holders_;
    PlayerEngineWatch* watch_ = nullptr;
    KitAnimationController* height_;
    bool shown_ = false;
};

class DesktopMiniPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleThickness = 6;
    static constexpr qint64 kHideControlsMs = 2000;
    static constexpr qint64 kDoublePressMs = 400;
    static constexpr int kFadeMs = 150;
    static constexpr int kSeekSeconds = 10;
    static constexpr int kIconSize = 28;
    static constexpr int kPlayIconSize = 40;
    static constexpr int kCloseIconSize = 20;
    static constexpr int kCloseInset = 4;

    explicit DesktopMiniPlayer(PlayerPageHolders holders, QWidget* parent = nullptr);
    ~DesktopMiniPlayer() override;

    // ---- formulas ----
    // The edge masks of the eight handles: left, right, top, bottom, then the corners.
    static const QList<int>& handleMasks();
    // Where the handle of `edgeMask` sits in a window of `size`; empty for an unknown mask.
    static QRect handleRect(int edgeMask, QSize size);
    static Qt::CursorShape handleCursor(int edgeMask);
    // The filled part of the bar: position over duration, clamped to 0..1; 0 without a duration.
    static double filledFraction(qint64 positionMs, qint64 durationMs);
    // The seek target of a press at `x` on a bar `width` wide; nothing without a duration or width.
    static std::optional<qint64> seekTargetMs(qint64 durationMs, double x, double width);

    bool controlsShown() const { return controlsShown_; }
    bool hasHideTimer() const { return hideTimer_ && hideTimer_->isActive(); }
    MiniPlayerProgressBar* progressBar() const { return bar_; }
    MiniPlayerResizeHandle* handle(int edgeMask) const;
    QWidget* controlsLayer() const { return controls_; }
    QWidget* playPauseButton() const { return playPause_; }
    QWidget* returnButton() const { return return_; }

    // Pointer over the window: shows the controls and restarts the 2 s hide timer.
    void showControls();
    void hideControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onPress(const QMouseEvent& event);
    void setControlsShown(bool shown);
    void layoutLayers();

    PlayerPageHolders holders_;
    QWidget* frame_ = nullptr;
    QWidget* controls_ = nullptr;
    QGraphicsOpacityEffect* controlsEffect_ = nullptr;
    QVariantAnimation* controlsFade_ = nullptr;
    QWidget* playPause_ = nullptr;
    QWidget* return_ = nullptr;
    QWidget* centre_ = nullptr;
    MiniPlayerProgressBar* bar_ = nullptr;
    QList<MiniPlayerResizeHandle*> handles_;
    bool controlsShown_ = false;
    ClockTimerHandle hideTimer_;
    std::optional<qint64> lastPrimaryPressMs_;
    // The press last seen (a press travels up through several widgets).
    struct PressKey {
        quint64 timestamp = 0;
        QPointF global;
        Qt::MouseButton button = Qt::NoButton;
        bool operator==(const PressKey&) const = default;
    };
    std::optional<PressKey> lastPress_;
};
