/*
 * Draws a one-handle slider and turns mouse drags into stepped values. initMethod normalises the
 * settings and stores the value in upper_, relative to the minimum; positions along the axis are
 * derived from upper_ and the widget's size. A press chooses the handle or the track path, moves
 * go through rightHandlerMove, which updates upper_ and handlePos_ and reports the value, and the
 * release ends the gesture. While sliding_ is set, arrangeHandlersPosition leaves the handle where
 * the pointer put it. startPos_ and handlePos_ are edges of the touch area, kTouchSize before the
 * visible handle, so geometry code has to add that margin back.
 */
#include "components/custom_speed_dial/xslider/flutter_slider.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

#include "components/animation/kit_animation.h"

Q_LOGGING_CATEGORY(lcKitSlider, "velmora.kit.slider", QtWarningMsg)

namespace flutter_slider_detail {

// Rounds half away from zero to `digits` fraction digits (how a value is written and read back).
double roundDigits(double value, int digits)
{
    // With one digit, 0.25 becomes 2.5, rounds to 3 and comes back as 0.3.
    const double f = std::pow(10.0, digits);
    return std::round(value * f) / f;
}

// A circle decoration in a box that is not square is a circle of the shorter side, centred.
QRectF circleBox(const QRectF& r)
{
    const double side = std::min(r.width(), r.height());
    return QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
}

void paintDecoration(QPainter& p, const QRectF& box, const SliderDecoration& d, const QColor& fallback)
{
    const QRectF r = d.circle ? circleBox(box) : box;
    QPainterPath path;
    if (d.circle)
        path.addEllipse(r);
    else if (d.radius > 0)
        path.addRoundedRect(r, d.radius, d.radius);
    else
        path.addRect(r);
    // The blur is imitated by stacked translucent shapes, painted before the box so that it covers
    // their middle. A blur of 2 gives two layers, grown by 1 px and 0.5 px, each with half the
    // shadow's alpha; they overlap towards the inside, which makes the edge fade outwards. A blur
    // of 0 still gets one layer.
    if (d.shadow) {
        const SliderBoxShadow& s = *d.shadow;
        const QRectF sr = r.adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius).translated(s.offset);
        const int layers = std::max(1, int(std::ceil(s.blurRadius)));
        for (int i = layers; i >= 1; --i) {
            QColor c = s.color;
            c.setAlphaF(s.color.alphaF() / layers);
            QPainterPath sp;
            const QRectF lr = sr.adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5);
            if (d.circle)
                sp.addEllipse(lr);
            else
                sp.addRoundedRect(lr, d.radius + i * 0.5, d.radius + i * 0.5);
            p.fillPath(sp, c);
        }
    }
    p.fillPath(path, d.color.value_or(fallback));
}

} // namespace flutter_slider_detail

FlutterSlider::FlutterSlider(const Settings& settings, QWidget* parent) : QWidget(parent), s_(settings)
{
    setMouseTracking(false);
    initMethod(true);
}

void FlutterSlider::updateSettings(const Settings& settings)
{
    s_ = settings;
    initMethod(false);
}

