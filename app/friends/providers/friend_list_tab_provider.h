#pragma once
// Which of the friends screen's three tabs is active (0 sent requests, 1 friends, 2 received
// requests) and how far the tab animation has moved from it. One per friends screen, built on the
// screen's tab controller; activeTab + offset is the animation's position (0 … 2), which the bottom
// bar's indicator follows.
#include "utils/change_notifier.h"

class TabController;

class FriendListTabProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FriendListTabProvider(TabController* tab, QObject* parent = nullptr);

    int activeTab() const { return activeTab_; }
    // The animation position minus the controller's index, recomputed on every animation tick.
    double offset() const { return offset_; }

signals:
    void offsetChanged(double offset);

private:
    TabController* tab_;
    int activeTab_ = 0;
    double offset_ = 0;
};
