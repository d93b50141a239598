// Moderation feed benchmark: the console's comment feed (the same entries, lazy list and
// smooth-scrolling controller as the comments page) of 10,000 comments read from a realistic "getCommentsFlat" answer, in a
// 1280 × 720 window, on the real clock. Every third text is long enough to fold at five lines;
// every fourth comment is a reply.
//  - read: the JSON answer to 10,000 records;
//  - first screenful: from creating the list to the end of its first synchronous paint (target
//    50 ms);
//  - wheel scrolling: one notch every 60 ms for 4 s (glides chain), then 3 s of notches every
//    450 ms; for every frame that moves the list, the time from the frame's start to the end of a
//    synchronous repaint of the window (layout, recycling and rebinding entries, measuring the fold
//    of the entries that come into view, painting); target p99 16 ms;
//  - widgets: how many entry widgets the list made in all.
// Every timed figure is given twice: wall-clock time and the CPU time of all the process's threads
// (the work the list does, whatever else the machine runs). The first screenful is measured on a
// cold start (fonts, pictures and glyph caches filled on the way) and then as the median and
// minimum of further lists made afresh over warm caches. The machine's load average is printed
// first: with a load above the core count the wall-clock figures mostly measure the wait for a
// core (trust the CPU columns then, or run on a quiet machine).
// Usage: bench_admin_comments [--rows N] [--runs N]   (QT_QPA_PLATFORM=offscreen by default through scripts/bench)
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
#include <memory>
#include <vector>

#include "../support/frame_timing.h"
#include "admin_page/models/flat_comment.h"
#include "admin_page/screens/admin_comments_screen.h"
#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "components/smooth_scroll/scroll_position.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"

namespace bench_admin_comments {

QByteArray answer(int rows)
{
    const QDateTime base(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
    const QString sentence = QStringLiteral("Серия вышла отличная, жду продолжения и надеюсь на второй сезон. ");
    QJsonArray a;
    for (int i = 0; i < rows; ++i) {
        const qint64 id = 100000 - i;
        const bool reply = i % 4 == 3;
        a.append(QJsonObject{{"id", id},
                             {"animeId", 500 + i % 300},
                             {"userId", 10 + i % 900},
                             {"userName", QStringLiteral("Пользователь %1").arg(i % 900)},
                             {"text", i % 3 == 0 ? sentence.repeated(12) : sentence.repeated(1 + i % 2)},
                             {"parentId", reply ? id + 1 : 0},
                             {"date", base.addSecs(-53LL * i).toString(Qt::ISODate)},
                             {"likes", i % 17},
                             {"disLikes", i % 5},
                             {"imageUrl", QString::number(i % 11)},
                             {"containsSpoilers", i % 7 == 0},
                             {"isTrash", i % 13 == 0},
                             {"isReply", reply},
                             {"userRank", QJsonValue()},
                             {"userLike", QJsonValue()},
                             {"replies", QJsonValue()}});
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

} // namespace bench_admin_comments

int main(int argc, char** argv)
{
    using namespace bench_admin_comments;
    using bench_support::cpuMs;
    QApplication app(argc, argv);
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    const QStringList args = app.arguments();
    const int rows = bench_support::intArgument(args, QStringLiteral("--rows"), 10000);
    const int runs = std::max(1, bench_support::intArgument(args, QStringLiteral("--runs"), 9));
    std::printf("load average: %s (cores: %d)\n", qPrintable(loadAverage()), QThread::idealThreadCount());

    const QByteArray text = answer(rows);
    QElapsedTimer readTimer;
    readTimer.start();
    QList<FlatComment> comments;
    for (const QJsonValue& v : QJsonDocument::fromJson(text).array()) {
        auto c = FlatComment::fromJson(v.toObject());
        if (!c) {
            std::fprintf(stderr, "the answer did not read\n");
            return 1;
        }
        comments.append(*c);
    }
    const double readMs = bench_support::msSince(readTimer);

    QWidget window;
    window.resize(1280, 720);
    window.setAutoFillBackground(true);
    window.show();
    QApplication::processEvents();

    auto expanded = std::make_shared<QSet<qint64>>();
    // The moderation page's list scrolls on its holder's controller (wheel notches glide).
    SmoothScrollController controller;
    // One feed made (as the moderation page makes it), placed and painted; gives (wall, cpu)
    // milliseconds.
    const auto makeFeed = [&](LazyListView** out) {
        QElapsedTimer first;
        const double cpu0 = cpuMs();
        first.start();
        auto* view = new LazyListView(&controller, Qt::Vertical, &window);
        view->setEstimatedItemExtent(200);
        view->setItemBuilder([&comments, expanded](int index) -> QWidget* {
            return new AdminCommentEntry(nullptr, comments.at(index), expanded);
        },
                             [&comments](QWidget* item, int index) {
                                 auto* entry = qobject_cast<AdminCommentEntry*>(item);
                                 if (!entry)
                                     return false;
                                 entry->setComment(comments.at(index));
                                 return true;
                             });
        view->setItemCount(int(comments.size()));
        view->setGeometry((1280 - 760) / 2, 0, 760, 720);
        view->show();
        window.repaint();
        const double wall = bench_support::msSince(first);
        *out = view;
        return std::pair{wall, cpuMs() - cpu0};
    };
    LazyListView* view = nullptr;
    bench_support::ListReport report;
    std::tie(report.firstScreenfulMs, report.firstScreenfulCpuMs) = makeFeed(&view);
    report.builtAtStart = view->createdWidgetCount();
    for (int r = 0; r < runs; ++r) {
        delete view;
        QApplication::processEvents();
        const auto [wall, cpu] = makeFeed(&view);
        report.warmWall.push_back(wall);
        report.warmCpu.push_back(cpu);
    }

    bench_support::WheelScrolling how;
    how.cpu = true;
    report.frames = bench_support::timeWheelScrolling(view, &window, QPointF(380, 360), how);
    std::printf("comments: %d\n", rows);
    std::printf("read (JSON to records): %.2f ms\n", readMs);
    bench_support::printListReport(report, view, "entry widgets");
    delete view;
    return 0;
}