void FlutterSlider::initMethod(bool creating)
{
    // The controllers are made once and survive updateSettings, so new settings arriving in
    // mid-gesture do not restart the growth or the tooltip slide.
    if (creating) {
        growth_ = new KitAnimationController(s_.handleAnimation.durationMs, this);
        tooltipSlide_ = new KitAnimationController(200, this);
        connect(growth_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        // The tooltip's height above the handle depends on the slide value, so a content widget
        // has to be placed again on each tick.
        connect(tooltipSlide_, &KitAnimationController::valueChanged, this, [this] {
            refreshTooltipWidget();
            update();
        });
        tooltipOpacity_ = 0;
    }
    growth_->setDurationMs(s_.handleAnimation.durationMs);
    if (s_.values.isEmpty())
        s_.values = {s_.min};
    // Backend data may bring a value outside the range: it is logged and clamped (never an
    // exception out of a widget, never a handle drawn off its track).
    const double first = s_.values.first();
    if (first < s_.min) {
        qCWarning(lcKitSlider).nospace() << "Lower value should be greater than min (" << first << " < " << s_.min
                                         << "); the minimum is shown";
        s_.values.first() = s_.min;
    } else if (first > s_.max) {
        qCWarning(lcKitSlider).nospace() << "slider value " << first << " above max " << s_.max
                                         << "; the maximum is shown";
        s_.values.first() = s_.max;
    }
    // From here on values are relative to the minimum: a range of 5 to 15 with value 8 gives
    // realMax_ 10 and upper_ 3. displayRealValue adds the minimum back for callers.
    realMax_ = s_.max - s_.min;
    widgetStep_ = s_.step.size > 0 ? s_.step.size : 1;
    setDivisionAndDecimalScale();
    upper_ = s_.values.first() - s_.min;
    // An owner may answer onDragging by passing new settings; moving the handle then would pull it
    // from under the pointer.
    if (!sliding_)
        arrangeHandlersPosition();
    refreshTooltipWidget();
    updateGeometry();
    update();
}

void FlutterSlider::setDivisionAndDecimalScale()
{
    divisions_ = realMax_ / widgetStep_;
    decimalScale_ = 0;
    // Fifteen significant digits hide binary noise, so 0.1 reads as "0.1". The digits after the
    // point become the rounding scale: a step of 0.25 gives 2, a step of 1 has no point and gives
    // 0.
    const QString text = QString::number(widgetStep_, 'g', 15);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString fraction = text.mid(dot + 1);
        if (fraction.toDouble() > 0)
            decimalScale_ = int(fraction.size());
    }
}

double FlutterSlider::roundToScale(double value) const
{
    return flutter_slider_detail::roundDigits(value, decimalScale_);
}

double FlutterSlider::displayRealValue(double relative) const
{
    return roundToScale(relative + s_.min);
}

double FlutterSlider::maxAlong() const
{
    return s_.axis == Qt::Horizontal ? width() : height();
}

double FlutterSlider::maxAcross() const
{
    return s_.axis == Qt::Horizontal ? height() : width();
}

double FlutterSlider::handleAlong() const
{
    return s_.axis == Qt::Horizontal ? s_.handleWidth : s_.handleHeight;
}

double FlutterSlider::handleAcross() const
{
    return s_.axis == Qt::Horizontal ? s_.handleHeight : s_.handleWidth;
}

double FlutterSlider::properSize() const
{
    return std::max({s_.trackBar.activeThickness, s_.trackBar.inactiveThickness, handleAcross()});
}

double FlutterSlider::trackLength() const
{
    // The handle stays wholly inside the widget, so its travel is one handle shorter than the
    // widget: 300 px with a 35 px handle leaves 265 px.
    return maxAlong() - handleAlong();
}

double FlutterSlider::unit() const
{
    return realMax_ > 0 ? trackLength() / realMax_ : 0;
}

double FlutterSlider::getPositionByValue(double relativeValue) const
{
    if (realMax_ <= 0)
        return -kTouchSize;
    // Gives the leading edge of the touch area, not of the visible handle. With 265 px of travel
    // and a range of 10, value 4 puts the visible handle at 106 and the result at 106 -
    // kTouchSize.
    return relativeValue * ((maxAlong() - handleAlong()) / realMax_) - kTouchSize;
}

double FlutterSlider::getValueByPosition(double position) const
{
    // Without travel or divisions the formula below would divide by zero, so the value stays at
    // the minimum.
    const double length = trackLength();
    if (length <= 0 || divisions_ <= 0)
        return 0;
    const double x = position / (length / divisions_) * widgetStep_;
    // Rounds down to a whole step. At 100 px of 265 with ten steps of 1, x is about 3.77; it
    // rounds to 4, the remainder 0.77 rounds to 1, and the result is 3. rightHandlerMove decides
    // whether to go up to the next step. Unlike getPositionByValue, the position here has no touch
    // margin in it.
    return roundToScale(x) - roundToScale(std::fmod(x, widgetStep_));
}

void FlutterSlider::arrangeHandlersPosition()
{
    if (sliding_)
        return;
    startPos_ = getPositionByValue(0);
    handlePos_ = getPositionByValue(upper_);
}

QRectF FlutterSlider::rectAlong(double start, double length, double thickness) const
{
    const double across = (maxAcross() - thickness) / 2;
    return s_.axis == Qt::Horizontal ? QRectF(start, across, length, thickness) : QRectF(across, start, thickness, length);
}

