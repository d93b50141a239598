#pragma once
// The weekly release calendar (app-lifetime). Failures and unreadable answers keep the previous
// calendar; only the newest request's answer is applied.
#include <QCoroTask>
#include <memory>
#include <optional>

#include "anime_description_page/models/calendar_model.h"
#include "utils/change_notifier.h"

class AnimeListService;
class SharedPrefs;

class CalendarProvider : public ChangeNotifier {
    Q_OBJECT
public:
    explicit CalendarProvider(QObject* parent = nullptr);
    CalendarProvider(SharedPrefs& prefs, QObject* parent = nullptr);
    ~CalendarProvider() override;

    // None until the first success.
    std::optional<CalendarModel> calendar;
    bool isLoading = false;

    // "Calendar" for a signed-in user, "CalendarGuest" otherwise.
    QCoro::Task<void> fetchCalendar();

private:
    SharedPrefs& prefs_;
    std::unique_ptr<AnimeListService> service_;
    quint64 generation_ = 0;
    int pendingLoads_ = 0;
};
