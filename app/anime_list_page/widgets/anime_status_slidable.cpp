/*
 * Draws and drives the swipe buttons and mark sliders around a title card. A change notice from
 * the bound holder or the session reaches refresh(), which either empties both sides or calls the
 * subclass's refreshActions() to update widgets made on the first pass. Taps and slider releases
 * go the other way: a closure locks a weak reference to the holder and starts a coroutine that
 * owns it until the call ends, and the holder's next notice brings the result back to the buttons.
 * The subclass constructors have to bind the holder before their first refresh.
 */
#include "anime_list_page/widgets/anime_status_slidable.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "components/styled_label.h"
#include "components/authorized.h"
#include "components/custom_speed_dial/mark_slider.h"
#include "components/gradient_card.h"
#include "navigation/nav_session.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/user_anime_state.h"

namespace anime_status_slidable_detail {

constexpr int kSpinMs = 900;

// The holder is held by the task, so a card scrolled away meanwhile does not end it early.
QCoro::Task<void> setStatusOn(AnimeProviderPtr holder, UserAnimeState state, std::optional<qint64> rating)
{
    co_await holder->setStatus(state, rating);
}

QCoro::Task<void> removeStatusOn(AnimeProviderPtr holder)
{
    co_await holder->removeStatus();
}

QCoro::Task<void> unfollowOn(AnimeProviderPtr holder)
{
    co_await holder->startUnfollowWithUndo();
}

QCoro::Task<void> cancelUnfollowOn(AnimeProviderPtr holder)
{
    co_await holder->cancelUnfollow();
}

QCoro::Task<void> skipOn(AnimeProviderPtr holder)
{
    // Skipping is an optional ability of a holder, found at run time; for a holder without it the
    // task ends at once and does nothing.
    if (auto* skippable = dynamic_cast<SkippableAnimeProvider*>(holder.get()))
        co_await skippable->skip();
}

// Empty in three cases: no holder, no title in it, or a title without a list status. Callers
// compare the result with a state directly, and an empty optional equals none of them.
std::optional<UserAnimeState> stateOf(const AnimeProviderPtr& holder)
{
    return holder && holder->anime ? holder->anime->userState : std::nullopt;
}

// Starts the spinner of a busy button, or stops it.
QPointer<QVariantAnimation> spin(QWidget* owner, QPointer<QVariantAnimation> current, bool busy, qreal* phase)
{
    // Stopping also deletes the animation, because it was started with DeleteWhenStopped. The
    // caller must store the returned null; a second call with busy false then finds nothing to
    // stop.
    if (!busy) {
        if (current)
            current->stop();
        return nullptr;
    }
    // A button is given its look again on every refresh, so a running spinner is kept; a new one
    // would jump back to phase 0.
    if (current)
        return current;
    auto* a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(kSpinMs);
    a->setLoopCount(-1);
    // `phase` points into the owner. The animation is the owner's child and the owner is also the
    // connection's context, so no tick can write to it after the owner is gone.
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [owner, phase](const QVariant& v) {
        *phase = v.toDouble();
        owner->update();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return a;
}

// Builds the tap for a status button: a target sets that state without a rating, an empty target
// removes the status. The closure holds the title weakly, so a button left on a card does not keep
// it alive, and a tap after it is gone does nothing.
std::function<void()> statusTap(const AnimeProviderPtr& holder, std::optional<UserAnimeState> target)
{
    std::weak_ptr<AnimeProvider> weak = holder;
    return [weak, target] {
        AnimeProviderPtr h = weak.lock();
        if (!h)
            return;
        if (target)
            spawn(setStatusOn(h, *target, std::nullopt));
        else
            spawn(removeStatusOn(h));
    };
}

} // namespace anime_status_slidable_detail

using namespace anime_status_slidable_detail;

// ---- pieces --------------------------------------------------------------------------------------

void SlidableBusyRing::paint(QPainter& p, const QRectF& box, qreal stroke, qreal phase)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the arc's path, so half its width is taken off each side to stay
    // inside the box: a 22 box with stroke 2 gives an arc 20 across.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // minus makes the ring turn clockwise as the phase grows: phase 0.25 gives -1440, a start at
    // six o'clock. The span stays 270 degrees, leaving a quarter open.
    p.drawArc(r, int(-phase * 360 * 16), 270 * 16);
    p.restore();
}

