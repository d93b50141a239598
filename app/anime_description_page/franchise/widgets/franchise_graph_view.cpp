/*
 * Draws a plane layout through a globe-shaped lens and lets the user pan, zoom, fling, fly and
 * tap. The view is described by center_, in plane coordinates, and zoom_; code that changes them
 * has to call rebuildLens() and update(), or lens_ describes an old view. paintEvent() projects
 * the titles into shown_ and paints the globe, links, tree routes and cards in that order, while a
 * tap searches the cards from the top down and then the routes. Cards are hidden widgets rendered
 * into cached pictures, and a timer prepares nearby ones between frames.
 */
#include "anime_description_page/franchise/widgets/franchise_graph_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QTouchEvent>
#include <QRadialGradient>
#include <QScopeGuard>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "anime_description_page/franchise/providers/franchise_provider.h"
#include "anime_description_page/franchise/widgets/franchise_relation_colors.h"
#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "components/animation/kit_animation.h"
#include "components/widget_render.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace franchise_graph_view_detail {

// Globe.
constexpr double kGradientCenterX = -0.3;
constexpr double kGradientCenterY = -0.35;
constexpr double kGradientRadius = 1.05;   // of the disc box's shorter side
constexpr double kGlobeOutline = 1.2;
// Routes.
constexpr double kLinkWidth = 1.4;
constexpr double kCurrentTreeWidth = 2.6;
constexpr double kTreeWidth = 2.0;
constexpr double kArrowLength = 11;
// A share of the arrow's length: at size 1 the head is 11 long and 2 × 0.55 × 11 = 12.1 wide.
constexpr double kArrowHalfWidth = 0.55;
constexpr double kLineOpacity = 0.95;
// Fade and size are rounded to twentieths, so pieces that look nearly alike share one path and one
// pen.
constexpr double kStyleSteps = 20;
constexpr double kMinStyleSize = 0.6;
constexpr double kMaxStyleSize = 1.1;
constexpr double kStartDot = 2.2;
// Labels.
constexpr double kLabelMinSize = 0.55;
constexpr double kLabelFont = 12;
constexpr double kLabelPadX = 14;
constexpr double kLabelPadY = 6;
constexpr double kLabelRadius = 8;
constexpr double kLabelFill = 0.92;
constexpr double kLabelOutline = 0.45;
// Card pictures: half and quarter sizes for small boxes.
constexpr double kHalfPictureWidth = 80;
constexpr double kQuarterPictureWidth = 40;

// Multiplies the alpha the colour already has: an opacity of 0.5 on a half-transparent colour
// gives 0.25.
QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * c.alphaF()));
    return c;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Spares the square root; compare the result with a squared limit.
