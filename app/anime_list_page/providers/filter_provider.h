#pragma once
// The filter being edited in a filter panel and search field, kept apart from the filter applied
// last. Tells the panel whether "apply" and "reset" are enabled and hands the edited filter to its
// list holder on apply.
#include <QObject>
#include <QPointer>
#include <QString>

#include "anime_description_page/models/list_filter_base.h"
#include "anime_list_page/providers/list_provider.h"
#include "utils/change_notifier.h"

class FilterProvider : public ChangeNotifier {
    Q_OBJECT
public:
    // `listProvider` is not owned; when it is destroyed first, applying only updates this holder.
    FilterProvider(ListFilterPtr filter, ListProvider* listProvider, QObject* parent = nullptr);

    // The text of the search box; starts as the filter's `search` (a search a route gave stays in
    // the box and is sent again at the next apply).
    QString searchText;
    // The edited filter; the panel changes its fields in place and then calls notify().
    ListFilterPtr filter;
    // A copy of `filter` taken at construction and at every apply.
    ListFilterPtr appliedFilter;

    ListProvider* listProvider() const { return listObject_ ? listProvider_ : nullptr; }

    // The edited filter differs from the applied one.
    bool canApply() const;
    // The edited filter differs from the filter "reset" would give.
    bool canClean() const;

    // Takes the search box text into the filter, keeps a copy as applied and hands the filter
    // itself to the list holder.
    virtual void applyFilter();
    // Replaces the filter with its default and applies it (the search box keeps its text).
    virtual void resetFilter();
    void notify() { notifyListeners(); }

protected:
    void applyEdited();

private:
    ListProvider* listProvider_ = nullptr;
    QPointer<QObject> listObject_;
};
