/*
 * Pure arithmetic for the activity grid; months are indexed backwards from the current one, and a
 * day's episode count becomes the size and alpha of its square.
 */
#include "user_profile_page/widgets/activity/activity_layout.h"

#include <algorithm>

#include "utils/size_extensions.h"

namespace ActivityLayout {

MonthLayout monthLayout(int year, int month)
{
    const QDate first(year, month, 1);
    MonthLayout m;
    m.days = first.daysInMonth();
    m.leadingFillers = first.dayOfWeek() - 1;
    m.trailingFillers = 7 - QDate(year, month, m.days).dayOfWeek();
    return m;
}

int monthsPerPage(qreal windowWidth)
{
    return SizeExtensions::isLg(windowWidth) ? 3 : SizeExtensions::isMd(windowWidth) ? 2 : 1;
}

int monthsPerLoad(qreal windowWidth)
{
    return SizeExtensions::isLg(windowWidth) ? 3 : 2;
}

int monthIndex(int page, int slot, int perPage)
{
    // Three per page: page 0 shows months 2, 1, 0 from left to right, page 1 shows 5, 4, 3.
    return perPage * (page + 1) - slot - 1;
}

bool pageStartsLoad(int page, int perPage, int loadedMonths, bool loading)
{
    return !loading && page * perPage >= loadedMonths;
}

qreal monthWidth(qreal available, int perPage)
{
    return (available - 10 - (perPage - 1) * 24) / perPage;
}

qreal level(qint64 episodes)
{
    return std::min<qreal>(qreal(std::max<qint64>(0, episodes)) / 8, 1);
}

qreal displayLevel(qint64 episodes)
{
    const qreal l = level(episodes);
    // One episode (0.125) is raised to 0.25, the same as two.
    return l < 0.2 ? 2 * l : l;
}

qreal innerSide(qreal s, qint64 episodes, qreal v)
{
    const qreal l = level(episodes);
    // At v = 1 the count cancels out, leaving 0.8s − 1.
    return 0.6 * s * l + (0.8 * s - 0.6 * s * l - 1) * v;
}

qreal fillAlpha(qint64 episodes, qreal v)
{
    const qreal d = displayLevel(episodes);
    if (d == 0)
        return 0;
    return (1 - d) * (1 - v) + d;
}

} // namespace ActivityLayout
