// Display helpers: list states, title kinds, Russian relative dates with real plural forms, short
// dates, durations, size classes, section gaps, decode sizes and tap versus long press.
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "utils/clock.h"
#include "utils/combined_tap_and_long_press_gesture_recognizer.h"
#include "utils/formatting.h"
#include "utils/size_extensions.h"
#include "utils/user_anime_state.h"

namespace {
// A day in milliseconds, 86,400,000. It has to be 64 bits wide: the 22-year row multiplies it by
// 8,030 days, about 694 billion, far beyond a 32-bit int.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;
// The fixed "now" for the date tests, in local time. Noon leaves twelve hours on both sides, so a
// test can cross into the previous calendar day while less than 24 hours pass.
const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0));
} // namespace

// Runs small display helpers against fixed expectations. Slots ending in _data fill the table for
// the slot of the same name, which runs once per row. Helpers that depend on the time are tested
// under a ScopedManualClock, so results do not depend on when the tests run and timers fire only
// when a test advances the clock.
class TestFormatting : public QObject {
    Q_OBJECT

private slots:
    void userStates();
    void stateTables();
    void kindTables();
    void russianPlural_data();
    void russianPlural();
    void relativeDates_data();
    void relativeDates();
    void shortDates();
    void months();
    void durations_data();
    void durations();
    void sizeClasses_data();
    void sizeClasses();
    void intersperse();
    void decodeSize();
    void tapAndLongPress();
};

// Wire names are matched exactly: "plantowatch" is accepted, while the enumerator's own spelling
// "planToWatch" is not. Unknown and empty text give nullopt instead of a default state.
void TestFormatting::userStates()
{
    QCOMPARE(getUserState(u"completed"_qs), UserAnimeState::completed);
    QCOMPARE(getUserState(u"plantowatch"_qs), UserAnimeState::planToWatch);
    QCOMPARE(getUserState(u"banned"_qs), UserAnimeState::banned);
    QCOMPARE(getUserState(u"suggested"_qs), UserAnimeState::suggested);
    QCOMPARE(getUserState(u"planToWatch"_qs), std::nullopt);
    QCOMPARE(getUserState(u"skip"_qs), std::nullopt);
    QCOMPARE(getUserState(QString()), std::nullopt);
    for (UserAnimeState s : allUserAnimeStates()) {
        // skip has no wire name that parses back, as the check above shows, so it is left out of
        // the round trip.
        if (s != UserAnimeState::skip)
            QCOMPARE(getUserState(userAnimeStateWireName(s)), s);
    }
    QCOMPARE(userAnimeStateWireName(UserAnimeState::planToWatch), u"plantowatch"_qs);
}

// The expected values are written out as literals and not taken from the helpers, so an accidental
// change of a colour, label or glyph shows up here. skip is included because it still has a look
// of its own, even though it cannot be parsed.
void TestFormatting::stateTables()
{
    struct Row {
        UserAnimeState state;
        const char* label;
        QRgb color;
        char32_t glyph;
        GlyphStyle style;
        QRgb from, to;
    };
    const Row rows[] = {
        {UserAnimeState::completed, "Complete", 0xFFFF8F00, 0xF058, GlyphStyle::regular, 0xFFFFCA28, 0xFFE65100},
        {UserAnimeState::planToWatch, "Plan", 0xFF2962FF, 0xF017, GlyphStyle::regular, 0xFF448AFF, 0xFF303F9F},
        {UserAnimeState::banned, "Ban", 0xFFD32F2F, 0xF05E, GlyphStyle::solid, 0xFFEF5350, 0xFFD50000},
        {UserAnimeState::suggested, "Suggested", 0xFF689F38, 0xF0EB, GlyphStyle::regular, 0xFF64DD17, 0xFF689F38},
        {UserAnimeState::skip, "Skip", 0xFF9E9E9E, 0xF051, GlyphStyle::solid, 0xFF9E9E9E, 0xFF757575},
    };
    for (const Row& r : rows) {
        QCOMPARE(stateString(r.state), QString::fromLatin1(r.label));
        // rgba() includes the alpha byte, so a colour with the right hue but the wrong opacity
        // fails too.
        QCOMPARE(stateColor(r.state).rgba(), r.color);
        QCOMPARE(stateIcon(r.state).codePoint, r.glyph);
        QCOMPARE(stateIcon(r.state).style, r.style);
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the list at its comma into extra macro arguments. The order matters as well,
        // start colour first.
        QCOMPARE(stateGradients(r.state), (QList<QColor>{QColor::fromRgba(r.from), QColor::fromRgba(r.to)}));
    }
}

