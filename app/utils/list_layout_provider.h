#pragma once
// The app-wide list-or-grid choice of the title lists. Starts from the preference
// "is_grid_layout_key" (false when absent); toggleIsGrid flips it, stores it and notifies, and the
// lists rebuild in the other form.
#include "utils/change_notifier.h"

class ListLayoutProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ListLayoutProvider(QObject* parent = nullptr);

    bool isGrid() const { return isGrid_; }
    void toggleIsGrid();

private:
    bool isGrid_ = false;
};
