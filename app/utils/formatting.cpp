/*
 * Turns values into display text, colours and sizes. Title kinds are looked up by id in one
 * constant table. Relative dates pass from daysAgo() through relative() and counted() to
 * russianPlural(), with a Words table choosing the long or short wording. The current time is read
 * from Clock, so relative dates and toNormDate() follow whatever that clock gives.
 */
#include "utils/formatting.h"

#include <QBoxLayout>
#include <QWidget>
#include <cmath>

#include "utils/clock.h"

namespace formatting_detail {

struct KindEntry {
    int id;
    const char* name;
    QRgb color;
    QRgb gradientStart;
    QRgb gradientEnd;
};

// Colours are 0xAARRGGBB: entry 228 is translucent black (alpha 0x1F and 0x80), which survives
// only because the readers use fromRgba(). Names are read as Latin-1.
constexpr KindEntry kKinds[] = {
    {1, "TV", 0xFF2196F3, 0xFF1E88E5, 0xFF1565C0},
    {2, "Movie", 0xFF2E7D32, 0xFF558B2F, 0xFF2E7D32},
    {3, "OVA", 0xFF4A148C, 0xFF4A148C, 0xFF512DA8},
    {4, "ONA", 0xFF1565C0, 0xFF1565C0, 0xFF0D47A1},
    {5, "Special", 0xFFAD1457, 0xFFAD1457, 0xFF880E4F},
    {6, "Music", 0xFFEF6C00, 0xFFEF6C00, 0xFFE65100},
    {10, "---", 0xFF000000, 0xFF000000, 0xFF000000},
    {228, "TV", 0x1F000000, 0x80000000, 0x80000000},
};

const KindEntry* findKind(int id)
{
    for (const auto& k : kKinds) {
        if (k.id == id)
            return &k;
    }
    return nullptr;
}

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

// Whole days from `t` to now, rounded toward zero; a time in the future gives 0.
qint64 daysAgo(const QDateTime& t)
{
    // Counts spans of 24 hours, not calendar days: 23:00 seen at 01:00 the next day still gives 0.
    // An invalid `t` gives 0 too.
    const qint64 ms = t.msecsTo(Clock::instance().now());
    return ms > 0 ? ms / kMsPerDay : 0;
}

// Texts are UTF-8, and the suffix brings its own leading space, since counted() adds only the one
// after the number.
struct Words {
    const char* today;
    const char* yesterday; // nullptr: one day is counted like the others
    const char* suffix;
    const char* dayOne;
    const char* dayFew;
    const char* dayMany;
    const char* monthOne;
    const char* monthFew;
    const char* monthMany;
    const char* yearOne;
    const char* yearFew;
    const char* yearMany;
};

QString counted(qint64 n, const char* one, const char* few, const char* many, const char* suffix)
{
    return QString::number(n) + QLatin1Char(' ')
        + russianPlural(n, QString::fromUtf8(one), QString::fromUtf8(few), QString::fromUtf8(many))
        + QString::fromUtf8(suffix);
}

QString relative(const QDateTime& t, const Words& w)
{
    // Each test relies on the ones above it. 30 days stay days, 31 to 365 give months (365 / 30 =
    // 12, "12 месяцев"), and 366 / 365 = 1 gives the first "1 год".
    const qint64 d = daysAgo(t);
    if (d > 365)
        return counted(d / 365, w.yearOne, w.yearFew, w.yearMany, w.suffix);
    if (d <= 0)
        return QString::fromUtf8(w.today);
    if (d == 1 && w.yesterday)
        return QString::fromUtf8(w.yesterday);
    if (d <= 30)
        return counted(d, w.dayOne, w.dayFew, w.dayMany, w.suffix);
    return counted(d / 30, w.monthOne, w.monthFew, w.monthMany, w.suffix);
}

const Words kLongWords = {"сегодня", "вчера", " назад", "день", "дня", "дней",
                          "месяц", "месяца", "месяцев", "год", "года", "лет"};
// Without a word for yesterday, relative() goes on to the day count: "1 день н.".
const Words kShortWords = {"сегодня", nullptr, " н.", "день", "дня", "дней",
                           "месяц", "месяца", "месяцев", "год", "года", "лет"};

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace formatting_detail

std::optional<QString> kindName(int kindId)
{
    if (const auto* k = formatting_detail::findKind(kindId))
        return QString::fromLatin1(k->name);
    return std::nullopt;
}

std::optional<QColor> kindColor(int kindId)
{
    if (const auto* k = formatting_detail::findKind(kindId))
        return QColor::fromRgba(k->color);
    return std::nullopt;
}

std::optional<QList<QColor>> kindGradient(int kindId)
{
    if (const auto* k = formatting_detail::findKind(kindId))
        return QList<QColor>{QColor::fromRgba(k->gradientStart), QColor::fromRgba(k->gradientEnd)};
    return std::nullopt;
}

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 a = n < 0 ? -n : n;
    // The last two digits overrule the last one for the teens: 111 ends in 1, but 111 % 100 = 11
    // gives `many`, while 121 gives `one` and 122 `few`.
    const qint64 mod10 = a % 10;
    const qint64 mod100 = a % 100;
    if (mod10 == 1 && mod100 != 11)
        return one;
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
        return few;
    return many;
}