double squaredDistance(QPointF a, QPointF b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

QRectF pointBounds(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& pt : points) {
        left = std::min(left, pt.x());
        right = std::max(right, pt.x());
        top = std::min(top, pt.y());
        bottom = std::max(bottom, pt.y());
    }
    // A straight horizontal or vertical route gives a rectangle without height or width, for which
    // QRectF::intersects() is false. The callers therefore read its edges.
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Distance from `p` to the nearest point of `r` (0 inside).
double distanceToRect(QPointF p, const QRectF& r)
{
    // Outside on one side, one of the outer terms is the positive gap; inside, both are at most 0
    // and the middle term wins. The point (-3, 14) and a 10 by 10 box at the origin give gaps of 3
    // and 4, so a distance of 5.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// Room round a route's points on screen for its pen, arrow head and start dot.
constexpr double kRouteMargin = 16;
// The angle of a route point left unprojected: behind the globe.
constexpr double kHiddenAngle = 4;

} // namespace franchise_graph_view_detail

using namespace franchise_graph_view_detail;

// One title's hidden widget with the pictures made from it. `dirty` means that `full` no longer
// matches the widget. `half` and `quarter` are scaled from `full` and stay null until they are
// needed.
struct FranchiseGraphView::Card {
    qint64 id = 0;
    AnimeProviderPtr holder;
    std::unique_ptr<AnimeGridCard> widget;
    QPixmap full;
    QPixmap half;
    QPixmap quarter;
    bool dirty = true;
};

FranchiseGraphView::FranchiseGraphView(FranchiseProvider* holder, double initialZoom, OpenCallback onOpen,
                                       QWidget* parent)
    : QWidget(parent)
    , holder_(holder)
    , initialZoom_(initialZoom)
    , onOpen_(std::move(onOpen))
    , zoom_(initialZoom)
    , labelFont_(ThemeTextStyle{QColor(), kLabelFont, 400, QStringLiteral("Rubik")}.font())
{
    setObjectName(QStringLiteral("franchiseGraphView"));
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    resize(400, 800);
    rebuildLens();
    // An interval of 0 fires once the waiting events are handled, so the warm-up runs after a
    // paint and not inside it. Being single-shot, it has to be started again for each round.
    warmUp_.setSingleShot(true);
    warmUp_.setInterval(0);
    connect(&warmUp_, &QTimer::timeout, this, &FranchiseGraphView::warmUpCards);
}

FranchiseGraphView::~FranchiseGraphView()
{
    // The ticker's callback holds a plain `this`, so it has to be removed before the view is gone.
    stopTicker();
}

void FranchiseGraphView::setPlaneLayout(std::shared_ptr<const FranchisePlaneLayout> layout)
{
    // Compared by pointer: an equal but newly built layout counts as a change and stops a flight
    // or fling.
    if (layout == layout_)
        return;
    const std::shared_ptr<const FranchisePlaneLayout> old = std::exchange(layout_, std::move(layout));
    routes_ = layout_ ? buildFranchiseRoutes(*layout_) : QList<FranchiseRoute>{};
    routeBounds_.clear();
    routeBounds_.reserve(std::size_t(routes_.size()));
    for (const FranchiseRoute& r : std::as_const(routes_))
        routeBounds_.push_back(pointBounds(r.resampledPainted));
    bounds_ = layout_ ? franchisePlaneBounds(*layout_) : QRectF();
    // A flight's target is a position in the old plane and may mean nothing in the new one.
    stopMotion();
    // A layout set after none starts at home(). Otherwise the centre shifts by as much as the
    // current title moved: from (100, 0) to (160, 40) it shifts by (60, 40). If either layout
    // lacks a current title, the centre stays and is merely clamped.
    if (!old) {
        center_ = home();
    } else if (layout_ && old->current() && layout_->current()) {
        // The current title keeps its place on screen.
        center_ += layout_->current()->pos() - old->current()->pos();
    }
    center_ = clamped(center_);
    rebuildLens();
    update();
}

QPointF FranchiseGraphView::home() const
{
    if (!layout_ || layout_->isEmpty())
        return {};
    if (const FranchisePlaneNode* c = layout_->current())
        return c->pos();
    return layout_->nodes.first().pos();
}

QPointF FranchiseGraphView::clamped(QPointF p) const
{
    if (!layout_)
        return p;
    // The limits depend on half the view's size in plane units: a width of 400 at zoom 1.6 gives
    // 125.
    return clampFranchiseView(*layout_, bounds_, p, QSizeF(width() / 2.0 / zoom_, height() / 2.0 / zoom_));
}

void FranchiseGraphView::rebuildLens()
{
    lens_ = GlobeLens::forView(center_, zoom_, QSizeF(size()));
}

void FranchiseGraphView::zoomAt(QPointF screenPoint, double zoom)
{
    // Keeps the plane point under `screenPoint` in place, reckoned on the flat plane. With the
    // centre at x = 0 and a point 100 right of the middle, going from zoom 1 to 2 gives under =
    // 100 and a new centre of 50, and (100 - 50) × 2 is 100 again. At the edge of the plane the
    // clamp takes precedence and the point may slip.
    const double next = std::clamp(zoom, kMinZoom, kMaxZoom);
    const QPointF f = screenPoint - QPointF(width() / 2.0, height() / 2.0);
    const QPointF under = center_ + f / zoom_;
    // `under` needs the old zoom and clamped() reads the new one, so the assignment belongs
    // between them.
    zoom_ = next;
    center_ = clamped(under - f / zoom_);
    rebuildLens();
    update();
}

void FranchiseGraphView::recenter()
{
    flyTo(home(), initialZoom_);
}

void FranchiseGraphView::flyTo(QPointF target, double targetZoom)
{
    // The start time is left empty and taken from the first tick, so a wait before the first frame
    // does not shorten the flight.
    flight_ = Flight{center_, target, zoom_, targetZoom, std::nullopt};
    velocity_ = {};
    ensureTicking();
}

void FranchiseGraphView::ensureTicking()
{
    if (tickerId_)
        return;
    // Forgetting the last tick keeps the idle time out of the first step; onTick() then assumes
    // 1/60 s.
    lastTickMs_.reset();
    tickerId_ = FrameTicker::instance().add([this](qint64 now) { onTick(now); });
}

void FranchiseGraphView::stopTicker()
{
    if (!tickerId_)
        return;
    FrameTicker::instance().remove(tickerId_);
    tickerId_ = 0;
}

// Leaves the ticker registered: its next tick finds no flight and no speed, and removes it.
void FranchiseGraphView::stopMotion()
{
    velocity_ = {};
    flight_.reset();
}

void FranchiseGraphView::onTick(qint64 nowMs)
{
    const double dt = lastTickMs_ ? double(nowMs - *lastTickMs_) / 1000.0 : 1.0 / 60.0;
    lastTickMs_ = nowMs;
    if (!flight_) {
        const double speed = std::hypot(velocity_.x(), velocity_.y());
        // The decay is raised to 60·dt, so a fling slows alike at different frame rates: a tick of
        // 1/30 s applies kFlingDecay twice. While a drag is on, the pointer alone moves the
        // centre.
        if (!dragging_ && speed > kFlingStopSpeed) {
            const QPointF wanted = center_ + velocity_ * dt;
            center_ = clamped(wanted);
            // When the clamp takes back more than kEdgeStop of the step, the fling ends instead of
            // pushing against the edge until it has decayed.
            if (distance(center_, wanted) > kEdgeStop)
                velocity_ = {}; // the fling hit the edge
            else
                velocity_ *= std::pow(kFlingDecay, 60 * dt);
            rebuildLens();
            update();
        } else {
            velocity_ = {};
            stopTicker();
        }
        return;
    }
    if (!flight_->startMs)
        flight_->startMs = nowMs;
    const double p = std::clamp(double(nowMs - *flight_->startMs) / double(kFlightMs), 0.0, 1.0);
    // A cubic ease-out: at half time, p = 0.5, the flight has covered 1 - 0.125 = 0.875 of its
    // way.
    const double e = 1 - std::pow(1 - p, 3);
    if (p >= 1) {
        // The end values are assigned and not computed, so the flight lands on them without a
        // rounding error.
        center_ = flight_->to;
        zoom_ = flight_->toZoom;
        flight_.reset();
    } else {
        center_ = flight_->from + (flight_->to - flight_->from) * e;
        // The zoom is interpolated by its logarithm, so equal steps of `e` multiply it by equal
        // factors: from 1 to 4, e = 0.5 gives 2 and not 2.5.
        const double lf = std::log(flight_->fromZoom);
        zoom_ = std::exp(lf + (std::log(flight_->toZoom) - lf) * e);
    }
    rebuildLens();
    update();
}

void FranchiseGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuildLens();
}

