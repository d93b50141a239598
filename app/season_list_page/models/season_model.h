#pragma once
// The four seasons of the year, keyed by quarter (months 1-3, 4-6, 7-9, 10-12), and the page
// numbering of the season catalogue: page p shows year firstYear + p / 4 and quarter p % 4 + 1.
#include <QColor>
#include <QString>
#include <QStringList>

struct SeasonModel {
    int quarter = 1;
    QString name;                 // "Зима", "Весна", "Лето", "Осень"
    QColor color;                 // accent colour
    QString icon;                 // icon name of the icon registry
    QStringList decorationIcons;  // icon names of the decorations drawn around the season switch
    QColor secondColor;           // darker companion of the accent colour
};

namespace Seasons {

// The season of a quarter 1..4 (quarters outside are clamped).
const SeasonModel& forQuarter(int quarter);
// The quarter of a month 1..12.
int quarterOfMonth(int month);
// The season of the current local month (the process Clock).
const SeasonModel& currentSeason();
// The current local year and quarter (the process Clock).
int currentYear();
int currentQuarter();

// Page numbering of the season pages.
int pageOf(int firstYear, int year, int quarter);
int yearOfPage(int firstYear, int page);
int quarterOfPage(int page);

} // namespace Seasons