SlidableActionButton::SlidableActionButton(std::function<void()> onTap, bool closeOnTap, AppIconData icon,
                                           QString caption, QColor color, bool busy, QWidget* parent)
    : ClosableSlideAction(std::move(onTap), closeOnTap, parent)
{
    setLook(std::move(icon), std::move(caption), std::move(color), busy);
}

void SlidableActionButton::setLook(AppIconData icon, QString caption, QColor color, bool busy)
{
    icon_ = std::move(icon);
    caption_ = std::move(caption);
    color_ = std::move(color);
    busy_ = busy;
    // Reads busy_, so it has to come after the assignment above.
    updateSpinner();
    update();
}

void SlidableActionButton::updateSpinner()
{
    spinner_ = spin(this, spinner_, busy_, &phase_);
}

void SlidableActionButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The release is swallowed before the base class sees it, so a busy button neither runs its
    // action nor closes the item.
    if (busy_) {
        event->accept();
        return;
    }
    ClosableSlideAction::mouseReleaseEvent(event);
}

void SlidableActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    // A 100 × 80 button gets a tile of 92 × 76. The tile's own rectangle, not the widget's, is the
    // base for centring everything below.
    const QRectF tile = QRectF(rect()).adjusted(6, 2, -2, -2);
    // Elevation 2: a soft shadow under the tile.
    QPainterPath shadow;
    shadow.addRoundedRect(tile.translated(0, 1.5), theme.borderRadius, theme.borderRadius);
    p.fillPath(shadow, QColor(0, 0, 0, 50));
    QPainterPath path;
    path.addRoundedRect(tile, theme.borderRadius, theme.borderRadius);
    p.fillPath(path, color_);
    const ThemeTextStyle style = theme.bodyTextStyle.withSize(12);
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    constexpr qreal kIcon = 24;
    constexpr qreal kRing = 22;
    // Icon, gap and caption are centred as one block: with a text height of 16 the total is 44, so
    // in a 76 high tile the icon starts 16 below the tile's top. The ring uses the same icon box,
    // so the caption does not move when the button turns busy.
    const qreal total = kIcon + 4 + fm.height();
    const qreal top = tile.top() + (tile.height() - total) / 2;
    const QRectF iconBox(tile.center().x() - kIcon / 2, top, kIcon, kIcon);
    if (busy_)
        SlidableBusyRing::paint(p, QRectF(iconBox.center() - QPointF(kRing / 2, kRing / 2), QSizeF(kRing, kRing)), 2, phase_);
    else
        AppIcons::paint(p, iconBox, icon_, Qt::white);
    p.setFont(font);
    p.setPen(Qt::white);
    // The caption is cut with an ellipsis rather than shrunk; its width leaves 4 free on each side
    // of the tile.
    const QString text = fm.elidedText(caption_, Qt::ElideRight, tile.width() - 8);
    p.drawText(QRectF(tile.left() + 4, top + kIcon + 4, tile.width() - 8, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               text);
}

GridSlidableButton::GridSlidableButton(std::function<void()> onTap, QString label, AppIconData icon, QColor color,
                                       bool busy, QWidget* parent)
    : QWidget(parent)
{
    setLook(std::move(onTap), std::move(label), std::move(icon), std::move(color), busy);
}

// Action and look are replaced together, so the label shown and what a tap does cannot drift
// apart.
void GridSlidableButton::setLook(std::function<void()> onTap, QString label, AppIconData icon, QColor color, bool busy)
{
    onTap_ = std::move(onTap);
    label_ = std::move(label);
    icon_ = std::move(icon);
    color_ = std::move(color);
    busy_ = busy;
    update();
}

