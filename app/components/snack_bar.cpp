/*
 * Draws snack bars and runs them one at a time over a host widget. showSnackBar queues a
 * controller, and showNext takes the front one when nothing is current, builds its surface, places
 * it, animates it in and may start its timer. The action button, the timer and callers all end a
 * bar through the messenger's close, which fades the surface and then calls finishClose;
 * clearSnackBars goes there without a fade. finishClose calls showNext again. current_ stays set
 * during the fade, so the next bar waits for it. The animation length is shared by all messengers.
 */
#include "components/snack_bar.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QEasingCurve>
#include <QPushButton>
#include <QVariantAnimation>

#include "components/snack_bar_contents.h"
#include "utils/my_theme.h"

namespace snack_bar_detail {

int g_animationMs = 250;

// The floating surface of one bar: rounded rectangle, background colour, elevation shadow, the
// content on the left and the action button on the right.
class SnackBarSurface : public QWidget {
public:
    // The description is copied into bar_, because painting still needs its radius and colour
    // after the constructor returns.
    SnackBarSurface(const SnackBar& bar, SnackBarController* controller, QWidget* parent)
        : QWidget(parent), bar_(bar)
    {
        setObjectName(QStringLiteral("SnackBar"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 14, bar.action ? 8 : 16, 14);
        layout->setSpacing(8);
        QWidget* content = bar.content ? bar.content(this) : nullptr;
        // An empty widget takes the stretch when there is no content, which keeps the action
        // button at the right edge.
        if (!content)
            content = new QWidget(this);
        content->setParent(this);
        layout->addWidget(content, 1);
        if (bar.action) {
            auto* button = new QPushButton(bar.action->label, this);
            button->setObjectName(QStringLiteral("SnackBarAction"));
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            const MyTheme& theme = MyTheme::current();
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 10px; font-weight: 600; }")
                                      .arg(theme.accentColor.name()));
            QPointer<SnackBarController> c = controller;
            auto onPressed = bar.action->onPressed;
            // The bar is closed before the handler runs. A snack bar shown by the handler
            // therefore queues behind the fading one, or appears at once when animations are off
            // and nothing else waits. The surface is only deleted later, so the button outlives
            // its own click.
            QObject::connect(button, &QPushButton::clicked, this, [c, onPressed] {
                if (c)
                    c->close(SnackBarClosedReason::Action);
                if (onPressed)
                    onPressed();
            });
            layout->addWidget(button, 0, Qt::AlignVCenter);
        }
        const qreal elevation = bar.elevation.value_or(6);
        if (elevation > 0) {
            auto* shadow = new QGraphicsDropShadowEffect(this);
            // The default elevation of 6 gives a blur radius of 12 and a downward offset of 3.
            shadow->setBlurRadius(elevation * 2);
            shadow->setOffset(0, elevation / 2);
            shadow->setColor(QColor(0, 0, 0, 90));
            setGraphicsEffect(shadow);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal radius = bar_.cornerRadius.value_or(12);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, bar_.backgroundColor.value_or(MyTheme::current().panelColor));
    }
    void changeEvent(QEvent* event) override
    {
        // A bar without its own background reads the panel colour at each paint, so a repaint is
        // enough to pick up a new one.
        if (event->type() == QEvent::PaletteChange)
            update();
        QWidget::changeEvent(event);
    }

private:
    SnackBar bar_;
};

} // namespace snack_bar_detail

SnackBar SnackBar::text(const QString& text, int durationMs)
{
    SnackBar bar;
    bar.durationMs = durationMs;
    // The text is captured by value because the builder runs only when the bar leaves the queue,
    // long after the caller's string may be gone.
    bar.content = [text](QWidget* parent) -> QWidget* { return snack_bar_contents::bodyLabel(text, parent); };
    return bar;
}

// ---- controller ----------------------------------------------------------------------------------

