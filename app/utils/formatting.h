#pragma once
// Shared display helpers: title kinds, Russian month names, relative dates, short dates and times,
// playback durations, section gaps and image decode sizes. All are pure functions; the current
// time comes from the process Clock (utils/clock.h).
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

class QBoxLayout;
class QWidget;

// ---- title kinds, by the backend's integer kind id ----------------------------------------------
// Ids 1 to 6, 10 and 228 have an entry; any other id gives none.
std::optional<QString> kindName(int kindId);
std::optional<QColor> kindColor(int kindId);
std::optional<QList<QColor>> kindGradient(int kindId); // two colours, start first

// ---- Russian counted words ----------------------------------------------------------------------
// The form of a counted Russian noun for `n`: `one` for 1, 21, 31, … (but not 11), `few` for 2–4,
// 22–24, … (but not 12–14), `many` otherwise ("день", "дня", "дней").
QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many);

namespace Months {
// Month number (1..12) to the nominative, capitalised Russian name ("Январь" … "Декабрь").
const QMap<int, QString>& months();
// The month name for 1 to 12, the empty text otherwise.
QString getMonthName(int month);
} // namespace Months

namespace DateTimeExtensions {
// How long ago `t` was, in words: "сегодня", "вчера", "3 дня назад", "21 день назад",
// "1 месяц назад", "2 года назад", … Days count whole days (a time in the future counts as
// today); from 31 days on whole months of 30 days, above 365 days whole years of 365 days.
QString timeAgoString(const QDateTime& t);
} // namespace DateTimeExtensions

namespace PassedTimeToString {
// The short form of timeAgoString: "сегодня", "1 день н.", "4 дня н.", "5 дней н.", "1 месяц н.",
// "2 года н.", "5 лет н.", …
QString passedTimeToStringRu(const QDateTime& t);
// Local time "HH:mm" when `t` falls on today's date, otherwise "dd.MM.yy".
QString toNormDate(const QDateTime& t);
// Local time as "HH:mm".
QString toNormTime(const QDateTime& t);
// "d.M.yyyy" of the date as given (no conversion to local time), without leading zeros.
QString toDDMMYYYY(const QDateTime& t);
} // namespace PassedTimeToString

namespace DurationExtension {
// "mm:ss", or "h:mm:ss" from one hour on (hours not padded): 0 → "00:00", 65 s → "01:05",
// 3725 s → "1:02:05". A negative duration shows as "00:00".
QString formatDuration(std::chrono::milliseconds d);
} // namespace DurationExtension

namespace ListExtensions {
// The gap between stacked sections, in logical pixels.
inline constexpr int kSectionGap = 30;

// The items in order with one separator (made by `makeSeparator()`) between each two neighbours
// and none at the ends; an empty list gives an empty list.
template <typename T, typename MakeSeparator>
QList<T> intersperse(const QList<T>& items, MakeSeparator makeSeparator)
{
    QList<T> out;
    if (items.isEmpty())
        return out;
    out.reserve(items.size() * 2 - 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(makeSeparator());
        out.append(items.at(i));
    }
    return out;
}

// Adds `widgets` to `layout` in order with `gap` pixels of space between each two neighbours.
void addInterspersed(QBoxLayout* layout, const QList<QWidget*>& widgets, int gap = kSectionGap);
} // namespace ListExtensions

namespace ImageExtension {
// The integer decode size of an image shown at `logicalSize`: floor(size × ratio × 0.9), so
// images are decoded at nine tenths of their physical size.
int cacheSize(qreal logicalSize, qreal devicePixelRatio);
// The same with the device pixel ratio of the screen `widget` is on.
int cacheSize(qreal logicalSize, const QWidget* widget);
} // namespace ImageExtension
