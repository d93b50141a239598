/*
 * Builds the first-load page and switches a list page between first load, further load and idle.
 */
#include "admin_page/widgets/admin_list_body.h"

#include <QVBoxLayout>

#include "components/kit_linear_progress.h"
#include "components/smooth_scroll/lazy_list_view.h"

namespace AdminListBody {

QWidget* firstLoadPage(KitLinearProgress** bar)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *bar = new KitLinearProgress;
    layout->addWidget(*bar);
    layout->addStretch(1);
    return page;
}

bool showState(QStackedWidget* body, KitLinearProgress* pageLoad, LazyListView* list, bool loading, int count)
{
    // Loading with 0 items shows page 0 and hides the thin bar; loading with 100 items keeps the
    // list and shows the bar.
    const bool first = loading && count == 0;
    body->setCurrentIndex(first ? 0 : 1);
    pageLoad->setVisible(loading && !first);
    if (list->itemCount() != count)
        list->setItemCount(count);
    // Needed even when the count is unchanged, since the records behind the items may differ. It
    // follows the count update so that rebinding works on the new range.
    list->refreshItems();
    return first;
}

} // namespace AdminListBody