void FranchiseGraphView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The pictures hold the old colours. They are only marked here, and a card is rendered
        // again when a picture of it is next needed.
        for (const auto& c : std::as_const(cards_))
            c->dirty = true;
        update();
    }
}

// ---- input ---------------------------------------------------------------------------------------

void FranchiseGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    // A press alone does not stop a flight or fling; that happens once the pointer has moved far
    // enough to be dragging.
    dragging_ = false;
    pressPos_ = event->position();
    lastPos_ = pressPos_;
    sampler_.reset();
    sampler_.add(Clock::instance().monotonicMs(), pressPos_);
    event->accept();
}

void FranchiseGraphView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    const QPointF pos = event->position();
    if (!dragging_) {
        // Until the threshold is passed lastPos_ stays at the press point, so the first drag step
        // covers the whole way and the plane does not lag behind the pointer.
        if (distance(pos, pressPos_) < QApplication::startDragDistance())
            return;
        dragging_ = true;
        stopMotion();
        startZoom_ = zoom_;
    }
    // The centre moves against the pointer, in plane units: 32 pixels to the right at zoom 1.6
    // move it 20 to the left.
    center_ = clamped(center_ - (pos - lastPos_) / zoom_);
    lastPos_ = pos;
    sampler_.add(Clock::instance().monotonicMs(), pos);
    rebuildLens();
    update();
    event->accept();
}

void FranchiseGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    event->accept();
    if (!dragging_) {
        onTap(event->position());
        return;
    }
    dragging_ = false;
    const QPointF v = sampler_.velocity(Clock::instance().monotonicMs());
    if (std::hypot(v.x(), v.y()) > kFlingMinSpeed) {
        // Negated and divided by the zoom as in the drag, so the fling carries on in the same
        // direction at the same speed on screen.
        velocity_ = -v / zoom_;
        ensureTicking();
    }
}

void FranchiseGraphView::wheelEvent(QWheelEvent* event)
{
    // Taken whole: the page behind must not scroll.
    event->accept();
    double dy = 0;
    // A trackpad reports pixels, a wheel 120 units per notch. Both are negated, so turning the
    // wheel away from the user makes dy negative and the factor exp(-dy / kWheelScale) greater
    // than 1. As the factor is exponential, equal turns back and forth cancel out unless a zoom
    // limit is met.
    if (!event->pixelDelta().isNull())
        dy = -event->pixelDelta().y();
    else
        dy = -event->angleDelta().y() / 120.0 * kWheelNotch;
    if (dy == 0)
        return;
    stopMotion();
    zoomAt(event->position(), zoom_ * std::exp(-dy / kWheelScale));
}

bool FranchiseGraphView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::BeginNativeGesture) {
            stopMotion();
            startZoom_ = zoom_;
        } else if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since the previous event, so it is applied to the
            // present zoom: 0.05 makes it 1.05 times as large.
            zoomAt(g->position(), zoom_ * (1 + g->value()));
        }
        return true;
    }
    // Touch input is taken whole (no mouse is synthesised from it): one finger drags, flings and
    // taps like the mouse; two fingers pinch. Qt's pinch recogniser is not used: it is fed each
    // touch update twice and so overshoots the zoom.
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        handleTouch(static_cast<QTouchEvent*>(event));
        event->accept();
        return true;
    case QEvent::TouchCancel:
        // A cancelled touch is dropped without a release, so it ends neither as a tap nor as a
        // fling.
        pressed_ = false;
        dragging_ = false;
        pinchStartDistance_.reset();
        pinchFocus_.reset();
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void FranchiseGraphView::mouseFromTouch(QEvent::Type type, QPointF pos)
{
    // The event goes straight to the mouse handlers, so touch shares their drag threshold, speed
    // sampling and tap test. `button` is what changed and `buttons` what is still held: a move has
    // no button, and a release holds none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, mapToGlobal(pos), button, buttons, Qt::NoModifier);
    if (type == QEvent::MouseButtonPress)
        mousePressEvent(&e);
    else if (type == QEvent::MouseMove)
        mouseMoveEvent(&e);
    else
        mouseReleaseEvent(&e);
}

void FranchiseGraphView::handleTouch(QTouchEvent* event)
{
    QList<QPointF> down;
    std::optional<QPointF> lifted;
    // A lifted finger is still listed in the event that reports its release, so it is kept apart
    // and not counted as down.
    for (const QEventPoint& point : event->points()) {
        if (point.state() == QEventPoint::Released)
            lifted = point.position();
        else
            down.append(point.position());
    }
    if (down.size() >= 2) {
        const QPointF focal = (down[0] + down[1]) / 2;
        const double spread = distance(down[0], down[1]);
        if (!pinchStartDistance_) {
            // A second finger turns the gesture into a pinch: the first finger neither pans, taps
            // nor flings any more.
            pressed_ = false;
            dragging_ = false;
            stopMotion();
            startZoom_ = zoom_;
            // Later spreads are divided by this, so two fingers on one spot count as 1 apart.
            pinchStartDistance_ = std::max(spread, 1.0);
            pinchFocus_ = focal;
            return;
        }
        // Measured from the start of the pinch and not from the last update, so rounding does not
        // add up: from 100 to 150 apart gives 1.5 × startZoom_. The next step follows the
        // midpoint, so two fingers moving together pan.
        zoomAt(focal, startZoom_ * spread / *pinchStartDistance_);
        center_ = clamped(center_ - (focal - *pinchFocus_) / zoom_);
        pinchFocus_ = focal;
        rebuildLens();
        update();
        return;
    }
    if (pinchStartDistance_) {
        // What is left of a pinch does nothing until every finger is up.
        if (down.isEmpty()) {
            pinchStartDistance_.reset();
            pinchFocus_.reset();
        }
        return;
    }
    if (event->type() == QEvent::TouchBegin && down.size() == 1)
        mouseFromTouch(QEvent::MouseButtonPress, down[0]);
    else if (down.size() == 1)
        mouseFromTouch(QEvent::MouseMove, down[0]);
    else if (lifted)
        mouseFromTouch(QEvent::MouseButtonRelease, *lifted);
}

