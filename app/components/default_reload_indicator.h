#pragma once
// Pull-to-refresh for a list: pulling the list down past its top (a drag that began while the list
// rested at its top) shows a round progress indicator; letting go after pulling at least
// kArmDistance pixels past the top runs the refresh operation, and the indicator spins until it
// completes. A pull that began with the list scrolled away from its top only scrolls the list.
// The indicator sits `topOffset` pixels below the list's top edge (below an app bar laid over it).
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "utils/async.h"

class ScrollViewBase;
class ScrollPosition;
class KitAnimationController;

class DefaultReloadIndicator : public QWidget {
    Q_OBJECT
public:
    using RefreshOperation = std::function<QCoro::Task<void>()>;
    static constexpr double kArmDistance = 64;
    static constexpr int kIndicatorSize = 40;

    // `child` is the scrollable component (a scroll view, or a widget holding one).
    DefaultReloadIndicator(QWidget* child, RefreshOperation onRefresh, double topOffset, QWidget* parent = nullptr);

    enum class Mode { Idle, Pulling, Armed, Refreshing };
    Mode mode() const { return mode_; }
    double topOffset() const { return topOffset_; }
    QWidget* child() const { return child_; }
    QWidget* indicator() const { return indicator_; }

signals:
    void modeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectPosition();
    void onActivityChanged();
    void onPixelsChanged();
    void setMode(Mode mode);
    void placeIndicator();
    QCoro::Task<void> runRefresh();

    QWidget* child_;
    QPointer<ScrollViewBase> view_;
    QPointer<ScrollPosition> position_;
    RefreshOperation onRefresh_;
    double topOffset_;
    Mode mode_ = Mode::Idle;
    bool pullFromTop_ = false;
    double pull_ = 0;
    QWidget* indicator_ = nullptr;
    KitAnimationController* spin_ = nullptr;
    AliveFlag alive_;
    friend class ReloadIndicatorDisc;
};
