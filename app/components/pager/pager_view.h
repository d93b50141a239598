#pragma once
// Pages, one per viewport, side by side (horizontal, the default: seasons, calendar days, user list
// tabs, the title page's tabs) or stacked (vertical: the administration console), following a
// PageController.
//
// Only the pages the position touches and one on each side of the nearest page exist; the others are
// deleted as the position moves on (so ~440 season pages cost three widgets), unless a page asks to
// stay alive (setKeepAlive). A horizontal wheel or touchpad swipe of a third of the width moves one
// page, animated; vertical wheel events go to the page. A vertical view turns on vertical wheel
// travel of a third of the height that its page did not take (a page's list takes the wheel while
// it can scroll) and leaves horizontal wheel events alone. The view attaches to the controller
// while it exists, so the controller's page is its position.
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "components/pager/page_controller.h"

class PagerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 300;
    // Part of the width (height, vertical) a swipe must travel to turn the page.
    static constexpr double kTurnFraction = 1.0 / 3.0;

    using Builder = std::function<QWidget*(int page)>;

    // `pageCount` pages (0 … pageCount − 1) made by `builder`; the view takes the pages it is given.
    PagerView(PageController* controller, int pageCount, Builder builder, QWidget* parent = nullptr);
    PagerView(PageController* controller, int pageCount, Builder builder, Qt::Orientation orientation,
              QWidget* parent = nullptr);
    ~PagerView() override;

    PageController* controller() const { return controller_; }
    Qt::Orientation orientation() const { return orientation_; }
    int pageCount() const { return pageCount_; }
    void setPageCount(int count);

    // The page's widget when it exists.
    QWidget* pageWidget(int page) const { return pages_.value(page); }
    QList<int> builtPages() const;
    // The page nearest to the position.
    int currentPage() const;

    // Deletes every page and builds the shown ones again.
    void rebuildPages();

    // A page that stays built while off screen (its state lives in the widget).
    static void setKeepAlive(QWidget* page, bool keepAlive);

    // Off: only the pages the position touches are built, so a page is made when it comes into
    // view (pages that load what they show when made: the seasons). On by default.
    void setBuildsNeighbours(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void sync();
    double position() const;
    int extent() const { return orientation_ == Qt::Horizontal ? width() : height(); }

    QPointer<PageController> controller_;
    int pageCount_;
    Builder builder_;
    QHash<int, QPointer<QWidget>> pages_;
    double wheelTravel_ = 0;
    bool buildsNeighbours_ = true;
    Qt::Orientation orientation_ = Qt::Horizontal;
};
