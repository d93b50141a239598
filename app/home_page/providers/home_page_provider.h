#pragma once
// The home rows holder. The rows and their caches arrive with the home and feed subsystem; until
// then the home screen has no rows and loadAll only counts its runs.
#include <QCoroTask>

#include "utils/change_notifier.h"

class HomePageProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit HomePageProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    QCoro::Task<void> loadAll();
    int loadRuns() const { return loadRuns_; }

private:
    int loadRuns_ = 0;
};
