#pragma once
// The body of a console list page (comments, users, transactions): a first-load page while the first
// page of the list loads with nothing to show, else the list under its reload indicator, and a thin
// bar above it while a further page loads; and the list's cards, built and rebound in one way.
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "components/default_reload_indicator.h"
#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"

namespace AdminListBody {

// The first-load page: a linear progress bar at its top; `bar` receives the bar.
inline QWidget* firstLoadPage(KitLinearProgress** bar)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *bar = new KitLinearProgress;
    layout->addWidget(*bar);
    layout->addStretch(1);
    return page;
}

// Shows the list's loading state: `body` at its first-load page (index 0) while loading with no
// items, else at the list (index 1); `pageLoad` while a further page loads. Keeps `list` at `count`
// items and rebinds its built items. Returns whether the first-load page shows.
inline bool showState(QStackedWidget* body, KitLinearProgress* pageLoad, LazyListView* list, bool loading, int count)
{
    const bool first = loading && count == 0;
    body->setCurrentIndex(first ? 0 : 1);
    pageLoad->setVisible(loading && !first);
    if (list->itemCount() != count)
        list->setItemCount(count);
    list->refreshItems();
    return first;
}

// The parts addBody makes.
struct Parts {
    KitLinearProgress* pageLoad = nullptr;
    QStackedWidget* body = nullptr;
    KitLinearProgress* firstLoad = nullptr;
    DefaultReloadIndicator* reloader = nullptr;

    bool showsFirstLoad() const { return body->currentIndex() == 0; }
    bool showsPageLoad() const { return !pageLoad->isHidden(); }
};

// Awaits `reload` of `holder` if it still lives (a plain function: the frame keeps its own copies).
template <typename Holder> QCoro::Task<void> reloadWhileAlive(QPointer<Holder> holder, QCoro::Task<void> (Holder::*reload)())
{
    if (holder)
        co_await (holder.data()->*reload)();
}

// Adds to `column` the thin bar for further pages and, filling the rest, the body: the first-load
// page, then `list` under a pull-to-refresh that awaits `reload` of `holder` while the holder lives.
template <typename Holder>
Parts addBody(QVBoxLayout* column, LazyListView* list, Holder* holder, QCoro::Task<void> (Holder::*reload)())
{
    Parts parts;
    parts.pageLoad = new KitLinearProgress;
    parts.pageLoad->setFixedHeight(3);
    column->addWidget(parts.pageLoad);
    parts.body = new QStackedWidget;
    parts.body->addWidget(firstLoadPage(&parts.firstLoad));
    QPointer<Holder> guarded = holder;
    parts.reloader = new DefaultReloadIndicator(list, [guarded, reload] { return reloadWhileAlive(guarded, reload); }, 0);
    parts.body->addWidget(parts.reloader);
    column->addWidget(parts.body, 1);
    return parts;
}

// The list's cards: `make` builds the card of an index; a card the list recycles for another index
// is rebound with `bind` (a widget of another type is not reused).
template <typename Card>
void setCards(LazyListView* list, std::function<Card*(int index)> make, std::function<void(Card* card, int index)> bind)
{
    list->setItemBuilder([make](int index) -> QWidget* { return make(index); },
                         [bind](QWidget* item, int index) {
                             auto* card = qobject_cast<Card*>(item);
                             if (!card)
                                 return false;
                             bind(card, index);
                             return true;
                         });
}

} // namespace AdminListBody
