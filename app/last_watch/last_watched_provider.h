#pragma once
// The watch-history state holder. The history screen and its backend calls arrive with the home
// and feed subsystem; until then it holds an empty history and its loads only count their runs.
#include <QCoroTask>

#include "utils/change_notifier.h"

class LastWatchedProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit LastWatchedProvider(QObject* parent = nullptr) : ChangeNotifier(parent) {}

    QCoro::Task<void> loadLastWatchedAnime();
    QCoro::Task<void> reload();
    void toggleRemoveMode();
    bool removeMode() const { return removeMode_; }
    int loadRuns() const { return loadRuns_; }
    int reloadRuns() const { return reloadRuns_; }

private:
    bool removeMode_ = false;
    int loadRuns_ = 0;
    int reloadRuns_ = 0;
};
