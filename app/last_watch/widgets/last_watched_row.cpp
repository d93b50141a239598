/*
 * Shows the signed-in user's watch history in one of two child layouts, a card row for wide
 * windows and a small row for narrow ones. Both children are built once, and refresh() then sets
 * their content and visibility from the holder's items and loading flag. It runs on the holder's
 * change signal and when a resize crosses the small-window limit. Taps and menu actions work on
 * entries shared with the holder and end in a route push that carries the entry, so clearing its
 * next episode beforehand decides what the opened page receives.
 */
#include "last_watch/widgets/last_watched_row.h"

#include <QBoxLayout>
#include <QVariant>

#include "anime_description_page/providers/anime_provider.h"
#include "anime_description_page/widgets/anime_grid_card.h"
#include "anime_list_page/widgets/content_row.h"
#include "last_watch/last_watched_provider.h"
#include "last_watch/widgets/continue_overlay_menu.h"
#include "last_watch/widgets/last_watched_small_row.h"
#include "navigation/global_navigator.h"
#include "provider_container.h"
#include "utils/app_lifecycle.h"
#include "utils/async.h"
#include "utils/shared_prefs.h"
#include "utils/size_extensions.h"

namespace last_watched_row_detail {
// The holder may be destroyed while the removal is awaited, so it is tested again before the
// reload. Both parameters are taken by value because they must live in the coroutine frame across
// the suspension.
QCoro::Task<void> removeThenReload(QPointer<LastWatchedProvider> holder, std::shared_ptr<LastWatchedAnime> entry)
{
    if (!holder)
        co_return;
    co_await holder->removeFromHistory(entry);
    if (holder)
        co_await holder->reload();
}

// An entry with animeId 42 opens "/anime/42". The QVariant holds the shared pointer, so the page
// gets this very entry, including changes made just before the call.
void openEntry(const std::shared_ptr<LastWatchedAnime>& entry)
{
    const QString route = QStringLiteral("/anime/") + QString::number(entry->animeId);
    spawn(GlobalNavigator::instance().pushNamed(route, QVariant::fromValue(entry)));
}
} // namespace last_watched_row_detail

namespace lwr_d = last_watched_row_detail;

LastWatchedRow::LastWatchedRow(LastWatchedProvider* holder, QWidget* parent)
    : QWidget(parent), holder_(holder ? holder : providers().lastWatchedProvider())
{
    setObjectName(QStringLiteral("LastWatchedRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    row_ = new ContentRow(QStringLiteral("Продолжить просмотр"), [] {
        spawn(GlobalNavigator::instance().pushNamed(QStringLiteral("/lastWatch")));
    });
    row_->setCardHook([this](AnimeGridCard* card, int index) { hookCard(card, index); });
    column->addWidget(row_);

    // The small windows' layout: strip, outline and continue card.
    small_ = new LastWatchedSmallRow(holder_);
    column->addWidget(small_);

    if (holder_)
        connect(holder_, &ChangeNotifier::changed, this, &LastWatchedRow::refresh);
    // Hidden or paused ends the remove mode; losing the focus (inactive) does not.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState state) {
        if (holder_ && (state == AppLifecycleState::hidden || state == AppLifecycleState::paused))
            holder_->disableRemoveMode();
    });
    // Records the layout that refresh() is about to build, so resizeEvent reacts only to a later
    // change.
    wasSmall_ = small();
    refresh();
}

LastWatchedRow::~LastWatchedRow()
{
    if (menu_)
        menu_->close();
}

bool LastWatchedRow::small() const
{
    const QWidget* w = window();
    return SizeExtensions::isSm(w ? w->width() : width());
}

void LastWatchedRow::refresh()
{
    if (!holder_)
        return;
    const bool signedIn = SharedPrefs::instance().user().has_value();
    const bool isSmall = small();
    const bool empty = holder_->items.isEmpty();
    const bool loading = holder_->isLoading;
    // A signed-in user with no entries sees the widget while loading and loses it once loading
    // ends; a guest does not see it in either case.
    setVisible(signedIn && !(empty && !loading));
    QList<AnimeProviderPtr> holders;
    holders.reserve(holder_->items.size());
    for (const auto& entry : std::as_const(holder_->items))
        holders.append(entry->anime());
    // A wide window with an empty, fully loaded history also comes here, and both children end up
    // hidden.
    if (isSmall || (!loading && empty)) {
        // Small layout: the loading row while entries load, else the strip with its continue card.
        row_->setTitle(QStringLiteral("Смотрю"));
        const bool placeholder = !empty && loading;
        row_->setVisible(placeholder);
        if (placeholder)
            row_->setHolders(holders, true);
        small_->setVisible(!empty && !loading);
        small_->refresh();
        return;
    }
    row_->setTitle(QStringLiteral("Продолжить просмотр"));
    row_->setVisible(true);
    small_->setVisible(false);
    // Passes true only when there is nothing to show yet, so reloading an existing history keeps
    // its cards.
    row_->setHolders(holders, loading && empty);
}

QWidget* LastWatchedRow::hideCard() const
{
    return small_->hideCard();
}

void LastWatchedRow::hookCard(AnimeGridCard* card, int index)
{
    QPointer<LastWatchedRow> self(this);
    QPointer<AnimeGridCard> guardedCard(card);
    card->setOnTap([self, index] {
        if (self)
            self->continueFrom(index);
    });
    card->setOnLongPress([self, guardedCard, index] {
        if (!self || !guardedCard || !self->holder_)
            return;
        QWidget* window = guardedCard->window();
        const QRect anchor(guardedCard->mapTo(window, QPoint(0, 0)), guardedCard->size());
        self->openMenuFor(index, anchor);
    });
}

void LastWatchedRow::continueFrom(int index)
{
    if (!holder_ || index >= holder_->items.size())
        return;
    const auto entry = holder_->items[index];
    const auto& status = entry->lastWatchedEpisode ? entry->lastWatchedEpisode->status : std::nullopt;
    // A missing last episode or a missing status counts as unfinished, so the next episode is
    // cleared then too.
    if (!(status && status->hasFinished))
        entry->nextEpisode.reset();
    lwr_d::openEntry(entry);
}

void LastWatchedRow::openMenuFor(int index, const QRect& anchorInWindow)
{
    if (!holder_ || index >= holder_->items.size())
        return;
    // Closes the earlier menu first, because menu_ can track just one.
    if (menu_)
        menu_->close();
    // The actions hold the entry itself rather than the index, so they still hit the right title
    // if the list changes while the menu is open.
    const auto entry = holder_->items[index];
    const bool hasNext = entry->nextEpisode && entry->nextEpisode->episode;
    QPointer<LastWatchedProvider> guarded = holder_;
    ContinueOverlayMenu::Actions actions;
    actions.onContinue = [entry] {
        entry->nextEpisode.reset();
        lwr_d::openEntry(entry);
    };
    actions.onNext = [entry] { lwr_d::openEntry(entry); };
    actions.onRemove = [guarded, entry] { spawn(lwr_d::removeThenReload(guarded, entry)); };
    actions.onUndo = [guarded] {
        if (guarded)
            spawn(guarded->undoLastRemove());
    };
    menu_ = ContinueOverlayMenu::show(window(), anchorInWindow, entry, hasNext, hasNext, holder_->canUndoRemove(),
                                      std::move(actions));
}

void LastWatchedRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Width changes within the same size class need no rebuild.
    if (small() != wasSmall_) {
        wasSmall_ = small();
        refresh();
    }
}

bool LastWatchedRow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && window()->isMinimized() && holder_)
        holder_->disableRemoveMode();
    return QWidget::event(event);
}
