/*
 * Keeps a blurred image of what lies behind a widget, and renews it only after something there has
 * changed. Event filters on the owner, its parent and its siblings, together with the scroll
 * positions of nearby scroll views, mark the image as dirty. A zero timer gathers those marks into
 * one refresh, which renders the backdrop, blurs it and asks the owner to repaint.
 */
#include "components/blur/backdrop_cache.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include "components/blur/kit_blur.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "components/widget_render.h"

BackdropCache::BackdropCache(QWidget* owner) : QObject(owner), owner_(owner)
{
    owner->installEventFilter(this);
    watchSiblings();
}

void BackdropCache::setSigma(double sigma)
{
    if (sigma_ == sigma)
        return;
    sigma_ = sigma;
    invalidate();
}

void BackdropCache::invalidate()
{
    dirty_ = true;
    schedule();
}

// However many changes arrive before the event loop runs the timer, they cost one blur. A hidden
// owner is skipped but stays dirty, and its Show event schedules again.
void BackdropCache::schedule()
{
    if (scheduled_ || !owner_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && owner_ && owner_->isVisible()) {
            refreshNow();
            owner_->update();
        }
    });
}

// Runs again whenever the parent or its children change, so the old filters are removed first.
// Scroll connections are not removed; UniqueConnection keeps a repeated run from doubling them.
void BackdropCache::watchSiblings()
{
    for (const auto& w : watched_)
        if (w)
            w->removeEventFilter(this);
    watched_.clear();
    parent_ = owner_ ? owner_->parentWidget() : nullptr;
    if (!parent_)
        return;
    parent_->installEventFilter(this);
    watched_.append(parent_.data());
    for (QObject* child : parent_->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == owner_)
            continue;
        w->installEventFilter(this);
        watched_.append(w);
        if (auto* view = qobject_cast<ScrollViewBase*>(w))
            if (ScrollPosition* pos = view->position())
                connect(pos, &ScrollPosition::pixelsChanged, this, &BackdropCache::invalidate, Qt::UniqueConnection);
    }
    // Scroll views anywhere beneath the owner's parent scroll the backdrop too.
    for (ScrollViewBase* view : parent_->findChildren<ScrollViewBase*>())
        if (!owner_->isAncestorOf(view) && view->position())
            connect(view->position(), &ScrollPosition::pixelsChanged, this, &BackdropCache::invalidate,
                    Qt::UniqueConnection);
}

bool BackdropCache::eventFilter(QObject* watched, QEvent* event)
{
    // Rendering can itself send events to the watched widgets; reacting to them would mark the
    // image dirty again and start an endless round of refreshes.
    if (grabbing_)
        return false;
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == owner_) {
            watchSiblings();
            invalidate();
        }
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        if (watched == parent_) {
            // Put off because a child may still be under construction when ChildAdded arrives, and
            // the cast to its real class would fail.
            QTimer::singleShot(0, this, [this] { watchSiblings(); });
            invalidate();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PaletteChange:
    case QEvent::ZOrderChange:
        invalidate();
        break;
    default:
        break;
    }
    return false;
}

QImage BackdropCache::grab() const
{
    QWidget* owner = owner_;
    QWidget* parent = parent_;
    if (!owner || !parent || owner->width() <= 0 || owner->height() <= 0)
        return {};
    const qreal dpr = owner->devicePixelRatioF();
    const QRect area = owner->geometry();
    QImage img(int(area.width() * dpr), int(area.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // The parent's own painting (background), then the siblings below the owner, in order.
        WidgetRender::render(parent, &p, QPoint(0, 0), QRegion(area), QWidget::DrawWindowBackground);
        // Qt keeps child widgets in stacking order, lowest first, so stopping at the owner leaves
        // out the owner and all that lies above it. With children A, owner, B only A is drawn.
        for (QObject* child : parent->children()) {
            if (child == owner)
                break;
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isHidden() || w->isWindow() || !w->geometry().intersects(area))
                continue;
            const QRect local = area.translated(-w->pos());
            WidgetRender::render(w, &p, w->pos() - area.topLeft(), QRegion(local),
                                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    return img;
}

void BackdropCache::refreshNow()
{
    if (!dirty_ || !owner_)
        return;
    if (sigma_ <= 0) {
        // Nothing to blur (a collapsing bar while expanded): nothing to grab either.
        dirty_ = false;
        image_ = QImage();
        return;
    }
    grabbing_ = true;
    QImage raw = grab();
    grabbing_ = false;
    // Cleared even when nothing could be grabbed, so the next attempt waits for another change.
    dirty_ = false;
    if (raw.isNull()) {
        image_ = QImage();
        return;
    }
    // The image is in device pixels, so sigma is scaled with it: 10 at a ratio of 2 becomes 20,
    // and the blur looks equally strong on every screen.
    image_ = KitBlur::gaussian(raw, sigma_ * raw.devicePixelRatio());
    ++blurCount_;
}