// The lookups return optionals. An unknown kind has no name, colour or gradient, so callers must
// test the result before they dereference it.
void TestFormatting::kindTables()
{
    QCOMPARE(kindName(1), u"TV"_qs);
    QCOMPARE(kindName(6), u"Music"_qs);
    QCOMPARE(kindName(10), u"---"_qs);
    QCOMPARE(kindName(228), u"TV"_qs);
    // The alpha byte 1F is 31 of 255, about 12 percent black, so this colour tints what lies
    // beneath it instead of covering it.
    QCOMPARE(kindColor(228)->rgba(), QRgb(0x1F000000));
    QCOMPARE(kindColor(3)->rgba(), QRgb(0xFF4A148C));
    QCOMPARE(*kindGradient(2), (QList<QColor>{QColor::fromRgba(0xFF558B2F), QColor::fromRgba(0xFF2E7D32)}));
    // Both ends are the same half-transparent black, which makes the gradient a flat tint.
    // fromRgba keeps the alpha; the QColor constructor taking a QRgb would make the colour opaque.
    QCOMPARE(*kindGradient(228), (QList<QColor>{QColor::fromRgba(0x80000000), QColor::fromRgba(0x80000000)}));
    // The numbers sit next to known kinds, on both sides of 10 and just below 228, so a range
    // check in place of an exact lookup would be caught.
    for (int missing : {0, 7, 9, 11, 227, -1}) {
        QVERIFY(!kindName(missing));
        QVERIFY(!kindColor(missing));
        QVERIFY(!kindGradient(missing));
    }
}

// The last two digits decide the form. A final 1 takes the first form and a final 2 to 4 the
// second, except for 11 to 14, which take the third like everything else. So 111 ends in 11 and
// gives "дней", while 122 ends in 22 and gives "дня".
void TestFormatting::russianPlural_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("form");
    const QString one = u"день"_qs, few = u"дня"_qs, many = u"дней"_qs;
    const QList<std::pair<qint64, QString>> rows = {
        {0, many}, {1, one}, {2, few}, {4, few}, {5, many}, {10, many}, {11, many}, {12, many},
        {14, many}, {15, many}, {20, many}, {21, one}, {22, few}, {24, few}, {25, many}, {30, many},
        {31, one}, {101, one}, {111, many}, {112, many}, {114, many}, {122, few}, {1001, one}};
    // The number itself becomes the row name, so a failure report shows which count went wrong.
    for (const auto& [n, form] : rows)
        QTest::addRow("%lld", n) << n << form;
}

void TestFormatting::russianPlural()
{
    QFETCH(qint64, n);
    QFETCH(QString, form);
    // The leading :: is required. Inside the class the plain name finds the test slot, which takes
    // no arguments, and hides the free function.
    QCOMPARE(::russianPlural(n, u"день"_qs, u"дня"_qs, u"дней"_qs), form);
}

