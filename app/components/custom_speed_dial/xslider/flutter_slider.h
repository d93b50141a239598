#pragma once
// FlutterSlider: the kit's slider: one draggable handle over a two-part track, horizontal or
// vertical (values grow rightwards or downwards), moving in whole steps between `min` and `max`,
// growing while pressed (elastic-out, 700 ms, to 1.3) and reporting while the handle moves and
// when it is let go.
//
// Its model is a range whose lower end is pinned at the minimum (the start handle, never drawn);
// the upper end is the visible handle, and the active track runs from the start handle to it.
//
// Geometry, in logical pixels along the axis from the start of the slider box: the track length
// is the box's extent less the handle's extent; unit = track length / (max − min); the handle's
// box (its touch box, 5 pixels larger on every side) sits at position(v) = v × unit − 5 for the
// relative value v, so the handle's centre lies at handleExtent / 2 + v × unit. The inactive track
// starts at handleExtent / 2 and spans the track length; the active track starts there too and is
// position(v) − position(0) long.
//
// The caller rebuilds it with its settings (update()); the state (drag, animations) is kept.
// A first value below `min` is logged ("Lower value should be greater than min") and shown as the
// minimum, never raised; a first value above `max` is accepted and drawn past the end of the track.
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/icons/app_icons.h"

class KitAnimationController;

struct SliderBoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;
};

// A box decoration: fill, corner radius (or a circle) and an optional shadow.
struct SliderDecoration {
    std::optional<QColor> color;
    double radius = 0;
    bool circle = false;
    std::optional<SliderBoxShadow> shadow;
};

struct FlutterSliderHandler {
    struct Child {
        AppIconData icon;
        double size = 24;
        QColor color;
    };
    std::optional<SliderDecoration> decoration; // none: white circle with a soft shadow
    std::optional<Child> child;                 // none: a chevron (horizontal) / expand icon (vertical)
    double opacity = 1;
};

struct FlutterSliderTrackBar {
    std::optional<SliderDecoration> inactiveDecoration;
    std::optional<SliderDecoration> activeDecoration;
    double activeThickness = 2;
    double inactiveThickness = 2;
};

struct FlutterSliderTooltip {
    // Replaces the standard bubble; gives the widget shown for a value.
    std::function<QWidget*(double value)> contentBuilder;
};

struct FlutterSliderHandlerAnimation {
    double scale = 1.3;
    qint64 durationMs = 700;
};

struct FlutterSliderStep {
    double size = 1;
};

class FlutterSlider : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(int handlerIndex, double value, double lowerValue)>;

    struct Settings {
        Qt::Orientation axis = Qt::Horizontal;
        double handleWidth = 35;
        double handleHeight = 35;
        FlutterSliderHandler handler;
        Callback onDragStarted;
        Callback onDragging;
        Callback onDragCompleted;
        double min = 0;
        double max = 10;
        QList<double> values{0};
        bool snapWhileDragging = true;
        FlutterSliderTooltip tooltip;
        FlutterSliderTrackBar trackBar;
        FlutterSliderStep step;
        FlutterSliderHandlerAnimation handleAnimation;
    };

    static constexpr double kTouchSize = 5;

    explicit FlutterSlider(const Settings& settings, QWidget* parent = nullptr);

    // The caller's rebuild: re-reads every setting, the value included.
    void updateSettings(const Settings& settings);
    const Settings& settings() const { return s_; }

    // ---- geometry and state (relative values: value − min) ----
    double getPositionByValue(double relativeValue) const;
    double getValueByPosition(double position) const;
    double trackLength() const;
    double unit() const;
    double handlePosition() const { return handlePos_; }
    double startHandlePosition() const { return startPos_; }
    double upperValue() const { return upper_; }
    double displayedValue() const { return displayRealValue(upper_); }
    double displayedLowerValue() const { return displayRealValue(0); }
    int decimalScale() const { return decimalScale_; }
    bool isSliding() const { return sliding_; }
    double growthScale() const;
    double tooltipOpacity() const { return tooltipOpacity_; }
    // Rectangles in widget coordinates.
    QRectF inactiveTrackRect() const;
    QRectF activeTrackRect() const;
    QRectF handleTouchRect() const;
    QRectF handleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initMethod(bool creating);
    void setDivisionAndDecimalScale();
    double displayRealValue(double relative) const;
    double roundToScale(double value) const;
    void arrangeHandlersPosition();
    double maxAlong() const;
    double maxAcross() const;
    double handleAlong() const;
    double handleAcross() const;
    double properSize() const;
    double along(const QPointF& p) const;
    QRectF rectAlong(double start, double length, double thickness) const;
    void rightHandlerMove(double pointer, double pressAdjustment);
    void showTooltip();
    void hideTooltip();
    void report(const Callback& cb, int index);
    void refreshTooltipWidget();

    Settings s_;
    double realMax_ = 10;
    double widgetStep_ = 1;
    double divisions_ = 10;
    int decimalScale_ = 0;
    double upper_ = 0;
    double startPos_ = -kTouchSize;
    double handlePos_ = -kTouchSize;

    // Drag state.
    bool handlePressed_ = false;
    bool trackPressed_ = false;
    bool sliding_ = false;
    double grabOffset_ = 0;
    double distanceFromLeft_ = 0;
    double distanceFromRight_ = 0;
    double pressDistance_ = 0;
    bool startPressed_ = false;
    bool endPressed_ = false;
    bool startReported_ = false;
    std::optional<bool> landscape_;

    KitAnimationController* growth_ = nullptr;
    KitAnimationController* tooltipSlide_ = nullptr;
    double tooltipOpacity_ = 0;
    QWidget* tooltipWidget_ = nullptr;
};
