/*
 * Hands the delegate's child and its two heights to a list.
 */
#include "components/pinned_header_delegate.h"

#include "components/smooth_scroll/lazy_list_view.h"

void PinnedHeaderDelegate::applyTo(LazyListView* list) const
{
    if (list)
        list->setPinnedHeader(child, minHeight, maxHeight);
}
