/*
 * Stacks a body, two bars, a scrim and two side drawers by hand, without a Qt layout. open_ is the
 * side the user asked for, shown_ the side still being drawn, and progress_ how far it has slid
 * in; during a closing slide open_ is already None while shown_ keeps its side. Each animation
 * step goes through setProgress(), which updates the scrim and calls layoutChildren(), the one
 * place that computes the children's geometry. At most one side is shown at a time, so both
 * drawers share one scrim, one progress value and one animation pointer.
 */
#include "navigation/drawer_scaffold.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "navigation/app_navigator.h"

namespace drawer_scaffold_detail {

class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* parent) : QWidget(parent) {}
    qreal opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Full opacity gives alpha 138 of 255, so the page stays visible behind the scrim; at half
        // progress the alpha is 69.
        p.fillRect(rect(), QColor(0, 0, 0, int(138 * opacity)));
    }
};

} // namespace drawer_scaffold_detail

DrawerScaffold::DrawerScaffold(QWidget* parent) : QWidget(parent)
{
    scrim_ = new drawer_scaffold_detail::Scrim(this);
    scrim_->installEventFilter(this);
    scrim_->hide();
}

namespace drawer_scaffold_detail {
// Setting the widget already in the slot changes nothing, which keeps it from being deleted. The
// old widget goes through deleteLater(), so a handler running inside it may replace it. Passing
// null just empties the slot. setParent() hides a widget whose parent changes, hence the show()
// calls in the setters.
void replace(QPointer<QWidget>& slot, QWidget* next, QWidget* parent)
{
    if (slot == next)
        return;
    if (slot) {
        slot->hide();
        slot->deleteLater();
    }
    slot = next;
    if (next)
        next->setParent(parent);
}
} // namespace drawer_scaffold_detail

void DrawerScaffold::setBody(QWidget* body)
{
    drawer_scaffold_detail::replace(body_, body, this);
    if (body_) {
        body_->show();
        body_->lower();
    }
    layoutChildren();
}

void DrawerScaffold::setBottomBar(QWidget* bar)
{
    drawer_scaffold_detail::replace(bottomBar_, bar, this);
    if (bottomBar_) {
        bottomBar_->show();
        // The filter lets eventFilter() see the bar's layout requests, since no Qt layout watches
        // its size hint.
        bottomBar_->installEventFilter(this);
    }
    layoutChildren();
}

void DrawerScaffold::setTopBar(QWidget* bar)
{
    drawer_scaffold_detail::replace(topBar_, bar, this);
    if (topBar_) {
        topBar_->show();
        topBar_->installEventFilter(this);
    }
    layoutChildren();
}

void DrawerScaffold::setDrawer(QWidget* drawer)
{
    replaceDrawer(Side::Start, drawer_, drawer);
}

void DrawerScaffold::setEndDrawer(QWidget* drawer)
{
    replaceDrawer(Side::End, endDrawer_, drawer);
}

void DrawerScaffold::replaceDrawer(Side side, QPointer<QWidget>& slot, QWidget* drawer)
{
    if (slot == drawer)
        return;
    if (open_ == side || shown_ == side) {
        open_ = shown_ = Side::None;
        setProgress(0);
    }
    drawer_scaffold_detail::replace(slot, drawer, this);
    // The explicit hide() matters for a drawer that was created as a child of this frame: without
    // it, it would appear together with the frame.
    if (slot)
        slot->hide();
    layoutChildren();
}

QWidget* DrawerScaffold::takeEndDrawer()
{
    if (open_ == Side::End || shown_ == Side::End) {
        // The animation must stop first, or a later step would call setProgress() and move the
        // frame's state away from closed.
        if (animation_)
            animation_->stop();
        open_ = shown_ = Side::None;
        setProgress(0);
        scrim_->hide();
    }
    QWidget* drawer = endDrawer_;
    endDrawer_ = nullptr;
    if (drawer) {
        drawer->hide();
        // Dropping the parent completes the handover: the frame's destructor no longer deletes the
        // widget. The result is null when there was no end drawer.
        drawer->setParent(nullptr);
    }
    return drawer;
}

void DrawerScaffold::openDrawer()
{
    if (drawer_)
        open(Side::Start);
}

void DrawerScaffold::openEndDrawer()
{
    if (endDrawer_)
        open(Side::End);
}

void DrawerScaffold::closeDrawer()
{
    if (open_ == Side::Start)
        close();
}

void DrawerScaffold::closeEndDrawer()
{
    if (open_ == Side::End)
        close();
}

int DrawerScaffold::drawerWidth(QWidget* drawer) const
{
    if (!drawer)
        return 0;
    // An explicit minimum width wins over the size hint, and 304 stands in when neither gives a
    // positive width. At least 56 pixels of the frame stay uncovered: in a frame 320 wide, a 304
    // drawer is cut to 264.
    int w = drawer->minimumWidth() > 0 ? drawer->minimumWidth() : drawer->sizeHint().width();
    if (w <= 0)
        w = 304;
    return std::min(w, std::max(0, width() - 56));
}

