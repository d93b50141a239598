#pragma once
// The contract between a filter holder and the list it drives: the filter holder hands the edited
// filter over on apply. Implemented by the catalogue, season and user-list holders.
#include <QObject>

#include "anime_description_page/models/list_filter_base.h"

class ListProvider {
public:
    virtual ~ListProvider() = default;
    // Takes `filter` (the edited filter object itself, shared with the filter holder) and loads.
    virtual void applyFilter(ListFilterPtr filter) = 0;
    // The holder as a QObject, so that a filter holder can tell when it is gone.
    virtual QObject* listObject() = 0;
};
