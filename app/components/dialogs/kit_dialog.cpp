/*
 * Places a card inside a widget that covers the whole window and paints the card's shadow from
 * that outer widget, because the shadow falls outside the card. The placement setters, window
 * resizes, swipe moves and the slide animation all end in placeCard(), which adds swipeOffset_ to
 * the resting place worked out by cardGeometryFor(). Mouse events on the card come in through
 * eventFilter(); on release finishSwipe() starts slide_, which brings the card back or carries it
 * out of the window, and the end of an outward slide closes the route.
 */
#include "components/dialogs/kit_dialog.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/animation/kit_animation.h"
#include "components/blur/kit_blur.h"
#include "components/buttons/kit_icon_button.h"
#include "components/kit_navigator.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace kit_dialog_detail {

// A soft shadow for a rounded rectangle of `size`, cached by size, radius and elevation.
QImage shadowImage(const QSize& size, double radius, double elevation, qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5").arg(size.width()).arg(size.height()).arg(radius).arg(elevation).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Room on each side for the blur to fade out, 20 pixels at elevation 10. KitDialog::paintEvent
    // repeats this formula to position the image, so the two must change together.
    const int pad = int(std::ceil(elevation * 2));
    // Allocated in device pixels: a 300 × 200 card at elevation 10 and ratio 2 needs 680 × 480.
    QImage img(int((size.width() + 2 * pad) * dpr), int((size.height() + 2 * pad) * dpr), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(QRectF(pad, pad + elevation * 0.4, size.width(), size.height()), radius, radius);
    }
    // The blur works on device pixels, so its radius grows with the ratio: 6 at ratio 1, 12 at
    // ratio 2 for elevation 10.
    img = KitBlur::gaussian(img, elevation * 0.6 * dpr);
    img.setDevicePixelRatio(dpr);
    // Resizing the window can produce a new key per size, so the cache is emptied once it holds
    // more than 64 images.
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, img);
    return img;
}

constexpr double kDismissThreshold = 0.4;
constexpr double kFlingVelocity = 700; // px/s
constexpr qint64 kSlideMs = 180;

} // namespace kit_dialog_detail

// ---- DialogCard ------------------------------------------------------------------------------------

DialogCard::DialogCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void DialogCard::setFill(std::optional<QColor> color)
{
    fill_ = color;
    update();
}

void DialogCard::setRadius(double radius)
{
    radius_ = radius;
    update();
}

// The card's own painting ignores elevation; KitDialog::paintEvent reads it for the shadow.
void DialogCard::setElevation(double elevation)
{
    elevation_ = elevation;
    update();
}

// The theme is read at each call, so a card without its own fill takes a new theme's colour at its
// next paint.
QColor DialogCard::fill() const
{
    return fill_.value_or(MyTheme::current().backgroundColor);
}

void DialogCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(path, fill());
}

// ---- KitDialog -------------------------------------------------------------------------------------

