#pragma once
// The body of a console list page (comments, users, transactions): a first-load page while the first
// page of the list loads with nothing to show, else the list under its reload indicator, and a thin
// bar above it while a further page loads.
#include <QStackedWidget>
#include <QWidget>

class KitLinearProgress;
class LazyListView;

namespace AdminListBody {

// The first-load page: a linear progress bar at its top; `bar` receives the bar.
QWidget* firstLoadPage(KitLinearProgress** bar);

// Shows the list's loading state: `body` at its first-load page (index 0) while loading with no
// items, else at the list (index 1); `pageLoad` while a further page loads. Keeps `list` at `count`
// items and rebinds its built items. Returns whether the first-load page shows.
bool showState(QStackedWidget* body, KitLinearProgress* pageLoad, LazyListView* list, bool loading, int count);

} // namespace AdminListBody