void GridSlidableButton::tap()
{
    if (busy_)
        return;
    // Runs a copy: the action may lead to a refresh that calls setLook(), which replaces onTap_
    // and would destroy the closure while it is still running.
    if (auto run = onTap_)
        run();
}

void GridSlidableButton::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void GridSlidableButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The press flag is cleared before the tap runs, and a tap counts only if the left button went
    // down here and came up inside the block. Dragging off before letting go cancels it.
    const bool was = pressed_;
    pressed_ = false;
    event->accept();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void GridSlidableButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), color_);
    constexpr qreal kIcon = 24;
    ThemeTextStyle style = MyTheme::current().bodyTextStyle.withSize(14).withWeight(700);
    QFont font = style.font();
    // Scaled down to fit the block's width.
    QFontMetricsF fm(font);
    // The lower bound of 1 keeps the room positive on a block narrower than its margins, for
    // instance before it has been laid out.
    const qreal room = std::max(1, width() - 8);
    if (fm.horizontalAdvance(label_) > room) {
        // The size shrinks in proportion to the overflow: a label 80 wide in a room of 60 gets
        // three quarters of its size, but not less than 6 points. The metrics are then taken
        // again, because the vertical centring below uses the new text height.
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * room / fm.horizontalAdvance(label_)));
        fm = QFontMetricsF(font);
    }
    const qreal total = kIcon + 2 + fm.height();
    const qreal top = (height() - total) / 2;
    const QRectF iconBox((width() - kIcon) / 2, top, kIcon, kIcon);
    // The phase is a constant, so the ring stands still here; this button has no animation of its
    // own.
    if (busy_)
        SlidableBusyRing::paint(p, iconBox, 2, 0.25);
    else
        AppIcons::paint(p, iconBox, icon_, Qt::white);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, top + kIcon + 2, width() - 8, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label_);
}

// The order of the tests matters. A running request wins even if an undo timer exists, and its
// look carries no action. Without a timer the button offers to unfollow; with one it offers to
// cancel and shows the countdown, so 5 seconds left reads "Отмена 5".
UnfollowLook UnfollowLook::of(const AnimeProvider& holder)
{
    if (holder.isUnfollowBusy)
        return {QStringLiteral("ОТПИСКА"), AppIcons::bellOff(), QColor::fromRgba(SlidableColors::kGrey), true, Action::none};
    if (!holder.undoTimer)
        return {QStringLiteral("ОТПИСКА"), AppIcons::bellOff(), QColor::fromRgba(SlidableColors::kDeepPurple), false,
                Action::unfollow};
    return {QStringLiteral("Отмена ") + QString::number(holder.undoSecondsLeft), AppIcons::undo(),
            QColor::fromRgba(SlidableColors::kGrey), false, Action::cancel};
}

// Callers pass the result of locking a weak reference, so an empty holder is normal here and ends
// the call. Action::none falls through both tests.
void UnfollowLook::run(Action action, const AnimeProviderPtr& holder)
{
    if (!holder)
        return;
    if (action == Action::unfollow)
        spawn(unfollowOn(holder));
    else if (action == Action::cancel)
        spawn(cancelUnfollowOn(holder));
}

// A mark of 0 is the slider's way to take the title off the list. A mark of 7 sets completed with
// rating 7, whatever state the title had before.
void runMarkAction(const AnimeProviderPtr& holder, int mark)
{
    if (!holder)
        return;
    if (mark <= 0)
        spawn(removeStatusOn(holder));
    else
        spawn(setStatusOn(holder, UserAnimeState::completed, qint64(mark)));
}

// ---- mark panels ---------------------------------------------------------------------------------

MarkPanel::MarkPanel(int mark, MarkAction action, QWidget* parent)
    : QWidget(parent)
    , mark_(mark)
    , shown_(mark)
    , action_(std::move(action))
{
}

