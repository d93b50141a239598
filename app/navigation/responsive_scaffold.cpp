/*
 * Lays out a page whose end drawer lives in one of two places: inside the DrawerScaffold as an
 * overlay, or in a slot at the right edge when the window is large. Resizing and showing run
 * updateMode(), which moves the drawer when the window crosses the limit and then lets
 * layoutParts() divide the width according to slotWidth_. While docked, toggleEndDrawer() changes
 * slotWidth_ through animateSlot(). The app bar and the drawer frame further down take their look
 * from the current MyTheme.
 */
#include "navigation/responsive_scaffold.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "components/app_back_button.h"
#include "navigation/app_navigator.h"
#include "navigation/drawer_scaffold.h"
#include "navigation/main_screen.h"
#include "navigation/nav_backdrop.h"
#include "navigation/nav_entry_painter.h"
#include "utils/async.h"
#include "utils/my_theme.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

// ---- ResponsiveScaffold --------------------------------------------------------------------------

ResponsiveScaffold::ResponsiveScaffold(QWidget* appBar, QWidget* body, QWidget* endDrawer, QWidget* bottomBar,
                                       QWidget* parent)
    : QWidget(parent), endDrawer_(endDrawer)
{
    setObjectName(QStringLiteral("ResponsiveScaffold"));
    scaffold_ = new DrawerScaffold(this);
    // The body goes in before the app bar, because the bar takes scaffold_->body() as the widget
    // drawn behind it. A null body becomes an empty widget.
    scaffold_->setBody(body ? body : new QWidget);
    if (appBar) {
        scaffold_->setTopBar(appBar);
        if (auto* bar = qobject_cast<AppAppBar*>(appBar))
            bar->setBackdropSource(scaffold_->body());
    }
    if (bottomBar)
        scaffold_->setBottomBar(bottomBar);
    if (endDrawer)
        scaffold_->setEndDrawer(endDrawer);
    slot_ = new QWidget(this);
    slot_->setObjectName(QStringLiteral("DockedDrawerSlot"));
    slot_->hide();
    // The width seen here may not be final, since a widget without a parent is its own window;
    // showEvent() and resizeEvent() repeat the check. This must follow the creation of slot_,
    // which layoutParts() uses without a null test.
    updateMode();
}

ResponsiveScaffold* ResponsiveScaffold::maybeOf(const QWidget* widget)
{
    // The search starts at the widget itself, so a scaffold finds itself, and a null widget gives
    // null.
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* s = qobject_cast<ResponsiveScaffold*>(w))
            return s;
    return nullptr;
}

ResponsiveScaffold* ResponsiveScaffold::of(const QWidget* widget)
{
    auto* s = maybeOf(widget);
    if (!s)
        qCritical("ResponsiveScaffold.of() called with a context that does not contain a ResponsiveScaffold.");
    return s;
}

bool ResponsiveScaffold::showDrawer()
{
    // An empty optional means "not read yet", which differs from a stored false. After the first
    // read the member is what counts, and toggleEndDrawer() keeps it up to date.
    if (!showDrawer_)
        showDrawer_ = SharedPrefs::instance().filterDrawerOpen();
    return *showDrawer_;
}

void ResponsiveScaffold::toggleEndDrawer()
{
    if (docked_) {
        const bool next = !showDrawer();
        showDrawer_ = next;
        // Nothing waits for the preference to be stored; showDrawer_ already holds the new value
        // for later reads.
        spawn(SharedPrefs::instance().setFilterDrawerOpen(next));
        animateSlot(next ? kDockWidth : 0);
        // Emitted once the slide has been started, not when it ends, so slotWidth() may still be
        // on its way to the new width.
        emit showDrawerChanged(next);
        return;
    }
    if (auto* tabs = BottomBarNavigationRiverpod::maybeOf(this)) {
        tabs->openEndDrawer();
        return;
    }
    scaffold_->openEndDrawer();
}

