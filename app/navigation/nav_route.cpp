/*
 * Implements the life of a route on a navigator: attach() builds the widget once and tags it with
 * its route, willPop() answers back presses, and detach() completes the result. Pages put the
 * builder's output in an opaque host whose content can be swapped. Dialogs and sheets put theirs
 * in a full-size layer that dims what lies below, catches presses outside the panel and calls a
 * relayout closure when the layer is resized or the panel's layout changes. Closing a pop-up goes
 * through the navigator, not through the widgets.
 */
#include "navigation/nav_route.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "navigation/app_navigator.h"
#include "utils/my_theme.h"

namespace nav_route_detail {

// Dynamic property linking a route's widget back to its route: attach() writes it, NavRoute::of()
// looks for it.
constexpr const char* kRouteProperty = "velmoraNavRoute";

// The opaque surface of a page: the theme's background behind the page's content.
class PageHost : public QWidget {
public:
    // The attribute tells Qt not to erase the area first, so paintEvent() has to cover the whole
    // rectangle.
    explicit PageHost(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), MyTheme::current().backgroundColor);
    }
    void changeEvent(QEvent* event) override
    {
        // The colour is read from the theme at paint time, so a repaint is enough to pick up a new
        // one.
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }
};

// A pop-up's full-size layer: the dimming barrier and the pop-up's own widget above it. A press
// on the barrier, or Escape, closes the route when it may be dismissed.
class PopupLayer : public QWidget {
public:
    PopupLayer(NavRoute* route, bool dismissible, QWidget* parent)
        : QWidget(parent), route_(route), dismissible_(dismissible)
    {
        // Escape arrives in keyPressEvent() when the layer itself has focus, or when a focused
        // child leaves the key unhandled.
        setFocusPolicy(Qt::StrongFocus);
    }
    void setPanel(QWidget* panel)
    {
        panel_ = panel;
        if (panel)
            panel->installEventFilter(this);
    }
    // Places the panel inside the layer. The route that creates the layer sets it; while it is
    // empty, resizes and layout requests move nothing.
    std::function<void()> relayout;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter runs before the watched widget gets the event, so the call is queued to let the
        // panel's own layout process the request first. relayout is tested again because it runs
        // later, and the event itself is passed on.
        if (watched == panel_ && event->type() == QEvent::LayoutRequest && relayout)
            QMetaObject::invokeMethod(this, [this] { if (relayout) relayout(); }, Qt::QueuedConnection);
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138)); // black at 54 %
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Presses that the panel's widgets ignore propagate up to the layer, so a press inside the
        // panel must not count as one on the barrier.
        if (panel_ && panel_->geometry().contains(event->position().toPoint()))
            return;
        event->accept();
        pressedOutside_ = true;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool outside = !panel_ || !panel_->geometry().contains(event->position().toPoint());
        // Press and release must both fall outside the panel; a drag from one side to the other
        // closes nothing.
        if (pressedOutside_ && outside)
            dismiss();
        pressedOutside_ = false;
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            dismiss();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (relayout)
            relayout();
    }
private:
    void dismiss()
    {
        // maybePop() acts on the navigator rather than on this route, so without the isCurrent()
        // test a covered pop-up could close the one above it.
        if (!dismissible_ || !route_ || !route_->isCurrent())
            return;
        if (auto* nav = route_->navigator())
            nav->maybePop();
    }
    QPointer<NavRoute> route_;
    QPointer<QWidget> panel_;
    bool dismissible_;
    bool pressedOutside_ = false;
};

// The surface of a bottom sheet: background colour, top corners rounded 12; a downward drag on it
// closes the sheet when dragging is enabled.
class SheetSurface : public QWidget {
public:
    SheetSurface(BottomSheetRoute* route, QColor background, QWidget* parent)
        : QWidget(parent), route_(route), background_(background)
    {
        setAttribute(Qt::WA_StyledBackground, false);
    }
    // Both callbacks are installed by BottomSheetRoute::createWidget(). The offset is the distance
    // in pixels below the rest position and is not negative.
    std::function<void(int offset)> onDrag;
    std::function<void(bool close)> onDragEnd;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        constexpr qreal radius = 12;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
        path.lineTo(r.right() - radius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        // An invalid colour means the theme's background, looked up at each paint.
        p.fillPath(path, background_.isValid() ? background_ : MyTheme::current().backgroundColor);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!route_ || !route_->enableDrag())
            return QWidget::mousePressEvent(event);
        dragging_ = true;
        // Global coordinates, because the surface moves under the cursor during the drag and a
        // local y would shift along with it.
        pressY_ = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return QWidget::mouseMoveEvent(event);
        // Upward movement clamps to 0, so the sheet cannot be pulled above its rest position.
        offset_ = std::max(0, int(event->globalPosition().y() - pressY_));
        if (onDrag)
            onDrag(offset_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return QWidget::mouseReleaseEvent(event);
        dragging_ = false;
        // Integer third of the height: a sheet 300 high goes back to rest after a drag of 100 and
        // closes after 101. offset_ is reset afterwards so that a later press without movement
        // does not reuse it.
        const bool close = offset_ > height() / 3;
        offset_ = 0;
        if (onDragEnd)
            onDragEnd(close);
    }

private:
    QPointer<BottomSheetRoute> route_;
    QColor background_;
    bool dragging_ = false;
    qreal pressY_ = 0;
    int offset_ = 0;
};

} // namespace nav_route_detail