// Values are truncated, not rounded: 7.9 shows 7. Nothing is sent during a drag, and dragging_
// keeps a holder notice from moving the slider under the user's finger.
void MarkPanel::sliderDragging(double value)
{
    dragging_ = true;
    shown_ = int(value);
    value_->setText(QString::number(shown_));
}

void MarkPanel::sliderReleased(double value)
{
    // Cleared before the action runs, so a setMark() that follows from it updates the label and
    // the slider again.
    dragging_ = false;
    shown_ = int(value);
    value_->setText(QString::number(shown_));
    // mark_ is not changed here. It stays the title's own mark until setMark() brings a new one,
    // so the comparison is with what the holder last reported and not with the last release.
    if (shown_ == mark_)
        return; // the title's own mark: nothing to send, the item stays open
    // The action is outside code and may destroy this panel; without the guarded pointer the lines
    // after it could touch a dead object.
    QPointer<MarkPanel> self = this;
    if (auto run = action_)
        run(shown_);
    if (!self)
        return;
    if (CustomSlidable* slidable = CustomSlidable::of(this))
        slidable->close();
}

void MarkPanel::setMark(int mark)
{
    // Stored even in the middle of a drag, so the release is compared with the newest mark while
    // the label and slider stay where the user has them.
    mark_ = mark;
    if (dragging_)
        return;
    shown_ = mark;
    value_->setText(QString::number(mark));
    showSliderValue(mark);
}