const QMap<int, QString>& Months::months()
{
    static const QMap<int, QString> names = {
        {1, QStringLiteral("Январь")},   {2, QStringLiteral("Февраль")}, {3, QStringLiteral("Март")},
        {4, QStringLiteral("Апрель")},   {5, QStringLiteral("Май")},     {6, QStringLiteral("Июнь")},
        {7, QStringLiteral("Июль")},     {8, QStringLiteral("Август")},  {9, QStringLiteral("Сентябрь")},
        {10, QStringLiteral("Октябрь")}, {11, QStringLiteral("Ноябрь")}, {12, QStringLiteral("Декабрь")},
    };
    return names;
}

QString Months::getMonthName(int month)
{
    return months().value(month);
}

QString DateTimeExtensions::timeAgoString(const QDateTime& t)
{
    return formatting_detail::relative(t, formatting_detail::kLongWords);
}

QString PassedTimeToString::passedTimeToStringRu(const QDateTime& t)
{
    return formatting_detail::relative(t, formatting_detail::kShortWords);
}

QString PassedTimeToString::toNormDate(const QDateTime& t)
{
    using formatting_detail::twoDigits;
    // Compares calendar dates in local time, unlike daysAgo(), so 23:00 of yesterday shows as a
    // date even two hours later. toNormTime() gets `t` itself because it converts on its own.
    const QDateTime local = t.toLocalTime();
    const QDate today = Clock::instance().now().toLocalTime().date();
    if (local.date() == today)
        return toNormTime(t);
    const QDate d = local.date();
    // 2024 gives 24; adding 100 before the second remainder keeps a negative year within 0 to 99.
    return twoDigits(d.day()) + QLatin1Char('.') + twoDigits(d.month()) + QLatin1Char('.')
        + twoDigits(((d.year() % 100) + 100) % 100);
}

QString PassedTimeToString::toNormTime(const QDateTime& t)
{
    using formatting_detail::twoDigits;
    const QTime time = t.toLocalTime().time();
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

QString PassedTimeToString::toDDMMYYYY(const QDateTime& t)
{
    // 5 March 2024 gives "5.3.2024". Without conversion, the day can differ from the one
    // toNormDate() shows for the same `t`.
    const QDate d = t.date();
    return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString DurationExtension::formatDuration(std::chrono::milliseconds d)
{
    using formatting_detail::twoDigits;
    // Part seconds are dropped, not rounded: 59999 ms gives "00:59".
    const qint64 totalSeconds = d.count() > 0 ? d.count() / 1000 : 0;
    const qint64 h = totalSeconds / 3600;
    const qint64 r = totalSeconds % 3600;
    const int m = int(r / 60);
    const int s = int(r % 60);
    QString out;
    if (h != 0)
        out = QString::number(h) + QLatin1Char(':');
    return out + twoDigits(m) + QLatin1Char(':') + twoDigits(s);
}

void ListExtensions::addInterspersed(QBoxLayout* layout, const QList<QWidget*>& widgets, int gap)
{
    if (!layout)
        return;
    bool first = true;
    // The gap goes before each widget but the first, so none separates the new widgets from items
    // already in the layout.
    for (QWidget* w : widgets) {
        if (!first)
            layout->addSpacing(gap);
        layout->addWidget(w);
        first = false;
    }
}

int ImageExtension::cacheSize(qreal logicalSize, qreal devicePixelRatio)
{
    // A size of 50 at ratio 1.25 gives 62.5 × 0.9 = 56.25, so 56.
    return int(std::floor(logicalSize * devicePixelRatio * 0.9));
}

int ImageExtension::cacheSize(qreal logicalSize, const QWidget* widget)
{
    // A null widget counts as ratio 1.
    return cacheSize(logicalSize, widget ? widget->devicePixelRatioF() : 1.0);
}
