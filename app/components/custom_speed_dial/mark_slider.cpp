/*
 * Wraps FlutterSlider as two mark pickers, one horizontal and one vertical, that differ in axis,
 * handle size and inactive track colour. Both keep the caller's value and callbacks and, on
 * setValue or a palette change, build a whole new Settings from them for updateSettings, so the
 * theme's colours are read again each time. Drags reach the caller through the callbacks and are
 * not written to value_, so a rebuild shows the value last passed in.
 */
#include "components/custom_speed_dial/mark_slider.h"

#include <QEvent>
#include <QVBoxLayout>

#include "utils/my_theme.h"

namespace mark_slider_detail {

FlutterSlider::Settings settings(Qt::Orientation axis, double value, double handleWidth, double handleHeight,
                                 FlutterSlider::Callback onDragging, FlutterSlider::Callback onDragCompleted)
{
    const MyTheme& theme = MyTheme::current();
    FlutterSlider::Settings s;
    s.axis = axis;
    s.min = 0;
    s.max = 10;
    s.values = {value};
    s.handleWidth = handleWidth;
    s.handleHeight = handleHeight;
    s.snapWhileDragging = true;
    s.step.size = 1;
    s.handleAnimation = {1.3, 700};
    // Having a content builder at all is what keeps FlutterSlider from painting its standard value
    // bubble; the blank widget then stands in for it. Each call must return a new widget, because
    // the slider takes it over and deletes it at the next refresh.
    s.tooltip.contentBuilder = [](double) -> QWidget* {
        auto* empty = new QWidget;
        empty->setFixedSize(1, 1);
        return empty;
    };
    const SliderBoxShadow trackShadow{QColor(0, 0, 0, 66), QPointF(0, 1), 1, 0.5};
    const QColor inactive = axis == Qt::Vertical && theme.themeID == 2 ? theme.panelColor : theme.backgroundColor;
    s.trackBar.inactiveDecoration = SliderDecoration{inactive, 10, false, trackShadow};
    s.trackBar.activeDecoration = SliderDecoration{theme.starColor, 12, false, trackShadow};
    s.trackBar.activeThickness = 9;
    s.trackBar.inactiveThickness = 8;
    // The circle takes the shorter side of the handle box: a vertical handle 35 wide and 50 high
    // shows a 35 px disc at its centre.
    s.handler.decoration = SliderDecoration{theme.buttonColor, 0, true, SliderBoxShadow{QColor(0, 0, 0, 66), QPointF(0, 0.5), 2, 1}};
    s.handler.child = FlutterSliderHandler::Child{AppIcons::star(), 24, theme.starColor};
    s.handler.opacity = 1;
    s.onDragging = std::move(onDragging);
    s.onDragCompleted = std::move(onDragCompleted);
    return s;
}

} // namespace mark_slider_detail

MarkSlider::MarkSlider(std::optional<double> value, FlutterSlider::Callback onDragging,
                       FlutterSlider::Callback onDragCompleted, QWidget* parent)
    : QWidget(parent), value_(value), onDragging_(std::move(onDragging)), onDragCompleted_(std::move(onDragCompleted))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    slider_ = new FlutterSlider(mark_slider_detail::settings(Qt::Horizontal, value_.value_or(0), 35, 35, onDragging_,
                                                             onDragCompleted_));
    layout->addWidget(slider_);
}

void MarkSlider::setValue(std::optional<double> value)
{
    value_ = value;
    rebuild();
}

void MarkSlider::rebuild()
{
    slider_->updateSettings(
        mark_slider_detail::settings(Qt::Horizontal, value_.value_or(0), 35, 35, onDragging_, onDragCompleted_));
}

void MarkSlider::changeEvent(QEvent* event)
{
    // The colours are copied into the settings, so a theme switch shows only after they are built
    // again.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

MarkSliderVertical::MarkSliderVertical(double value, FlutterSlider::Callback onDragging,
                                       FlutterSlider::Callback onDragCompleted, QWidget* parent)
    : QWidget(parent), value_(value), onDragging_(std::move(onDragging)), onDragCompleted_(std::move(onDragCompleted))
{
    slider_ = new FlutterSlider(
        mark_slider_detail::settings(Qt::Vertical, value_, kUnboundedWidth, 50, onDragging_, onDragCompleted_), this);
    // A provisional size that holds until the first resize event fits the slider to the space
    // really given.
    slider_->setGeometry(0, 0, kUnboundedWidth, kUnboundedHeight);
}

void MarkSliderVertical::setValue(double value)
{
    value_ = value;
    rebuild();
}

void MarkSliderVertical::rebuild()
{
    // The handle spans the current width; the floor of 1 keeps it from vanishing when the widget
    // has no width.
    slider_->updateSettings(mark_slider_detail::settings(Qt::Vertical, value_, std::max(1, width()), 50, onDragging_,
                                                         onDragCompleted_));
}

void MarkSliderVertical::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    slider_->setGeometry(rect());
    rebuild();
}

void MarkSliderVertical::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}