// ---- NavRoute ------------------------------------------------------------------------------------

NavRoute::NavRoute(RouteSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {}

NavRoute::~NavRoute()
{
    // Covers a route destroyed without detach(), whose completion would otherwise stay pending.
    // The widget pointer is guarded, so it is null here if the widget's parent has deleted it
    // already.
    completion_.complete();
    delete widget_.data();
}

bool NavRoute::isFirst() const
{
    return navigator_ && !navigator_->routes().isEmpty() && navigator_->routes().first() == this;
}

bool NavRoute::isCurrent() const
{
    return navigator_ && navigator_->topRoute() == this;
}

int NavRoute::addPopScope(std::function<bool()> canPop, std::function<void(bool)> onPopInvoked)
{
    // Ids count upwards and are not handed out again after a removal, so removing the same id
    // twice does nothing.
    const int id = nextScopeId_++;
    popScopes_.push_back({id, std::move(canPop), std::move(onPopInvoked)});
    return id;
}

void NavRoute::removePopScope(int id)
{
    std::erase_if(popScopes_, [id](const PopScope& s) { return s.id == id; });
}

RoutePopDisposition NavRoute::willPop() const
{
    // One refusing scope is enough. Scopes are asked before isFirst(), so a first page can hold
    // the back press too instead of letting it bubble.
    for (const auto& scope : popScopes_)
        if (scope.canPop && !scope.canPop())
            return RoutePopDisposition::DoNotPop;
    return isFirst() ? RoutePopDisposition::Bubble : RoutePopDisposition::Pop;
}

void NavRoute::notifyPopInvoked(bool didPop)
{
    // Iterates over a copy, because a callback may add or remove scopes and so invalidate
    // iterators into popScopes_.
    const auto scopes = popScopes_;
    for (const auto& scope : scopes)
        if (scope.onPopInvoked)
            scope.onPopInvoked(didPop);
}

NavRoute* NavRoute::of(const QWidget* widget)
{
    // The climb starts at the widget itself and stops at the first tagged one, so a widget in a
    // nested navigator's page resolves to the inner route.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(nav_route_detail::kRouteProperty);
        if (v.isValid())
            return qobject_cast<NavRoute*>(v.value<QObject*>());
    }
    return nullptr;
}

void NavRoute::layoutWidget(const QRect& area)
{
    if (widget_)
        widget_->setGeometry(area);
}

void NavRoute::attach(AppNavigator* navigator)
{
    // Set before createWidget(), because a page's builder is handed navigator() while the widget
    // is being made. Attaching again keeps an existing widget.
    navigator_ = navigator;
    if (!widget_) {
        widget_ = createWidget(navigator);
        if (widget_)
            widget_->setProperty(nav_route_detail::kRouteProperty, QVariant::fromValue<QObject*>(this));
    }
}

void NavRoute::detach(const QVariant& result)
{
    // Cleared before completing, so code run by the completion already sees the route as inactive.
    // The widget is left in place here; the destructor deletes it.
    navigator_ = nullptr;
    completion_.complete(result);
}

// ---- PageRoute -----------------------------------------------------------------------------------

PageRoute::PageRoute(RouteSettings settings, Builder builder, Identity identity)
    : NavRoute(std::move(settings)), builder_(std::move(builder)), identity_(std::move(identity))
{
}

QWidget* PageRoute::createWidget(QWidget* parent)
{
    auto* host = new nav_route_detail::PageHost(parent);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has to be set before buildContent(), which returns early without a host.
    host_ = host;
    buildContent();
    return host;
}

void PageRoute::buildContent()
{
    if (!host_)
        return;
    // Recorded before the builder runs, so a change that happens during the build still shows up
    // as a difference at the next refresh().
    builtIdentity_ = identity_ ? identity_() : QString();
    QWidget* next = builder_ ? builder_(navigator()) : nullptr;
    // An empty widget stands in when there is no builder or it returns null, so the layout code
    // below needs no special case.
    if (!next)
        next = new QWidget;
    if (content_) {
        host_->layout()->removeWidget(content_);
        // Deleted from the event loop rather than at once, since a rebuild may be triggered from
        // code running inside the old content. Hiding it keeps it off the screen until then.
        content_->deleteLater();
        content_->hide();
    }
    content_ = next;
    host_->layout()->addWidget(next);
    next->show();
}

