#include "season_list_page/providers/years_provider.h"

#include <QPointer>

#include "season_list_page/services/season_list_service.h"
#include "utils/shared_prefs.h"

YearsProvider::YearsProvider(QObject* parent) : YearsProvider(SharedPrefs::instance(), parent) {}

YearsProvider::YearsProvider(SharedPrefs& prefs, QObject* parent)
    : ChangeNotifier(parent)
    , prefs_(prefs)
    , service_(std::make_unique<SeasonListService>(prefs))
{
}

YearsProvider::~YearsProvider() = default;

int YearsProvider::startYear() const
{
    if (!startYear_)
        startYear_ = prefs_.startYear();
    return *startYear_;
}

int YearsProvider::endYear() const
{
    if (!endYear_)
        endYear_ = prefs_.endYear();
    return *endYear_;
}

QCoro::Task<void> YearsProvider::loadYears()
{
    QPointer<YearsProvider> self = this;
    // The years shown until now, read before the answer may store new ones.
    const int shownStart = startYear();
    const int shownEnd = endYear();
    const QList<int> years = co_await service_->getYears();
    if (!self || years.size() < 2)
        co_return;
    self->startYear_ = years[0];
    self->endYear_ = years[1];
    // The same years again change nothing: the season screens keep their pages.
    if (years[0] != shownStart || years[1] != shownEnd)
        self->notifyListeners();
}
