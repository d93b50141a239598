/*
 * Draws pictures full screen over the current page and handles dragging, zooming, fading and
 * closing them. A shared base turns mouse, wheel and key input into a drag offset and a zoom, and
 * its paint helpers read both on the next repaint. Two viewers build on it: a gallery with
 * rotation and a dot strip, and a single picture that retries a failed download. The opening
 * function starts the fade before the route is pushed, because the shared-element flight begins on
 * the first show and needs the fade already running. Closing runs fade and flight backwards, then
 * removes the route.
 */
#include "anime_description_page/widgets/image_viewers.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPainter>
#include <QGraphicsOpacityEffect>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <optional>
#include <utility>

#include "components/animation/hero_flight.h"
#include "components/animation/kit_animation.h"
#include "components/buttons/kit_icon_button.h"
#include "navigation/global_navigator.h"
#include "navigation/nav_route.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/async.h"
#include "utils/image_loader.h"
#include "utils/my_client.h"

namespace ViewerDrag {

// Falls linearly with the distance in either direction and stops at 0.2: an offset of 150 gives 1
// - 0.5 * 0.8 = 0.6, and 300 or more gives 0.2.
qreal opacity(qreal offset)
{
    return 1 - std::min(std::abs(offset) / 300.0, 1.0) * 0.8;
}

// The picture shrinks by a thousandth per pixel dragged, down to 0.85: an offset of -100 gives
// 0.9, and from 150 pixels on it shrinks no further.
qreal scale(qreal offset)
{
    return 1 - std::min(std::abs(offset) / 1000.0, 0.15);
}

// Either condition is enough, so a short quick flick closes as well as a long slow drag. Signs are
// dropped: up and down count the same.
bool closes(qreal offset, qreal velocity)
{
    return std::abs(offset) > kCloseDistance || std::abs(velocity) > kCloseSpeed;
}

bool ignored(qreal zoomScale)
{
    return zoomScale > kZoomedScale;
}

} // namespace ViewerDrag

namespace GalleryStrip {

// Takes the middle of the slot at `index` minus half the width, held between 0 and the scrollable
// extent so that the strip stops at its ends. The inner max keeps the upper bound from falling
// below 0, which std::clamp does not allow.
qreal offset(int index, qreal width, qreal maxExtent)
{
    return std::clamp(index * kDotExtent - width / 2 + kDotExtent / 2, 0.0, std::max(0.0, maxExtent));
}

} // namespace GalleryStrip

namespace image_viewers_detail {

// A route that shows a viewer over the page below it.
class ViewerRoute : public NavRoute {
public:
    explicit ViewerRoute(QWidget* viewer) : NavRoute(RouteSettings{}), viewer_(viewer)
    {
        // The viewer fades itself in and out (over a longer time than the navigator's pop-ups).
        setTransition(RouteTransition::None);
    }
    // The viewer's backdrop is translucent during a drag or fade, so the page below has to stay on
    // screen.
    bool isPopup() const override { return true; }

protected:
    QWidget* createWidget(QWidget* parent) override
    {
        viewer_->setParent(parent);
        return viewer_;
    }

private:
    // A guarded pointer, since after createWidget the widget belongs to its Qt parent and can be
    // deleted before the route is.
    QPointer<QWidget> viewer_;
};

} // namespace image_viewers_detail

using namespace image_viewers_detail;

// fadeIn must come before the push: it sets the appearance to 0, so the first frame is not drawn
// fully opaque, and it sets fades_, which showEvent checks before starting the flight. A widget
// that is not a PictureViewerBase is pushed without a fade.
void openFullScreenViewer(QWidget* viewer)
{
    if (auto* picture = qobject_cast<PictureViewerBase*>(viewer))
        picture->fadeIn();
    auto route = std::make_unique<ViewerRoute>(viewer);
    spawn(GlobalNavigator::instance().push(std::move(route)));
}

// ---- base ---------------------------------------------------------------------------------------