void ResponsiveScaffold::animateSlot(qreal target)
{
    // A slide still running would overwrite slotWidth_ on its next step, so it is stopped before a
    // new target is applied.
    if (animation_)
        animation_->stop();
    // With transitions off or the page not visible, the slot jumps straight to its target.
    if (AppNavigator::transitionDuration() == 0 || !isVisible()) {
        slotWidth_ = target;
        layoutParts();
        return;
    }
    auto* anim = new QVariantAnimation(this);
    anim->setDuration(kDockMs);
    anim->setEasingCurve(QEasingCurve::InCubic);
    // Starting from the current width lets a reversed toggle continue without a jump: closing at
    // 178 runs from 178 to 0, still over the full kDockMs.
    anim->setStartValue(slotWidth_);
    anim->setEndValue(target);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        slotWidth_ = v.toReal();
        layoutParts();
    });
    // The animation deletes itself when it stops and the QPointer then becomes null, so animation_
    // can be tested at any time.
    animation_ = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ResponsiveScaffold::updateMode()
{
    // The test uses the window's width, not this widget's, so whatever stands beside the page does
    // not affect docking. If the drawer has been destroyed, endDrawer_ is null and the page counts
    // as not large.
    const bool large = endDrawer_ && SizeExtensions::isLg(qreal(window()->width()));
    // Comparing with docked_ makes the move happen once per crossing; other resizes only reach
    // layoutParts().
    if (large && !docked_) {
        docked_ = true;
        QWidget* drawer = scaffold_->takeEndDrawer();
        if (drawer) {
            drawer->setParent(slot_);
            // Qt hides a widget when its parent changes, so it must be shown again.
            drawer->show();
        }
        slot_->show();
        if (animation_)
            animation_->stop();
        // Docking caused by a resize takes its width at once; only a toggle slides.
        slotWidth_ = showDrawer() ? kDockWidth : 0;
    } else if (!large && docked_) {
        docked_ = false;
        // Without this stop, a running slide would keep changing slotWidth_ after the drawer has
        // left the slot.
        if (animation_)
            animation_->stop();
        slotWidth_ = 0;
        slot_->hide();
        if (endDrawer_)
            scaffold_->setEndDrawer(endDrawer_);
    }
    layoutParts();
}

void ResponsiveScaffold::layoutParts()
{
    // For a page 1500 wide with the panel open, the scaffold gets 1144 and the slot starts at x
    // 1144; halfway through a slide (178) the scaffold gets 1322.
    const int slot = docked_ ? qRound(slotWidth_) : 0;
    scaffold_->setGeometry(0, 0, std::max(0, width() - slot), height());
    slot_->setGeometry(width() - slot, 0, slot, height());
    // The drawer keeps its full width at any slot width, so the slot clips it during a slide and
    // its content is not laid out again at every step.
    if (docked_ && endDrawer_)
        endDrawer_->setGeometry(0, 0, kDockWidth, height());
}

void ResponsiveScaffold::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMode();
}

void ResponsiveScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMode();
}

// ---- AppAppBar -----------------------------------------------------------------------------------

namespace responsive_scaffold_detail {
// A slot 56 wide holding one control centred.
QWidget* slot56(QWidget* child, QWidget* parent)
{
    auto* slot = new QWidget(parent);
    slot->setFixedWidth(56);
    auto* l = new QHBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child, 0, Qt::AlignCenter);
    return slot;
}
bool isIconButton(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    // Only a button without text counts as an icon; text buttons and other widgets keep their
    // natural width in the actions row.
    return b && b->text().isEmpty();
}
} // namespace responsive_scaffold_detail