void PageRoute::refresh()
{
    // Without an identity function there is nothing to compare, so the content built first stays.
    if (!host_ || !identity_)
        return;
    if (identity_() != builtIdentity_)
        buildContent();
}

// ---- DialogRoute ---------------------------------------------------------------------------------

DialogRoute::DialogRoute(QWidget* content, bool barrierDismissible, RouteSettings settings)
    : NavRoute(std::move(settings)), content_(content), dismissible_(barrierDismissible)
{
    setTransition(RouteTransition::Fade);
}

DialogRoute::~DialogRoute()
{
    // A dialog that never reached a navigator still owns its content.
    if (content_ && !content_->parent())
        delete content_.data();
}

QWidget* DialogRoute::createWidget(QWidget* parent)
{
    auto* layer = new nav_route_detail::PopupLayer(this, dismissible_, parent);
    if (content_) {
        // Hands ownership to the layer. setParent() also hides the widget, hence the show() below.
        content_->setParent(layer);
        layer->setPanel(content_);
        content_->show();
    }
    // The closure can run after the content is gone, so it holds a guarded pointer. The layer can
    // be captured raw because the closure is its own member.
    QPointer<QWidget> content = content_;
    layer->relayout = [layer, content] {
        if (!content)
            return;
        const QSize area = layer->size();
        QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
        // Asks for the height at the width the dialog will really get: a hint 500 wide in a layer
        // 400 wide is measured at 400, where wrapped text needs more lines.
        if (content->hasHeightForWidth())
            hint.setHeight(content->heightForWidth(std::min(hint.width(), area.width())));
        // Content larger than the layer is cut to it, and an empty hint still gets one pixel. A
        // 300 by 200 dialog in an 800 by 600 layer lands at (250, 200).
        const QSize size = hint.boundedTo(area).expandedTo(QSize(1, 1));
        content->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
    };
    return layer;
}

// ---- BottomSheetRoute ----------------------------------------------------------------------------

BottomSheetRoute::BottomSheetRoute(QColor background, Builder builder, bool enableDrag, bool isDismissible,
                                   RouteSettings settings)
    : NavRoute(std::move(settings)), background_(background), builder_(std::move(builder)),
      enableDrag_(enableDrag), dismissible_(isDismissible)
{
    setTransition(RouteTransition::SheetUp);
}

QWidget* BottomSheetRoute::createWidget(QWidget* parent)
{
    auto* layer = new nav_route_detail::PopupLayer(this, dismissible_, parent);
    auto* surface = new nav_route_detail::SheetSurface(this, background_, layer);
    auto* shadow = new QGraphicsDropShadowEffect(surface);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, -1);
    shadow->setColor(QColor(0, 0, 0, 80));
    surface->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    if (builder_)
        if (QWidget* content = builder_(surface))
            layout->addWidget(content);
    layer->setPanel(surface);
    sheet_ = surface;

    // Shared by the closures below: dragging writes it and relayout adds it to the sheet's y, so a
    // resize in the middle of a drag keeps the sheet under the cursor's offset.
    auto dragOffset = std::make_shared<int>(0);
    QPointer<QWidget> s = surface;
    layer->relayout = [layer, s, dragOffset] {
        if (!s)
            return;
        const QSize area = layer->size();
        const int width = std::min(maxWidth, area.width());
        int height = s->layout() ? s->layout()->sizeHint().height() : s->sizeHint().height();
        if (s->hasHeightForWidth())
            height = s->heightForWidth(width);
        // An empty sheet gets height 1 and a tall one stops at the layer's height. The inner max
        // keeps the upper bound from dropping below 1, which std::clamp does not allow.
        height = std::clamp(height, 1, std::max(1, area.height()));
        // In a 1000 by 800 layer a sheet 300 high rests at (270, 500); a drag of 40 moves it to y
        // 540 without shrinking it.
        s->setGeometry((area.width() - width) / 2, area.height() - height + *dragOffset, width, height);
    };
    surface->onDrag = [layer, dragOffset](int offset) {
        *dragOffset = offset;
        layer->relayout();
    };
    QPointer<BottomSheetRoute> self = this;
    surface->onDragEnd = [layer, dragOffset, self](bool close) {
        *dragOffset = 0;
        // A short drag, or a route that is no longer on top, falls through to relayout() and
        // returns the sheet to rest. When closing, relayout() is skipped so the sheet does not
        // jump back up before the pop.
        if (close && self && self->isCurrent() && self->navigator()) {
            self->navigator()->pop();
            return;
        }
        layer->relayout();
    };
    return layer;
}
