/*
 * Tracks edits with two objects: `filter` is shared with the list and changed in place, while
 * appliedFilter is a separate copy, so the two differ until applyEdited copies again.
 */
#include "anime_list_page/providers/filter_provider.h"

// The copy is taken from the member `filter`, which is declared and set first; `f` is already
// moved from by then.
FilterProvider::FilterProvider(ListFilterPtr f, ListProvider* listProvider, QObject* parent)
    : ChangeNotifier(parent), filter(std::move(f)), appliedFilter(filter->copy()), listProvider_(listProvider),
      listObject_(listProvider ? listProvider->listObject() : nullptr)
{
    // The box shows the filter's search, so a search given by a route survives the next apply.
    searchText = filter->search;
}

bool FilterProvider::canApply() const
{
    return *filter != *appliedFilter;
}

bool FilterProvider::canClean() const
{
    return *filter != *filter->defaultFilter();
}

void FilterProvider::applyEdited()
{
    // The search text goes in before the copy is taken, so canApply is false right after applying.
    filter->search = searchText;
    appliedFilter = filter->copy();
    if (ListProvider* list = listProvider())
        list->applyFilter(filter);
    notifyListeners();
}

void FilterProvider::applyFilter()
{
    applyEdited();
}

void FilterProvider::resetFilter()
{
    filter = filter->defaultFilter();
    applyEdited();
}