void FranchiseGraphView::onTap(QPointF pos)
{
    if (!layout_)
        return;
    // The view may have moved since the last paint, so the cards are projected anew before the tap
    // is tested against them.
    project();
    // shown_ is in painting order, so walking it backwards meets the topmost card first. Cards too
    // faded for input are skipped, and the tap can reach what lies under them.
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
        if (it->fade < GlobeLens::kCardInputFade)
            continue;
        if (lens_.cardBox(it->at).contains(pos)) {
            onCardTap(layout_->nodes.at(it->node));
            return;
        }
    }
    const std::optional<int> hit = franchiseRouteAt(routes_, lens_, pos);
    if (!hit)
        return;
    // A tap on a route flies to the title at its target end and keeps the present zoom.
    if (const FranchisePlaneNode* target = layout_->byId(routes_.at(*hit).edge.toId))
        flyTo(target->pos(), zoom_);
}

void FranchiseGraphView::onCardTap(const FranchisePlaneNode& node)
{
    if (node.isCurrent) {
        recenter();
        return;
    }
    const FranchiseNode copy = node.node; // the callback may replace the layout
    if (onOpen_)
        onOpen_(copy);
}

// ---- cards ---------------------------------------------------------------------------------------

FranchiseGraphView::Card& FranchiseGraphView::cardFor(const FranchisePlaneNode& node)
{
    // Cards are kept by title id, so a title that is also in the next layout is found again with
    // its pictures.
    auto it = cards_.find(node.node.id);
    if (it != cards_.end())
        return **it;
    auto card = std::make_shared<Card>();
    card->id = node.node.id;
    card->holder = holder_ ? holder_->providerFor(node.node) : std::make_shared<AnimeProvider>(node.node.anime);
    AnimeGridCardOptions options;
    options.showYear = true;
    options.filled = true;
    card->widget = std::make_unique<AnimeGridCard>(card->holder, options);
    // With this attribute show() makes Qt treat the widget as visible, and so lay it out, without
    // a window appearing.
    card->widget->setAttribute(Qt::WA_DontShowOnScreen);
    card->widget->resize(kCardWidth, kCardHeight);
    card->widget->show();
    // The title state's connection stores the lambda, and the card owns the title state. A shared
    // pointer in the lambda would close that circle and keep the card alive.
    std::weak_ptr<Card> weak = card;
    auto markDirty = [this, weak] {
        if (auto c = weak.lock()) {
            c->dirty = true;
            update();
        }
    };
    connect(card->holder.get(), &ChangeNotifier::changed, this, markDirty);
    if (AnimePoster* poster = card->widget->poster()) {
        connect(poster, &AnimePoster::stateChanged, this, markDirty);
    }
    return **cards_.insert(node.node.id, std::move(card));
}

void FranchiseGraphView::renderCard(Card& card)
{
    const double dpr = std::max(1.0, devicePixelRatioF());
    // The picture is in device pixels, rounded up so that a fractional ratio cuts nothing off at
    // the edge.
    QPixmap full(QSize(int(std::ceil(kCardWidth * dpr)), int(std::ceil(kCardHeight * dpr))));
    full.setDevicePixelRatio(dpr);
    full.fill(Qt::transparent);
    if (AnimePoster* poster = card.widget->poster())
        poster->prepare();
    WidgetRender::render(card.widget.get(), &full, QPoint(), QRegion(), QWidget::DrawChildren);
    // Costs are counted for renders inside paintEvent(); those of the warm-up belong to no frame.
    if (painting_)
        ++cost_.cardsRendered;
    card.full = full;
    // The smaller pictures are made between frames or when a box first needs them.
    card.half = QPixmap();
    card.quarter = QPixmap();
    card.dirty = false;
    // A poster still fading in is drawn again once the fade is over.
    if (AnimePoster* poster = card.widget->poster(); poster && poster->isFadingIn()) {
        QPointer<FranchiseGraphView> self(this);
        const qint64 id = card.id;
        // The card is looked up by id when the time comes, since the reference `card` may not
        // outlive the wait.
        Clock::instance().schedule(AnimePoster::kFadeMs + 1, this, [self, id] {
            if (!self)
                return;
            if (const auto c = self->cards_.value(id))
                c->dirty = true;
            self->update();
        });
    }
}

