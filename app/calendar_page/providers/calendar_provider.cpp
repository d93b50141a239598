/*
 * Loads the calendar through the user or the guest request and tells listeners when loading starts
 * and when a request ends.
 */
#include "calendar_page/providers/calendar_provider.h"

#include <QPointer>

#include "anime_list_page/services/anime_list_service.h"
#include "utils/shared_prefs.h"

CalendarProvider::CalendarProvider(QObject* parent) : CalendarProvider(SharedPrefs::instance(), parent) {}

CalendarProvider::CalendarProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent), prefs_(prefs), service_(std::make_unique<AnimeListService>(prefs))
{
}

CalendarProvider::~CalendarProvider() = default;

QCoro::Task<void> CalendarProvider::fetchCalendar()
{
    QPointer<CalendarProvider> self(this);
    const quint64 generation = ++generation_;
    ++pendingLoads_;
    isLoading = true;
    notifyListeners();

    std::optional<CalendarModel> answer;
    if (prefs_.user())
        answer = co_await service_->getCalendar();
    else
        answer = co_await service_->getCalendarGuest();
    if (!self)
        co_return;
    if (answer && generation == generation_)
        calendar = std::move(answer);
    // Overlapping loads are counted: when the first of two ends, 2 becomes 1 and isLoading stays
    // true until the second ends too.
    isLoading = --pendingLoads_ > 0;
    notifyListeners();
}
