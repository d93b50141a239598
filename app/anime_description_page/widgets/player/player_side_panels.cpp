/*
 * Slides panels in from an edge of the player and fills them with dubs, trailers or casting
 * widgets. A change in any connected provider reaches sync(), which asks the subclass for its
 * flag, lets it refresh its content while open and runs the slide towards 1 or 0; each slide step
 * then sets the geometry through place(). Input takes the opposite path: an event filter on the
 * content feeds press and release points to swipe(), which calls the subclass's dismiss() to
 * switch the flag off. A subclass constructor has to call start() itself, after building what its
 * refreshContent() uses.
 */
#include "anime_description_page/widgets/player/player_side_panels.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/providers/cast/cast_provider.h"
#include "anime_description_page/providers/dubs_provider.h"
#include "anime_description_page/providers/player_interface_provider.h"
#include "anime_description_page/widgets/cast/cast_control_menu.h"
#include "anime_description_page/widgets/cast/cast_devices_list.h"
#include "anime_description_page/widgets/player/dub_list_tile.h"
#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/smooth_scroll_area.h"
#include "utils/my_theme.h"

// ---- PlayerSidePanel ----------------------------------------------------------------------------

PlayerSidePanel::PlayerSidePanel(PlayerPageHolders holders, int openWidth, Qt::Edge edge, QWidget* parent)
    : QWidget(parent), holders_(std::move(holders)), openWidth_(openWidth), edge_(edge)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // The controller's value is the open share, from 0 (closed) to 1 (open); width, position and
    // visibility are derived from it.
    slide_ = new KitAnimationController(kSlideMs, this);
    connect(slide_, &KitAnimationController::valueChanged, this, [this] { place(); });
    connect(slide_, &KitAnimationController::completed, this, [this] {
        // Closed: the content leaves focus traversal.
        if (content_)
            content_->setVisible(slide_->value() > 0);
        place();
    });
    // The panel is in no layout, so it learns of a new parent size only through this filter.
    if (parent)
        parent->installEventFilter(this);
}

// Calls the pure virtual flag() and refreshContent(), which is why it can't run in the base
// constructor: the subclass part doesn't exist there yet.
void PlayerSidePanel::start()
{
    if (holders_.ui)
        connect(holders_.ui, &ChangeNotifier::changed, this, &PlayerSidePanel::sync);
    if (holders_.dubs)
        connect(holders_.dubs, &ChangeNotifier::changed, this, &PlayerSidePanel::sync);
    if (holders_.anime)
        connect(holders_.anime, &ChangeNotifier::changed, this, &PlayerSidePanel::sync);
    if (holders_.cast)
        connect(holders_.cast, &ChangeNotifier::changed, this, &PlayerSidePanel::sync);
    const bool open = flag();
    // The value is set without a slide, so a panel whose flag is already on appears fully open at
    // once.
    slide_->setValue(open ? 1.0 : 0.0);
    if (open)
        refreshContent();
    if (content_)
        content_->setVisible(open);
    place();
}

int PlayerSidePanel::currentWidth() const
{
    // With an open width of 360 and a slide value of 0.25 this gives 90.
    return int(std::lround(openWidth_ * slide_->value()));
}

bool PlayerSidePanel::isOpen() const
{
    return flag();
}

// Runs on every provider change, related to this panel or not, so it has to cope with being called
// when nothing differs. Content is refreshed before the slide starts, so the panel never opens on
// stale rows; when closing, the content stays visible until the slide completes.
void PlayerSidePanel::sync()
{
    const bool open = flag();
    if (open) {
        refreshContent();
        if (content_)
            content_->setVisible(true);
    }
    const double target = open ? 1.0 : 0.0;
    // Starts a slide only if the value is off target and no slide is already heading there, so
    // repeated notifications don't restart it. If the flag goes off at 0.4 while opening,
    // isForward() is true and open is false, so the slide turns round.
    if (slide_->value() != target && (!slide_->isAnimating() || slide_->isForward() != open))
        slide_->animateTo(target, -1, KitCurves::easeInOut);
    place();
}

