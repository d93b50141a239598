// Home screen paint benchmark.
//   bench_home_paint [frames per size, default 300]   (offscreen unless QT_QPA_PLATFORM is set)
// 1. Paint ms per frame of the season backdrop plus a full particle band (8 drifting icons) at
//    1280 × 720 and 1920 × 1080, into an image the size of the window: median and minimum of the
//    frames after one warm-up frame (which builds the cached glow, ribbon and shading).
// 2. CPU while the home screen idles: the real HomePage (empty rows, no network) shown in a
//    1280 × 720 window for 5 s of its own frame ticks; process CPU time over wall time.
// A checksum of the painted pixels keeps the work alive.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "home_page/screens/home_page.h"
#include "home_page/widgets/particle_background.h"
#include "home_page/widgets/season_home_background.h"
#include "season_list_page/models/season_model.h"
#include "utils/my_theme.h"
#include "utils/secure_storage.h"
#include "utils/shared_prefs.h"

namespace bench_home_paint_detail {
constexpr int kDefaultFrames = 300;
constexpr int kIdleMs = 5000;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

quint64 paintFrames(const QSize& size, int frames, std::vector<double>& ms)
{
    const SeasonModel& season = Seasons::currentSeason();
    SeasonHomeBackgroundPainter painter;
    painter.setColors(MyTheme::current().backgroundColor, season.color, season.secondColor);
    ParticleField field(8, 0.22, season.decorationIcons, [] { return 0.5; });
    const int band = SeasonHomeBackground::particleBandHeight(size.height());
    field.setSize(size.width(), band);
    field.spawn(8);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    quint64 checksum = 0;
    for (int i = 0; i <= frames; ++i) {
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        painter.paint(p, size, i * 3.0, double(i % 960) / 960.0);
        field.tick(i * 16);
        const double f = field.phase();
        for (const ParticleModel& m : field.particles()) {
            const int whole = std::max(1, int(m.sizeAt(f)));
            p.save();
            p.setOpacity(m.opacityAt(f));
            p.translate(m.position(f));
            p.drawPixmap(QPointF(0, 0), ParticleBackground::glyph(m.icon, whole, season.color, 1.0));
            p.restore();
        }
        p.end();
        if (i > 0)
            ms.push_back(t.nsecsElapsed() / 1e6);
        checksum += image.pixel((i * 37) % size.width(), (i * 17) % size.height());
    }
    return checksum;
}
} // namespace bench_home_paint_detail

int main(int argc, char** argv)
{
    using namespace bench_home_paint_detail;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultFrames;
    quint64 checksum = 0;
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        std::vector<double> ms;
        checksum += paintFrames(size, frames, ms);
        std::printf("backdrop_particles_%dx%d_ms_per_frame median %.3f min %.3f (%zu frames)\n", size.width(), size.height(),
                    median(ms), *std::min_element(ms.begin(), ms.end()), ms.size());
    }

    // Idle: the real page with no network (no API host), empty rows.
    QTemporaryDir dir;
    SharedPrefs::setInstance(std::make_unique<SharedPrefs>(SecureStorage::instance(), dir.path()));
    QMainWindow window;
    window.setCentralWidget(new HomePage);
    window.resize(1280, 720);
    window.show();
    QElapsedTimer wall;
    double cpu0 = 0;
    QTimer::singleShot(1000, &app, [&] {
        cpu0 = cpuSeconds();
        wall.start();
        QTimer::singleShot(kIdleMs, &app, [&] {
            const double cpu = cpuSeconds() - cpu0;
            std::printf("home_idle_cpu_percent %.1f (%.2f s CPU over %.2f s)\n", 100.0 * cpu / (wall.elapsed() / 1000.0), cpu,
                        wall.elapsed() / 1000.0);
            QCoreApplication::quit();
        });
    });
    app.exec();
    std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}
