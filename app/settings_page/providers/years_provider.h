#pragma once
// The holder of the catalogue's year range. The year-range request arrives with the settings
// subsystem; until then the range is the built-in default and loadYears only counts its runs.
#include <QCoroTask>

#include "utils/change_notifier.h"

class YearsProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit YearsProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    QCoro::Task<void> loadYears();
    int startYear() const { return startYear_; }
    int endYear() const { return endYear_; }
    int loadRuns() const { return loadRuns_; }

private:
    int startYear_ = 1970;
    int endYear_ = 2027;
    int loadRuns_ = 0;
};