// The expected texts follow whole elapsed days, with the fraction cut off. Up to 30 the days
// themselves are shown, from 31 they are divided by 30 into months, and from 366 divided by 365
// into years. So 149 days are 4 months, 150 days are 5, and 365 days are still 12 months.
void TestFormatting::relativeDates_data()
{
    QTest::addColumn<qint64>("agoMs");
    QTest::addColumn<QString>("long_");
    QTest::addColumn<QString>("short_");

    auto row = [](const char* name, qint64 ago, const char* l, const char* s) {
        QTest::newRow(name) << ago << QString::fromUtf8(l) << QString::fromUtf8(s);
    };
    // A negative age puts the moment three days ahead of now. It counts as today and gives no
    // negative number.
    row("future", -3 * kDay, "сегодня", "сегодня");
    row("5 hours", 5 * 3600 * 1000LL, "сегодня", "сегодня");
    // This moment is shortly after noon on the previous calendar day, yet it counts as today,
    // because full 24-hour spans are counted and not dates.
    row("just under a day", kDay - 1, "сегодня", "сегодня");
    // The long form has a word of its own for one day; the short form keeps the number.
    row("1 day", kDay, "вчера", "1 день н.");
    row("2 days", 2 * kDay, "2 дня назад", "2 дня н.");
    // The extra hour must not change the count: 4 days and 1 hour are still 4 days.
    row("4 days", 4 * kDay + 3600 * 1000, "4 дня назад", "4 дня н.");
    row("5 days", 5 * kDay, "5 дней назад", "5 дней н.");
    row("11 days", 11 * kDay, "11 дней назад", "11 дней н.");
    row("20 days", 20 * kDay, "20 дней назад", "20 дней н.");
    row("21 days", 21 * kDay, "21 день назад", "21 день н.");
    row("22 days", 22 * kDay, "22 дня назад", "22 дня н.");
    row("24 days", 24 * kDay, "24 дня назад", "24 дня н.");
    row("25 days", 25 * kDay, "25 дней назад", "25 дней н.");
    row("30 days", 30 * kDay, "30 дней назад", "30 дней н.");
    row("31 days", 31 * kDay, "1 месяц назад", "1 месяц н.");
    row("60 days", 60 * kDay, "2 месяца назад", "2 месяца н.");
    row("149 days", 149 * kDay, "4 месяца назад", "4 месяца н.");
    row("150 days", 150 * kDay, "5 месяцев назад", "5 месяцев н.");
    row("365 days", 365 * kDay, "12 месяцев назад", "12 месяцев н.");
    row("366 days", 366 * kDay, "1 год назад", "1 год н.");
    row("2 years", 730 * kDay, "2 года назад", "2 года н.");
    row("5 years", 5 * 365 * kDay, "5 лет назад", "5 лет н.");
    row("11 years", 11 * 365 * kDay, "11 лет назад", "11 лет н.");
    row("21 years", 21 * 365 * kDay, "21 год назад", "21 год н.");
    row("22 years", 22 * 365 * kDay, "22 года назад", "22 года н.");
}

void TestFormatting::relativeDates()
{
    QFETCH(qint64, agoMs);
    QFETCH(QString, long_);
    QFETCH(QString, short_);
    // The manual clock has to be in place before the helpers run, since they measure the age from
    // its time and not from the system's.
    ScopedManualClock clock(kNow);
    // addMSecs moves by real elapsed time, so a daylight saving change between the two moments
    // does not shift the number of days.
    const QDateTime t = kNow.addMSecs(-agoMs);
    QCOMPARE(DateTimeExtensions::timeAgoString(t), long_);
    QCOMPARE(PassedTimeToString::passedTimeToStringRu(t), short_);
    // The same instant given in UTC counts the same.
    QCOMPARE(DateTimeExtensions::timeAgoString(t.toUTC()), long_);
}

// Unlike the relative texts, toNormDate goes by calendar day: 23:59 on the 14th is only 12 hours
// and 1 minute before now, yet it is shown as a date. toNormTime gives the time whatever the day.
// toDDMMYYYY does no zone conversion: 23:30 UTC on 5 March stays the 5th, even where the local
// date is already the 6th.
void TestFormatting::shortDates()
{
    ScopedManualClock clock(kNow);
    QCOMPARE(PassedTimeToString::toNormDate(QDateTime(QDate(2026, 3, 15), QTime(9, 5))), u"09:05"_qs);
    QCOMPARE(PassedTimeToString::toNormDate(QDateTime(QDate(2026, 3, 14), QTime(23, 59))), u"14.03.26"_qs);
    QCOMPARE(PassedTimeToString::toNormDate(QDateTime(QDate(2024, 1, 3), QTime(12, 0), Qt::UTC)), u"03.01.24"_qs);
    QCOMPARE(PassedTimeToString::toNormDate(QDateTime(QDate(2005, 11, 20), QTime(12, 0))), u"20.11.05"_qs);
    QCOMPARE(PassedTimeToString::toNormTime(QDateTime(QDate(2020, 1, 1), QTime(7, 3))), u"07:03"_qs);
    // toDDMMYYYY takes the date as given, without leading zeros.
    QCOMPARE(PassedTimeToString::toDDMMYYYY(QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC)), u"5.3.2024"_qs);
    QCOMPARE(PassedTimeToString::toDDMMYYYY(QDateTime(QDate(2024, 12, 25), QTime(0, 0))), u"25.12.2024"_qs);
}