// Takes ownership through the parent link but does not delete the previous content; callers that
// replace content do that first. A newly added child stays hidden until sync() or start() shows
// it.
void PlayerSidePanel::setContent(QWidget* content)
{
    content_ = content;
    content->setParent(this);
    watchChildren(content);
    place();
}

void PlayerSidePanel::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    const int w = currentWidth();
    const int h = host->height();
    // On the right edge the left side moves: a host 1000 wide and w = 175 give x = 825. On the
    // left edge x stays 0 and only the width grows.
    const int x = edge_ == Qt::RightEdge ? host->width() - w : 0;
    setGeometry(x, 0, w, h);
    // At zero width the panel is hidden altogether, so it takes no mouse events from the player.
    setVisible(w > 0);
    // Siblings stacked above the panel would otherwise cover it.
    if (w > 0)
        raise();
    // On the left edge, w = 90 of 360 gives cx = -270, so the content's right-hand part shows
    // first. On the right edge cx is 0 and the content's left-hand part shows first.
    if (content_) {
        // The content keeps its open width and slides with the panel's edge.
        const int cx = edge_ == Qt::RightEdge ? 0 : w - openWidth_;
        content_->setGeometry(cx, 0, openWidth_, h);
    }
}

// Mouse events go to the deepest widget under the pointer, so a filter on the content's root alone
// would miss presses on rows and buttons. The walk covers the widgets present now; ChildAdded in
// eventFilter() brings in later ones.
void PlayerSidePanel::watchChildren(QObject* root)
{
    root->installEventFilter(this);
    for (QObject* child : root->children())
        if (child->isWidgetType())
            watchChildren(child);
}

// Counts only moves of at least 48 pixels that are no steeper than a diagonal. From (200, 100) to
// (140, 120) is -60 by 20 and passes; -60 by 80 is left to vertical scrolling.
void PlayerSidePanel::swipe(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    if (std::abs(d.x()) < kSwipeDistance || std::abs(d.x()) < std::abs(d.y()))
        return;
    const bool rightToLeft = d.x() < 0;
    // A panel closes towards its own edge. For the right edge and d.x() = 60 both sides are false,
    // hence equal, and it is dismissed; for a left panel the same move gives false against true
    // and does nothing.
    if (rightToLeft == (edge_ != Qt::RightEdge))
        dismiss();
}

