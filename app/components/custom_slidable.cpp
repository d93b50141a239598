/*
 * Slides a child widget sideways over rows of action tiles, and turns taps on those tiles into
 * callbacks. An event filter on the child's widget tree feeds mouse moves into a signed pixel
 * distance, dragExtent_, and two fractions: actions_, measured against the width of the tiles, and
 * overall_, against the whole item. Layout reads actions_, so each change to it runs a relayout. A
 * finished drag ends in open() or close(), which animate both fractions; a tapped tile or a
 * scrolling list closes the item too.
 */
#include "components/custom_slidable.h"

#include <QApplication>
#include <QChildEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "components/smooth_scroll/scroll_position.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "utils/my_theme.h"

namespace custom_slidable_detail {

// Release speeds are measured over the last stretch of the drag.

// A plain holder of one side's tiles.
class ActionRow : public QWidget {
public:
    explicit ActionRow(QWidget* parent) : QWidget(parent) {}
};

} // namespace custom_slidable_detail

QString slideActionTypeText(SlideActionType type)
{
    return type == SlideActionType::primary ? QStringLiteral("SlideActionType.primary")
                                            : QStringLiteral("SlideActionType.secondary");
}

// ---- CustomSlidable ------------------------------------------------------------------------------

CustomSlidable::CustomSlidable(QList<QWidget*> primary, QWidget* child, QList<QWidget*> secondary, Extents extents,
                               QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , ratio_(extents.actionExtentRatio)
{
    setObjectName(QStringLiteral("CustomSlidable"));
    primaryRow_ = new custom_slidable_detail::ActionRow(this);
    secondaryRow_ = new custom_slidable_detail::ActionRow(this);
    primaryRow_->hide();
    secondaryRow_->hide();
    if (child_) {
        child_->setParent(this);
        // The child stays on top of both rows, so it covers the tiles until it moves aside.
        child_->raise();
        watch(child_);
    }
    setPrimaryActions(std::move(primary), extents.actionExtent);
    setSecondaryActions(std::move(secondary), extents.secondaryExtent);
    // Drag samples are stamped with this clock, so it has to run before the first press.
    moveClock_.start();
}

CustomSlidable::~CustomSlidable()
{
    stopAnimations();
    QObject::disconnect(listConnection_);
}

CustomSlidable* CustomSlidable::maybeOf(const QWidget* w)
{
    // The walk starts at the parent, so passing a slidable finds the one around it, not itself.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* s = qobject_cast<CustomSlidable*>(p))
            return s;
    return nullptr;
}

CustomSlidable* CustomSlidable::of(const QWidget* w)
{
    CustomSlidable* s = maybeOf(w);
    if (!s)
        qWarning("CustomSlidable::of: no slidable above this widget");
    return s;
}

void CustomSlidable::setPrimaryActions(QList<QWidget*> actions, std::optional<double> extent)
{
    // Tiles missing from the new list are hidden but not deleted; they stay children of the row.
    for (QWidget* old : std::as_const(primary_.actions))
        if (!actions.contains(old))
            old->hide();
    // setParent() hides a widget; layoutSide() shows the tile again when its side is visible.
    for (QWidget* a : actions)
        a->setParent(primaryRow_);
    primary_ = {std::move(actions), extent};
    relayout();
}

void CustomSlidable::setSecondaryActions(QList<QWidget*> actions, std::optional<double> extent)
{
    for (QWidget* old : std::as_const(secondary_.actions))
        if (!actions.contains(old))
            old->hide();
    for (QWidget* a : actions)
        a->setParent(secondaryRow_);
    secondary_ = {std::move(actions), extent};
    relayout();
}

void CustomSlidable::setActionExtentRatio(double ratio)
{
    ratio_ = ratio;
    relayout();
}

int CustomSlidable::actionCount() const
{
    return int((actionType() == SlideActionType::primary ? primary_ : secondary_).actions.size());
}

double CustomSlidable::totalActionsExtent() const
{
    const SlideActionListDelegate& side = actionType() == SlideActionType::primary ? primary_ : secondary_;
    // A given extent wins. Otherwise each tile adds ratio_: three tiles at a ratio of 0.25 take
    // 0.75 of the item's width.
    return side.extent ? *side.extent : ratio_ * double(side.actions.size());
}

bool CustomSlidable::currentSideHasActions() const
{
    return actionType() == SlideActionType::primary ? !primary_.actions.isEmpty() : !secondary_.actions.isEmpty();
}

bool CustomSlidable::isMoving() const
{
    // Finished animations delete themselves, so the pointers are checked for null before their
    // state is read.
    const auto running = [](const QPointer<QVariantAnimation>& a) {
        return a && a->state() == QAbstractAnimation::Running;
    };
    return dragging_ || running(actionsAnimation_) || running(overallAnimation_);
}

bool CustomSlidable::showsActions() const
{
    return reactsToDrags() && currentSideHasActions() && actions_ > 0.0;
}

void CustomSlidable::dragStart()
{
    // The drag continues from what is visible now, on the side shown.
    const double actionsAxis = width() * totalActionsExtent();
    // Turns the visible fraction back into pixels, so catching an item in mid-animation causes no
    // jump: at width 400, extent 0.5 and actions_ 0.5 the drag resumes from a distance of 100.
    dragExtent_ = dragExtent_ == 0 ? 0 : actions_ * actionsAxis * dragSign();
    stopAnimations();
}

void CustomSlidable::dragUpdate(double delta)
{
    // The distance is not clamped. After a pull past the full extent, the pointer must come back
    // by the excess before the child moves.
    dragExtent_ += delta;
    const double overallAxis = std::max(1, width());
    // The lower bound avoids a division by zero when the side has no tiles.
    const double actionsAxis = std::max(1e-9, overallAxis * totalActionsExtent());
    overall_ = std::clamp(std::abs(dragExtent_) / overallAxis, 0.0, 1.0);
    // At width 400 and extent 0.5, a drag of 100 gives overall_ 0.25 and actions_ 0.5.
    setActionsValue(std::clamp(std::abs(dragExtent_) / actionsAxis, 0.0, 1.0));
}

void CustomSlidable::dragEnd(double velocity)
{
    // A fast flick decides by its direction alone; a slower release by how far the actions show.
    const bool fast = std::abs(velocity) > kFastFlingVelocity;
    // True when the pointer was still moving away from the closed position. A fast flick back
    // towards it therefore closes the item, however far it was open.
    const bool withDrag = dragExtent_ != 0 && (velocity > 0) == (dragExtent_ > 0);
    const bool shouldOpen = fast ? withDrag : actions_ >= kOpenThreshold;
    if (currentSideHasActions() && shouldOpen)
        open();
    else
        close();
}

void CustomSlidable::open()
{
    animateActions(1.0);
    // Fully open means 1.0 for the tiles but only their share of the width for the whole item.
    animateOverall(totalActionsExtent(), kMovementMs);
}

void CustomSlidable::close()
{
    // An item already at rest and closed starts no animation and emits nothing; the list
    // connection may call this often while scrolling.
    if (actions_ <= 0.0 && overall_ <= 0.0 && !isMoving())
        return;
    animateActions(0.0);
    animateOverall(0.0, kMovementMs);
}

void CustomSlidable::closeNow()
{
    stopAnimations();
    dragging_ = false;
    // Clearing the press as well makes the filter ignore the remaining moves of a drag in
    // progress.
    pressed_ = false;
    overall_ = 0;
    setActionsValue(0);
    // An animation stopped early does not emit finished, so the signal has to come from here.
    emit stateChanged();
}

void CustomSlidable::setActionsValue(double v)
{
    actions_ = v;
    relayout();
}

void CustomSlidable::animateActions(double target)
{
    // The replaced animation does not reach its finished handler, so its old target cannot
    // overwrite the new one.
    if (actionsAnimation_)
        actionsAnimation_->stop();
    auto* a = new QVariantAnimation(this);
    a->setDuration(kMovementMs);
    // Starting from the current value lets an item reverse halfway without a jump.
    a->setStartValue(actions_);
    a->setEndValue(target);
    // Opening slows down towards its end; closing eases at both ends.
    a->setEasingCurve(target > actions_ ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setActionsValue(v.toDouble()); });
    connect(a, &QVariantAnimation::finished, this, [this, target] {
        // At rest: a closed item drops the action layer.
        setActionsValue(target);
        // Cleared only after the close has run out; dragStart() takes zero as the sign to begin
        // from rest.
        if (target == 0.0)
            dragExtent_ = 0;
        emit stateChanged();
    });
    actionsAnimation_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
    emit stateChanged();
}

