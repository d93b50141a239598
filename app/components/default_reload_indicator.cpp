/*
 * Turns a drag past the top of a scroll view into a refresh. Signals of the view's scroll position
 * drive it: a change of activity opens or ends a pull, and pixel changes in between set pull_ and
 * move mode_ between Idle, Pulling and Armed. Letting go while Armed enters Refreshing and starts
 * a coroutine, which returns the mode to Idle when the operation ends. The disc paints from its
 * owner's mode_, pull_ and spin_.
 */
#include "components/default_reload_indicator.h"

#include <QPainter>
#include <QVBoxLayout>
#include <numbers>

#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/scroll_view_base.h"
#include "utils/my_theme.h"

// The round indicator: a disc with an arc that grows with the pull and spins while refreshing.
class ReloadIndicatorDisc : public QWidget {
public:
    explicit ReloadIndicatorDisc(DefaultReloadIndicator* owner) : QWidget(owner), owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(DefaultReloadIndicator::kIndicatorSize, DefaultReloadIndicator::kIndicatorSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MyTheme& theme = MyTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(disc.translated(0, 1));
        p.setBrush(theme.panelColor);
        p.drawEllipse(disc);
        QPen pen(theme.accentColor, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF arc = disc.adjusted(9, 9, -9, -9);
        if (owner_->mode() == DefaultReloadIndicator::Mode::Refreshing) {
            const double turn = owner_->spin_->value();
            // Arc angles are in sixteenths of a degree and negative ones run clockwise. At turn
            // 0.5 the arc starts at -180 degrees and spans 90 + 180 × 1 = 270, so it lengthens and
            // shortens while going round.
            const int start = int(-turn * 360 * 16);
            const int span = int((90 + 180 * std::sin(turn * std::numbers::pi)) * 16);
            p.drawArc(arc, start, span);
            return;
        }
        // A pull of 32 gives 0.5: alpha 0.75 and an arc of 150 degrees clockwise from the top.
        // From 64 on the arc stays at 300 degrees.
        const double fraction = std::clamp(owner_->pull_ / DefaultReloadIndicator::kArmDistance, 0.0, 1.0);
        if (owner_->mode() != DefaultReloadIndicator::Mode::Armed) {
            QColor c = theme.accentColor;
            c.setAlphaF(0.5 + 0.5 * fraction);
            pen.setColor(c);
            p.setPen(pen);
        }
        p.drawArc(arc, 90 * 16, int(-fraction * 300 * 16));
    }

private:
    DefaultReloadIndicator* owner_;
};

DefaultReloadIndicator::DefaultReloadIndicator(QWidget* child, RefreshOperation onRefresh, double topOffset,
                                               QWidget* parent)
    : QWidget(parent), child_(child), onRefresh_(std::move(onRefresh)), topOffset_(topOffset)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    spin_ = new KitAnimationController(1000, this);
    indicator_ = new ReloadIndicatorDisc(this);
    indicator_->hide();
    connect(spin_, &KitAnimationController::valueChanged, indicator_, qOverload<>(&QWidget::update));
    connectPosition();
}

// Runs once, from the constructor, so child_ must already hold its scroll view; without one no
// signal arrives and the mode stays Idle.
void DefaultReloadIndicator::connectPosition()
{
    view_ = qobject_cast<ScrollViewBase*>(child_);
    if (!view_ && child_)
        view_ = child_->findChild<ScrollViewBase*>();
    if (!view_)
        return;
    position_ = view_->position();
    if (!position_)
        return;
    connect(position_, &ScrollPosition::activityChanged, this, &DefaultReloadIndicator::onActivityChanged);
    connect(position_, &ScrollPosition::pixelsChanged, this, &DefaultReloadIndicator::onPixelsChanged);
}

void DefaultReloadIndicator::setMode(Mode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    indicator_->setVisible(mode_ != Mode::Idle);
    placeIndicator();
    emit modeChanged();
}

void DefaultReloadIndicator::onActivityChanged()
{
    if (!position_)
        return;
    if (position_->activity() == ScrollActivity::Drag) {
        // Only a pull that starts at the top edge may refresh.
        pullFromTop_ = mode_ != Mode::Refreshing && position_->pixels() <= position_->minScrollExtent();
        pull_ = 0;
        return;
    }
    if (!pullFromTop_)
        return;
    pullFromTop_ = false;
    if (mode_ == Mode::Armed) {
        // Refreshing is entered before the coroutine starts, since the coroutine ends by setting
        // Idle. While it lasts a new drag leaves pullFromTop_ false, so a second refresh cannot
        // begin.
        setMode(Mode::Refreshing);
        spawn(runRefresh());
    } else if (mode_ == Mode::Pulling) {
        setMode(Mode::Idle);
    }
}

void DefaultReloadIndicator::onPixelsChanged()
{
    if (!position_ || !pullFromTop_ || position_->activity() != ScrollActivity::Drag)
        return;
    pull_ = std::max(0.0, position_->minScrollExtent() - position_->pixels());
    if (pull_ <= 0 && position_->pixels() > position_->minScrollExtent()) {
        // Pushed back into the list: this drag scrolls.
        pullFromTop_ = false;
        setMode(Mode::Idle);
        return;
    }
    setMode(pull_ >= kArmDistance ? Mode::Armed : (pull_ > 0 ? Mode::Pulling : Mode::Idle));
    // setMode() returns early when the mode is unchanged, so the disc must be moved and repainted
    // here as the pull goes on.
    placeIndicator();
    indicator_->update();
}

QCoro::Task<void> DefaultReloadIndicator::runRefresh()
{
    AliveWatcher watcher = alive_.watch();
    spin_->repeat(false);
    // The indicator goes away when the operation ends, also when it fails; the failure itself is
    // passed on to whoever started the refresh (the crash reporter for a spawned one).
    std::exception_ptr failure;
    if (onRefresh_) {
        // The local copy keeps the callable and its captures alive through the wait even if this
        // widget is destroyed meanwhile; after it, members are touched only if the watcher still
        // holds.
        auto op = onRefresh_;
        try {
            co_await op();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (watcher) {
        spin_->stop();
        setMode(Mode::Idle);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void DefaultReloadIndicator::placeIndicator()
{
    // With topOffset_ 0 a pull of 64 gives y = 38.4 - 20, cut to 18, also the resting place while
    // refreshing. The pull counts up to 96, so y stops at 37.
    const double travel = mode_ == Mode::Refreshing ? kArmDistance : std::min(pull_, kArmDistance * 1.5);
    const int x = (width() - kIndicatorSize) / 2;
    const int y = int(topOffset_ + travel * 0.6 - kIndicatorSize / 2.0);
    indicator_->move(x, y);
    indicator_->raise();
}

void DefaultReloadIndicator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeIndicator();
}
