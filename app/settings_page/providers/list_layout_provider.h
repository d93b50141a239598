#pragma once
// The list-layout (grid or list) holder. The setting arrives with the settings subsystem; until
// then lists use the grid layout.
#include "utils/change_notifier.h"

class ListLayoutProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit ListLayoutProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    bool isGrid() const { return true; }
};
