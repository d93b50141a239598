#pragma once
// The first and last year of the season catalogue. Until the backend answers the years come from
// the preference store ("start_year_key", 1917 when absent; "end_year_key", 2026 when absent), read
// on first use; loadYears asks GET "Years" and takes its first two numbers. An answer with fewer
// than two numbers (a failed request gives none) keeps both years and notifies nobody.
#include <QCoroTask>
#include <memory>
#include <optional>

#include "utils/change_notifier.h"

class SeasonListService;
class SharedPrefs;

class YearsProvider : public ChangeNotifier {
    Q_OBJECT
public:
    // Over the process's preference store.
    explicit YearsProvider(QObject* parent = nullptr);
    explicit YearsProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~YearsProvider() override;

    QCoro::Task<void> loadYears();
    int startYear() const;
    int endYear() const;

private:
    SharedPrefs& prefs_;
    std::unique_ptr<SeasonListService> service_;
    mutable std::optional<int> startYear_;
    mutable std::optional<int> endYear_;
};
