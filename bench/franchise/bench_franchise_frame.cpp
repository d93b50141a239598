// Frame benchmark of the franchise graph view (target: p99 ≤ 16 ms): the 500-title graph made in
// code (the layout keeps its links), with cards, in a 1280 × 720 view, painted into an image frame
// after frame through a scripted session on a manual clock:
//   pan    a slow drag across the plane, one frame per mouse move;
//   wheel  wheel notches at the cursor a frame apart, out to the far zoom and back in;
//   fling  a fast drag released mid-move, frames until the fling has decayed;
//   flight the flight back to the current title (480 ms), one frame per ticker frame.
// Each frame is the view's own paint (projection, globe, routes, cards) into a QImage. The first
// frame (every card seen then is rendered into its cached pictures) is reported apart; the rest
// give p50, p99 and the maximum per phase and overall. Between two frames the pending events are
// processed, untimed, as the event loop would between two frames on screen: the view's idle card
// rendering runs there (one slice of it per frame, fewer than a real loop would give it).
//   bench_franchise_frame [rounds]    (default 3 rounds of the whole session)
// With VELMORA_BENCH_FRAMES set to a folder, every 10th frame is also saved there as
// frame_<n>.png (outside the timing), to compare pictures between two builds. With VELMORA_BENCH_LOG
// set to a file, every frame's time and the view's phase times are written there as CSV; the
// slowest frames are always printed with their phases.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "anime_description_page/franchise/layout/franchise_plane_layout.h"
#include "anime_description_page/franchise/widgets/franchise_graph_view.h"
#include "bench_franchise_graphs.h"
#include "components/animation/kit_animation.h"
#include "utils/app_theme.h"
#include "utils/clock.h"

namespace bench_franchise_frame_detail {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// One timed frame: where it came from and what the view spent where.
struct Frame {
    const char* session = "";
    int index = 0;
    double ms = 0;
    double zoom = 0;
    FranchiseGraphView::FrameCost cost;
};

struct Bench {
    FranchiseGraphView* view = nullptr;
    ManualClock* clock = nullptr;
    QImage frame{QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied};
    std::vector<double>* sink = nullptr;
    const char* session = "first";
    std::vector<Frame> log;
    long checksum = 0;
    QString framesDir = qEnvironmentVariable("VELMORA_BENCH_FRAMES");
    int painted = 0;

    // One frame: the view's paint into the image, timed.
    void paint()
    {
        QElapsedTimer t;
        t.start();
        frame.fill(Qt::transparent);
        view->render(&frame);
        sink->push_back(double(t.nsecsElapsed()) / 1e6);
        log.push_back(Frame{session, int(sink->size()) - 1, sink->back(), view->zoom(), view->lastFrameCost()});
        checksum += frame.pixel(kWidth / 2, kHeight / 2) & 0xFF;
        if (!framesDir.isEmpty() && painted % 10 == 0)
            frame.save(QStringLiteral("%1/frame_%2.png").arg(framesDir).arg(painted, 4, 10, QLatin1Char('0')));
        ++painted;
        // What the event loop does before the next frame (the view renders cards ahead while idle).
        QCoreApplication::processEvents();
    }
    void tick()
    {
        clock->advance(FrameTicker::frameIntervalMs());
        paint();
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // A notch a frame after the last one (a fast spin of the wheel).
    void wheel(QPointF at, int angleY)
    {
        clock->advance(FrameTicker::frameIntervalMs());
        QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
        paint();
    }
};

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t frames = 0;
};

Figures figuresOf(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size() - 1) + 0.5))]; };
    f.p50 = at(0.5);
    f.p99 = at(0.99);
    f.max = ms.back();
    f.frames = ms.size();
    return f;
}

void print(const char* name, const Figures& f)
{
    std::printf("%-8s %5zu frames   p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n", name, f.frames, f.p50, f.p99, f.max);
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// The slowest frames with the view's own phase times: what makes the p99.
void printSlowest(std::vector<Frame> frames, std::size_t count)
{
    std::sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.ms > b.ms; });
    std::printf("slowest frames (ms: project globe links trees cards, strokes of links and trees; cards drawn/rendered/scaled, routes, strips, dashes)\n");
    for (std::size_t i = 0; i < std::min(count, frames.size()); ++i) {
        const Frame& f = frames[i];
        const FranchiseGraphView::FrameCost& c = f.cost;
        std::printf("  %-6s #%-4d zoom %4.2f  %6.2f ms = %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f   %3d/%2d/%2d  %3d %3d %4d\n", f.session,
                    f.index, f.zoom, f.ms, ms(c.projectNs), ms(c.globeNs), ms(c.linksNs), ms(c.treesNs), ms(c.cardsNs), ms(c.strokeNs),
                    c.cardsDrawn, c.cardsRendered, c.picturesScaled, c.routesStroked, c.stripsStroked, c.dashesStroked);
    }
}

