/*
 * Reads ISO 8601 text into QDateTime and writes it back. parse() moves one position through the
 * text from left to right, with readDigits taking the fixed two-digit fields, and gives up at the
 * first part that doesn't fit. Range checks are mostly left to QDate and QTime once the fields are
 * read. Text with a zone comes back as a UTC time, text without one as local time, and toIsoString
 * marks the same difference with its "Z".
 */
#include "utils/iso8601.h"

#include <QTimeZone>

namespace iso8601_detail {

// Reads exactly `count` ASCII digits. On failure `pos` and `out` keep their old values, as both
// are set only after the last digit passed.
bool readDigits(QStringView s, qsizetype& pos, int count, int& out)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += count;
    out = v;
    return true;
}

} // namespace iso8601_detail

namespace Iso8601 {

std::optional<QDateTime> parse(QStringView s)
{
    using iso8601_detail::readDigits;
    s = s.trimmed();
    qsizetype pos = 0;
    int sign = 1;
    if (pos < s.size() && (s[pos] == QLatin1Char('+') || s[pos] == QLatin1Char('-'))) {
        sign = s[pos] == QLatin1Char('-') ? -1 : 1;
        ++pos;
    }
    // Year: 4 to 6 digits.
    qsizetype yearStart = pos;
    // isDigit() also accepts digits of other scripts; the limit of 128 leaves only ASCII ones.
    while (pos < s.size() && s[pos].isDigit() && s[pos].unicode() < 128)
        ++pos;
    const qsizetype yearLen = pos - yearStart;
    // At most six digits also keeps toInt() below from overflowing.
    if (yearLen < 4 || yearLen > 6)
        return std::nullopt;
    const int year = sign * s.mid(yearStart, yearLen).toInt();
    int month = 0, day = 0;
    if (pos >= s.size() || s[pos] != QLatin1Char('-'))
        return std::nullopt;
    ++pos;
    if (!readDigits(s, pos, 2, month))
        return std::nullopt;
    if (pos >= s.size() || s[pos] != QLatin1Char('-'))
        return std::nullopt;
    ++pos;
    if (!readDigits(s, pos, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    // Refuses days the calendar lacks, such as 2023-02-29, and also year 0, which QDate doesn't
    // have.
    if (!date.isValid())
        return std::nullopt;

    // A date alone keeps these zeros and becomes midnight local time.
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool hasZone = false;
    int offsetSeconds = 0;
    if (pos < s.size()) {
        if (s[pos] != QLatin1Char('T') && s[pos] != QLatin1Char('t') && s[pos] != QLatin1Char(' '))
            return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, 2, hour))
            return std::nullopt;
        if (pos >= s.size() || s[pos] != QLatin1Char(':'))
            return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, 2, minute))
            return std::nullopt;
        if (pos < s.size() && s[pos] == QLatin1Char(':')) {
            ++pos;
            if (!readDigits(s, pos, 2, second))
                return std::nullopt;
            if (pos < s.size() && (s[pos] == QLatin1Char('.') || s[pos] == QLatin1Char(','))) {
                ++pos;
                int digits = 0;
                int value = 0;
                while (pos < s.size() && s[pos].unicode() >= '0' && s[pos].unicode() <= '9') {
                    // Only the first three digits count, the rest are stepped over: "123456" gives
                    // 123, cut and not rounded.
                    if (digits < 3)
                        value = value * 10 + (s[pos].unicode() - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0 || digits > 9)
                    return std::nullopt;
                // Short fractions are filled up to milliseconds: "5" gives 5, then 50, then 500.
                for (int d = digits; d < 3; ++d)
                    value *= 10;
                msec = value;
            }
        }
        if (pos < s.size()) {
            const QChar z = s[pos];
            if (z == QLatin1Char('Z') || z == QLatin1Char('z')) {
                hasZone = true;
                ++pos;
            } else if (z == QLatin1Char('+') || z == QLatin1Char('-')) {
                const int zsign = z == QLatin1Char('-') ? -1 : 1;
                ++pos;
                int oh = 0, om = 0;
                if (!readDigits(s, pos, 2, oh))
                    return std::nullopt;
                if (pos < s.size() && s[pos] == QLatin1Char(':'))
                    ++pos;
                // With "+02" the text ends here and the minutes stay 0.
                if (pos < s.size() && !readDigits(s, pos, 2, om))
                    return std::nullopt;
                if (oh > 23 || om > 59)
                    return std::nullopt;
                hasZone = true;
                // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
                offsetSeconds = zsign * (oh * 3600 + om * 60);
            }
        }
        // Whatever is left over, such as an unknown zone letter, makes the whole text invalid.
        if (pos != s.size())
            return std::nullopt;
    }
    // 24:00:00 is not accepted; neither are out-of-range fields.
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    if (!hasZone)
        return QDateTime(date, time, Qt::LocalTime);
    QDateTime utc(date, time, Qt::UTC);
    // The offset is how far the written clock is ahead of UTC, so it is taken away: 12:00+02:00 is
    // first set as 12:00 UTC, then moved back 7200 seconds to 10:00.
    return utc.addSecs(-offsetSeconds);
}

QString toIsoString(const QDateTime& dt)
{
    // Only the UTC spec gets the "Z". A time with another zone or offset is written as its own
    // clock shows it, so convert it to UTC first if the instant must survive.
    const bool utc = dt.timeSpec() == Qt::UTC;
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The digits are padded before the sign goes on, so year -44 becomes "-0044", which parse()
    // reads back.
    QString year = QString::number(std::abs(d.year())).rightJustified(4, QLatin1Char('0'));
    if (d.year() < 0)
        year.prepend(QLatin1Char('-'));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7%8")
        .arg(year)
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'))
        .arg(utc ? QStringLiteral("Z") : QString());
}

QString toDateString(const QDate& date)
{
    // An invalid date, or a year outside 0 to 9999, gives an empty string.
    return date.toString(Qt::ISODate);
}

} // namespace Iso8601