// The base class leaves value_ null, and its slider methods write to that label without a test. It
// therefore has to exist before the slider, whose callbacks lead to those methods.
CopmpleteActionButton::CopmpleteActionButton(int mark, MarkAction action, QWidget* parent)
    : MarkPanel(mark, std::move(action), parent)
{
    const MyTheme& theme = MyTheme::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    caption_ = styledLabel(QStringLiteral("Оценка:"), theme.titleTextStyle.withSize(18).withWeight(400), content);
    value_ = styledLabel(QString::number(mark), theme.titleTextStyle.withSize(20).withWeight(500), content);
    // The fixed width keeps the centred row from shifting when the mark goes from 9 to 10.
    value_->setFixedWidth(kValueBoxWidth);
    value_->setAlignment(Qt::AlignCenter);
    row->addWidget(caption_);
    row->addWidget(value_);
    row->addStretch(1);
    column->addLayout(row);
    // Guarded, so a slider callback that arrives after the panel is gone does nothing.
    QPointer<MarkPanel> self = this;
    slider_ = new MarkSlider(
        double(mark), [self](int, double v, double) { if (self) self->sliderDragging(v); },
        [self](int, double v, double) { if (self) self->sliderReleased(v); }, content);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(8, 0, 8, 0);
    sliderRow->addWidget(slider_);
    column->addLayout(sliderRow);
    auto* card = new GradientCard(content, 2, QMargins(), QMargins(6, 12, 6, 0), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void CopmpleteActionButton::showSliderValue(int mark)
{
    slider_->setValue(double(mark));
}

SlidableSetMarkButtonVertical::SlidableSetMarkButtonVertical(int mark, MarkAction action, QWidget* parent)
    : MarkPanel(mark, std::move(action), parent)
{
    const MyTheme& theme = MyTheme::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    caption_ = styledLabel(QStringLiteral("Оценка:"), theme.titleTextStyle.withSize(18).withWeight(400), content);
    caption_->setAlignment(Qt::AlignCenter);
    value_ = styledLabel(QString::number(mark), theme.titleTextStyle.withSize(20).withWeight(500), content);
    value_->setFixedWidth(kValueBoxWidth);
    value_->setAlignment(Qt::AlignCenter);
    column->addWidget(caption_, 0, Qt::AlignHCenter);
    column->addWidget(value_, 0, Qt::AlignHCenter);
    QPointer<MarkPanel> self = this;
    slider_ = new MarkSliderVertical(
        double(mark), [self](int, double v, double) { if (self) self->sliderDragging(v); },
        [self](int, double v, double) { if (self) self->sliderReleased(v); }, content);
    // Only the slider has a stretch factor, so it takes the height that the caption and the mark
    // leave over.
    column->addWidget(slider_, 1, Qt::AlignHCenter);
    auto* card = new GradientCard(content, 4, QMargins(), QMargins(6, 12, 6, 12), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void SlidableSetMarkButtonVertical::showSliderValue(int mark)
{
    slider_->setValue(double(mark));
}

// ---- the items -----------------------------------------------------------------------------------

StatusSlidableBase::StatusSlidableBase(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , child_(child)
{
    // Starts with no actions on either side. They cannot be filled in here, since refresh() calls
    // pure virtual methods; the subclass constructors do it once their own part of the object
    // exists.
    slidable_ = new CustomSlidable({}, child, {}, {}, this);
    // Signing in or out changes whether the swipe is offered at all, so it goes through the same
    // refresh as a change of the title.
    connect(&NavSession::instance(), &ChangeNotifier::changed, this, &StatusSlidableBase::refresh);
    // The card's own scope: a recycled card shows another title.
    if (auto* scope = child ? child->findChild<AnimeProviderScope*>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
        connect(scope, &AnimeProviderScope::holderChanged, this, [this] {
            // Closed first, so that an item opened for the old title is not still open when the
            // actions of the new one are put in.
            slidable_->closeNow();
            bindHolder();
            refresh();
        });
}

// The old connection is cut first, otherwise the previous title would go on triggering refreshes
// of this card. If no scope is found the holder is empty and the next refresh() drops the swipe.
void StatusSlidableBase::bindHolder()
{
    QObject::disconnect(holderConnection_);
    holder_ = AnimeProviderScope::maybeOf(child_);
    if (holder_)
        holderConnection_ = connect(holder_.get(), &ChangeNotifier::changed, this, &StatusSlidableBase::refresh);
}

void StatusSlidableBase::refresh()
{
    // The gate for refreshActions(), which dereferences the holder and its title without testing
    // them. Call refresh(), not refreshActions() directly.
    active_ = Authorized::session().signedIn() && holder_ && holder_->anime;
    if (!active_) {
        slidable_->closeNow();
        dropActions();
        return;
    }
    refreshActions();
}

// There is no layout here; the slidable covers the whole widget only because its geometry is set
// on every resize.
void StatusSlidableBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    slidable_->setGeometry(rect());
}

AnimeStatusSlidable::AnimeStatusSlidable(QWidget* child, Options options, QWidget* parent)
    : StatusSlidableBase(child, parent)
    , options_(options)
{
    setObjectName(QStringLiteral("AnimeStatusSlidable"));
    slidable_->setActionExtentRatio(kMarkExtent);
    bindHolder();
    refresh();
}

// Only the lists are emptied. The member pointers stay set and refreshActions() uses the same
// widgets again, so the slidable must not delete actions taken out of it.
void AnimeStatusSlidable::dropActions()
{
    slidable_->setPrimaryActions({}, std::nullopt);
    slidable_->setSecondaryActions({}, std::nullopt);
}

QList<SlidableActionButton*> AnimeStatusSlidable::secondaryButtons() const
{
    QList<SlidableActionButton*> out;
    for (QWidget* w : slidable_->secondaryActions())
        if (auto* b = qobject_cast<SlidableActionButton*>(w))
            out.append(b);
    return out;
}

double AnimeStatusSlidable::secondaryExtent() const
{
    // The unfollow part repeats the condition in refreshActions() that adds the button; change
    // both together, or the width will not match the buttons. On a card 400 wide the two results
    // are 200 and 160.
    const bool wide = options_.showSkip || options_.showUnfollow.value_or(false) || options_.extraAction
        || (holder_ && (holder_->isUnfollowBusy || holder_->undoTimer));
    return wide ? kWideExtent : kNarrowExtent;
}

void AnimeStatusSlidable::refreshActions()
{
    // A local owning copy keeps the title alive to the end of the method, even if holder_ is
    // changed meanwhile.
    const AnimeProviderPtr holder = holder_;
    // A title without a rating is shown as 0, the same value that removes the status when chosen.
    const int mark = int(holder->anime->userRating.value_or(0));
    std::weak_ptr<AnimeProvider> weak = holder;
    if (!mark_)
        mark_ = new CopmpleteActionButton(mark, [weak](int m) { runMarkAction(weak.lock(), m); });
    else
        mark_->setMark(mark);
    slidable_->setPrimaryActions({mark_}, std::nullopt);

    const std::optional<UserAnimeState> state = stateOf(holder);
    QList<QWidget*> right;
    if (options_.extraAction)
        right.append(options_.extraAction);
    if (options_.showSkip) {
        if (!skip_)
            skip_ = new SlidableActionButton({}, true, AppIcons::skipNext(), QStringLiteral("SKIP"),
                                             QColor::fromRgba(SlidableColors::kGrey));
        // Set on every refresh, not only at creation, so after a rebind the button acts on the
        // title the card shows now.
        skip_->setOnTap([weak] {
            if (AnimeProviderPtr h = weak.lock())
                spawn(skipOn(h));
        });
        right.append(skip_);
    }
    if (!ban_)
        ban_ = new SlidableActionButton({}, true, AppIcons::noEntry(), QString(), QColor());
    // The button is made once with a placeholder look and gets its real one here. A title with no
    // status takes the other branch and offers "BAN".
    if (state == UserAnimeState::banned) {
        ban_->setLook(AppIcons::refreshRounded(), QStringLiteral("UNBAN"), QColor::fromRgba(SlidableColors::kLightRed), false);
        ban_->setOnTap(statusTap(holder, std::nullopt));
    } else {
        ban_->setLook(AppIcons::noEntry(), QStringLiteral("BAN"), stateColor(UserAnimeState::banned), false);
        ban_->setOnTap(statusTap(holder, UserAnimeState::banned));
    }
    right.append(ban_);
    if (!plan_)
        plan_ = new SlidableActionButton({}, true, AppIcons::time(), QString(), QColor());
    if (state == UserAnimeState::planToWatch) {
        plan_->setLook(AppIcons::refreshRounded(), QStringLiteral("UNPLAN"), QColor::fromRgba(SlidableColors::kLightBlue),
                       false);
        plan_->setOnTap(statusTap(holder, std::nullopt));
    } else {
        plan_->setLook(AppIcons::time(), QStringLiteral("PLAN"), stateColor(UserAnimeState::planToWatch), false);
        plan_->setOnTap(statusTap(holder, UserAnimeState::planToWatch));
    }
    right.append(plan_);
    // When the condition fails the button is merely left out of the list; the widget is kept for
    // the next time. A busy request or a running timer brings it in even if the caller did not ask
    // for it, so an unfollow can still be undone.
    if (options_.showUnfollow.value_or(false) || holder->isUnfollowBusy || holder->undoTimer) {
        if (!unfollow_)
            unfollow_ = new SlidableActionButton({}, false, AppIcons::bellOff(), QString(), QColor());
        const UnfollowLook look = UnfollowLook::of(*holder);
        unfollow_->setLook(look.icon, look.caption, look.color, look.busy);
        // Captured by value, so a tap does what the caption promised at the last refresh instead
        // of deciding anew from the holder's state.
        const UnfollowLook::Action action = look.action;
        unfollow_->setOnTap([weak, action] { UnfollowLook::run(action, weak.lock()); });
        right.append(unfollow_);
    }
    slidable_->setSecondaryActions(right, secondaryExtent());
}

AnimeCardSlidable::AnimeCardSlidable(QWidget* child, QWidget* parent)
    : StatusSlidableBase(child, parent)
{
    setObjectName(QStringLiteral("AnimeCardSlidable"));
    slidable_->setActionExtentRatio(kMarkExtent);
    bindHolder();
    refresh();
}

void AnimeCardSlidable::dropActions()
{
    slidable_->setPrimaryActions({}, std::nullopt);
    slidable_->setSecondaryActions({}, std::nullopt);
}

double AnimeCardSlidable::secondaryExtent() const
{
    // Public and so callable while the swipe is off, when holder or title may be missing; it then
    // gives the narrow width.
    const bool wide = holder_ && holder_->anime
        && (holder_->anime->isFavorite || holder_->isUnfollowBusy || holder_->undoTimer);
    return wide ? kWideExtent : kNarrowExtent;
}

void AnimeCardSlidable::refreshActions()
{
    const AnimeProviderPtr holder = holder_;
    const int mark = int(holder->anime->userRating.value_or(0));
    std::weak_ptr<AnimeProvider> weak = holder;
    if (!mark_)
        mark_ = new SlidableSetMarkButtonVertical(mark, [weak](int m) { runMarkAction(weak.lock(), m); });
    else
        mark_->setMark(mark);
    slidable_->setPrimaryActions({mark_}, std::nullopt);

    // The slidable gets one widget for this side, and the three buttons live inside it. Equal
    // stretch factors share the height: a column 308 high has 300 left after the insets, 100 for
    // each of three buttons or 150 for each of two.
    if (!column_) {
        column_ = new QWidget;
        column_->setObjectName(QStringLiteral("gridSlidableColumn"));
        auto* stack = new QVBoxLayout(column_);
        stack->setContentsMargins(kColumnInset, kColumnInset, kColumnInset, kColumnInset);
        stack->setSpacing(0);
        plan_ = new GridSlidableButton({}, QString(), AppIcons::time(), QColor());
        ban_ = new GridSlidableButton({}, QString(), AppIcons::noEntry(), QColor());
        unfollow_ = new GridSlidableButton({}, QString(), AppIcons::bellOff(), QColor());
        stack->addWidget(plan_, 1);
        stack->addWidget(ban_, 1);
        stack->addWidget(unfollow_, 1);
    }
    const std::optional<UserAnimeState> state = stateOf(holder);
    if (state == UserAnimeState::planToWatch)
        plan_->setLook(statusTap(holder, std::nullopt), QStringLiteral("UNDO"), AppIcons::refreshRounded(),
                       QColor::fromRgba(SlidableColors::kLightBlue), false);
    else
        plan_->setLook(statusTap(holder, UserAnimeState::planToWatch), QStringLiteral("PLAN"), AppIcons::time(),
                       stateColor(UserAnimeState::planToWatch), false);
    if (state == UserAnimeState::banned)
        ban_->setLook(statusTap(holder, std::nullopt), QStringLiteral("UNDO"), AppIcons::refreshRounded(),
                      QColor::fromRgba(SlidableColors::kLightRed), false);
    else
        ban_->setLook(statusTap(holder, UserAnimeState::banned), QStringLiteral("BAN"), AppIcons::noEntry(),
                      stateColor(UserAnimeState::banned), false);
    // Following is read from the title itself here, while the list form leaves it to an option of
    // the caller.
    const bool withUnfollow = holder->anime->isFavorite || holder->isUnfollowBusy || holder->undoTimer;
    if (withUnfollow) {
        const UnfollowLook look = UnfollowLook::of(*holder);
        const UnfollowLook::Action action = look.action;
        unfollow_->setLook([weak, action] { UnfollowLook::run(action, weak.lock()); }, look.caption, look.icon, look.color,
                           look.busy);
    }
    // A hidden widget takes no room in a box layout, so the other two buttons grow to fill the
    // column. Its old look may stay behind, as it is set again before the button is next shown.
    unfollow_->setVisible(withUnfollow);
    slidable_->setSecondaryActions({column_}, secondaryExtent());
}
