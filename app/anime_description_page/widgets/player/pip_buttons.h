#pragma once
// The two controls of the in-app floating player (the player view's picture-in-picture form):
// the play/pause button in the middle and the close button in the top-right corner. Both are
// visible while the player controls are shown and fade out with them (250 ms), but keep taking
// taps: a tap on the play/pause button while the controls are hidden only shows them; the close
// button closes the floating player either way. Each keeps itself in its place in the parent it
// is given (centred; the close icon 8 pixels from the top and right edges).
#include <QWidget>

#include "anime_description_page/widgets/player/player_control_buttons.h"
#include "anime_description_page/widgets/player/player_page_holders.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

// Fades with the controls and follows its parent's size.
class PipControl : public PlayerTapControl {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 250;

    explicit PipControl(PlayerPageHolders holders, QWidget* parent);
    // 0 hidden … 1 shown.
    double opacity() const;

protected:
    // Where the control sits in a parent of `size`.
    virtual QRect placeIn(QSize size) const = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void place();

    PlayerPageHolders pageHolders_;

private:
    void syncShown();

    QGraphicsOpacityEffect* effect_;
    QVariantAnimation* fade_;
    bool shown_ = true;
};

class PipPlayPauseButton : public PipControl {
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;
    static constexpr int kAnimationMs = 200;
    static constexpr int kTapSize = 56;

    explicit PipPlayPauseButton(PlayerPageHolders holders, QWidget* parent);
    // 0 shows the play glyph, 1 the pause glyph.
    double glyphProgress() const;

protected:
    QRect placeIn(QSize size) const override;
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncPlaying();

    bool lastPlaying_ = false;
    QVariantAnimation* animation_;
};

class PipCloseButton : public PipControl {
    Q_OBJECT
public:
    static constexpr int kIconSize = 24;
    static constexpr int kMargin = 8;
    static constexpr int kTapSize = 32;

    explicit PipCloseButton(PlayerPageHolders holders, QWidget* parent);

protected:
    QRect placeIn(QSize size) const override;
    void onTap() override;
    void paintEvent(QPaintEvent* event) override;
};
