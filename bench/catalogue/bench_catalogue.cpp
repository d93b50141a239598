// Catalogue benchmark: a list of 10,000 titles (the teleported catalogue over a loopback backend
// that answers the list in one page and serves a poster per title), in the grid at 1280 × 720 and
// in rows at 400 × 800, each with a cold picture cache (empty disk and memory caches) and a warm one
// (the disk cache of the cold run, memory cache emptied), on the real clock:
//  - list answer: from opening the page to the list holder holding the 10,000 titles (request,
//    10,000 titles read, holders made);
//  - first screenful: from the holder's answer to the end of a synchronous repaint of the window
//    showing the first cards (layout, cards made, painting);
//  - posters: from the answer until every poster of the first screen has its picture;
//  - wheel scrolling: one notch every 60 ms for 2 s, then notches every 450 ms for 1.5 s; for every
//    animation frame, the time from the frame's start to the end of a synchronous repaint;
//  - widgets: how many card widgets the list made in all; RSS at the end of each run.
// Beside bench_kit_scroll's figures (plain rows), this adds the real cards, their posters and the
// swipe items around them.
// Usage: bench_catalogue [--titles N]   (QT_QPA_PLATFORM=offscreen by default through scripts/bench)
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "../support/frame_timing.h"
#include "anime_description_page/models/anime_list_filter.h"
#include "anime_description_page/widgets/anime_poster.h"
#include "anime_list_page/providers/anime_list_provider.h"
#include "anime_list_page/screens/anime_list_page.h"
#include "anime_list_page/widgets/responsive_anime_list_layout.h"
#include "catalogue_fixture.h"
#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "provider_container.h"
#include "support/test_env.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"
#include "utils/image_loader.h"
#include "utils/list_layout_provider.h"

namespace bench_catalogue {

using bench_support::Stats;

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QByteArray poster(int id)
{
    QImage image(230, 320, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id * 47) % 360, 150, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

struct Run {
    QString name;
    double answerMs = 0;
    double firstScreenfulMs = 0;
    double postersMs = 0;
    Stats frames;
    int widgets = 0;
    double rss = 0;
    int pictureRequests = 0;
};

// Visible posters of the list all have their picture.
bool postersLoaded(const ResponsiveAnimeListLayout* layout, const QWidget* window)
{
    int seen = 0;
    for (const AnimePoster* poster : layout->findChildren<AnimePoster*>()) {
        if (!poster->isVisible())
            continue;
        const QRect r(poster->mapTo(window, QPoint(0, 0)), poster->size());
        if (!r.intersects(window->rect()))
            continue;
        ++seen;
        if (poster->state() == AnimePoster::State::loading)
            return false;
    }
    return seen > 0;
}

Run runOnce(QApplication& app, catalogue_test::Fixture& f, const QString& name, QSize size, bool grid)
{
    Run run;
    run.name = name;
    if (providers().listLayoutProvider()->isGrid() != grid)
        providers().listLayoutProvider()->toggleIsGrid();
    f.backend().clearRequests();

    QWidget window;
    window.resize(size);
    window.show();
    QApplication::processEvents();
    AnimeListProvider holder;
    QElapsedTimer clock;
    clock.start();
    auto* page = new AnimeListPage(QStringLiteral("Каталог"), std::make_shared<AnimeListFilter>(), false, &holder, &window);
    page->setGeometry(window.rect());
    page->show();
    testsupport::waitUntil([&] { return !holder.isLoading && holder.length() > 0; }, 60000);
    run.answerMs = bench_support::msSince(clock);
    QElapsedTimer first;
    first.start();
    window.repaint();
    run.firstScreenfulMs = bench_support::msSince(first);
    testsupport::waitUntil([&] { return postersLoaded(page->listLayout(), &window); }, 60000);
    run.postersMs = bench_support::msSince(first);

    LazyListView* list = page->listLayout()->view();
    bench_support::WheelScrolling how;
    how.fastForMs = 2000;
    how.endAtMs = 3500;
    const bench_support::FrameTimes frames =
        bench_support::timeWheelScrolling(list, &window, QPointF(size.width() / 2.0, size.height() / 2.0), how);
    run.frames = bench_support::stats(frames.wall);
    run.widgets = list->createdWidgetCount();
    run.pictureRequests = int(f.backend().requests().size()) - 1; // all but the list
    delete page;
    QApplication::processEvents();
    run.rss = rssMb();
    Q_UNUSED(app);
    return run;
}

} // namespace bench_catalogue

int main(int argc, char** argv)
{
    using namespace bench_catalogue;
    testsupport::TempDir home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    const int count = bench_support::intArgument(app.arguments(), QStringLiteral("--titles"), 10000);

    catalogue_test::Fixture f;
    f.signIn(7);
    QJsonArray titles;
    for (int i = 0; i < count; ++i) {
        QJsonObject t = catalogue_test::title(i + 1, QStringLiteral("Тайтл номер %1 с длинным названием").arg(i + 1));
        t[QStringLiteral("fullImageLink")] = f.backend().url(QStringLiteral("/poster/%1.jpg").arg(i + 1)).toString();
        t[QStringLiteral("kind")] = 1 + i % 3;
        titles.append(t);
    }
    f.backend().setAnswer("ListAnime", testsupport::FakeAnswer::json(catalogue_test::json(titles)));
    f.backend().setFallbackHandler([](const testsupport::RecordedRequest& r) {
        const QString path = QString::fromUtf8(r.rawTarget);
        const int id = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        return testsupport::FakeAnswer::withStatus(200, poster(id)).withHeader("Content-Type", "image/jpeg");
    });

    std::printf("titles: %d\n", count);
    std::printf("%-22s %9s %10s %9s %8s %8s %8s %8s %8s %7s %9s\n", "run", "answer", "1st-screen", "posters",
                "frames", "p50", "p95", "p99", "widgets", "RSS", "fetches");
    for (const auto& [label, size, grid] : {std::tuple{QStringLiteral("grid 1280x720"), QSize(1280, 720), true},
                                            std::tuple{QStringLiteral("rows 400x800"), QSize(400, 800), false}}) {
        for (const bool warm : {false, true}) {
            if (!warm) {
                // A new loader over an empty disk cache (it makes its folder again).
                const QString dir = ImageLoader::instance().cacheDir();
                ImageLoader::shutdown();
                QDir(dir).removeRecursively();
            }
            ImageLoader::instance().clearMemoryCache();
            const Run r = runOnce(app, f, label + (warm ? QStringLiteral(" warm") : QStringLiteral(" cold")), size, grid);
            std::printf("%-22s %7.1fms %8.1fms %7.1fms %8zu %6.2fms %6.2fms %6.2fms %8d %5.0fMB %9d\n",
                        qPrintable(r.name), r.answerMs, r.firstScreenfulMs, r.postersMs, r.frames.count, r.frames.p50,
                        r.frames.p95, r.frames.p99, r.widgets, r.rss, r.pictureRequests);
        }
    }
    std::printf("frame interval: %lld ms\n", static_cast<long long>(FrameTicker::frameIntervalMs()));
    ImageLoader::shutdown();
    return 0;
}