// Only observes: it returns false on every path, so the content still gets its clicks and scrolls.
bool PlayerSidePanel::eventFilter(QObject* watched, QEvent* event)
{
    // The parent is watched for its size alone; leaving here keeps presses on the player from
    // being read as swipes over the panel.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may still be under construction at this moment, so nothing beyond its QObject
        // side is used.
        if (auto* added = static_cast<QChildEvent*>(event)->child(); added && added->isWidgetType())
            watchChildren(added);
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            pressed_ = true;
            // Event positions are relative to whichever child was hit; going through global
            // coordinates puts press and release into the panel's own system.
            pressAt_ = mapFromGlobal(e->globalPosition());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A release that a child ignores travels on to its watched parents. Clearing pressed_ at
        // the first one makes the gesture count once.
        if (pressed_ && e->button() == Qt::LeftButton) {
            pressed_ = false;
            swipe(pressAt_, mapFromGlobal(e->globalPosition()));
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void PlayerSidePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Every panel sits on the theme's page colour: the player's own box is black in every theme, and
    // the cast panel's device rows and controls draw in the theme's text colours (dark in the light
    // theme), so over black they would not be seen.
    p.fillRect(rect(), MyTheme::current().backgroundColor);
}

// ---- PlayerDubsList -----------------------------------------------------------------------------

namespace player_side_panels_detail {

// A row entering the list grows to its height and fades in.
void animateIn(QWidget* row, qint64 ms)
{
    auto* fade = new QGraphicsOpacityEffect(row);
    fade->setOpacity(0);
    row->setGraphicsEffect(fade);
    // The row has not been laid out yet, so its target height comes from the size hint.
    const int full = row->sizeHint().height();
    // Set before the row enters the layout, so it doesn't flash at full height.
    row->setMaximumHeight(0);
    auto* run = new KitAnimationController(ms, row);
    QPointer<QWidget> guard = row;
    QObject::connect(run, &KitAnimationController::valueChanged, row, [guard, fade, full](double v) {
        if (!guard)
            return;
        guard->setMaximumHeight(int(std::ceil(full * v)));
        fade->setOpacity(v);
    });
    // Lifting the height limit lets the row follow its layout again. Removing the effect also
    // deletes it, so fade must not be used after this point.
    QObject::connect(run, &KitAnimationController::completed, row, [guard, run] {
        if (guard) {
            guard->setMaximumHeight(QWIDGETSIZE_MAX);
            guard->setGraphicsEffect(nullptr);
        }
        run->deleteLater();
    });
    run->animateTo(1.0, ms, KitCurves::easeInOut);
}

// A row leaving the list shrinks and fades out, then goes away.
void animateOut(QWidget* row, qint64 ms)
{
    auto* fade = new QGraphicsOpacityEffect(row);
    row->setGraphicsEffect(fade);
    // Stops clicks on a leaving row and also marks it as leaving: PlayerDubsList::rows() skips
    // rows with this attribute.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shrinking starts from the height the row has now, and the controller below starts at 1.0 to
    // match.
    const int full = row->height();
    auto* run = new KitAnimationController(ms, row, 1.0);
    QObject::connect(run, &KitAnimationController::valueChanged, row, [row, fade, full](double v) {
        row->setMaximumHeight(int(std::ceil(full * v)));
        fade->setOpacity(v);
    });
    // The effect and the controller are children of the row and go with it.
    QObject::connect(run, &KitAnimationController::completed, row, [row] { row->deleteLater(); });
    run->animateTo(0.0, ms, KitCurves::easeInOut);
}

} // namespace player_side_panels_detail

namespace psp_d = player_side_panels_detail;

PlayerDubsList::PlayerDubsList(PlayerPageHolders holders, QWidget* parent)
    : PlayerSidePanel(std::move(holders), kWidth, Qt::LeftEdge, parent)
{
    setObjectName(QStringLiteral("playerDubsList"));
    scroll_ = new SmoothScrollArea;
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 8, 0, kBottomSpace);
    column_->setSpacing(0);
    // The stretch keeps a short list at the top. It stays the last item, and refreshContent()
    // counts on that when it inserts rows.
    column_->addStretch(1);
    scroll_->setContent(body);
    setContent(scroll_);
    start();
}

bool PlayerDubsList::flag() const
{
    return holders_.ui && holders_.ui->showDubsList;
}

// Changes only the provider's flag; the slide itself is started by sync() once the flag reads off.
void PlayerDubsList::dismiss()
{
    if (holders_.ui)
        holders_.ui->toggleDubsList(false);
}

// Reads the layout because the rows_ hash has no order. The stretch has no widget and drops out at
// the cast.
QList<DubListTile*> PlayerDubsList::rows() const
{
    QList<DubListTile*> out;
    for (int i = 0; i < column_->count(); ++i)
        if (auto* tile = qobject_cast<DubListTile*>(column_->itemAt(i)->widget()))
            if (!tile->testAttribute(Qt::WA_TransparentForMouseEvents))
                out << tile;
    return out;
}

