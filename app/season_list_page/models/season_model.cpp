/*
 * Turns dates into quarters, quarters into season data and pages, and pages back into a year and
 * quarter. The current season is worked out from the process Clock on each call, so it moves on
 * when the clock does.
 */
#include "season_list_page/models/season_model.h"

#include <QtGlobal>
#include <array>

#include "utils/clock.h"

namespace season_model_detail {

const std::array<SeasonModel, 4>& table()
{
    // Row i must hold quarter i + 1, since forQuarter finds a season by position.
    static const std::array<SeasonModel, 4> seasons = {
        SeasonModel{1, QStringLiteral("Зима"), QColor(0x60, 0xAF, 0xEF), QStringLiteral("snowflake"),
                    {QStringLiteral("snowflake"), QStringLiteral("snowman")}, QColor(0x2B, 0x6C, 0xA3)},
        SeasonModel{2, QStringLiteral("Весна"), QColor(0xFF, 0x87, 0xEB), QStringLiteral("flower"),
                    {QStringLiteral("flower"), QStringLiteral("leaf")}, QColor(0xB0, 0x3F, 0x9C)},
        SeasonModel{3, QStringLiteral("Лето"), QColor(0xFF, 0xD5, 0x00, 227), QStringLiteral("sun"),
                    {QStringLiteral("sun"), QStringLiteral("wave")}, QColor(0xB3, 0x8F, 0x00)},
        SeasonModel{4, QStringLiteral("Осень"), QColor(0x9D, 0x66, 0x32), QStringLiteral("maple_leaf"),
                    {QStringLiteral("maple_leaf"), QStringLiteral("umbrella")}, QColor(0x5E, 0x3A, 0x18)},
    };
    return seasons;
}

} // namespace season_model_detail

namespace Seasons {

const SeasonModel& forQuarter(int quarter)
{
    return season_model_detail::table()[std::size_t(qBound(1, quarter, 4) - 1)];
}

int quarterOfMonth(int month)
{
    // Month 3 gives (3 - 1) / 3 + 1 = 1 and month 4 gives (4 - 1) / 3 + 1 = 2.
    return (qBound(1, month, 12) - 1) / 3 + 1;
}

const SeasonModel& currentSeason()
{
    return forQuarter(currentQuarter());
}

int currentYear()
{
    return Clock::instance().now().date().year();
}

int currentQuarter()
{
    return quarterOfMonth(Clock::instance().now().date().month());
}

int pageOf(int firstYear, int year, int quarter)
{
    // With firstYear 2000, quarter 3 of 2002 is page 2 * 4 + 3 - 1 = 10; back again, 2000 + 10 / 4
    // = 2002 and 10 % 4 + 1 = 3. The way back holds for pages from 0 up.
    return (year - firstYear) * 4 + quarter - 1;
}

int yearOfPage(int firstYear, int page)
{
    return firstYear + page / 4;
}

int quarterOfPage(int page)
{
    return page % 4 + 1;
}

} // namespace Seasons
