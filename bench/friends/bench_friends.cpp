// Friends list benchmark: the friends tab's list (pinned group first) of 10,000 users read from a
// realistic "Friend" answer, in a 1280 × 720 window, on the real clock, signed in (rows carry their
// menu button).
//  - read: the JSON answer to 10,000 records;
//  - first screenful: from creating the list to the end of its first synchronous paint (target
//    50 ms);
//  - wheel scrolling: one notch every 60 ms for 4 s (glides chain), then 3 s of notches every
//    450 ms; for every animation frame, the time from the frame's start to the end of a synchronous
//    repaint of the window (layout, recycling and rebinding rows, painting); target p99 16 ms;
//  - widgets: how many row widgets the list made in all.
// Every timed figure is given twice: wall-clock time and the CPU time of all the process's threads
// (the work the list does, whatever else the machine runs). The first screenful is measured on a cold start
// (fonts, icons and glyph caches filled on the way) and then as the median and minimum of further
// lists made afresh over warm caches. The machine's load average is printed first: with a load
// above the core count the wall-clock figures mostly measure the wait for a core (trust the CPU
// columns then, or run on a quiet machine).
// Usage: bench_friends [--rows N] [--runs N]   (QT_QPA_PLATFORM=offscreen by default through scripts/bench)
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <ctime>
#include <vector>

#include "../support/frame_timing.h"
#include "components/animation/kit_animation.h"
#include "components/authorized.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_position.h"
#include "friends/models/friend.h"
#include "friends/widgets/friend_list.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"

namespace bench_friends {

using bench_support::cpuMs;

QByteArray answer(int rows)
{
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    QJsonArray a;
    for (int i = 0; i < rows; ++i) {
        QJsonObject rank{{"rankId", 1 + i % 7}, {"nameEng", "Rank"}, {"nameRus", "Ранг"}, {"requiredMMR", 0},
                         {"firstColor", "#FF7A5CFA"}, {"secondColor", "#FF2EC4B6"}, {"commentLength", 500}};
        QJsonObject f{{"friendStatus", "Friend"},
                      {"userId", 1000 + i},
                      {"name", QStringLiteral("Пользователь номер %1").arg(i + 1)},
                      {"genderId", 1},
                      {"avatarId", i % 11},
                      {"imageUrl", QString::number(i % 11)},
                      {"lastOnline", base.addSecs(-37LL * i).toString(Qt::ISODate)},
                      {"rank", rank},
                      {"isBestFriend", i % 500 == 0}};
        if (i % 10 == 0)
            f.insert("crown", QJsonArray{0.9, 1.0, 0.5, 0.45, 0.2});
        a.append(f);
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2);
}

} // namespace bench_friends

int main(int argc, char** argv)
{
    using namespace bench_friends;
    QApplication app(argc, argv);
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    const QStringList args = app.arguments();
    const int rows = bench_support::intArgument(args, QStringLiteral("--rows"), 10000);
    const int runs = std::max(1, bench_support::intArgument(args, QStringLiteral("--runs"), 9));
    std::printf("load average: %s (cores: %d)\n", qPrintable(loadAverage()), QThread::idealThreadCount());
    User user;
    user.userId = 1;
    user.name = QStringLiteral("Bench");
    Authorized::setSessionSource([user] { return Authorized::Session{user, false}; });

    const QByteArray text = answer(rows);
    QElapsedTimer readTimer;
    readTimer.start();
    const auto list = Friend::fromJsonList(QJsonDocument::fromJson(text).array());
    const double readMs = bench_support::msSince(readTimer);
    if (!list) {
        std::fprintf(stderr, "the answer did not read\n");
        return 1;
    }

    QWidget window;
    window.resize(1280, 720);
    window.setAutoFillBackground(true);
    window.show();
    QApplication::processEvents();

    // One list made, placed and painted; gives (wall, cpu) milliseconds.
    const auto makeList = [&](PinnedFriendList** out) {
        QElapsedTimer first;
        const double cpu0 = cpuMs();
        first.start();
        auto* made = new PinnedFriendList(*list, [](const FriendPtr&) { return QList<FriendMenuItem>(); }, false, &window);
        made->setGeometry(window.rect());
        made->show();
        window.repaint();
        const double wall = bench_support::msSince(first);
        *out = made;
        return std::pair{wall, cpuMs() - cpu0};
    };
    PinnedFriendList* friends = nullptr;
    bench_support::ListReport report;
    std::tie(report.firstScreenfulMs, report.firstScreenfulCpuMs) = makeList(&friends);
    for (int r = 0; r < runs; ++r) {
        delete friends;
        QApplication::processEvents();
        const auto [wall, cpu] = makeList(&friends);
        report.warmWall.push_back(wall);
        report.warmCpu.push_back(cpu);
    }
    LazyListView* view = friends->view();
    report.builtAtStart = view->createdWidgetCount();

    bench_support::WheelScrolling how;
    how.cpu = true;
    report.frames = bench_support::timeWheelScrolling(view, &window, QPointF(400, 360), how);
    std::printf("rows: %d\n", rows);
    std::printf("read (JSON to records): %.2f ms\n", readMs);
    bench_support::printListReport(report, view, "row widgets");
    delete friends;
    return 0;
}