SnackBarController::SnackBarController(SnackBarMessenger* messenger, SnackBar bar)
    : QObject(messenger), messenger_(messenger), bar_(std::move(bar))
{
}

void SnackBarController::close(SnackBarClosedReason reason)
{
    if (messenger_)
        messenger_->close(this, reason);
}

// ---- messenger -----------------------------------------------------------------------------------

void SnackBarMessenger::setAnimationDuration(int ms)
{
    // Negative lengths count as 0, which turns off both the rise and the fade.
    snack_bar_detail::g_animationMs = std::max(0, ms);
}

SnackBarMessenger::SnackBarMessenger(QWidget* host) : QObject(host), host_(host)
{
    // The filter lets the messenger follow the host's size and new children without the host
    // knowing about it.
    if (host)
        host->installEventFilter(this);
}

SnackBarMessenger::~SnackBarMessenger()
{
    if (current_ && current_->timer_)
        current_->timer_->cancel();
}

SnackBarController* SnackBarMessenger::current() const
{
    return current_;
}

// When nothing is current the bar appears during this call, so shown() has already been emitted
// before the caller can connect to it; isShown() tells the two cases apart. Without a host the
// returned controller is already due for deletion.
SnackBarController* SnackBarMessenger::showSnackBar(SnackBar bar)
{
    auto* controller = new SnackBarController(this, std::move(bar));
    queue_.push_back(controller);
    if (!current_)
        showNext();
    return controller;
}