void CustomSlidable::animateOverall(double target, int durationMs)
{
    if (overallAnimation_)
        overallAnimation_->stop();
    auto* a = new QVariantAnimation(this);
    a->setDuration(durationMs);
    a->setStartValue(overall_);
    a->setEndValue(target);
    a->setEasingCurve(QEasingCurve::InCubic);
    // No relayout here, as the geometry does not depend on overall_.
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { overall_ = v.toDouble(); });
    overallAnimation_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void CustomSlidable::stopAnimations()
{
    if (actionsAnimation_)
        actionsAnimation_->stop();
    if (overallAnimation_)
        overallAnimation_->stop();
}

void CustomSlidable::layoutSide(QWidget* row, const QList<QWidget*>& actions, bool left, double extent)
{
    const int w = int(std::round(width() * extent));
    row->setGeometry(left ? 0 : width() - w, 0, w, height());
    const int n = int(actions.size());
    for (int i = 0; i < n; ++i) {
        // Both edges come from the same formula, so rounding leaves no gap or overlap: three tiles
        // in 100 pixels get edges 0, 33, 66 and 100. With no tiles the loop, and so the division,
        // does not run.
        const int x0 = w * i / n;
        const int x1 = w * (i + 1) / n;
        actions[i]->setGeometry(x0, 0, x1 - x0, height());
        actions[i]->show();
    }
}

