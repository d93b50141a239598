#pragma once
// The arithmetic of the activity grid, as pure functions: how a month is laid out in weeks starting
// on Monday, which month each pager slot shows, when paging starts a load, and the size and colour
// level of a day cell.
#include <QDate>

namespace ActivityLayout {

// Leading fillers (weekday of the 1st − 1), the day cells, trailing fillers (7 − weekday of the
// last day); weekdays Monday 1 … Sunday 7.
struct MonthLayout {
    int leadingFillers = 0;
    int days = 0;
    int trailingFillers = 0;
};
MonthLayout monthLayout(int year, int month);

// Months side by side per page: 3 on large windows, 2 on medium, 1 on small.
int monthsPerPage(qreal windowWidth);
// Months per load: 3 on large windows, 2 otherwise.
int monthsPerLoad(qreal windowWidth);
// The month index (0: the current month) of slot c (0 … P − 1, left to right) on page b.
int monthIndex(int page, int slot, int monthsPerPage);
// Whether turning to `page` starts the next load.
bool pageStartsLoad(int page, int monthsPerPage, int loadedMonths, bool loading);
// The width of one month: (w − 10 − (P − 1) × 24) / P; its cells are (m − 40) / 7.
qreal monthWidth(qreal available, int monthsPerPage);
inline qreal cellSize(qreal monthWidth) { return (monthWidth - 40) / 7; }

// The level of a day: min(count / 8, 1); shown doubled while under 0.2.
qreal level(qint64 episodes);
qreal displayLevel(qint64 episodes);
// The inner square's side at enlargement v (0 … 1).
qreal innerSide(qreal cell, qint64 episodes, qreal v);
// The inner square's accent alpha at enlargement v: (1 − d)(1 − v) + d, or 0 for a day without
// episodes.
qreal fillAlpha(qint64 episodes, qreal v);

} // namespace ActivityLayout
