#pragma once
// The selected tab of a row of tabs shown as horizontal pages (user lists, calendar days, the title
// page): its index, its fractional position while pages move, and animated moves between tabs.
//
// It drives a PageController that the tabs' PagerView follows. `index` changes at once when a move
// is asked for (animateTo) and when a drag of the pages settles on another whole page;
// `animationValue` follows the pages' position on every frame (the index while no view is attached).
// indexChanged() comes once per change of `index`; animationTick() on every move of the position.
#include <QEasingCurve>
#include <QObject>

#include "components/pager/page_controller.h"

class TabController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;

    // `length` tabs (at least 1), starting on `initialIndex` (clamped into range).
    TabController(int length, int initialIndex, QObject* parent = nullptr);

    int length() const { return length_; }
    int index() const { return index_; }
    int previousIndex() const { return previousIndex_; }
    // The pages' position in tabs (0 … length − 1), fractional while they move.
    double animationValue() const;
    // A move asked for by animateTo is under way.
    bool indexIsChanging() const { return changing_; }

    // Selects `index` (clamped) and moves the pages there over `durationMs` along `curve`; nothing when
    // it is already the index and no move is under way.
    void animateTo(int index, int durationMs = kAnimationMs, const QEasingCurve& curve = PageController::ease());

    PageController* pageController() const { return pages_; }

signals:
    void indexChanged();
    void animationTick();

private:
    void onPageChanged();
    void setIndex(int index);

    int length_;
    int index_;
    int previousIndex_;
    bool changing_ = false;
    PageController* pages_;
};
