#pragma once
// The chip "Продолжить просмотр" at the bottom centre of the player: it offers to continue the
// current episode from where the user stopped. Hidden when there is no current episode, after the
// user dismissed it, when the episode has no watch status or was finished, once playback has
// started, and while the player is not initialised (unless it stands in the Kodik preloader).
// A tap dismisses it and then continues: in the preloader by loading the Kodik links at the stored
// position, otherwise by seeking the open player to it. A swipe from the start side towards the
// end side dismisses it for as long as the chip exists. Its text is 18 on a wide window and 16
// otherwise, and grows or shrinks over kTextSizeMs on the frame clock when the window crosses the
// wide size (at once while the chip cannot be seen). Where the chip stands is the controls layer's.
#include <QWidget>
#include <optional>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class KitAnimationController;

class ContinueWatchButton : public QWidget {
public:
    static constexpr const char* kText = "Продолжить просмотр";
    static constexpr int kTextWide = 18;
    static constexpr int kTextSmall = 16;
    static constexpr qint64 kTextSizeMs = 400;
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 6;
    static constexpr double kRadius = 10;
    static constexpr double kBorder = 1.5;
    static constexpr int kSwipeDismissPx = 60;

    ContinueWatchButton(PlayerHolders holders, bool inPreloader, QWidget* parent = nullptr);

    // Whether the chip offers itself now.
    bool isOffered() const;
    bool isDismissed() const { return dismissed_; }
    bool inPreloader() const { return inPreloader_; }
    // The tap, as the pointer drives it.
    void continueWatching();
    // The text's pixel size now (between kTextSmall and kTextWide while it changes).
    double textSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void followTextSize();
    bool wide() const;
    // The text is drawn in a font of whole pixels scaled down to textSize().
    QFont textFont() const;
    double textScale() const;

    PlayerHolders holders_;
    double textTarget_;
    KitAnimationController* textSize_;
    bool inPreloader_;
    bool dismissed_ = false;
    std::optional<double> pressX_;
    bool swiped_ = false;
};