PictureViewerBase::PictureViewerBase(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    QPointer<PictureViewerBase> self = this;
    closeButton_ = controlButton(AppIcons::close(), [self] {
        if (self)
            self->closeViewer();
    });
    closeButton_->setObjectName(QStringLiteral("viewerClose"));
    closeButton_->move(20, 40);
    reset_ = new KitAnimationController(kSpringBackMs, this);
    connect(reset_, &KitAnimationController::valueChanged, this, [this](double v) {
        dragOffset_ = v;
        update();
    });
    appear_ = new KitAnimationController(kTransitionMs, this, 1.0);
    connect(appear_, &KitAnimationController::valueChanged, this, &PictureViewerBase::applyAppearance);
    controlsFade_ = new KitAnimationController(kControlsFadeMs, this, 1.0);
    connect(controlsFade_, &KitAnimationController::valueChanged, this, &PictureViewerBase::applyControlsOpacity);
    // The state is read when the fade ends, not when it began, so buttons switched back on during
    // a fade-out stay visible.
    connect(controlsFade_, &KitAnimationController::completed, this, [this] {
        // Fully faded out: nothing left to draw.
        for (KitIconButton* b : std::as_const(controlButtons_))
            b->setVisible(controlsVisible_);
    });
}

// The button gets its own opacity effect, which applyControlsOpacity later looks up through
// graphicsEffect(). Being listed in controlButtons_ is what makes a button fade and hide with the
// others, so subclasses should add their controls through here.
KitIconButton* PictureViewerBase::controlButton(const AppIconData& icon, std::function<void()> onPressed)
{
    auto* b = new KitIconButton(icon, kControlIconSize, kControlBoxSize, std::move(onPressed), this);
    b->setColor(QColor(Qt::white));
    auto* fade = new QGraphicsOpacityEffect(b);
    // The close button is created before controlsFade_, so there is no value to read yet and it
    // starts opaque.
    fade->setOpacity(controlsFade_ ? controlsFade_->value() : 1.0);
    b->setGraphicsEffect(fade);
    controlButtons_ << b;
    return b;
}

void PictureViewerBase::fadeIn()
{
    fades_ = true;
    // The value goes back to 0 first because the controller is created at 1, the state of a viewer
    // opened without a fade.
    appear_->setValue(0.0);
    appear_->animateTo(1.0, kTransitionMs, &KitCurves::linear);
}

double PictureViewerBase::appearance() const
{
    return appear_->value();
}

void PictureViewerBase::applyAppearance(double value)
{
    // The whole viewer, controls included, fades; a fully shown viewer draws without the effect.
    if (value >= 1.0) {
        // Removing the effect also deletes it, as the widget owns it; the next value below 1
        // installs a new one.
        if (fadeEffect_)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!fadeEffect_) {
        fadeEffect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fadeEffect_);
    }
    fadeEffect_->setOpacity(std::clamp(value, 0.0, 1.0));
}

// While the picture is zoomed in, vertical drags do nothing, so they can neither move nor close
// the viewer.
void PictureViewerBase::dragBy(qreal dy)
{
    if (ViewerDrag::ignored(zoomScale_))
        return;
    // A spring-back still running would overwrite dragOffset_ on its next tick and pull the
    // picture away from the pointer.
    reset_->stop();
    dragOffset_ += dy;
    update();
}

// Closing leaves dragOffset_ as it is, so the picture fades and flies from where it was let go.
// Otherwise the spring-back is loaded with the current offset, since the controller does not
// follow dragOffset_ during a drag, and runs to 0.
void PictureViewerBase::endDrag(qreal velocity)
{
    if (ViewerDrag::ignored(zoomScale_))
        return;
    if (ViewerDrag::closes(dragOffset_, velocity)) {
        closeViewer();
        return;
    }
    reset_->stop();
    reset_->setValue(dragOffset_);
    reset_->animateTo(0.0, kSpringBackMs, &KitCurves::easeOut);
}

// Takes the scale in screen pixels per image pixel, which ViewerDrag::ignored compares with its
// limit. Zero or a negative scale counts as 1.
void PictureViewerBase::endZoom(qreal scale)
{
    zoomScale_ = scale > 0 ? scale : 1.0;
}

double PictureViewerBase::controlsOpacity() const
{
    return controlsFade_->value();
}

// The fade starts from its current value, so a quick second tap turns it round without a jump.
// Buttons are made visible before fading in, while hiding them waits until the fade has completed.
void PictureViewerBase::toggleControls()
{
    controlsVisible_ = !controlsVisible_;
    for (KitIconButton* b : std::as_const(controlButtons_)) {
        // Hidden controls stop taking taps at once; they fade out over the next 200 ms.
        b->setAttribute(Qt::WA_TransparentForMouseEvents, !controlsVisible_);
        if (controlsVisible_)
            b->setVisible(true);
    }
    controlsFade_->animateTo(controlsVisible_ ? 1.0 : 0.0, kControlsFadeMs, &KitCurves::easeInOut);
    controlsChanged();
    update();
}