QRectF FlutterSlider::inactiveTrackRect() const
{
    // Starting half a handle in lets the handle's centre meet the track's ends at the minimum and
    // maximum.
    return rectAlong(handleAlong() / 2, trackLength(), s_.trackBar.inactiveThickness);
}

QRectF FlutterSlider::activeTrackRect() const
{
    const double start = startPos_ + handleAlong() / 2 + kTouchSize;
    // Both positions carry the same touch margin, so it cancels in the length. In the 300 px
    // example, value 4 fills from 17.5 for 106 px, up to the handle's centre at 123.5.
    return rectAlong(start, std::max(0.0, handlePos_ - startPos_), s_.trackBar.activeThickness);
}

QRectF FlutterSlider::handleTouchRect() const
{
    const double w = s_.handleWidth + 2 * kTouchSize;
    const double h = s_.handleHeight + 2 * kTouchSize;
    if (s_.axis == Qt::Horizontal)
        return QRectF(handlePos_, (maxAcross() - h) / 2, w, h);
    return QRectF((maxAcross() - w) / 2, handlePos_, w, h);
}

QRectF FlutterSlider::handleRect() const
{
    const QRectF touch = handleTouchRect();
    return QRectF(touch.center().x() - s_.handleWidth / 2, touch.center().y() - s_.handleHeight / 2, s_.handleWidth,
                  s_.handleHeight);
}

double FlutterSlider::growthScale() const
{
    // Growth only scales the painting; the touch area and the track geometry keep their size.
    return 1.0 + (s_.handleAnimation.scale - 1.0) * KitCurves::elasticOut(growth_->value());
}

QSize FlutterSlider::sizeHint() const
{
    const int cross = int(std::ceil(2 * properSize()));
    return s_.axis == Qt::Horizontal ? QSize(200, cross) : QSize(cross, 220);
}

QSize FlutterSlider::minimumSizeHint() const
{
    const int cross = int(std::ceil(2 * properSize()));
    // The extra pixel keeps the travel above zero at the minimum size.
    const int along = int(std::ceil(handleAlong())) + 1;
    return s_.axis == Qt::Horizontal ? QSize(along, cross) : QSize(cross, along);
}

void FlutterSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A turn of the screen between portrait and landscape re-places the handle from its value.
    if (QScreen* sc = screen()) {
        // The first resize only records the orientation, as there is nothing yet to compare it
        // with.
        const bool landscape = sc->size().width() > sc->size().height();
        if (landscape_ && *landscape_ != landscape)
            startPos_ = handlePos_ = 0;
        landscape_ = landscape;
    }
    arrangeHandlersPosition();
}

double FlutterSlider::along(const QPointF& p) const
{
    return s_.axis == Qt::Horizontal ? p.x() : p.y();
}

void FlutterSlider::report(const Callback& cb, int index)
{
    if (cb)
        cb(index, displayRealValue(upper_), displayRealValue(0));
}

void FlutterSlider::showTooltip()
{
    tooltipOpacity_ = 1;
    tooltipSlide_->animateTo(1.0, 200, &KitCurves::fastOutSlowIn);
    refreshTooltipWidget();
}

void FlutterSlider::hideTooltip()
{
    // Clearing the opacity first means that any refresh set off by resetting the slide already
    // hides the content.
    tooltipOpacity_ = 0;
    tooltipSlide_->setValue(0);
    refreshTooltipWidget();
}

void FlutterSlider::refreshTooltipWidget()
{
    if (!s_.tooltip.contentBuilder) {
        if (tooltipWidget_) {
            tooltipWidget_->deleteLater();
            tooltipWidget_ = nullptr;
        }
        return;
    }
    // The content is built for one value, so it is replaced rather than updated. deleteLater puts
    // off the deletion until control returns to the event loop, as this may run inside an event or
    // signal handler.
    if (tooltipWidget_)
        tooltipWidget_->deleteLater();
    tooltipWidget_ = s_.tooltip.contentBuilder(displayRealValue(upper_));
    if (!tooltipWidget_)
        return;
    tooltipWidget_->setParent(this);
    // The content must not take the mouse from the handle it covers.
    tooltipWidget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF touch = handleTouchRect();
    const QSize hint = tooltipWidget_->sizeHint().boundedTo(QSize(int(touch.width()), 1000));
    const double lift = hint.height() * tooltipSlide_->value();
    tooltipWidget_->setGeometry(int(touch.center().x() - hint.width() / 2.0), int(touch.top() - lift), hint.width(),
                                hint.height());
    // Has to come after setParent, which hides the widget in Qt.
    tooltipWidget_->setVisible(tooltipOpacity_ > 0);
}