void CustomSlidable::relayout()
{
    // Without a child there is nothing to uncover, so the rows stay hidden.
    if (!child_)
        return;
    const bool shown = showsActions();
    const bool primary = actionType() == SlideActionType::primary;
    const double extent = totalActionsExtent();
    // Only the visible side is laid out; the other gets its geometry when it is next shown.
    if (shown)
        layoutSide(primary ? primaryRow_ : secondaryRow_, primary ? primary_.actions : secondary_.actions, primary, extent);
    primaryRow_->setVisible(shown && primary);
    secondaryRow_->setVisible(shown && !primary);
    // The child moves by the visible part of the tiles' width: 400 × 0.5 × 0.5 is 100 pixels, in
    // the direction of dragSign().
    const double offset = shown ? extent * dragSign() * actions_ * width() : 0.0;
    child_->setGeometry(int(std::round(offset)), 0, width(), height());
    child_->raise();
}

void CustomSlidable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool CustomSlidable::event(QEvent* event)
{
    // ParentChange reaches only the widget that was itself reparented. Checking on Show as well
    // picks up a list that was put around one of its ancestors.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        findScrollingList();
    return QWidget::event(event);
}

void CustomSlidable::findScrollingList()
{
    ScrollPosition* position = nullptr;
    // The nearest scroll view wins; outer ones are not followed.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* view = qobject_cast<ScrollViewBase*>(p)) {
            position = view->position();
            break;
        }
    // The same list keeps its existing connection, so repeated Show events do not add further
    // ones.
    if (position == listPosition_)
        return;
    QObject::disconnect(listConnection_);
    listPosition_ = position;
    if (position)
        listConnection_ = connect(position, &ScrollPosition::activityChanged, this, [this] {
            // Any list activity other than Idle closes the item, unless the user is dragging it at
            // that moment.
            if (listPosition_ && listPosition_->activity() != ScrollActivity::Idle && !dragging_)
                close();
        });
}

void CustomSlidable::watch(QWidget* w)
{
    // Mouse events go first to the innermost widget under the pointer, so the filter has to sit on
    // each descendant and not just on the child.
    w->installEventFilter(this);
    for (QObject* c : w->children())
        if (auto* cw = qobject_cast<QWidget*>(c))
            watch(cw);
}