void PictureViewerBase::applyControlsOpacity(double value)
{
    for (KitIconButton* b : std::as_const(controlButtons_))
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(b->graphicsEffect()))
            fade->setOpacity(value);
    update(); // the gallery's dot strip fades with them
}

// Runs once: closed_ stops a second Escape or drag from emitting closed() again or starting
// another fade. closed() goes out before the fade, while the viewer is still on screen. With no
// fade to run, or nothing visible, the route goes at once.
void PictureViewerBase::closeViewer()
{
    if (closed_)
        return;
    closed_ = true;
    emit closed();
    if (!fades_ || !isVisible() || appear_->value() <= 0) {
        removeRoute();
        return;
    }
    closeButton_->setOnPressed({});
    connect(appear_, &KitAnimationController::completed, this, &PictureViewerBase::removeRoute);
    // The fade out takes the share of the time that matches the present appearance: closed at 0.4,
    // it lasts 0.4 of kTransitionMs. The flight gets the same length so that both end together.
    const qint64 left = qint64(kTransitionMs * appear_->value());
    appear_->animateTo(0.0, left, &KitCurves::linear);
    flyHero(false, left);
}

// Starts the opening flight once per viewer; flewIn_ keeps a later hide and show from repeating
// it. Its length is what remains of the fade, and a viewer closed or hidden before the timer fires
// does not fly.
void PictureViewerBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!fades_ || flewIn_ || heroTag_.isEmpty())
        return;
    flewIn_ = true;
    // Once the route has placed the viewer over the page.
    QPointer<PictureViewerBase> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self && !self->closed_ && self->isVisible())
            self->flyHero(true, qint64(kTransitionMs * (1.0 - self->appear_->value())));
    });
}

// Has to follow the same geometry as paintPicture, or the picture jumps when the flight hands
// over. For an odd turn the box is transposed before fitting and the result transposed back: a
// 1000x500 image turned once in a 1000x500 viewer fits a 500x1000 box as 500x250 and appears as
// 250x500.
QRectF PictureViewerBase::pictureRect(const QSizeF& imageSize, int quarterTurns) const
{
    QSizeF box = size();
    if (quarterTurns % 2)
        box.transpose();
    QSizeF shown = imageSize.scaled(box, Qt::KeepAspectRatio) * viewZoom_;
    if (quarterTurns % 2)
        shown.transpose();
    shown *= ViewerDrag::scale(dragOffset_);
    const QPointF centre = QRectF(rect()).center() + QPointF(0, dragOffset_);
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

// Flies the page's element to the picture's place, or back when `in` is false. Both rectangles are
// mapped to window coordinates so that they can be compared. Without a matching element there is
// no flight and the fade runs alone.
void PictureViewerBase::flyHero(bool in, qint64 durationMs)
{
    // A flight turned back mid-way starts from where the first one had got to (its end puts the
    // element back on the page).
    std::optional<QRectF> midway;
    if (heroFlight_) {
        midway = heroFlight_->currentRect();
        delete heroFlight_.data();
    }
    QWidget* page = window();
    QWidget* element = HeroFlight::find(page, heroTag_, this);
    if (!element)
        return;
    // The picture's own proportions once it is there, the element's until then.
    const QImage image = shownImage();
    const QSizeF imageSize = image.isNull() ? QSizeF(element->size()) : QSizeF(image.size());
    const QRectF picture = pictureRect(imageSize, shownTurns()).translated(mapTo(page, QPoint(0, 0)));
    const QRectF onPage = QRectF(element->rect()).translated(element->mapTo(page, QPoint(0, 0)));
    const QRectF from = midway.value_or(in ? onPage : picture);
    heroFlight_ = HeroFlight::fly(element, from, in ? picture : onPage, durationMs);
    // paintPicture draws nothing during a flight, so a repaint is needed when it ends to bring the
    // viewer's own picture back.
    if (heroFlight_)
        connect(heroFlight_, &QObject::destroyed, this, [this] { update(); });
    update();
}

// The checks make this harmless for a viewer that has no route or whose route is already inactive
// or detached from its navigator.
void PictureViewerBase::removeRoute()
{
    NavRoute* route = NavRoute::of(this);
    if (!route || !route->isActive() || !route->navigator())
        return;
    // Already faded out: the navigator has nothing left to animate.
    if (fades_)
        hide();
    route->navigator()->removeRoute(route);
}

void PictureViewerBase::mousePressEvent(QMouseEvent* event)
{
    pressAt_ = event->position();
    lastY_ = pressAt_.y();
    lastMoveMs_ = QDateTime::currentMSecsSinceEpoch();
    velocity_ = 0;
    dragging_ = false;
}

// Movement up to 8 pixels still counts as a tap. lastY_ stays at the press point until then, so
// the first dragBy covers the whole distance and the picture catches up with the pointer.
void PictureViewerBase::mouseMoveEvent(QMouseEvent* event)
{
    const qreal y = event->position().y();
    if (!dragging_ && std::abs(y - pressAt_.y()) > 8)
        dragging_ = true;
    if (!dragging_)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Pixels per second from the latest step: 10 pixels in 5 ms give 2000. Two events in the same
    // millisecond keep the previous speed, which avoids dividing by zero.
    if (now > lastMoveMs_)
        velocity_ = (y - lastY_) * 1000.0 / qreal(now - lastMoveMs_);
    dragBy(y - lastY_);
    lastY_ = y;
    lastMoveMs_ = now;
}

void PictureViewerBase::mouseReleaseEvent(QMouseEvent*)
{
    if (dragging_)
        endDrag(velocity_);
    else
        toggleControls();
    dragging_ = false;
}

void PictureViewerBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        closeViewer();
    else
        QWidget::keyPressEvent(event);
}

