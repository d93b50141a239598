// Paint time of the profile's statistics charts per entrance frame.
//
//     QT_QPA_PLATFORM=offscreen build/dev/bench/profile/bench_profile_charts [runs]
//
// Each run paints the 15 frames of the 250 ms entrance (60 Hz) of the status pie, a ten-genre radar
// and the ten score bars into a 300 × 300 picture at device pixel ratio 2, as the widgets do on
// every tick. Prints the median and the minimum per frame of each chart over the runs; a checksum
// of the pictures keeps the work alive.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "user_profile_page/widgets/charts/profile_stats_charts.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int frames = 15;
    const QList<qint64> counts{412, 96, 31};
    QList<QPair<QString, double>> genres;
    const QStringList names{"Драма", "Комедия", "Меха", "Спорт", "Романтика", "Фэнтези", "Ужасы", "Школа", "Музыка", "Детектив"};
    for (int i = 0; i < names.size(); ++i)
        genres.append({names[i], 1 + (i * 7) % 10});
    const QList<qint64> scores{30, 51, 44, 20, 9, 4, 2, 1, 0, 1};
    QImage img(600, 600, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    quint64 checksum = 0;
    const char* labels[] = {"pie", "radar", "bars"};
    for (int chart = 0; chart < 3; ++chart) {
        std::vector<double> perFrameUs;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            for (int f = 1; f <= frames; ++f) {
                img.fill(Qt::black);
                QPainter p(&img);
                const qreal progress = qreal(f) / frames;
                if (chart == 0)
                    ChartPainters::paintPie(p, QSizeF(280, 280), counts, progress, Qt::white);
                else if (chart == 1)
                    ChartPainters::paintPentagram(p, QSizeF(280, 280), genres, progress, QColor(0xF0AA40), Qt::white);
                else
                    ChartPainters::paintBars(p, QSizeF(280, 280), scores, progress, Qt::white, QColor(0xFFC107),
                                             QColor(0x1E232D), Qt::black);
            }
            perFrameUs.push_back(double(t.nsecsElapsed()) / 1000.0 / frames);
            checksum += img.pixel(300, 300);
        }
        std::sort(perFrameUs.begin(), perFrameUs.end());
        std::printf("%-6s median %8.1f us/frame   min %8.1f us/frame   (%d runs x %d frames)\n", labels[chart],
                    perFrameUs[perFrameUs.size() / 2], perFrameUs.front(), runs, frames);
    }
    std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}