const QPixmap& FranchiseGraphView::smallerPicture(Card& card, int divisor)
{
    // `full` has to be current, so callers render a dirty card first. A divisor other than 2
    // selects the quarter picture.
    QPixmap& picture = divisor == 2 ? card.half : card.quarter;
    if (picture.isNull()) {
        picture = card.full.scaled(card.full.size() / divisor, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(card.full.devicePixelRatio());
        if (painting_)
            ++cost_.picturesScaled;
    }
    return picture;
}

const QPixmap& FranchiseGraphView::pictureFor(Card& card, double width)
{
    if (card.dirty)
        renderCard(card);
    // A small box is drawn from a picture near its own size, which costs less and looks smoother
    // than shrinking the full one: up to 40 wide the quarter, up to 80 the half, above that the
    // full picture.
    if (width <= kQuarterPictureWidth)
        return smallerPicture(card, 4);
    if (width <= kHalfPictureWidth)
        return smallerPicture(card, 2);
    return card.full;
}

void FranchiseGraphView::warmUpCards()
{
    if (!layout_ || !isVisible())
        return;
    // What a zoom out to the far limit would show round the present centre, nearest first, with
    // the half and quarter pictures such a zoom out draws.
    const double reach = std::acos(GlobeLens::kMinCardFacing) * lens_.radius / kMinZoom;
    warmUpOrder_.clear();
    for (int i = 0; i < layout_->nodes.size(); ++i) {
        const FranchisePlaneNode& node = layout_->nodes.at(i);
        const double d = distance(node.pos(), center_);
        // The angle on the globe is the plane distance times zoom over radius. The largest angle
        // at which a card shows, times radius over kMinZoom, is therefore the farthest distance
        // worth preparing.
        if (d >= reach)
            continue;
        const auto card = cards_.constFind(node.node.id);
        if (card == cards_.cend() || (*card)->dirty || (*card)->half.isNull() || (*card)->quarter.isNull())
            warmUpOrder_.emplace_back(d, i);
    }
    if (warmUpOrder_.empty())
        return;
    std::sort(warmUpOrder_.begin(), warmUpOrder_.end());
    QElapsedTimer slice;
    slice.start();
    for (const auto& [d, i] : warmUpOrder_) {
        Card& card = cardFor(layout_->nodes.at(i));
        if (card.dirty)
            renderCard(card);
        smallerPicture(card, 2);
        smallerPicture(card, 4);
        // Checked after a card is finished, so a round completes at least one even if it is slow.
        // The next round builds its list anew, as the centre or the cards may have changed by
        // then.
        if (slice.elapsed() >= kWarmUpSliceMs) {
            warmUp_.start(); // the rest after the events waiting now
            return;
        }
    }
}

bool FranchiseGraphView::isCardReady(qint64 id) const
{
    const auto card = cards_.constFind(id);
    return card != cards_.cend() && !(*card)->dirty;
}

std::optional<QPointF> FranchiseGraphView::cardCenterOnScreen(qint64 id) const
{
    if (!layout_)
        return std::nullopt;
    const FranchisePlaneNode* n = layout_->byId(id);
    if (!n)
        return std::nullopt;
    // Makes its own lens from the present centre, zoom and size, so the answer does not depend on
    // when lens_ was last rebuilt. The tests below match those in project().
    const GlobeLens lens = GlobeLens::forView(center_, zoom_, QSizeF(size()));
    const GlobePoint p = lens.project(n->pos());
    if (p.facing <= GlobeLens::kMinCardFacing || globeRimFade(p.angle) <= 0)
        return std::nullopt;
    return p.pos;
}

// ---- painting ------------------------------------------------------------------------------------

void FranchiseGraphView::project()
{
    rebuildLens();
    shown_.clear();
    if (!layout_)
        return;
    for (int i = 0; i < layout_->nodes.size(); ++i) {
        const GlobePoint p = lens_.project(layout_->nodes.at(i).pos());
        // A title more than half a turn away wraps round to a positive facing again: it is behind
        // the globe (a fade of 0), so neither drawn, rendered nor tapped.
        const double fade = globeRimFade(p.angle);
        if (p.facing > GlobeLens::kMinCardFacing && fade > 0)
            shown_.push_back(Shown{i, p, fade});
    }
    // Farthest from the view centre first, so cards near the middle are painted over those near
    // the rim. The stable sort keeps layout order at equal angles, so overlapping cards do not
    // swap between frames.
    std::stable_sort(shown_.begin(), shown_.end(), [](const Shown& a, const Shown& b) { return a.at.angle > b.at.angle; });
}

void FranchiseGraphView::paintEvent(QPaintEvent*)
{
    cost_ = FrameCost{};
    painting_ = true;
    // The guard also clears the flag on the early return for an empty layout.
    const auto done = qScopeGuard([this] { painting_ = false; });
    QElapsedTimer phase;
    phase.start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const MyTheme& theme = MyTheme::current();
    project();
    cost_.projectNs = phase.nsecsElapsed();
    phase.restart();
    paintGlobe(p, theme);
    cost_.globeNs = phase.nsecsElapsed();
    phase.restart();
    if (!layout_ || layout_->isEmpty())
        return;
    // Links go first, so tree routes cover them, and the cards cover both.
    for (int i = 0; i < routes_.size(); ++i) {
        if (routes_.at(i).isLink)
            paintRoute(p, i, theme);
    }
    cost_.linksNs = phase.nsecsElapsed();
    phase.restart();
    for (int i = 0; i < routes_.size(); ++i) {
        if (!routes_.at(i).isLink)
            paintRoute(p, i, theme);
    }
    cost_.treesNs = phase.nsecsElapsed();
    phase.restart();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF view(rect());
    for (const Shown& s : shown_) {
        const QRectF box = lens_.cardBox(s.at);
        if (!box.intersects(view))
            continue; // not drawn, so not rendered either
        const FranchisePlaneNode& node = layout_->nodes.at(s.node);
        Card& card = cardFor(node);
        const QPixmap& picture = pictureFor(card, box.width());
        p.setOpacity(s.fade < 1 ? s.fade : 1.0);
        // The source rectangle is in the picture's own pixels while `box` is in logical units,
        // hence the explicit picture.size().
        p.drawPixmap(box, picture, QRectF(QPointF(), QSizeF(picture.size())));
        ++cost_.cardsDrawn;
    }
    p.setOpacity(1);
    cost_.cardsNs = phase.nsecsElapsed();
    // The warm-up returns at once when the pictures round the centre are ready, so asking after a
    // frame costs little.
    if (!warmUp_.isActive())
        warmUp_.start();
}

void FranchiseGraphView::paintGlobe(QPainter& p, const MyTheme& theme)
{
    const double dpr = std::max(1.0, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // Neither the centre nor the zoom is part of the key, so panning and zooming reuse the
    // picture. A new size, pixel ratio or one of these three colours redraws it.
    const GlobeKey key{size(), dpr, theme.cardColor.rgba(), theme.backgroundColor.rgba(), theme.outlineColor.rgba()};
    if (globe_.isNull() || !(key == globeKey_)) {
        QImage picture(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                       QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter g(&picture);
        g.setRenderHint(QPainter::Antialiasing);
        drawGlobe(g, theme);
        g.end();
        globe_ = std::move(picture);
        globeKey_ = key;
    }
    p.drawImage(QPointF(0, 0), globe_);
}

void FranchiseGraphView::drawGlobe(QPainter& p, const MyTheme& theme) const
{
    // What is read from the lens here must not change while the GlobeKey stays equal, or
    // paintGlobe() would show a stale picture.
    const double r = lens_.radius;
    const QPointF c = lens_.screenCenter;
    // The light sits at the upper left: with r = 100 the gradient's centre is shifted by (-30,
    // -35) and its radius is 210. That reaches past the far edge of the disc, so the rim is still
    // a blend of both colours.
    QRadialGradient gradient(c + QPointF(kGradientCenterX * r, kGradientCenterY * r), kGradientRadius * 2 * r);
    gradient.setColorAt(0, theme.cardColor);
    gradient.setColorAt(1, theme.backgroundColor);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(theme.outlineColor, 0.5), kGlobeOutline));
    p.drawEllipse(c, r, r);
}

void FranchiseGraphView::paintRoute(QPainter& p, int index, const MyTheme& theme)
{
    // Tests whether the route can show, in the plane before on screen, and fills projected_, which
    // paintRouteLines() takes over and alters. The label is tried whenever some point is in front,
    // even if the lines are off screen.
    const FranchiseRoute& route = routes_.at(index);
    const QRectF& plane = routeBounds_.at(std::size_t(index));
    // A point is in front when it is less than a quarter turn of the globe from the view centre.
    const double reach = std::numbers::pi / 2 * lens_.radius / lens_.zoom;
    if (route.resampledPainted.isEmpty() || distanceToRect(lens_.center, plane) >= reach)
        return; // every point behind the rim
    // Beside the view: the lens keeps a point's direction from the centre and shrinks its distance
    // by sin(t)/t, never below 2/π in front, so a route whose plane bounds stay farther than that
    // from the view on one side is off screen whole. Only its label may still show.
    const double keep = std::numbers::pi / 2 / lens_.zoom;
    // In a view 800 wide at zoom 1, halfW is (400 + 16) × 1.571, about 653. A route starting 700
    // to the right lands at least 700 × 0.637, about 445 pixels, from the middle, beyond the 416
    // that could matter.
    const double halfW = (width() / 2.0 + kRouteMargin) * keep;
    const double halfH = (height() / 2.0 + kRouteMargin) * keep;
    const QPointF c = lens_.center;
    bool offScreen = plane.left() - c.x() > halfW || c.x() - plane.right() > halfW || plane.top() - c.y() > halfH
                     || c.y() - plane.bottom() > halfH;
    projected_.clear();
    bool any = false;
    if (offScreen || route.isLink) {
        // A link's line is its dashes, each left out or projected on its own: of its points only
        // the ends are projected (the start dot and the arrow head).
        const double reach2 = reach * reach;
        // Here it only matters whether some point is in front, and a squared distance in the plane
        // answers that without projecting.
        for (const QPointF& pt : route.resampledPainted) {
            const QPointF d = pt - c;
            if (d.x() * d.x() + d.y() * d.y() < reach2) {
                any = true;
                break;
            }
        }
        if (any && !offScreen) {
            const qsizetype n = route.resampledPainted.size();
            projected_.push_back(lens_.project(route.resampledPainted.first()));
            // The last two points give the arrow its direction. Of 10 points, 0, 8 and 9 are
            // projected; of 2, both, and starting at 1 keeps the first from being added twice.
            for (qsizetype k = std::max<qsizetype>(1, n - 2); k < n; ++k)
                projected_.push_back(lens_.project(route.resampledPainted.at(k)));
        }
    } else {
        // Which side of the view each point lies beyond, by the same bound: a piece whose two ends
        // lie beyond one side shows nothing, and a point between two such pieces is not projected
        // (it stays hidden). The ends are always projected (the arrow head and the start dot).
        const qsizetype n = route.resampledPainted.size();
        beyond_.resize(std::size_t(n));
        for (qsizetype k = 0; k < n; ++k) {
            const QPointF d = route.resampledPainted.at(k) - c;
            // One bit for each side: 1 left, 2 right, 4 above, 8 below. Ends that share a bit lie
            // beyond the same side: 5 & 1 = 1 hides the piece, while 1 & 2 = 0 keeps one that may
            // cross the view.
            beyond_[std::size_t(k)] = quint8((d.x() < -halfW ? 1 : 0) | (d.x() > halfW ? 2 : 0) | (d.y() < -halfH ? 4 : 0)
                                             | (d.y() > halfH ? 8 : 0));
        }
        const auto shows = [this](qsizetype a) { return (beyond_[std::size_t(a)] & beyond_[std::size_t(a + 1)]) == 0; };
        double left = 0, right = 0, top = 0, bottom = 0;
        for (qsizetype k = 0; k < n; ++k) {
            // The order of the tests matters: shows(k - 1) and shows(k) read the neighbouring
            // points, and the first two tests settle the ends before an index can leave the range.
            const bool needed = k == 0 || k >= n - 2 || shows(k - 1) || shows(k);
            // An unneeded point still gets an entry, so neighbours stay adjacent. Its angle of 4
            // lies past the quarter turn of about 1.57, so the pieces touching it are not drawn.
            projected_.push_back(needed ? lens_.project(route.resampledPainted.at(k)) : GlobePoint{QPointF(), 0, kHiddenAngle});
            const GlobePoint& g = projected_.back();
            if (!GlobeLens::visible(g.angle))
                continue;
            if (!any) {
                left = right = g.pos.x();
                top = bottom = g.pos.y();
            } else {
                left = std::min(left, g.pos.x());
                right = std::max(right, g.pos.x());
                top = std::min(top, g.pos.y());
                bottom = std::max(bottom, g.pos.y());
            }
            any = true;
        }
        // Lines are drawn between projected points in front only: their box is the box of those points.
        offScreen = any && !QRectF(QPointF(left, top), QPointF(right, bottom))
                                 .adjusted(-kRouteMargin, -kRouteMargin, kRouteMargin, kRouteMargin)
                                 .intersects(QRectF(rect()));
    }
    if (!any)
        return;
    const QColor color = franchiseRelationColor(route.type, theme);
    if (!offScreen) {
        paintRouteLines(p, route, color, theme);
        ++cost_.routesStroked;
    }
    paintRouteLabel(p, route, color, theme);
}

void FranchiseGraphView::paintRouteLines(QPainter& p, const FranchiseRoute& route, const QColor& color, const MyTheme&)
{
    const qint64 focus = layout_->focusId;
    const double base = route.isLink ? kLinkWidth
                        : (route.edge.fromId == focus || route.edge.toId == focus) ? kCurrentTreeWidth
                                                                                   : kTreeWidth;

    // Arrow at the target end; the line stops at its base.
    std::vector<GlobePoint>& line = projected_;
    bool arrow = false;
    double arrowLength = 0;
    GlobePoint tip;
    if (line.size() >= 2) {
        tip = line.back();
        const GlobePoint before = line.at(line.size() - 2);
        const QPointF dir = tip.pos - before.pos;
        const double len = std::hypot(dir.x(), dir.y());
        const double tipFade = globeRimFade(tip.angle);
        // The length test keeps the division below from blowing up when the last two points fall
        // together on screen.
        if (GlobeLens::visible(tip.angle) && GlobeLens::visible(before.angle) && len > 0.01 && tipFade > 0) {
            arrow = true;
            arrowLength = kArrowLength * lens_.sizeAt(tip);
            const QPointF u = dir / len;
            // Points under the arrow head are removed, so the line ends at the head's base and
            // does not stick out beside the tip. At least one point is kept for the last piece to
            // start from.
            while (line.size() > 1 && distance(line.back().pos, tip.pos) < arrowLength)
                line.pop_back();
            const QPointF basePt = tip.pos - u * arrowLength;
            // The base point takes the tip's facing and angle, so the last piece is faded and
            // sized to match the head.
            line.push_back(GlobePoint{basePt, tip.facing, tip.angle});
            const QPointF side(-u.y() * kArrowHalfWidth * arrowLength, u.x() * kArrowHalfWidth * arrowLength);
            const QPointF tri[3] = {tip.pos, basePt + side, basePt - side};
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, kLineOpacity * tipFade));
            p.drawPolygon(tri, 3);
        }
    }

    // Pieces grouped by fade and size into one path per style.
    bucketCount_ = 0;
    // A piece wholly beside the view (with room for the pen) adds nothing to the picture: it is
    // left out, so a long trunk or a long link strokes only what the view shows of it.
    const QRectF room = QRectF(rect()).adjusted(-kRouteMargin, -kRouteMargin, kRouteMargin, kRouteMargin);
    auto keyOf = [this, &room](const GlobePoint& a, const GlobePoint& b) {
        if (!GlobeLens::visible(a.angle) || !GlobeLens::visible(b.angle))
            return 0;
        if (std::max(a.pos.x(), b.pos.x()) < room.left() || std::min(a.pos.x(), b.pos.x()) > room.right()
            || std::max(a.pos.y(), b.pos.y()) < room.top() || std::min(a.pos.y(), b.pos.y()) > room.bottom())
            return 0;
        // Fades of 0.8 and 0.9 average to step 17, and a size of 1.0 is step 20, so the key is
        // 17020. Sizes stay at or below step 22 and cannot spill into the thousands. The key 0 is
        // left for pieces that are not drawn.
        const long fade = std::lround(kStyleSteps * (globeRimFade(a.angle) + globeRimFade(b.angle)) / 2);
        if (fade == 0)
            return 0;
        const double size = std::clamp((lens_.sizeAt(a) + lens_.sizeAt(b)) / 2, kMinStyleSize, kMaxStyleSize);
        return int(1000 * fade + std::lround(kStyleSteps * size));
    };
    auto bucket = [this](int key) -> Bucket& {
        for (std::size_t i = 0; i < bucketCount_; ++i) {
            if (buckets_[i].key == key)
                return buckets_[i];
        }
        // Buckets left from earlier routes are taken again with their runs cleared, which saves
        // allocations; bucketCount_ tells how many belong to this route.
        if (bucketCount_ == buckets_.size())
            buckets_.emplace_back();
        Bucket& b = buckets_[bucketCount_++];
        b.key = key;
        b.runs.clear();
        return b;
    };
    if (!route.isLink) {
        int previous = 0;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const int key = keyOf(line[i], line[i + 1]);
            // The last argument tells whether the piece before had the same key and so ends where
            // this one begins. After a gap or a change of style it is false.
            if (key != 0)
                bucket(key).runs.add(line[i].pos, line[i + 1].pos, key == previous);
            previous = key;
        }
    } else {
        // A dash with an end behind the rim, or with both ends beyond one side of the view (by
        // the bound paintRoute uses), is not drawn: it is left out before it is projected.
        const QPointF c = lens_.center;
        const double reach = std::numbers::pi / 2 * lens_.radius / lens_.zoom;
        const double reach2 = reach * reach;
        const double keep = std::numbers::pi / 2 / lens_.zoom;
        const double halfW = (width() / 2.0 + kRouteMargin) * keep;
        const double halfH = (height() / 2.0 + kRouteMargin) * keep;
        const auto beyond = [&](QPointF pt) {
            const QPointF d = pt - c;
            if (d.x() * d.x() + d.y() * d.y() >= reach2)
                return 0x10; // behind the rim
            return (d.x() < -halfW ? 1 : 0) | (d.x() > halfW ? 2 : 0) | (d.y() < -halfH ? 4 : 0) | (d.y() > halfH ? 8 : 0);
        };
        for (const QLineF& dash : route.dashes) {
            const int b1 = beyond(dash.p1());
            const int b2 = beyond(dash.p2());
            // One end behind the rim is enough to drop the dash, while a side counts only when
            // both ends lie beyond it.
            if (((b1 | b2) & 0x10) || (b1 & b2))
                continue;
            const GlobePoint a = lens_.project(dash.p1());
            const GlobePoint b = lens_.project(dash.p2());
            const int key = keyOf(a, b);
            if (key == 0)
                continue;
            // The dashes are stored apart from the points that were cut back for the arrow, so
            // those reaching under its head are left out here.
            if (arrow && (squaredDistance(a.pos, tip.pos) < arrowLength * arrowLength
                          || squaredDistance(b.pos, tip.pos) < arrowLength * arrowLength))
                continue;
            bucket(key).runs.add(a.pos, b.pos, false);
            ++cost_.dashesStroked;
        }
    }
    p.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < bucketCount_; ++i) {
        const Bucket& b = buckets_[i];
        // Splits the key again: 17020 gives fade 17 and size 20, so an opacity of 17 × 0.95 / 20,
        // about 0.81, and a pen of exactly the base width.
        const int fade = b.key / 1000;
        const int size = b.key % 1000;
        QPen pen(withAlpha(color, fade * kLineOpacity / kStyleSteps), base * size / kStyleSteps);
        // Flat caps end a run at its last point; round or square ones would lengthen the dashes
        // and reach into the arrow head.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        QElapsedTimer stroking;
        stroking.start();
        // Qualified because the local `size` hides the widget's method.
        cost_.stripsStroked += stroker_.stroke(p, b.runs, pen, QWidget::size());
        cost_.strokeNs += stroking.nsecsElapsed();
    }

    if (route.isLink && !projected_.empty()) {
        const GlobePoint first = lens_.project(route.resampledPainted.first());
        const double fade = globeRimFade(first.angle);
        if (GlobeLens::visible(first.angle) && fade > 0) {
            const double r = kStartDot * lens_.sizeAt(first);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, kLineOpacity * fade));
            p.drawEllipse(first.pos, r, r);
        }
    }

}