// The limit is three times the size that fills the viewer, expressed relative to the fitted size.
// A 2000x1000 image in a 1000x1000 viewer fits at 1000 wide and covers at 2000, so the limit is 6.
// Without an image it is 1, which keeps zoomTo from zooming.
qreal PictureViewerBase::maxViewZoom() const
{
    const QImage image = shownImage();
    if (image.isNull() || width() <= 0 || height() <= 0)
        return 1;
    QSizeF box = size();
    if (shownTurns() % 2)
        box.transpose();
    const QSizeF contained = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
    const QSizeF covered = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    return 3.0 * covered.width() / std::max<qreal>(1, contained.width());
}

void PictureViewerBase::zoomTo(qreal zoom)
{
    viewZoom_ = std::clamp(zoom, 1.0, maxViewZoom());
    const QImage image = shownImage();
    if (!image.isNull()) {
        QSizeF box = size();
        if (shownTurns() % 2)
            box.transpose();
        const QSizeF shown = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio) * viewZoom_;
        // viewZoom_ is relative to the fitted size, but the drag check wants image pixels: a
        // 1920-pixel-wide image fitted to 960 and zoomed twice reports 1.0.
        endZoom(shown.width() / image.width());
    }
    update();
}

void PictureViewerBase::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units and multiplies the zoom by 1.1; two give 1.21. The same turn
    // backwards divides it again, and smaller touchpad steps scale in proportion.
    zoomTo(viewZoom_ * std::pow(1.1, event->angleDelta().y() / 120.0));
}

// Qt sends a release after each of the two clicks, so the controls toggle twice and end as they
// were.
void PictureViewerBase::mouseDoubleClickEvent(QMouseEvent*)
{
    zoomTo(viewZoom_ > 1.0 ? 1.0 : 2.0);
}

void PictureViewerBase::paintBackdrop(QPainter& p)
{
    QColor black(Qt::black);
    black.setAlphaF(backdropOpacity());
    p.fillRect(rect(), black);
}

void PictureViewerBase::paintPicture(QPainter& p, const QImage& image, int quarterTurns, bool smooth)
{
    // While the shared element flies, its picture stands in for this one.
    if (image.isNull() || heroFlight_)
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    const QPointF centre = QRectF(rect()).center();
    // The drag is applied before the rotation, so it stays vertical on screen whatever the quarter
    // turn. The image is then drawn centred on the origin, which makes scaling and turning work
    // around its middle.
    p.translate(centre.x(), centre.y() + dragOffset_);
    const qreal s = ViewerDrag::scale(dragOffset_);
    p.scale(s, s);
    p.rotate(90.0 * quarterTurns);
    QSizeF box = size();
    if (quarterTurns % 2)
        box.transpose();
    const QSizeF shown = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio) * viewZoom_;
    p.drawImage(QRectF(-shown.width() / 2, -shown.height() / 2, shown.width(), shown.height()), image);
    p.restore();
}

// ---- gallery ------------------------------------------------------------------------------------