// The drawer of `side` must exist, as it is used unchecked below; openDrawer() and openEndDrawer()
// test for it.
void DrawerScaffold::open(Side side)
{
    if (open_ == side)
        return;
    if (animation_)
        animation_->stop();
    // Switching sides hides the other drawer at once and starts from 0. Reopening a side that is
    // still closing keeps progress_, so the drawer turns round where it is.
    if (shown_ != side) {
        if (shown_ == Side::Start && drawer_)
            drawer_->hide();
        if (shown_ == Side::End && endDrawer_)
            endDrawer_->hide();
        progress_ = 0;
    }
    open_ = side;
    shown_ = side;
    QWidget* d = side == Side::Start ? drawer_.data() : endDrawer_.data();
    scrim_->show();
    scrim_->raise();
    d->show();
    d->raise();
    const qreal from = progress_;
    if (AppNavigator::transitionDuration() == 0) {
        setProgress(1);
    } else {
        auto* anim = new QVariantAnimation(this);
        // The time shrinks with the distance left: from progress 0.5 the slide takes 125 ms
        // instead of 250.
        anim->setDuration(int(kDrawerMs * (1 - from)));
        anim->setStartValue(from);
        anim->setEndValue(1.0);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
        animation_ = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Focus moves only to a widget inside the drawer. For a drawer without children the next
    // widget in the chain lies outside it, and focus stays where it was.
    if (QWidget* focus = d->nextInFocusChain(); focus && d->isAncestorOf(focus))
        focus->setFocus(Qt::OtherFocusReason);
    // Sent when the requested state flips, so with animations on, listeners run while the slide is
    // still under way.
    emit drawerChanged();
}

void DrawerScaffold::close()
{
    if (open_ == Side::None)
        return;
    if (animation_)
        animation_->stop();
    open_ = Side::None;
    // Runs once the drawer is out of view. shown_ has to last until then, because layoutChildren()
    // uses it to place and raise the moving drawer. The guard leaves everything alone if a side
    // was opened again meanwhile.
    auto finish = [this] {
        if (open_ != Side::None)
            return;
        if (shown_ == Side::Start && drawer_)
            drawer_->hide();
        if (shown_ == Side::End && endDrawer_)
            endDrawer_->hide();
        shown_ = Side::None;
        scrim_->hide();
    };
    if (AppNavigator::transitionDuration() == 0) {
        setProgress(0);
        finish();
    } else {
        auto* anim = new QVariantAnimation(this);
        anim->setDuration(std::max(1, int(kDrawerMs * progress_)));
        anim->setStartValue(progress_);
        anim->setEndValue(0.0);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
        connect(anim, &QVariantAnimation::finished, this, finish);
        animation_ = anim;
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit drawerChanged();
}

void DrawerScaffold::setProgress(qreal t)
{
    progress_ = t;
    static_cast<drawer_scaffold_detail::Scrim*>(scrim_)->opacity = t;
    scrim_->update();
    layoutChildren();
}

void DrawerScaffold::layoutChildren()
{
    const QRect r = rect();
    if (body_)
        body_->setGeometry(r);
    if (bottomBar_) {
        const int h = bottomBar_->sizeHint().height();
        bottomBar_->setGeometry(0, r.height() - h, r.width(), h);
        // The order of the raise() calls sets the stacking: bottom bar, top bar, scrim, then the
        // shown drawer on top. Raising the scrim after its drawer would dim the drawer and take
        // its clicks.
        bottomBar_->raise();
    }
    if (topBar_) {
        const int h = topBar_->sizeHint().height();
        topBar_->setGeometry(0, 0, r.width(), h);
        topBar_->raise();
    }
    scrim_->setGeometry(r);
    if (shown_ != Side::None)
        scrim_->raise();
    if (drawer_) {
        const int w = drawerWidth(drawer_);
        // A 304 wide drawer at progress 0.25 sits at x = -228, showing 76 pixels. A side that is
        // not shown is parked just outside the frame.
        const int x = shown_ == Side::Start ? int(-w + w * progress_) : -w;
        drawer_->setGeometry(x, 0, w, r.height());
        if (shown_ == Side::Start)
            drawer_->raise();
    }
    if (endDrawer_) {
        const int w = drawerWidth(endDrawer_);
        const int x = shown_ == Side::End ? int(r.width() - w * progress_) : r.width();
        endDrawer_->setGeometry(x, 0, w, r.height());
        if (shown_ == Side::End)
            endDrawer_->raise();
    }
}

void DrawerScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

bool DrawerScaffold::eventFilter(QObject* watched, QEvent* event)
{
    // The press is consumed, also during a closing slide, when close() has nothing left to do.
    if (watched == scrim_ && event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    if ((watched == bottomBar_ || watched == topBar_) && event->type() == QEvent::LayoutRequest)
        layoutChildren();
    return QWidget::eventFilter(watched, event);
}