// Matches tiles to studios by id, so a studio that stays keeps its tile and only gets new data,
// while the others are animated in or out.
void PlayerDubsList::refreshContent()
{
    if (!holders_.dubs)
        return;
    const QList<KodikStudioPtr> studios = holders_.dubs->sortedStudios();
    // With no rows yet, the list is filled without animation; 500 ms of growing rows would
    // otherwise run while the panel opens.
    const bool first = rows_.isEmpty();
    QHash<qint64, QPointer<DubListTile>> kept;
    QList<DubListTile*> order;
    for (const KodikStudioPtr& studio : studios) {
        QPointer<DubListTile> tile = rows_.value(studio->id);
        if (tile) {
            tile->setStudio(studio);
        } else {
            tile = new DubListTile(holders_, studio);
            if (!first)
                psp_d::animateIn(tile, kRowAnimationMs);
        }
        kept.insert(studio->id, tile);
        order << tile;
    }
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (it.value() && !kept.contains(it.key()))
            psp_d::animateOut(it.value(), kRowAnimationMs);
    // Leaving tiles are dropped from the hash here, so a studio that returns while its old row is
    // shrinking gets a new tile.
    rows_ = kept;
    // Put the rows in list order; leaving rows stay where they were until they are gone.
    for (int i = 0; i < order.size(); ++i) {
        // With A and C wanted and the column holding A, B (leaving), C, stretch: A already sits at
        // 0; C is found at 2, taken out and put in at 1, which leaves B behind it.
        DubListTile* tile = order[i];
        const int at = column_->indexOf(tile);
        if (at == i)
            continue;
        if (at >= 0)
            column_->removeWidget(tile);
        // count() - 1 is the stretch's index, so a row goes in front of it at the latest.
        column_->insertWidget(std::min(i, column_->count() - 1), tile);
    }
}

// ---- PlayerSectionTrailersList ------------------------------------------------------------------

PlayerSectionTrailersList::PlayerSectionTrailersList(PlayerPageHolders holders, QWidget* parent)
    : PlayerSidePanel(std::move(holders), kWidth, Qt::LeftEdge, parent)
{
    setObjectName(QStringLiteral("playerTrailersList"));
    start();
}

bool PlayerSectionTrailersList::flag() const
{
    return holders_.ui && holders_.ui->showTrailersList;
}

void PlayerSectionTrailersList::dismiss()
{
    if (holders_.ui)
        holders_.ui->toggleTrailersList(false);
}

void PlayerSectionTrailersList::refreshContent()
{
    const QList<AnimeTrailer> trailers =
        holders_.anime && holders_.anime->anime ? holders_.anime->anime->trailers : QList<AnimeTrailer>();
    // Provider changes that leave the number of trailers alone end here, which keeps the scroll
    // position. On the first call content() is null, so a body is built even for an empty list.
    if (content() && shownCount_ == trailers.size())
        return;
    shownCount_ = int(trailers.size());
    auto* scroll = new SmoothScrollArea;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, kBottomSpace);
    column->setSpacing(0);
    for (const AnimeTrailer& trailer : trailers)
        column->addWidget(new TrailerListTile(holders_, trailer));
    column->addStretch(1);
    scroll->setContent(body);
    // setContent() only overwrites the pointer, so the old list is deleted here; nothing may use
    // content() between these two lines.
    delete content();
    setContent(scroll);
}

// ---- PlayerSectionCastMenu ----------------------------------------------------------------------

PlayerSectionCastMenu::PlayerSectionCastMenu(PlayerPageHolders holders, QWidget* parent)
    : PlayerSidePanel(std::move(holders), kWidth, Qt::RightEdge, parent)
{
    setObjectName(QStringLiteral("playerCastMenu"));
    start();
}

bool PlayerSectionCastMenu::flag() const
{
    // Without a cast state on the page the panel takes no space.
    return holders_.cast && holders_.ui && holders_.ui->showCastMenu;
}

void PlayerSectionCastMenu::dismiss()
{
    if (holders_.ui)
        holders_.ui->toggleCastMenu(false);
}

void PlayerSectionCastMenu::refreshContent()
{
    if (!holders_.cast)
        return;
    const QString part = holders_.cast->device() ? QStringLiteral("controls") : QStringLiteral("devices");
    // Rebuilds only on a move between device list and controls, so other cast changes leave the
    // shown widget and its state in place.
    if (part == shown_ && content())
        return;
    shown_ = part;
    // Built inside the panel: the remote control finds the page's cast state above itself once,
    // when it is created.
    QWidget* body = part == QLatin1String("controls") ? static_cast<QWidget*>(new CastControlMenu(this))
                                                      : static_cast<QWidget*>(new CastDevicesList(this));
    delete content();
    setContent(body);
}