void FranchiseGraphView::paintRouteLabel(QPainter& p, const FranchiseRoute& route, const QColor& color, const MyTheme& theme)
{
    if (route.type == FranchiseRelationType::sequel || !route.labelAnchor)
        return;
    const GlobePoint anchor = lens_.project(*route.labelAnchor);
    const double size = lens_.sizeAt(anchor);
    const double fade = globeRimFade(anchor.angle);
    if (!GlobeLens::visible(anchor.angle) || size <= kLabelMinSize || fade <= 0)
        return;
    const int kind = FranchiseRelation::index(route.type);
    // The text of a relation kind is laid out once and shared by the routes of that kind.
    auto label = labels_.find(kind);
    if (label == labels_.end()) {
        QStaticText text(FranchiseRelation::shownLabel(route.type));
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), labelFont_);
        label = labels_.insert(kind, text);
    }
    const QSizeF textSize = label->size();
    // The box is scaled by hand because the painter is not scaled until the text is drawn: a text
    // of 40 by 16 at size 0.8 gets a box of 43.2 by 17.6.
    const QSizeF box((textSize.width() + kLabelPadX) * size, (textSize.height() + kLabelPadY) * size);
    if (!QRectF(anchor.pos.x() - box.width() / 2 - 1, anchor.pos.y() - box.height() / 2 - 1, box.width() + 2, box.height() + 2)
             .intersects(QRectF(rect())))
        return;
    p.save();
    p.translate(anchor.pos);
    p.setPen(QPen(withAlpha(color, kLabelOutline * fade), 1));
    p.setBrush(withAlpha(theme.backgroundColor, kLabelFill * fade));
    p.drawRoundedRect(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), kLabelRadius, kLabelRadius);
    // Scaling after the box is drawn leaves its outline 1 wide and its corner radius at 8 whatever
    // the size; the text alone is scaled.
    p.scale(size, size);
    p.setFont(labelFont_);
    p.setPen(withAlpha(color, fade));
    p.drawStaticText(QPointF(-textSize.width() / 2, -textSize.height() / 2), *label);
    p.restore();
}
