// Title page benchmark over the loopback fake backend, with the recording player and comment
// stand-ins, on the real clock:
//  - push → placeholder frame: from creating the page to the end of its first synchronous paint
//    (the loading page);
//  - push → loaded frame: from creating the page to the end of the first paint of the loaded page
//    (the description answer travels over loopback HTTPS);
//  - wheel scrolling on the loaded page at 1280 × 720 (medium) and 1600 × 900 (large): 400 steps
//    of 40 px down and back; for each step the time from moving the scroll position to the end of
//    a synchronous repaint of the window. Target: p99 within 16 ms.
// Usage: bench_title_page [--rounds N]   (QT_QPA_PLATFORM=offscreen by default through scripts/bench)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "anime_description_page/screens/anime_description_page.h"
#include "anime_description_page/widgets/description_layout.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "support/test_env.h"
#include "title_page/title_page_fixture.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"

namespace bench_title_page {

struct Stats {
    size_t count = 0;
    double mean = 0, p50 = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.count = v.size();
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    s.p50 = at(0.5);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

QByteArray longTitle()
{
    QJsonArray genres;
    for (int i = 0; i < 8; ++i)
        genres.append(QJsonObject{{QStringLiteral("genreId"), i}, {QStringLiteral("name"), QStringLiteral("g%1").arg(i)},
                                  {QStringLiteral("russName"), QStringLiteral("Жанр %1").arg(i)}});
    QJsonArray related;
    for (int id = 10; id < 16; ++id)
        related.append(title_page_test::shortTitle(id));
    return title_page_test::description(
        5, {{QStringLiteral("genres"), genres},
            {QStringLiteral("related"), related},
            {QStringLiteral("description"), QString(QStringLiteral("Длинное описание тайтла для прокрутки. ")).repeated(120)}});
}

void scrollRun(title_page_test::Fixture& fx, QSize size, const char* label)
{
    Q_UNUSED(fx);
    AnimeDescriptionPage::Inputs in;
    in.animeId = 5;
    AnimeDescriptionPage page(in);
    page.resize(size);
    page.show();
    testsupport::waitUntil([&] { return page.content() == AnimeDescriptionPage::Content::loaded; }, 10000);
    QCoreApplication::processEvents();
    ScrollPosition* position = page.scrollController()->position();
    const double end = position ? position->maxScrollExtent() : 0.0;
    std::vector<double> frames;
    QElapsedTimer t;
    int direction = 40;
    for (int i = 0; position && i < 400; ++i) {
        if (position->pixels() >= end)
            direction = -40;
        else if (position->pixels() <= 0)
            direction = 40;
        t.start();
        position->jumpTo(std::clamp(position->pixels() + direction, 0.0, end));
        page.repaint();
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    const Stats s = stats(frames);
    std::printf("%s wheel-scroll frames: %zu (range %d px), mean %.2f ms, p50 %.2f ms, p99 %.2f ms, max %.2f ms — %s\n",
                label, s.count, int(end), s.mean, s.p50, s.p99, s.max, s.p99 <= 16.0 ? "within 16 ms" : "OVER 16 ms");
}

} // namespace bench_title_page

using namespace bench_title_page;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    title_page_test::Fixture fx;
    fx.answer(QStringLiteral("GetDescription"), longTitle());
    fx.answer(QStringLiteral("Similar"), "[]");

    std::vector<double> placeholder, loaded;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        AnimeDescriptionPage::Inputs in;
        in.animeId = 5;
        auto* page = new AnimeDescriptionPage(in);
        page->resize(1280, 720);
        page->show();
        page->repaint();
        placeholder.push_back(double(t.nsecsElapsed()) / 1e6);
        testsupport::waitUntil([&] { return page->content() == AnimeDescriptionPage::Content::loaded; }, 10000);
        page->repaint();
        loaded.push_back(double(t.nsecsElapsed()) / 1e6);
        delete page;
        QCoreApplication::processEvents();
    }
    const Stats p = stats(placeholder);
    const Stats l = stats(loaded);
    std::printf("push -> placeholder frame: %zu rounds, mean %.2f ms, p50 %.2f ms, max %.2f ms\n", p.count, p.mean, p.p50, p.max);
    std::printf("push -> loaded frame:      %zu rounds, mean %.2f ms, p50 %.2f ms, max %.2f ms\n", l.count, l.mean, l.p50, l.max);
    scrollRun(fx, QSize(1280, 720), "medium 1280x720");
    scrollRun(fx, QSize(1600, 900), "large 1600x900");
    return 0;
}
