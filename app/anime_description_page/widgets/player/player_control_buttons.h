#pragma once
// The small controls over the in-app video: the play/pause button, the position and duration
// read-outs, the change-source button of a broken episode, the divider between grouped segments,
// the badge of a hold gesture's temporary speed, and the buffering dots.
//
// They are views of the page's holders (video player state, player interface state, dubs state)
// and keep almost no state of their own. A tap on a control while the controls are hidden only
// shows the controls. The position, duration and buffering read-outs follow the engine's notifiers
// themselves: a position tick repaints only them and never relayouts the control layer.
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class KitAnimationController;
class QVariantAnimation;
class ShownWatcher;

// Wide windows (not the small size class) get the larger sizes.
namespace PlayerControlSizes {
bool isWide(const QWidget* widget);
} // namespace PlayerControlSizes

// A control that takes taps: a press and release inside it.
class PlayerTapControl : public QWidget {
public:
    explicit PlayerTapControl(PlayerHolders holders, QWidget* parent = nullptr);

protected:
    // Called on a completed tap.
    virtual void onTap() = 0;
    bool controlsShown() const;
    // The controls appear (togglePlayerInterface with true).
    void showControls();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Sizes follow the window's size class: a control moved to another window (the full-screen
    // page) or shown there asks its layout again.
    bool event(QEvent* event) override;

    PlayerHolders holders_;

private:
    bool pressed_ = false;
};

class PlayPauseButton : public PlayerTapControl {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    static constexpr int kIconWide = 30;
    static constexpr int kIconSmall = 24;

    PlayPauseButton(PlayerHolders holders, bool isPlaceholder, QWidget* parent = nullptr);

    // 0 shows the play glyph, 1 the pause glyph.
    double glyphProgress() const;
    QSize sizeHint() const override;

protected:
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncPlaying();

    bool isPlaceholder_;
    bool lastPlaying_ = false;
    QVariantAnimation* animation_;
};

class PositionWidget : public PlayerTapControl {
    Q_OBJECT
public:
    static constexpr int kTextWide = 16;
    static constexpr int kTextSmall = 14;

    PositionWidget(PlayerHolders holders, bool isPlaceholder, QWidget* parent = nullptr);

    // The text that reserves the read-out's width: "00:00" under one hour, else "0:00:00".
    static QString widthTemplate(std::chrono::milliseconds displayDuration);
    QString text() const;
    QString reservedTemplate() const { return template_; }
    QSize sizeHint() const override;

protected:
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    bool isPlaceholder_;
    QString text_;
    QString template_;
    PlayerEngineWatch* watch_ = nullptr;
};

class DurationWidget : public PlayerTapControl {
    Q_OBJECT
public:
    DurationWidget(PlayerHolders holders, QWidget* parent = nullptr);

    // The full-screen toggle of the page's title (set by the view that hosts the bar).
    std::function<void()> onToggleFullscreen;
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString text_;
    PlayerEngineWatch* watch_ = nullptr;
};

class ChangeSourceButton : public PlayerTapControl {
    Q_OBJECT
public:
    static constexpr const char* kText = "Сменить источник";

    explicit ChangeSourceButton(PlayerHolders holders, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;
};

// A vertical line one pixel wide and 20 tall, centred in a translucent box of the given height.
class PlayerButtonsDivider : public QWidget {
public:
    static constexpr int kLineHeight = 20;

    explicit PlayerButtonsDivider(double height, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
};

// The speed icon followed by the label of a hold gesture's speed ("1.5x", "2x").
class PlaybackSpeedWidget : public QWidget {
public:
    static constexpr int kIconLarge = 32;
    static constexpr int kIconSmall = 26;
    static constexpr int kTextLarge = 22;
    static constexpr int kTextSmall = 18;

    PlaybackSpeedWidget(QString label, bool isLarge, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool isLarge_;
};

// Three white dots, one at a time hopping up, while the player is loading or buffering. A hop
// rises over kDurationMs (ease-out quad) and falls back over as long with a bounce, on the frame
// clock; then the next dot hops. While the dots cannot be seen nothing hops and every dot rests.
// The dots repaint their own rectangle only, at most once every kRepaintIntervalMs: they may stand
// for minutes over the GL video surface, where every repaint of the window costs a composition of
// the whole window.
class PlayerBufferingAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotSize = 10;
    static constexpr int kSpacing = 5;
    static constexpr int kDurationMs = 300;
    static constexpr int kHop = 12;
    // About 12 frames a second: the hop still reads as a hop.
    static constexpr qint64 kRepaintIntervalMs = 80;

    // What decides whether the dots are due.
    struct Inputs {
        bool dubsLoading = false;
        bool loadingKodikLinks = false;
        bool engineBuffering = false;
        bool playing = false;
        bool hasStarted = false;
        std::optional<std::chrono::microseconds> duration;
        std::chrono::microseconds position{0};
        bool controlsShown = true;
        bool initialized = false;
        bool internalKodik = false;
    };
    static bool isDue(const Inputs& in);

    explicit PlayerBufferingAnimation(PlayerHolders holders, QWidget* parent = nullptr);
    // Runs whatever the engine says (the web player shows the dots while its page loads).
    void setAlwaysDue(bool always);

    bool due() const { return due_; }
    bool running() const { return running_; }
    int activeDot() const { return activeDot_; }
    // How far the active dot is up, in pixels (0 at rest, kHop at the top).
    double hopOffset() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs currentInputs() const;
    void recompute();
    void startAnimationIfNeeded();
    // A step of the hop: repaints when the last repaint is kRepaintIntervalMs old.
    void onHopStep();

    PlayerHolders holders_;
    PlayerEngineWatch* watch_ = nullptr;
    KitAnimationController* controller_;
    ShownWatcher* shown_;
    bool due_ = false;
    bool alwaysDue_ = false;
    bool running_ = false;
    int activeDot_ = 0;
    qint64 lastRepaintMs_ = -1;
};