// Month numbers start at 1. The values on either side of the range, 0 and 13, give an empty string
// and must not reach past the list.
void TestFormatting::months()
{
    QCOMPARE(Months::getMonthName(1), u"Январь"_qs);
    QCOMPARE(Months::getMonthName(5), u"Май"_qs);
    QCOMPARE(Months::getMonthName(12), u"Декабрь"_qs);
    QCOMPARE(Months::getMonthName(0), QString());
    QCOMPARE(Months::getMonthName(13), QString());
    QCOMPARE(Months::months().size(), 12);
}

// Milliseconds are cut to whole seconds, not rounded, and the hours appear only from one hour on,
// without a leading zero. 3,725 s are 1 hour, 2 minutes and 5 seconds, so 1:02:05. Negative input
// is shown as zero.
void TestFormatting::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // The LL suffix matters: Qt Test requires the streamed type to match the column's qint64, and
    // a plain int would not.
    QTest::newRow("zero") << 0LL << u"00:00"_qs;
    QTest::newRow("under a second") << 999LL << u"00:00"_qs;
    QTest::newRow("65 s") << 65'000LL << u"01:05"_qs;
    QTest::newRow("59:59") << 3'599'000LL << u"59:59"_qs;
    QTest::newRow("one hour") << 3'600'000LL << u"1:00:00"_qs;
    QTest::newRow("3725 s") << 3'725'000LL << u"1:02:05"_qs;
    QTest::newRow("10 hours") << 36'000'000LL << u"10:00:00"_qs;
    QTest::newRow("negative") << -5'000LL << u"00:00"_qs;
}

void TestFormatting::durations()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DurationExtension::formatDuration(std::chrono::milliseconds(ms)), text);
}

// Both limits belong to the medium class: 768 is the first medium width and 1400 the last. The
// fractional rows on either side fail if a width is rounded to whole pixels before it is compared.
void TestFormatting::sizeClasses_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("cls"); // 0 small, 1 medium, 2 large
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("767.9") << 767.9 << 0;
    QTest::newRow("768") << 768.0 << 1;
    QTest::newRow("1400") << 1400.0 << 1;
    QTest::newRow("1400.1") << 1400.1 << 2;
    QTest::newRow("1400.5") << 1400.5 << 2;
    QTest::newRow("2560") << 2560.0 << 2;
}

void TestFormatting::sizeClasses()
{
    QFETCH(qreal, width);
    QFETCH(int, cls);
    const QSizeF size(width, 100);
    QCOMPARE(SizeExtensions::isSm(size), cls == 0);
    QCOMPARE(SizeExtensions::isMd(size), cls == 1);
    QCOMPARE(SizeExtensions::isLg(size), cls == 2);
    // Exactly one class may apply, so a layout that asks all three questions finds neither a gap
    // nor an overlap at the limits.
    QCOMPARE(int(SizeExtensions::isSm(size)) + int(SizeExtensions::isMd(size)) + int(SizeExtensions::isLg(size)), 1);
}

