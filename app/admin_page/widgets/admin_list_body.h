#pragma once
// The body of a console list page (comments, users, transactions): a first-load page while the first
// page of the list loads with nothing to show, else the list under its reload indicator, and a thin
// bar above it while a further page loads.
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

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

} // namespace AdminListBody