// Moves the handle to the pointer, where d is an extra shift used by track drags. raw is the new
// edge of the touch area and axisPosTmp that of the visible handle; the value comes from the
// latter.
void FlutterSlider::rightHandlerMove(double pointer, double d)
{
    const double raw = pointer - d - grabOffset_;
    const double axisPosTmp = raw + kTouchSize;
    // The upper bound is kept at 0 or more because std::clamp needs ordered bounds.
    double candidate = std::clamp(getValueByPosition(axisPosTmp), 0.0, std::max(0.0, realMax_));
    candidate = std::max(candidate, 0.0);
    const bool snap = s_.snapWhileDragging;
    if (axisPosTmp >= trackLength()) {
        upper_ = realMax_;
        handlePos_ = getPositionByValue(realMax_) + (snap ? 0.0 : 1.0);
    } else if ((snap ? axisPosTmp + kTouchSize : axisPosTmp - kTouchSize) <= startPos_) {
        upper_ = 0;
        handlePos_ = startPos_;
    } else {
        upper_ = candidate;
        // Past the middle of a step the next one wins. In the 265 px example the middle between 3
        // and 4 lies at 92.75, so a handle at 100 goes to 4 and one at 90 stays at 3. The cap
        // matters when steps do not divide the range: with a range of 10 and a step of 6, going up
        // from 6 gives 10, not 12.
        if (raw > getPositionByValue(upper_ + widgetStep_ / 2))
            upper_ = std::min(upper_ + widgetStep_, realMax_);
        // Without snapping the handle follows the pointer between steps while upper_ holds a whole
        // step.
        handlePos_ = snap ? getPositionByValue(upper_) : raw;
    }
    refreshTooltipWidget();
    update();
    report(s_.onDragging, 1);
}

void FlutterSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const double p = along(event->position());
    if (handleTouchRect().contains(event->position())) {
        handlePressed_ = true;
        trackPressed_ = false;
        // Keeps the grabbed point under the pointer, so the handle does not jump to centre itself
        // at the first move.
        grabOffset_ = p - handlePos_;
        showTooltip();
        growth_->setValue(0);
        growth_->animateTo(1.0, s_.handleAnimation.durationMs);
        update();
        report(s_.onDragStarted, 1);
        return;
    }
    // A press on the track.
    handlePressed_ = false;
    trackPressed_ = true;
    sliding_ = false;
    startPressed_ = endPressed_ = startReported_ = false;
    const double half = handleAlong() / 2;
    const double c0 = startPos_ + half + kTouchSize;
    const double c1 = handlePos_ + half + kTouchSize;
    distanceFromLeft_ = c0 - p;
    distanceFromRight_ = c1 - p;
    const bool same = c0 == c1;
    // The nearer end decides which index the release reports. With the start's centre at 17.5 and
    // the handle's at 123.5, a press at 50 counts for the start (index 0) and one at 100 for the
    // handle (index 1).
    startPressed_ = std::abs(c0 - p) < std::abs(c1 - p) || (same && p < c0);
    endPressed_ = std::abs(c1 - p) < std::abs(c0 - p) || (same && p < c1);
    if (c0 < p && p < c1) {
        grabOffset_ = 0;
        pressDistance_ = std::abs(startPos_ - p);
    }
    if (pressDistance_ > 0) {
        showTooltip();
        growth_->setValue(0);
        growth_->animateTo(1.0, s_.handleAnimation.durationMs);
    }
    update();
}

void FlutterSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double p = along(event->position());
    if (handlePressed_) {
        // Set before the move is reported, so that settings passed in from the callback leave the
        // handle alone.
        sliding_ = true;
        tooltipOpacity_ = 1;
        rightHandlerMove(p, 0);
        return;
    }
    if (!trackPressed_)
        return;
    sliding_ = true;
    distanceFromLeft_ = std::abs(distanceFromLeft_);
    distanceFromRight_ = std::abs(distanceFromRight_);
    // rightHandlerMove subtracts grabOffset_ again, so the two cancel and the handle's centre
    // lands on the pointer.
    const double d = handleAlong() / 2 + kTouchSize - grabOffset_;
    // A press on the track alone starts no drag; the start is reported once, at the first move.
    if (!startReported_) {
        startReported_ = true;
        report(s_.onDragStarted, 1);
    }
    showTooltip();
    rightHandlerMove(p, d);
}

void FlutterSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (handlePressed_) {
        handlePressed_ = false;
        // Cleared before completion is reported, so settings passed in from that callback can
        // place the handle from their value.
        sliding_ = false;
        // Without snapping the handle may rest between two steps; it settles on the one that
        // upper_ holds.
        if (!s_.snapWhileDragging)
            handlePos_ = std::max(getPositionByValue(upper_), startPos_);
        growth_->setValue(0);
        hideTooltip();
        update();
        report(s_.onDragCompleted, 1);
        return;
    }
    if (!trackPressed_)
        return;
    trackPressed_ = false;
    if (startPressed_)
        report(s_.onDragCompleted, 0);
    if (endPressed_)
        report(s_.onDragCompleted, 1);
    hideTooltip();
    growth_->setValue(0);
    sliding_ = false;
    update();
}

void FlutterSlider::paintEvent(QPaintEvent*)
{
    using flutter_slider_detail::paintDecoration;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FlutterSliderTrackBar& track = s_.trackBar;
    paintDecoration(p, inactiveTrackRect(), track.inactiveDecoration.value_or(SliderDecoration{}), QColor(0x00, 0x00, 0xFF, 0x11));
    paintDecoration(p, activeTrackRect(), track.activeDecoration.value_or(SliderDecoration{}), QColor(0x21, 0x96, 0xF3));

    const QRectF handle = handleRect();
    const double scale = growthScale();
    // Scaling about the handle's centre makes it grow evenly on all sides. The restore keeps this
    // scale and opacity from reaching the bubble below.
    p.save();
    p.setOpacity(s_.handler.opacity);
    p.translate(handle.center());
    p.scale(scale, scale);
    p.translate(-handle.center());
    SliderDecoration deco;
    if (s_.handler.decoration) {
        deco = *s_.handler.decoration;
    } else {
        deco.color = QColor(Qt::white);
        deco.circle = true;
        deco.shadow = SliderBoxShadow{QColor(0, 0, 0, 66), QPointF(0, 1), 2, 0.2};
    }
    paintDecoration(p, handle, deco, QColor(Qt::white));
    FlutterSliderHandler::Child child;
    if (s_.handler.child) {
        child = *s_.handler.child;
    } else {
        child.icon = s_.axis == Qt::Horizontal ? AppIcons::chevronRight() : AppIcons::expandMore();
        child.size = 24;
        child.color = QColor(0, 0, 0, 115);
    }
    const QRectF iconBox(handle.center().x() - child.size / 2, handle.center().y() - child.size / 2, child.size, child.size);
    AppIcons::paint(p, iconBox, child.icon, child.color);
    p.restore();

    if (!s_.tooltip.contentBuilder && tooltipOpacity_ > 0) {
        // The standard bubble: the value over the handle.
        const QString text = QString::number(displayRealValue(upper_), 'f', decimalScale_);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        const QFontMetricsF m(f);
        const QRectF touch = handleTouchRect();
        const double w = std::min(touch.width(), m.horizontalAdvance(text) + 16);
        const double h = m.height() + 16;
        // At slide 0 the bubble's top lies on the top of the touch area; at 1 it has risen by its
        // own height and stands just above it.
        const double lift = h * tooltipSlide_->value();
        const QRectF bubble(touch.center().x() - w / 2, touch.top() - lift, w, h);
        p.setOpacity(tooltipOpacity_);
        p.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
        p.setBrush(Qt::white);
        p.drawRect(bubble);
        p.setPen(QColor(0, 0, 0, 97));
        p.drawText(bubble, Qt::AlignCenter, text);
    }
}