// Separators go between items only, so n items become 2n - 1 entries: three give five, one stays
// alone and an empty list stays empty.
void TestFormatting::intersperse()
{
    auto gap = [] { return 0; };
    QCOMPARE(ListExtensions::intersperse(QList<int>{}, gap), QList<int>{});
    QCOMPARE(ListExtensions::intersperse(QList<int>{7}, gap), QList<int>{7});
    QCOMPARE(ListExtensions::intersperse(QList<int>{1, 2, 3}, gap), (QList<int>{1, 0, 2, 0, 3}));

    // In a layout: three sections, two 30-pixel gaps, none at the ends.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // The labels need no delete: the layout belongs to page, so they become children of page and
    // are destroyed with it.
    ListExtensions::addInterspersed(layout, {new QLabel(u"a"_qs), new QLabel(u"b"_qs), new QLabel(u"c"_qs)});
    QCOMPARE(layout->count(), 5);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Even positions hold the sections and odd ones the spacers, so the five entries must
        // alternate, starting and ending with a widget.
        if (i % 2 == 0) {
            QVERIFY(item->widget());
        } else {
            QVERIFY(item->spacerItem());
            QCOMPARE(item->spacerItem()->sizeHint().height(), ListExtensions::kSectionGap);
        }
    }
}

// The numbers fit size times pixel ratio times 0.9, cut to an integer: 100 * 2.0 * 0.9 is 180, and
// 33 * 1.5 * 0.9 is 44.55, which gives 44 where rounding would give 45.
void TestFormatting::decodeSize()
{
    QCOMPARE(ImageExtension::cacheSize(100, 2.0), 180);
    QCOMPARE(ImageExtension::cacheSize(33, 1.5), 44); // 44.55
    QCOMPARE(ImageExtension::cacheSize(200, 1.0), 180);
    QWidget w;
    // The overload taking a widget must use that widget's own pixel ratio, so this holds on any
    // screen.
    QCOMPARE(ImageExtension::cacheSize(100, &w), ImageExtension::cacheSize(100, w.devicePixelRatioF()));
}

// One recognizer goes through several presses and the counters are never reset, so each expected
// total builds on the steps before it.
void TestFormatting::tapAndLongPress()
{
    // Declared before the recognizer and therefore destroyed after it, so the recognizer still
    // finds the manual clock in place when it goes away.
    ScopedManualClock clock;
    int taps = 0, longPresses = 0;
    CombinedTapAndLongPressGestureRecognizer r;
    r.onTap = [&] { ++taps; };
    r.onLongPress = [&] { ++longPresses; };

    // Released after 200 ms: a tap.
    r.pointerDown();
    clock->advance(200);
    r.pointerUp();
    // In total 700 ms pass since the press, well beyond the long-press mark, so a timer left
    // running after the release would show up here.
    clock->advance(500);
    QCOMPARE(taps, 1);
    QCOMPARE(longPresses, 0);

    // Held 300 ms: only the long press, at the 300 ms mark; the release does not tap.
    r.pointerDown();
    // One millisecond short of the mark nothing may fire yet; the next step of 1 ms must trigger
    // it.
    clock->advance(299);
    QCOMPARE(longPresses, 0);
    clock->advance(1);
    QCOMPARE(longPresses, 1);
    // Holding on to 1,000 ms in total must not repeat the long press.
    clock->advance(700);
    r.pointerUp();
    QCOMPARE(taps, 1);
    QCOMPARE(longPresses, 1);

    // Cancelled: neither, also not on a later release.
    r.pointerDown();
    clock->advance(100);
    r.cancel();
    // This passes the 300 ms mark of the cancelled press, so cancel() must have stopped the timer
    // as well as the tap.
    clock->advance(500);
    r.pointerUp();
    QCOMPARE(taps, 1);
    QCOMPARE(longPresses, 1);

    // A new press after a long press starts over.
    r.pointerDown();
    // A release with no time in between still counts as a tap, and the long press that fired
    // earlier must not suppress it.
    r.pointerUp();
    QCOMPARE(taps, 2);

    // Destroyed while held: its timer never fires.
    auto gone = std::make_unique<CombinedTapAndLongPressGestureRecognizer>();
    gone->onLongPress = [&] { ++longPresses; };
    gone->pointerDown();
    gone.reset();
    clock->advance(1000);
    QCOMPARE(longPresses, 1);
    // The timer must be removed from the clock, not merely have its callback ignored.
    QCOMPARE(clock->pendingTimers(), 0);
}

// Labels, layouts and the pixel ratio need a full QApplication, so the GUI variant of the test
// main is used.
QTEST_MAIN(TestFormatting)
#include "tst_formatting.moc"