// Every frame as a line of comma-separated figures, for a closer look.
void writeLog(const std::vector<Frame>& frames, const QString& path)
{
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!out) {
        std::printf("cannot write %s\n", qPrintable(path));
        return;
    }
    std::fprintf(out, "session,index,zoom,ms,project,globe,links,trees,cards,strokes,drawn,rendered,scaled,routes,strips,dashes\n");
    for (const Frame& f : frames) {
        const FranchiseGraphView::FrameCost& c = f.cost;
        std::fprintf(out, "%s,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d,%d,%d\n", f.session, f.index, f.zoom, f.ms,
                     ms(c.projectNs), ms(c.globeNs), ms(c.linksNs), ms(c.treesNs), ms(c.cardsNs), ms(c.strokeNs),
                     c.cardsDrawn, c.cardsRendered, c.picturesScaled, c.routesStroked, c.stripsStroked, c.dashesStroked);
    }
    std::fclose(out);
}

} // namespace bench_franchise_frame_detail
using namespace bench_franchise_frame_detail;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::defaultTheme().apply();
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    ManualClock clock;
    Clock::setInstance(&clock);
    const FranchiseGraph graph = bench_franchise_graphs::graph500();
    auto layout = std::make_shared<const FranchisePlaneLayout>(
        buildFranchisePlaneLayout(graph, graph.links, franchiseVisibleIds(graph, {})));

    auto view = std::make_unique<FranchiseGraphView>(nullptr, 1.0, [](const FranchiseNode&) {});
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kWidth, kHeight);
    view->setPlaneLayout(layout);
    view->show();
    // Frames are painted by the bench alone: the view's own update requests would paint it a second
    // time, untimed, inside the event processing between frames.
    view->setUpdatesEnabled(false);

    std::vector<double> first, pan, wheel, fling, flight;
    Bench b;
    b.view = view.get();
    b.clock = &clock;
    b.sink = &first;
    b.paint();

    const QPointF mid(kWidth / 2.0, kHeight / 2.0);
    for (int round = 0; round < rounds; ++round) {
        // A slow drag: 120 moves of 6 px, 16 ms apart (no fling on release).
        b.sink = &pan;
        b.session = "pan";
        QPointF at = mid + QPointF(300, 120);
        b.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < 120; ++i) {
            clock.advance(16);
            at += QPointF(-6, i < 60 ? -2 : 2);
            b.mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            b.paint();
        }
        clock.advance(200);
        b.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        // Wheel: 12 notches out, 18 in, 6 out, at a point off the centre.
        b.sink = &wheel;
        b.session = "wheel";
        const QPointF cursor = mid + QPointF(-180, 90);
        for (int i = 0; i < 12; ++i)
            b.wheel(cursor, -120);
        for (int i = 0; i < 18; ++i)
            b.wheel(cursor, 120);
        for (int i = 0; i < 6; ++i)
            b.wheel(cursor, -120);
        // A fast drag released while moving, then frames until the fling stops.
        b.sink = &fling;
        b.session = "fling";
        at = mid;
        b.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < 8; ++i) {
            clock.advance(16);
            at += QPointF(25, 12);
            b.mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            b.paint();
        }
        b.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        for (int i = 0; i < 600 && view->isTicking(); ++i)
            b.tick();
        // The flight home.
        b.sink = &flight;
        b.session = "flight";
        view->recenter();
        for (int i = 0; i < 120 && view->isTicking(); ++i)
            b.tick();
    }

    std::vector<double> all;
    for (const auto* v : {&pan, &wheel, &fling, &flight})
        all.insert(all.end(), v->begin(), v->end());
    std::printf("500 titles, %d placed, %d routes, view %d x %d, %d rounds\n", int(layout->nodes.size()),
                int(view->routes().size()), kWidth, kHeight, rounds);
    std::printf("first    %6.2f ms (renders the cards in view)\n", first.front());
    print("pan", figuresOf(pan));
    print("wheel", figuresOf(wheel));
    print("fling", figuresOf(fling));
    print("flight", figuresOf(flight));
    print("all", figuresOf(all));
    std::printf("target: p99 <= 16 ms   checksum %ld\n", b.checksum);
    printSlowest(b.log, 12);
    if (const QString path = qEnvironmentVariable("VELMORA_BENCH_LOG"); !path.isEmpty())
        writeLog(b.log, path);
    view.reset();
    Clock::setInstance(nullptr);
    return 0;
}