FullScreenScreenshots::FullScreenScreenshots(QStringList images, int initialIndex, std::function<void(int)> syncRow,
                                             QWidget* parent)
    : PictureViewerBase(parent), images_(std::move(images)),
      index_(std::clamp(initialIndex, 0, std::max<int>(0, int(images_.size()) - 1))), syncRow_(std::move(syncRow))
{
    // index_ is clamped using images_, so images_ must be declared before it in the class. An
    // empty list gives index 0, which load ignores.
    setObjectName(QStringLiteral("fullScreenScreenshots"));
    QPointer<FullScreenScreenshots> self = this;
    rotate_ = controlButton(AppIcons::material(QStringLiteral("rotate-right")), [self] {
        if (self)
            self->rotate();
    });
    rotate_->setObjectName(QStringLiteral("viewerRotate"));
    dotColour_ = new KitAnimationController(kDotColourMs, this, 1.0);
    connect(dotColour_, &KitAnimationController::valueChanged, this, [this] { update(); });
    stripAnim_ = new KitAnimationController(kStripPageMs, this);
    connect(stripAnim_, &KitAnimationController::valueChanged, this, [this](double v) {
        stripOffset_ = v;
        update();
    });
    load(index_);
    if (syncRow_)
        syncRow_(index_);
}

// Each index ends up in loaded_ or errors_, and an entry in either stops another request, so a
// failed picture is not tried again. An address that is not http or https is recorded as failed
// without a request.
void FullScreenScreenshots::load(int index)
{
    if (index < 0 || index >= images_.size() || loaded_.contains(index) || errors_.contains(index))
        return;
    const QUrl url(images_[index]);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        errors_[index] = true;
        return;
    }
    QPointer<FullScreenScreenshots> self = this;
    ImageLoader::instance().load(url, 1920, this, [self, index](const QImage& image) {
        if (!self)
            return;
        if (image.isNull())
            self->errors_[index] = true;
        else
            self->loaded_[index] = image;
        self->update();
    });
}

// The strip has 20 pixels of padding at each end. One narrower than the viewer is centred; a wider
// one starts at the left edge and is shifted by stripOffset_. The 16-pixel dots have their top 74
// pixels above the bottom edge.
QRectF FullScreenScreenshots::dotRect(int i) const
{
    const qreal total = images_.size() * GalleryStrip::kDotExtent + 40;
    const qreal stripWidth = std::min<qreal>(total, width());
    const qreal left = (width() - stripWidth) / 2 + 20 - stripOffset_;
    return QRectF(left + i * GalleryStrip::kDotExtent + 4, height() - 56 - 20 + 2, 16, 16);
}

// The first placement jumps even when an animation is asked for, as there is no earlier position
// to start from.
void FullScreenScreenshots::placeStrip(qint64 animateMs)
{
    // Placed whenever the gallery's geometry is known (first layout, resizes): no polling.
    if (width() <= 0)
        return;
    const qreal total = images_.size() * GalleryStrip::kDotExtent + 40;
    const qreal maxExtent = std::max<qreal>(0, total - width());
    const qreal target = GalleryStrip::offset(index_, width(), maxExtent);
    if (animateMs > 0 && stripPlaced_) {
        stripAnim_->setValue(stripOffset_);
        stripAnim_->animateTo(target, animateMs, &KitCurves::easeOut);
        return;
    }
    // A scroll still running towards the old target would otherwise overwrite the offset set here.
    stripAnim_->stop();
    stripOffset_ = target;
    stripPlaced_ = true;
}

void FullScreenScreenshots::resizeEvent(QResizeEvent* event)
{
    PictureViewerBase::resizeEvent(event);
    rotate_->move(width() - 20 - rotate_->width(), 40);
    placeStrip();
}

// An index outside the list is ignored, so the arrow keys stop at both ends instead of wrapping
// round. previousIndex_ must be saved before index_ changes, because dotAlpha fades between the
// two.
void FullScreenScreenshots::goTo(int index)
{
    if (index < 0 || index >= images_.size() || index == index_)
        return;
    previousIndex_ = index_;
    index_ = index;
    dotColour_->setValue(0.0);
    dotColour_->animateTo(1.0, kDotColourMs, &KitCurves::easeInOut);
    load(index_);
    placeStrip(kStripPageMs);
    if (syncRow_)
        syncRow_(index_);
    update();
}

// The turn belongs to the viewer, not to one picture, so it stays when the gallery moves on.
void FullScreenScreenshots::rotate()
{
    turns_ = (turns_ + 1) % 4;
    update();
}

