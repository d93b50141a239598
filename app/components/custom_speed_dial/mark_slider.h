#pragma once
// The score sliders (a mark from 0 to 10): a star handle on a rounded track in the theme's
// colours; thin configurations of FlutterSlider. Callers read the value argument of the callbacks
// (always a whole mark 0.0 … 10.0): onDragging typically updates a label, onDragCompleted saves.
//  - MarkSlider: horizontal, 35 × 35 handle; no value means 0.
//  - MarkSliderVertical: vertical (0 at the top), handle as wide as the slider and 50 high; it
//    takes the space it is given (35 × 220 where that is unbounded).
#include <QWidget>
#include <optional>

#include "components/custom_speed_dial/xslider/flutter_slider.h"

namespace mark_slider_detail {
FlutterSlider::Settings settings(Qt::Orientation axis, double value, double handleWidth, double handleHeight,
                                 FlutterSlider::Callback onDragging, FlutterSlider::Callback onDragCompleted);
} // namespace mark_slider_detail

class MarkSlider : public QWidget {
    Q_OBJECT
public:
    MarkSlider(std::optional<double> value, FlutterSlider::Callback onDragging, FlutterSlider::Callback onDragCompleted,
               QWidget* parent = nullptr);
    // The caller's rebuild.
    void setValue(std::optional<double> value);
    FlutterSlider* slider() const { return slider_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    std::optional<double> value_;
    FlutterSlider::Callback onDragging_;
    FlutterSlider::Callback onDragCompleted_;
    FlutterSlider* slider_;
};

class MarkSliderVertical : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUnboundedWidth = 35;
    static constexpr int kUnboundedHeight = 220;

    MarkSliderVertical(double value, FlutterSlider::Callback onDragging, FlutterSlider::Callback onDragCompleted,
                       QWidget* parent = nullptr);
    void setValue(double value);
    FlutterSlider* slider() const { return slider_; }
    QSize sizeHint() const override { return QSize(kUnboundedWidth, kUnboundedHeight); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    double value_;
    FlutterSlider::Callback onDragging_;
    FlutterSlider::Callback onDragCompleted_;
    FlutterSlider* slider_;
};
