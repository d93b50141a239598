#pragma once
// The bottom bar of the in-app player: play/pause, position, progress bar and duration, with the
// full-screen button at the end. Over a broken episode the first item is the broken-episode view's
// reload button and the middle holds the change-source button when the dub can change its player
// type. Arrow up and down move the keyboard focus along the bar's items. The bar fades out with
// the controls (it still takes taps) and is always visible in placeholder mode.
#include <QPointer>
#include <QWidget>

#include "anime_description_page/widgets/player/player_engine_watch.h"

class ChangeSourceButton;
class DurationWidget;
class PlayPauseButton;
class PositionWidget;
class ProgressBar;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVariantAnimation;

class PlayerBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeightWide = 48;
    static constexpr int kHeightSmall = 32;
    static constexpr int kRadius = 10;
    static constexpr int kFadeMs = 300;

    PlayerBottomBar(PlayerHolders holders, bool isPlaceholder, bool isBrokenEpisode, QWidget* parent = nullptr);

    // The slots filled by the views that own those controls: the full-screen button (last item)
    // and, over a broken episode, the reload button (first item). The bar takes ownership.
    void setFullscreenButton(QWidget* button);
    void setReloadButton(QWidget* button);

    PlayPauseButton* playPauseButton() const { return playPause_; }
    PositionWidget* positionWidget() const { return position_; }
    ProgressBar* progressBar() const { return progress_; }
    DurationWidget* durationWidget() const { return duration_; }
    ChangeSourceButton* changeSourceButton() const { return changeSource_; }
    bool isFadedOut() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QList<QWidget*> traversal() const;

    PlayerHolders holders_;
    bool isPlaceholder_;
    bool isBrokenEpisode_;
    QHBoxLayout* row_;
    QPointer<QWidget> first_;
    QPointer<QWidget> last_;
    PlayPauseButton* playPause_ = nullptr;
    PositionWidget* position_ = nullptr;
    ProgressBar* progress_ = nullptr;
    DurationWidget* duration_ = nullptr;
    ChangeSourceButton* changeSource_ = nullptr;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fadeAnimation_;
    bool shownLast_ = true;
};
