#pragma once
// The desktop update-check holder. The update manifest check arrives with the home and feed
// subsystem; until then no update is ever available.
#include <QCoroTask>

#include "utils/change_notifier.h"

class UpdateProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit UpdateProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    QCoro::Task<void> checkForUpdates();
    bool isUpdateAvailable() const { return updateAvailable_; }
    int checkRuns() const { return checkRuns_; }

private:
    bool updateAvailable_ = false;
    int checkRuns_ = 0;
};