void FullScreenScreenshots::controlsChanged()
{
    if (controlsVisible())
        placeStrip(kStripShowMs);
}

// The new dot rises from 0.5 to 1 while the one just left falls from 1 to 0.5; halfway both are at
// 0.75. The controller starts at 1, so the first picture's dot is at full strength from the start.
double FullScreenScreenshots::dotAlpha(int i) const
{
    const double t = dotColour_->value();
    if (i == index_)
        return 0.5 + 0.5 * t;
    if (i == previousIndex_)
        return 1.0 - 0.5 * t;
    return 0.5;
}

void FullScreenScreenshots::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Right)
        goTo(index_ + 1);
    else if (event->key() == Qt::Key_Left)
        goTo(index_ - 1);
    else
        PictureViewerBase::keyPressEvent(event);
}

void FullScreenScreenshots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p);
    if (errors_.value(index_)) {
        const QRectF r(width() / 2.0 - kErrorIconSize / 2, height() / 2.0 - kErrorIconSize / 2 + dragOffset(),
                       kErrorIconSize, kErrorIconSize);
        AppIcons::paint(p, r, AppIcons::material(QStringLiteral("error-outline")), QColor(0xE5, 0x39, 0x35));
    } else {
        // A picture still loading yields a null image, which paintPicture skips, leaving the
        // backdrop alone.
        paintPicture(p, loaded_.value(index_), turns_, false);
    }
    // The dots are painted, not widgets, so the buttons' opacity effects do not reach them and
    // their alpha is multiplied by the controls' opacity here.
    const double shown = controlsOpacity();
    if (shown <= 0)
        return;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < images_.size(); ++i) {
        QColor c(Qt::white);
        c.setAlphaF(float(dotAlpha(i) * shown));
        p.setBrush(c);
        p.drawEllipse(dotRect(i));
    }
}

// ---- single picture -----------------------------------------------------------------------------

QString ImageFullScreen::builtInAsset(const QString& imageUrl)
{
    if (!imageUrl.isEmpty() && BuiltInPictures::isDefaultAvatar(imageUrl))
        return QStringLiteral("assets/images/") + imageUrl + QStringLiteral(".jpg");
    return {};
}

ImageFullScreen::ImageFullScreen(QString imageUrl, QString heroTag, QWidget* parent)
    : PictureViewerBase(parent), url_(std::move(imageUrl))
{
    setObjectName(QStringLiteral("imageFullScreen"));
    setHeroTag(heroTag);
    // A built-in picture is ready at once and needs no request; the asset path serves here just as
    // the test for one.
    if (!builtInAsset(url_).isEmpty()) {
        image_ = BuiltInPictures::avatar(url_, 512);
        return;
    }
    const QUrl url(url_);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return; // only network pictures are loaded
    QPointer<ImageFullScreen> self = this;
    ImageLoader::instance().load(url, 2048, this, [self](const QImage& image) {
        if (!self)
            return;
        if (image.isNull()) {
            self->fallback_ = true;
            self->startFallback(0);
            return;
        }
        self->image_ = image;
        self->update();
    });
}

ImageFullScreen::~ImageFullScreen()
{
    // The uncached second attempt ends with the viewer.
    if (fallbackReply_)
        fallbackReply_->abort();
}

// Attempts count from 0 to 3, so there are at most four requests, each started 100 ms after the
// last one failed. Data that arrives but cannot be decoded counts as a failure too.
void ImageFullScreen::startFallback(int attempt)
{
    // The application's client, as for every other picture: no cookies kept, HTTP/1.1, and its
    // connection thread gone with the viewer.
    if (!network_)
        network_ = AppHttpOverrides::createHttpClient(this);
    QNetworkRequest request{QUrl(url_)};
    // Goes past the cache, so a bad stored answer cannot come back on every attempt.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network_->get(request);
    reply->setParent(this);
    fallbackReply_ = reply;
    QPointer<ImageFullScreen> self = this;
    connect(reply, &QNetworkReply::finished, this, [self, reply, attempt] {
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        if (!self)
            return;
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        if (!image.isNull()) {
            self->image_ = image;
            self->update();
            return;
        }
        // The timer has the viewer as its context, so a pending retry is dropped when the viewer
        // is destroyed.
        if (attempt < 3)
            QTimer::singleShot(100, self, [self, attempt] {
                if (self)
                    self->startFallback(attempt + 1);
            });
    });
}

void ImageFullScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackdrop(p);
    paintPicture(p, image_, 0, true);
}