KitDialog::KitDialog(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = new DialogCard(this);
    body_ = new QVBoxLayout(card_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    card_->installEventFilter(this);
    slide_ = new KitAnimationController(kit_dialog_detail::kSlideMs, this);
    // Maps progress 0..1 onto the way from slideFrom_ to slideTo_: from 50 to 0, t = 0.5 gives 25.
    // The dialog repaints as well because the shadow has to follow the card.
    connect(slide_, &KitAnimationController::valueChanged, this, [this](double t) {
        swipeOffset_ = slideFrom_ + (slideTo_ - slideFrom_) * t;
        placeCard();
        update();
    });
    // A slide back to rest completes too, so dismissing_ decides whether the end of the slide
    // closes the dialog.
    connect(slide_, &KitAnimationController::completed, this, [this] {
        if (dismissing_)
            closeDialog();
    });
}

KitDialog::~KitDialog() = default;

void KitDialog::setInsets(const QMargins& insets)
{
    insets_ = insets;
    placeCard();
}

void KitDialog::setMaxCardWidth(int width)
{
    maxCardWidth_ = width;
    placeCard();
}

void KitDialog::setFillWidth(bool fill)
{
    fillWidth_ = fill;
    placeCard();
}

void KitDialog::setTopAligned(bool top)
{
    topAligned_ = top;
    placeCard();
}

void KitDialog::setHeightBounds(std::function<std::pair<int, int>(const QSize&)> bounds)
{
    heightBounds_ = std::move(bounds);
    placeCard();
}

void KitDialog::setDismissKey(const QString& key)
{
    dismissKey_ = key;
    swipeable_ = true;
}

QSize KitDialog::sizeHint() const
{
    // The navigator bounds this to the window: the dialog covers all of it.
    return QSize(16777215, 16777215);
}

// Gives the resting place, without the swipe offset. With default insets and a 1000 × 700 window
// the area is 968 × 668; content 300 high gives a 460 × 300 card at x = 16 + 254 = 270, y = 16 +
// 184 = 200.
QRect KitDialog::cardGeometryFor(const QSize& size) const
{
    const QRect area = QRect(QPoint(0, 0), size).marginsRemoved(insets_);
    int width = fillWidth_ ? area.width() : std::min(maxCardWidth_, area.width());
    width = std::max(0, width);
    int height;
    // Wrapped text grows taller as the card gets narrower, so the width has to be settled before
    // the height is asked for.
    QLayout* layout = card_->layout();
    if (layout && layout->hasHeightForWidth())
        height = layout->totalHeightForWidth(width);
    else
        height = card_->sizeHint().height();
    int minHeight = 0, maxHeight = std::max(0, area.height());
    if (heightBounds_) {
        const auto [lo, hi] = heightBounds_(size);
        minHeight = lo;
        maxHeight = std::min(maxHeight, hi);
    }
    // The lower bound is capped by the upper one because std::clamp requires low <= high. A
    // minimum of 400 in an area 300 high yields 300.
    height = std::clamp(height, std::min(minHeight, maxHeight), maxHeight);
    const int x = area.x() + (area.width() - width) / 2;
    const int y = topAligned_ ? area.y() : area.y() + (area.height() - height) / 2;
    return QRect(x, y, width, height);
}

void KitDialog::placeCard()
{
    QRect r = cardGeometryFor(size());
    r.translate(0, int(std::lround(swipeOffset_)));
    if (card_->geometry() != r)
        card_->setGeometry(r);
}

void KitDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void KitDialog::paintEvent(QPaintEvent*)
{
    if (card_->elevation() <= 0 || card_->width() <= 0 || card_->height() <= 0)
        return;
    QPainter p(this);
    const QImage shadow = kit_dialog_detail::shadowImage(card_->size(), card_->radius(), card_->elevation(), devicePixelRatioF());
    const int pad = int(std::ceil(card_->elevation() * 2));
    p.drawImage(card_->geometry().topLeft() - QPoint(pad, pad), shadow);
}

bool KitDialog::isBarrierDismissible() const
{
    return KitNavigator::instance().isBarrierDismissible(this);
}

bool KitDialog::isClosed() const
{
    return KitNavigator::instance().isRouteClosed(this);
}

bool KitDialog::closeDialog(const QVariant& result)
{
    return KitNavigator::instance().closeRoute(this, result);
}

KitIconButton* KitDialog::makeCloseButton(double iconSize, double boxSize)
{
    return new KitIconButton(AppIcons::close(), iconSize, boxSize, [this] { closeDialog(); });
}

void KitDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses the card leaves unhandled travel up to this widget, so the position is tested. Both
    // press and release must be outside: a drag that starts on the card and ends beside it does
    // not close the dialog.
    pressedOutside_ = !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void KitDialog::mouseReleaseEvent(QMouseEvent* event)
{
    const bool outside = !card_->geometry().contains(event->position().toPoint());
    if (pressedOutside_ && outside && isBarrierDismissible())
        closeDialog();
    pressedOutside_ = false;
}

bool KitDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != card_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // Queued, so the card is moved after the current event has been delivered; the call is
        // dropped if the dialog is destroyed first.
        QMetaObject::invokeMethod(this, [this] { placeCard(); }, Qt::QueuedConnection);
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!swipeable_ || me->button() != Qt::LeftButton || dismissing_)
            break;
        swipeTracking_ = true;
        swiping_ = false;
        // Subtracting the current offset lets a card caught while sliding back continue without a
        // jump: caught at offset 30 with the pointer at 500, the start is 470, and a move to 505
        // gives 35. Global coordinates are used because the card moves under the pointer.
        swipeStartY_ = me->globalPosition().y() - swipeOffset_;
        lastMoveY_ = me->globalPosition().y();
        lastMoveMs_ = Clock::instance().monotonicMs();
        velocity_ = 0;
        // A running slide would keep overwriting swipeOffset_ during the drag.
        slide_->stop();
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!swipeTracking_)
            break;
        const double y = me->globalPosition().y();
        const double offset = y - swipeStartY_;
        // Movement under 4 pixels is still a plain press, so a slightly shaky click does not shift
        // the card.
        if (!swiping_ && std::abs(offset) < 4)
            return true;
        swiping_ = true;
        const qint64 now = Clock::instance().monotonicMs();
        // Two moves within one millisecond keep the earlier velocity, which avoids dividing by
        // zero. 14 pixels in 20 ms make 700 px/s.
        if (now > lastMoveMs_)
            velocity_ = (y - lastMoveY_) / double(now - lastMoveMs_) * 1000.0;
        lastMoveMs_ = now;
        lastMoveY_ = y;
        swipeOffset_ = offset;
        placeCard();
        update();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!swipeTracking_)
            break;
        swipeTracking_ = false;
        if (swiping_)
            finishSwipe(velocity_);
        swiping_ = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KitDialog::finishSwipe(double velocity)
{
    using namespace kit_dialog_detail;
    const double extent = std::max(1, card_->height());
    // A fling counts when it points the way the card is already displaced: a card pulled down by
    // 50 and flicked upwards returns to rest. Distance alone is enough from 40 %, 120 pixels for a
    // card 300 high.
    const bool flung = std::abs(velocity) >= kFlingVelocity && (velocity > 0) == (swipeOffset_ > 0);
    slideFrom_ = swipeOffset_;
    if (std::abs(swipeOffset_) >= kDismissThreshold * extent || flung) {
        dismissing_ = true;
        const double direction = swipeOffset_ >= 0 ? 1.0 : -1.0;
        // Window height plus card height takes the card fully out of view: 700 + 300 gives a
        // target of 1000 or -1000.
        slideTo_ = direction * (height() + extent);
    } else {
        slideTo_ = 0;
    }
    // slideFrom_ and slideTo_ must be set before this, since progress 0 then maps to the card's
    // present offset and nothing jumps.
    slide_->setValue(0);
    slide_->animateTo(1.0, kSlideMs, &KitCurves::easeOut);
}
