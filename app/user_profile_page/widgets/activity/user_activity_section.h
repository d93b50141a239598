#pragma once
// The collapsible "Активность" section: month grids of day cells (weeks from Monday), one, two or
// three months per page by window size, newest on the right; older pages lie to the left. The
// first expansion loads the first months; turning to a page whose newest month has not been asked
// for loads the next batch. Tapping a day enlarges it for 3 seconds and shows its count.
#include <QPointer>
#include <QWidget>

#include "user_profile_page/models/profile_stats.h"

class ProfileProvider;
class QToolButton;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<UserActivity> month_;
    int year_ = 0;
    int monthNum_ = 1;
    bool loading_ = false;
    qreal width_ = 300;
    QHash<int, qreal> enlarged_;
};

class UserActivitySection : public QWidget {
    Q_OBJECT
public:
    UserActivitySection(ProfileProvider* holder, QWidget* parent = nullptr);
    void toggle();
    bool isExpanded() const { return expanded_; }
    int page() const { return page_; }
    // Turns to `page` (0: the newest months).
    void setPage(int page);
    void refresh();
    QList<ActivityGrid*> grids() const { return grids_; }

private:
    QPointer<ProfileProvider> holder_;
    bool expanded_ = false;
    int page_ = 0;
    QWidget* body_ = nullptr;
    QList<ActivityGrid*> grids_;
    QToolButton* older_ = nullptr;
    QToolButton* newer_ = nullptr;
};
