#pragma once
// The top-left cluster of the in-app player: volume, speed and, in full screen, stretch (else
// picture-in-picture) segments in one row, and under it the volume or speed slider panel while one
// is open. A tap on a segment while the controls are hidden only shows them; the double taps and
// long presses of the volume and speed segments act at once, hidden or not. The cluster fades out
// with the controls but keeps taking taps. The slider panel opens and closes by changing the
// cluster's height over kPanelMs on the frame clock (at once while the cluster cannot be seen);
// a closing panel's content goes at once, only its room shrinks.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "anime_description_page/widgets/player/player_engine_watch.h"
#include "anime_description_page/widgets/player/player_state_icon.h"
#include "utils/clock.h"

class CombinedTapAndLongPressGestureRecognizer;
class KitAnimationController;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

// One tappable segment of a cluster. A double-tap action makes a single tap wait for the
// double-tap timeout; without one a tap acts at once.
class PlayerClusterSegment : public QWidget {
public:
    static constexpr qint64 kDoubleTapMs = 300;

    using Paint = std::function<void(QPainter&, const QRectF& iconBox)>;
    explicit PlayerClusterSegment(Paint paint, QWidget* parent = nullptr);
    ~PlayerClusterSegment() override;

    void setPaint(Paint paint)
    {
        paint_ = std::move(paint);
        update();
    }
    // Shows `glyph` in white through a state icon centred in the segment, in place of the paint: a
    // new `key` slides the new icon in (PlayerStateIcon).
    void setStateIcon(PlayerStateIcon::Glyph glyph, const QString& key);
    PlayerStateIcon* stateIcon() const { return stateIcon_; }
    // Places the state icon after a change of iconSize or of the segment's size.
    void placeStateIcon();

    std::function<void()> onTap;
    // Checked at each tap: when it gives an empty function the segment has no double tap.
    std::function<std::function<void()>()> doubleTapAction;
    std::function<void()> onLongPress;
    double iconSize = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void tapped();

    Paint paint_;
    PlayerStateIcon* stateIcon_ = nullptr;
    std::unique_ptr<CombinedTapAndLongPressGestureRecognizer> recognizer_;
    ClockTimerHandle singleTap_;
    bool secondPress_ = false;
};

// The panel slider: a 3-pixel track over `divisions` steps, round ticks with one highlighted tick
// drawn as a 12 × 3 bar, and a value label shown only while dragging.
class PlayerPanelSlider : public QWidget {
public:
    static constexpr double kTrackHeight = 3;
    static constexpr double kMarkWidth = 12;
    static constexpr double kMarkHeight = 3;

    PlayerPanelSlider(int divisions, int highlightIndex, QWidget* parent = nullptr);

    // The tick index of a tick at `fraction` along the track.
    static int tickIndex(double fraction, int divisions);

    int value() const { return value_; }
    void setValue(int value);
    bool dragging() const { return dragging_; }
    std::function<QString(int)> label;
    std::function<void(int)> onChanged;
    std::function<void()> onChangeStart;
    std::function<void()> onChangeEnd;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF track() const;
    void moveTo(double x);

    int divisions_;
    int highlightIndex_;
    int value_ = 0;
    bool dragging_ = false;
};

class MuteButton : public QWidget {
    Q_OBJECT
public:
    // The speed slider's stops, ascending (not the cycle order of the speed toggle).
    static constexpr std::array<double, 6> kSpeedStops{0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    static constexpr int kSpeedHighlightIndex = 1;
    static constexpr int kVolumeDivisions = 20;
    static constexpr int kSegmentWide = 48;
    static constexpr int kSegmentSmall = 32;
    static constexpr int kIconWide = 24;
    static constexpr int kIconSmall = 18;
    static constexpr int kFadeMs = 250;
    static constexpr qint64 kPanelMs = 220;
    // The panel stands this far under the segment row and is the row's height plus kPanelExtra.
    static constexpr int kPanelGap = 4;
    static constexpr int kPanelExtra = 8;

    enum class VolumeIcon { muted, quiet, loud };

    // "1x", "1.25x", "0.75x", "2x": two decimals without trailing zeros.
    static QString fmt(double speed);
    // The closest stop; on a tie the lower one.
    static int nearestSpeedIndex(double speed);
    static VolumeIcon volumeIconFor(double volume, bool isPlaceholder);
    // Width of the segment row: three segments or only volume and speed, wide or small window.
    static int clusterWidth(bool wide, bool threeSegments);

    MuteButton(PlayerHolders holders, bool isPlaceholder, bool pipDisabled, QWidget* parent = nullptr);

    PlayerClusterSegment* volumeSegment() const { return volume_; }
    PlayerClusterSegment* speedSegment() const { return speed_; }
    PlayerClusterSegment* stretchSegment() const { return stretch_; }
    PlayerClusterSegment* pipSegment() const { return pip_; }
    PlayerPanelSlider* slider() const { return slider_; }
    QString panelTitle() const;
    VolumeIcon volumeIcon() const;
    // The cluster is faded out (the controls are hidden); it still takes taps.
    bool isFadedOut() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Panel { none, volume, speed };
    bool controlsShown() const;
    void showControls();
    bool wide() const;
    void refresh();
    void syncIcons();
    void layoutChildren();
    Panel openPanel() const;

    PlayerHolders holders_;
    bool isPlaceholder_;
    bool pipDisabled_;
    PlayerEngineWatch* watch_ = nullptr;
    PlayerClusterSegment* volume_;
    PlayerClusterSegment* speed_;
    PlayerClusterSegment* stretch_;
    PlayerClusterSegment* pip_;
    QList<QWidget*> dividers_;
    PlayerPanelSlider* slider_ = nullptr;
    Panel sliderPanel_ = Panel::none;
    // 0: no room for a panel, 1: the whole panel.
    KitAnimationController* panelRoom_;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fadeAnimation_;
    bool shownLast_ = true;
};
