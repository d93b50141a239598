#pragma once
// A slide-to-reveal list item: dragging its content sideways uncovers a row of action tiles that
// stay in place behind it, the primary actions on the left (content dragged to the right) and the
// secondary actions on the right (content dragged to the left).
//
// Contract:
//  - With both action lists empty the item is its content alone and ignores drags.
//  - A side takes its own extent (a fraction of the item's width) when given, else the action
//    extent ratio (0.25 by default) times its number of actions; its tiles share it equally.
//  - A release faster than 2500 px/s opens the item when it goes the drag's way and closes it
//    otherwise; a slower release opens it when the actions show at half their extent or more.
//    Opening and closing take 200 ms.
//  - Dragging towards a side without actions moves nothing and shows nothing.
//  - The item closes as soon as the list it sits in starts scrolling, and when a descendant asks
//    (CustomSlidable::of(w)->close(), ClosableSlideAction's close-after-tap).
//  - Vertical drags are left to the list; a horizontal drag that started on the content does not
//    also tap it.
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "components/animation/velocity_sampler.h"
#include "components/icons/app_icons.h"

class QVariantAnimation;
class ScrollPosition;

enum class SlideActionType { primary, secondary };
// "SlideActionType.primary" / "SlideActionType.secondary".
QString slideActionTypeText(SlideActionType type);

// One side's actions and its optional extent (a fraction of the item's width).
struct SlideActionListDelegate {
    QList<QWidget*> actions;
    std::optional<double> extent;
};

// The named values of an item: "actionExtent" (primary side), "actionExtentRatio" (per action) and
// "secondaryExtent", as fractions of the item's width.
struct SlidableExtents {
    std::optional<double> actionExtent;
    double actionExtentRatio = 0.25;
    std::optional<double> secondaryExtent;
};

class CustomSlidable : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultActionExtentRatio = 0.25;
    static constexpr double kOpenThreshold = 0.5;
    static constexpr double kFastFlingVelocity = 2500; // px/s
    static constexpr int kMovementMs = 200;
    static constexpr int kDragSlop = 8; // px of horizontal travel before a press becomes a drag

    using Extents = SlidableExtents;

    // Takes ownership of the content and the actions.
    CustomSlidable(QList<QWidget*> primary, QWidget* child, QList<QWidget*> secondary, Extents extents = {},
                   QWidget* parent = nullptr);
    ~CustomSlidable() override;

    // The nearest item above `w`; null (with a programming-error message) when there is none.
    static CustomSlidable* of(const QWidget* w);
    static CustomSlidable* maybeOf(const QWidget* w);

    // Replaces a side's actions. Widgets left out are hidden, not deleted: the item keeps owning
    // every action it was ever given, so callers can show and hide their buttons by passing lists.
    void setPrimaryActions(QList<QWidget*> actions, std::optional<double> extent);
    void setSecondaryActions(QList<QWidget*> actions, std::optional<double> extent);
    void setActionExtentRatio(double ratio);

    QWidget* child() const { return child_; }
    const QList<QWidget*>& primaryActions() const { return primary_.actions; }
    const QList<QWidget*>& secondaryActions() const { return secondary_.actions; }
    bool reactsToDrags() const { return !primary_.actions.isEmpty() || !secondary_.actions.isEmpty(); }

    // Derived values.
    int dragSign() const { return dragExtent_ >= 0 ? 1 : -1; }
    SlideActionType actionType() const { return dragSign() > 0 ? SlideActionType::primary : SlideActionType::secondary; }
    int actionCount() const;
    double totalActionsExtent() const;
    // Whether the current side has actions to show.
    bool currentSideHasActions() const;

    // The gesture, also driven directly by tests (delta and velocity in logical pixels, per second).
    void dragStart();
    void dragUpdate(double delta);
    void dragEnd(double velocity);

    void open();
    void close();
    // Closes at once, without the animation (a recycled item showing another title).
    void closeNow();

    double dragExtent() const { return dragExtent_; }
    double actionsValue() const { return actions_; }
    double overallValue() const { return overall_; }
    bool isOpen() const { return actions_ >= 1.0 && !isMoving(); }
    bool isClosed() const { return actions_ <= 0.0 && !isMoving(); }
    bool isMoving() const;
    // The action layer is shown (the content is not at rest closed).
    bool showsActions() const;

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void watch(QWidget* w);
    void relayout();
    void setActionsValue(double v);
    void animateActions(double target);
    void animateOverall(double target, int durationMs);
    void stopAnimations();
    void findScrollingList();
    void layoutSide(QWidget* row, const QList<QWidget*>& actions, bool left, double extent);

    QWidget* child_ = nullptr;
    QWidget* primaryRow_ = nullptr;
    QWidget* secondaryRow_ = nullptr;
    SlideActionListDelegate primary_;
    SlideActionListDelegate secondary_;
    double ratio_ = kDefaultActionExtentRatio;
    double dragExtent_ = 0;
    double actions_ = 0;
    double overall_ = 0;
    QPointer<QVariantAnimation> actionsAnimation_;
    QPointer<QVariantAnimation> overallAnimation_;
    QPointer<ScrollPosition> listPosition_;
    QMetaObject::Connection listConnection_;

    // Mouse gesture.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    QPointF lastPos_;
    QElapsedTimer moveClock_;
    // The horizontal moves, as x.
    VelocitySampler samples_;
};

// An action tile that runs its tap action and then, when `closeOnTap` is set, closes the item it
// is in.
class ClosableSlideAction : public QWidget {
    Q_OBJECT
public:
    explicit ClosableSlideAction(std::function<void()> onTap, bool closeOnTap = true, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    bool closeOnTap() const { return closeOnTap_; }
    void handleTap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    bool closeOnTap_;
    bool pressed_ = false;
};

// A flat tile in its colour: the icon above the caption (the small body text, cut with an
// ellipsis), both black on a light colour and white otherwise.
class IconSlideAction : public ClosableSlideAction {
    Q_OBJECT
public:
    IconSlideAction(AppIconData icon, QString caption, QColor color, std::function<void()> onTap,
                    bool closeOnTap = true, QWidget* parent = nullptr);
    // Whether the tile's colour counts as light (dark foreground).
    static bool isLight(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIconData icon_;
    QString caption_;
    QColor color_;
};
