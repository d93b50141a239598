#pragma once
// The long-list view of the kit: builds item widgets only for the items inside the viewport (plus
// a cache margin of 250 pixels on both sides), recycles the widgets of items that scrolled away,
// and estimates the extent of items it has not built yet from those it has. A list of 10,000
// items therefore costs about one screenful of widgets.
//
// Items are given by a count and a builder (index → new widget); an optional rebinder lets the
// view reuse the widget of an item that scrolled away for another index (return false to refuse).
// A fixed item extent skips measuring; otherwise each item is measured once when built
// (heightForWidth, else its size hint), and the position is corrected so that what is on screen
// stays put when an estimate above it turns out wrong.
//
// Optional parts, in scroll order: padding, a pinned collapsing header (shrinks from its maximum to
// its minimum extent and stays at the top), a header that scrolls away (or, pinned, stops right
// below the pinned header and stays there), the items (a list, or a grid of fixed-extent rows), a
// footer, padding. Built items are registered with a
// SmoothAutoScrollController, when the view has one, under their index.
#include <QMarginsF>
#include <QPointer>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "components/smooth_scroll/scroll_view_base.h"

class LazyListView : public ScrollViewBase {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(int index)>;
    using Rebinder = std::function<bool(QWidget* item, int index)>;

    // A grid: as many columns as fit `maxCrossAxisExtent`, rows `mainAxisExtent` long (or, when 0,
    // the column width divided by `childAspectRatio`).
    struct Grid {
        double maxCrossAxisExtent = 200;
        double mainAxisExtent = 0;
        double childAspectRatio = 1;
        double crossAxisSpacing = 0;
        double mainAxisSpacing = 0;
        // When above 0: exactly this many columns, whatever `maxCrossAxisExtent` says.
        int columnCount = 0;
    };

    explicit LazyListView(ScrollController* controller = nullptr, Qt::Orientation axis = Qt::Vertical,
                          QWidget* parent = nullptr);
    ~LazyListView() override;

    void setItemBuilder(Builder builder, Rebinder rebinder = {});
    // Sets the number of items. Items that stay are kept as built; call refreshItems when their
    // data changed.
    void setItemCount(int count);
    int itemCount() const { return count_; }
    // Every item is `extent` long (no measuring); nothing switches back to measuring.
    void setItemExtent(std::optional<double> extent);
    // Extent assumed for items not measured yet while none is (60 by default).
    void setEstimatedItemExtent(double extent);
    void setSpacing(double spacing);
    void setPadding(const QMarginsF& padding);
    void setCacheExtent(double extent);
    void setGrid(std::optional<Grid> grid);

    // Parts before and after the items (owned by the view; null removes).
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    void setPinnedHeader(QWidget* header, double minExtent, double maxExtent);
    // Whether the header stops below the pinned header (the items then scroll beneath both).
    void setHeaderPinned(bool pinned);
    QWidget* header() const { return header_; }
    QWidget* footer() const { return footer_; }
    QWidget* pinnedHeader() const { return pinned_; }
    // Current extent of the pinned header (between its minimum and maximum).
    double pinnedHeaderExtent() const { return pinnedExtent_; }

    // Rebinds (or rebuilds) every built item / one item, and measures it again.
    void refreshItems();
    void refreshItem(int index);
    // Forgets every built item and measurement (the data was replaced).
    void resetItems();

    // ---- inspection ----
    QWidget* builtItem(int index) const;
    std::vector<int> builtIndexes() const;
    // Widgets the builder has made so far (recycling keeps this near one screenful).
    int createdWidgetCount() const { return created_; }
    // Scroll offset of item `index`'s leading edge (estimated when not measured).
    double itemOffset(int index) const;
    // Items whose widgets intersect the viewport, in order.
    std::vector<int> visibleIndexes() const;

signals:
    void laidOut();

protected:
    void layoutContent() override;
    void contentLayoutRequested() override;

private:
    struct Extents;
    int rowCount() const;
    int columns() const;
    double rowOffset(int row) const;           // from the start of the items
    int rowAt(double offsetInItems) const;     // row containing that offset (clamped)
    double itemsStart() const;
    double measure(QWidget* w, double crossExtent) const;
    QWidget* obtain(int index);
    void release(int index);
    void placeItem(QWidget* w, double mainStart, double crossStart, double mainExtent, double crossExtent);
    double partExtent(QWidget* w, double crossExtent) const;

    Builder builder_;
    Rebinder rebinder_;
    int count_ = 0;
    std::optional<double> fixedExtent_;
    double estimatedExtent_ = 60;
    double spacing_ = 0;
    QMarginsF padding_;
    double cacheExtent_ = 250;
    std::optional<Grid> grid_;
    int columns_ = 1;
    double cellCross_ = 0;
    double gridRowExtent_ = 0;

    QPointer<QWidget> header_;
    QPointer<QWidget> footer_;
    QPointer<QWidget> pinned_;
    double pinnedMin_ = 0;
    double pinnedMax_ = 0;
    double pinnedExtent_ = 0;
    double headerExtent_ = 0;
    bool headerPinned_ = false;
    double footerExtent_ = 0;

    std::unique_ptr<Extents> extents_;
    std::unordered_map<int, QPointer<QWidget>> built_;
    std::vector<QPointer<QWidget>> pool_;
    int created_ = 0;
    double lastCross_ = -1;
};