bool CustomSlidable::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets added to the content later are watched too. This comes before the reactsToDrags()
    // check, so they are not missed while the item ignores drags.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(w);
        return false;
    }
    if (!reactsToDrags())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        pressed_ = true;
        dragging_ = false;
        // Global positions are needed because the child moves under the pointer during the drag,
        // which would distort local ones.
        pressPos_ = lastPos_ = e->globalPosition();
        samples_.reset();
        samples_.add(moveClock_.elapsed(), QPointF(lastPos_.x(), 0));
        // The press still reaches the content, since it may turn out to be a plain tap.
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!pressed_)
            return false;
        const QPointF pos = e->globalPosition();
        if (!dragging_) {
            const QPointF d = pos - pressPos_;
            // A drag begins only beyond the slop and when the move is more horizontal than
            // vertical; an exact diagonal does not count.
            if (std::abs(d.x()) <= kDragSlop || std::abs(d.x()) <= std::abs(d.y()))
                return false;
            dragging_ = true;
            dragStart();
            // The content's press ends off its area, so it neither taps nor long-presses.
            if (auto* target = qobject_cast<QWidget*>(watched)) {
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1e6, -1e6), QPointF(-1e6, -1e6), Qt::LeftButton,
                                   Qt::NoButton, Qt::NoModifier);
                // The synthetic release passes through this same filter. With pressed_ still set
                // it would be taken for the real one, ending the drag and never reaching the
                // content.
                pressed_ = false;
                QApplication::sendEvent(target, &cancel);
                pressed_ = true;
            }
        }
        // On the first drag move lastPos_ is still the press point, so the distance covered within
        // the slop counts and the child catches up with the pointer.
        dragUpdate(pos.x() - lastPos_.x());
        lastPos_ = pos;
        samples_.add(moveClock_.elapsed(), QPointF(pos.x(), 0));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !pressed_)
            return false;
        pressed_ = false;
        // No drag took place, so the release goes on to the content and can complete its tap.
        if (!dragging_)
            return false;
        const double velocity = samples_.velocity(moveClock_.elapsed()).x();
        // Cleared before dragEnd(), so that isMoving() inside close() reports running animations
        // only.
        dragging_ = false;
        dragEnd(velocity);
        // Consumed, because the content already got its release when the drag began.
        return true;
    }
    default:
        return false;
    }
}

// ---- ClosableSlideAction -------------------------------------------------------------------------

ClosableSlideAction::ClosableSlideAction(std::function<void()> onTap, bool closeOnTap, QWidget* parent)
    : QWidget(parent)
    , onTap_(std::move(onTap))
    , closeOnTap_(closeOnTap)
{
}

void ClosableSlideAction::handleTap()
{
    // The callback may delete this action, so members are touched afterwards only if the guarded
    // pointer is still set.
    QPointer<ClosableSlideAction> self = this;
    // A copy: the tap may rebuild the item and replace this action's callback.
    if (auto run = onTap_)
        run();
    if (!self || !closeOnTap_)
        return;
    if (CustomSlidable* slidable = CustomSlidable::of(this))
        slidable->close();
}

void ClosableSlideAction::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClosableSlideAction::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    event->accept();
    // Releasing outside the tile cancels the tap.
    if (rect().contains(event->position().toPoint()))
        handleTap();
}

// ---- IconSlideAction -----------------------------------------------------------------------------

IconSlideAction::IconSlideAction(AppIconData icon, QString caption, QColor color, std::function<void()> onTap,
                                 bool closeOnTap, QWidget* parent)
    : ClosableSlideAction(std::move(onTap), closeOnTap, parent)
    , icon_(std::move(icon))
    , caption_(std::move(caption))
    , color_(std::move(color))
{
}

bool IconSlideAction::isLight(const QColor& color)
{
    // Relative luminance against the contrast of black and white text.
    const auto channel = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
    // This works out to a luminance above about 0.337. Grey 128 has about 0.216 and gets white
    // content, grey 160 about 0.352 and gets black.
    return (l + 0.05) * (l + 0.05) > 0.15;
}

void IconSlideAction::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), color_);
    const QColor fg = isLight(color_) ? Qt::black : Qt::white;
    const ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(12);
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    constexpr qreal kIcon = 24;
    const qreal total = kIcon + 4 + fm.height();
    // Icon, gap of 4 and one caption line are centred as a block.
    const qreal top = (height() - total) / 2;
    AppIcons::paint(p, QRectF((width() - kIcon) / 2, top, kIcon, kIcon), icon_, fg);
    p.setFont(font);
    p.setPen(fg);
    // The caption is shortened to the width left by a margin of 4 on each side.
    const QString text = fm.elidedText(caption_, Qt::ElideRight, width() - 8);
    p.drawText(QRectF(4, top + kIcon + 4, width() - 8, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
}
