#pragma once
// PinnedHeaderDelegate: a header pinned at the top of a list, `maxHeight` tall, shrinking to
// `minHeight` as the list scrolls (the dubs tab passes one value for both); it shows `child`
// unchanged. A new delegate of its kind never asks for a rebuild.
#include <QWidget>

class LazyListView;

struct PinnedHeaderDelegate {
    QWidget* child = nullptr;
    double maxHeight = 0;
    double minHeight = 0;

    double maxExtent() const { return maxHeight; }
    double minExtent() const { return minHeight; }
    bool shouldRebuild(const PinnedHeaderDelegate&) const { return false; }
    // Installs the header on `list` (which takes the child).
    void applyTo(LazyListView* list) const;
};