void SnackBarMessenger::showNext()
{
    // The loop skips controllers that were deleted while waiting and discards the rest when the
    // host is gone. It ends once a bar has become current.
    while (!current_ && !queue_.empty()) {
        QPointer<SnackBarController> next = queue_.front();
        queue_.pop_front();
        if (!next)
            continue;
        if (!host_) {
            next->deleteLater();
            continue;
        }
        current_ = next;
        auto* surface = new snack_bar_detail::SnackBarSurface(next->bar_, next, host_);
        next->widget_ = surface;
        next->shown_ = true;
        place();
        surface->show();
        surface->raise();
        if (snack_bar_detail::g_animationMs > 0) {
            // Rises from the bottom edge into its place.
            auto* anim = new QVariantAnimation(surface);
            anim->setDuration(snack_bar_detail::g_animationMs);
            anim->setEasingCurve(QEasingCurve::OutCubic);
            // This relies on place() having run, since y() must be the resting position. In a host
            // 600 high, a bar 48 high with a bottom margin of 8 rises from 600 to 544.
            const int finalY = surface->y();
            const int startY = host_->height();
            anim->setStartValue(startY);
            anim->setEndValue(finalY);
            QPointer<QWidget> ps = surface;
            connect(anim, &QVariantAnimation::valueChanged, surface, [ps](const QVariant& v) {
                if (ps)
                    ps->move(ps->x(), v.toInt());
            });
            // The end value was fixed when the rise began, so a host resized meanwhile needs the
            // bar placed again.
            connect(anim, &QVariantAnimation::finished, this, [this] { place(); });
            surface->move(surface->x(), startY);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
        emit next->shown();
        // A bar with an action stays until it is acted on or dismissed.
        if (!next->bar_.persist && !next->bar_.action) {
            QPointer<SnackBarController> c = next;
            next->timer_ = Clock::instance().schedule(next->bar_.durationMs, next, [c] {
                if (c)
                    c->close(SnackBarClosedReason::Timeout);
            });
        }
    }
}

void SnackBarMessenger::place()
{
    // Host events and a finished rise call this at any time, also when no bar is on screen.
    if (!current_ || !current_->widget_ || !host_)
        return;
    QWidget* w = current_->widget_;
    const QMargins m = current_->bar_.margin;
    // A host 400 wide with side margins of 12 gives 376. The lower bound keeps the width positive
    // when the margins exceed the host.
    const int width = std::max(1, host_->width() - m.left() - m.right());
    int height = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // Wrapped text gets taller as the bar gets narrower, so the layout is asked for its height at
    // the final width, margins included.
    if (w->layout() && w->layout()->hasHeightForWidth())
        height = w->layout()->totalHeightForWidth(width);
    height = std::max(height, w->minimumSizeHint().height());
    w->setGeometry(m.left(), host_->height() - m.bottom() - height, width, height);
}

void SnackBarMessenger::hideCurrentSnackBar(SnackBarClosedReason reason)
{
    if (current_)
        close(current_, reason);
}

void SnackBarMessenger::clearSnackBars()
{
    for (auto& c : queue_)
        if (c) {
            emit c->closed(SnackBarClosedReason::Remove);
            c->deleteLater();
        }
    // The queue must be empty before the current bar is finished, because finishClose calls
    // showNext, which would otherwise bring up a waiting bar.
    queue_.clear();
    if (current_)
        finishClose(current_, SnackBarClosedReason::Remove);
}

void SnackBarMessenger::close(SnackBarController* controller, SnackBarClosedReason reason)
{
    // A second close during the fade stops here, so no second fade starts and the first reason is
    // the one kept for closed().
    if (!controller || controller->closing_)
        return;
    if (controller != current_) {
        // Still queued: drop it.
        auto it = std::find(queue_.begin(), queue_.end(), controller);
        // A controller that is neither current nor queued is left alone.
        if (it != queue_.end()) {
            queue_.erase(it);
            controller->closing_ = true;
            emit controller->closed(reason);
            controller->deleteLater();
        }
        return;
    }
    controller->closing_ = true;
    if (controller->timer_)
        controller->timer_->cancel();
    QWidget* w = controller->widget_;
    if (!w || snack_bar_detail::g_animationMs == 0) {
        finishClose(controller, reason);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(w);
    // A widget has one graphics effect at a time. Qt deletes the shadow when the opacity effect
    // replaces it, so the shadow goes as the fade begins.
    w->setGraphicsEffect(effect);
    auto* anim = new QVariantAnimation(w);
    anim->setDuration(snack_bar_detail::g_animationMs);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    QPointer<QGraphicsOpacityEffect> pe = effect;
    connect(anim, &QVariantAnimation::valueChanged, w, [pe](const QVariant& v) {
        if (pe)
            pe->setOpacity(v.toReal());
    });
    QPointer<SnackBarController> c = controller;
    connect(anim, &QVariantAnimation::finished, this, [this, c, reason] {
        // The controller leaves current_ only here, after the fade, which is what holds back the
        // next bar.
        if (c)
            finishClose(c, reason);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void SnackBarMessenger::finishClose(SnackBarController* controller, SnackBarClosedReason reason)
{
    // Repeated from close() because clearSnackBars comes here directly, with the flag unset and
    // the timer perhaps still running.
    controller->closing_ = true;
    if (controller->timer_)
        controller->timer_->cancel();
    if (QWidget* w = controller->widget_) {
        w->hide();
        w->deleteLater();
    }
    controller->widget_ = nullptr;
    controller->shown_ = false;
    // The state is cleared before closed() is emitted, so a slot that shows another bar finds no
    // current one. The front of the queue then appears inside that call, and the showNext below
    // finds it current and does nothing.
    if (current_ == controller)
        current_ = nullptr;
    emit controller->closed(reason);
    // Deletion is deferred because this may run inside a slot or timer callback that still uses
    // the controller.
    controller->deleteLater();
    showNext();
}

bool SnackBarMessenger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            place();
            break;
        case QEvent::ChildAdded:
        case QEvent::ZOrderChange:
            // Keep the bar above whatever the host shows later.
            if (current_ && current_->widget_)
                QMetaObject::invokeMethod(this, [this] {
                    if (current_ && current_->widget_)
                        current_->widget_->raise();
                }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    // Host events are only observed: the base filter returns false, so the host still handles
    // them.
    return QObject::eventFilter(watched, event);
}
