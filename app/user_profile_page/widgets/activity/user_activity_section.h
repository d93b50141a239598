#pragma once
// The collapsible "Активность" section: month grids of day cells (weeks from Monday), one, two or
// three months per page by window size, newest on the right; older pages lie to the left. The
// first expansion loads the first months; turning to a page whose newest month has not been asked
// for loads the next batch. Tapping a day enlarges it for 3 seconds and shows its count.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "user_profile_page/models/profile_stats.h"

class KitLinearProgress;
class ProfileProvider;
class QVariantAnimation;

// One month's grid; a month not loaded yet shows the placeholder grid.
class ActivityGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEnlargeMs = 200;
    static constexpr int kHoldMs = 3000;

    ActivityGrid(QWidget* parent = nullptr);
    // `month` absent: the placeholder of (year, monthNum).
    void setMonth(std::optional<UserActivity> month, int year, int monthNum, bool loading, qreal width);
    bool isPlaceholder() const { return !month_; }
    // The rectangle of day `day` (1-based) inside the grid.
    QRectF dayRect(int day) const;
    // Enlargement of day `day` now (0 … 1).
    qreal enlargement(int day) const;
    // The running strip at the top (shown while the month loads and on a placeholder grid).
    static constexpr int kStripHeight = 5;
    static constexpr qreal kStripRadius = 12;
    KitLinearProgress* loadingStrip() const { return strip_; }
    // The blur of the shadow under a shown count drawn in the body text colour.
    static constexpr qreal kCountShadowBlur = 2;
    // A shown count keeps to one line in its square, its text no smaller than this.
    static constexpr qreal kCountMinFontSize = 6;
    // The pixel size the count of `day` was last drawn at (0: not drawn since this month is shown).
    qreal shownCountSize(int day) const { return shownCountSizes_.value(day, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

public:
    // A tap at `point`: a day cell enlarges for 3 seconds; true when a day was hit.
    bool tapAt(QPointF point);

private:
    std::optional<UserActivity> month_;
    int year_ = 0;
    int monthNum_ = 1;
    bool loading_ = false;
    qreal width_ = 300;
    QHash<int, qreal> enlarged_;
    QHash<int, qreal> shownCountSizes_;
    KitLinearProgress* strip_ = nullptr;
    quint64 monthGeneration_ = 0; // grows whenever the grid shows another month
};

// The months of one page side by side; a horizontal drag (mouse or touch) or a sideways touchpad
// swipe of a third of the width turns the page: dragging to the right brings the older months in
// from the left, to the left the newer ones (none past page 0). A tap without a drag reaches the
// day under it.
class ActivityPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlotGap = 24;
    static constexpr int kSettleMs = 250;
    static constexpr qreal kDragSlop = 8;
    static constexpr qreal kTurnFraction = 1.0 / 3.0;

    explicit ActivityPager(QWidget* parent = nullptr);
    int page() const { return page_; }
    void setPage(int page) { page_ = page; }
    QList<ActivityGrid*> grids() const { return grids_; }
    // Places the first `perPage` grids (each `monthWidth` wide) in a centred row.
    void layoutGrids(int perPage, qreal monthWidth);
    // The row's offset from its resting place (while dragged or settling).
    qreal dragOffset() const { return dragDx_; }
    std::function<void(int page)> onPageChanged;
    // The months' width follows the pager's.
    std::function<void()> onWidthChanged;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRow();
    void turnTo(int page, qreal fromDx);
    void settleFrom(qreal dx);

    QWidget* row_ = nullptr;
    QList<ActivityGrid*> grids_;
    int perPage_ = 1;
    int page_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    qreal pressX_ = 0;
    qreal dragDx_ = 0;
    qreal wheelTravel_ = 0;
    QPointer<QVariantAnimation> settle_;
};

class UserActivitySection : public QWidget {
    Q_OBJECT
public:
    UserActivitySection(ProfileProvider* holder, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    int page() const { return page_; }
    void refresh();
    // The grids of the open tile (none while closed).
    QList<ActivityGrid*> grids() const;
    QWidget* tile() const { return tile_; }
    ActivityPager* pager() const { return pager_; }
    // The box around the pager: the scaffold's background at this alpha, 5 of horizontal padding.
    static constexpr qreal kBoxAlpha = 0.38;
    static constexpr int kBoxPadding = 5;
    QWidget* pagerBox() const { return pager_ ? pager_->parentWidget() : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeBody();
    void onExpansionChanged(bool expanded);
    void onPageTurned(int page);

    QPointer<ProfileProvider> holder_;
    bool expanded_ = false;
    int page_ = 0;
    QWidget* tile_ = nullptr;
    QPointer<ActivityPager> pager_;
};