AppAppBar::AppAppBar(QWidget* leading, QWidget* title, const QList<QWidget*>& actions, Qt::Alignment titleAlignment,
                     QWidget* bottom, QWidget* parent)
    : QWidget(parent), title_(title), bottom_(bottom)
{
    setObjectName(QStringLiteral("AppAppBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QWidget(this);
    row->setFixedHeight(kHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);

    leading_ = leading ? leading : new AppBackButton;
    rowLayout->addWidget(responsive_scaffold_detail::slot56(leading_, row));
    if (title_) {
        title_->setParent(row);
        rowLayout->addWidget(title_, 1, titleAlignment | Qt::AlignVCenter);
    } else {
        rowLayout->addStretch(1);
    }
    auto* actionsBox = new QWidget(row);
    // The minimum equals the leading slot, so a centred title sits in the middle of the bar with
    // no action or one icon. Two icons take 112 and move its centre 28 to the left.
    actionsBox->setMinimumWidth(56);
    auto* actionsLayout = new QHBoxLayout(actionsBox);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(0);
    for (QWidget* action : actions) {
        if (responsive_scaffold_detail::isIconButton(action))
            actionsLayout->addWidget(responsive_scaffold_detail::slot56(action, actionsBox));
        else
            actionsLayout->addWidget(action);
    }
    rowLayout->addWidget(actionsBox);
    column->addWidget(row);
    if (bottom_) {
        bottom_->setParent(this);
        column->addWidget(bottom_);
    }
    applyTheme();
}

AppAppBar* AppAppBar::withTitle(const QString& title, const QList<QWidget*>& actions, QWidget* parent)
{
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("AppAppBarTitle"));
    return new AppAppBar(nullptr, label, actions, Qt::AlignCenter, nullptr, parent);
}

int AppAppBar::preferredHeight() const
{
    if (!bottom_)
        return kHeight;
    const QSize hint = bottom_->sizeHint();
    // A widget without a layout has an invalid size hint, so its minimum height counts instead: a
    // bottom part with a minimum of 40 gives 96, and one whose hint is 48 gives 104.
    return kHeight + std::max(hint.isValid() ? hint.height() : 0, bottom_->minimumHeight());
}

QSize AppAppBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), preferredHeight()};
}

void AppAppBar::applyTheme()
{
    // Any QLabel given as the title is styled, not just the one from withTitle(); other title
    // widgets are left alone. The palette is set on the label, so it does not trigger the bar's
    // own changeEvent() again.
    if (auto* label = qobject_cast<QLabel*>(title_.data())) {
        const MyTheme& theme = MyTheme::current();
        label->setFont(theme.titleTextStyle.font());
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, theme.titleTextStyle.color);
        label->setPalette(pal);
    }
}

void AppAppBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyTheme();
        update();
    }
    QWidget::changeEvent(event);
}

void AppAppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    NavBackdrop::paintBarSurface(p, this, backdrop_, Qt::TopEdge);
}

// ---- AppEndDrawer --------------------------------------------------------------------------------

AppEndDrawer::AppEndDrawer(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    setObjectName(QStringLiteral("AppEndDrawer"));
    // The width is a preference (sizeHint), not a minimum: on a phone the drawer leaves 56 of the
    // page visible and must be able to narrow for it.
    if (content_)
        content_->setParent(this);
}

QSize AppEndDrawer::sizeHint() const
{
    return {kWidth, content_ ? content_->sizeHint().height() : 0};
}

void AppEndDrawer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The drawer has no layout, so the content gets its size only here.
    if (content_)
        content_->setGeometry(rect());
}

void AppEndDrawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MyTheme& theme = MyTheme::current();
    const qreal windowWidth = window()->width();
    if (SizeExtensions::isSm(windowWidth)) {
        // Left corners rounded 12, no border.
        p.fillPath(NavEntryPainter::edgeRoundedBar(rect(), Qt::LeftEdge, 12), theme.backgroundColor);
        return;
    }
    p.fillRect(rect(), theme.backgroundColor);
    p.setPen(QPen(theme.outlineColor, 0.3));
    p.drawLine(QPointF(0.15, 0), QPointF(0.15, height()));
}
