// Long-list benchmark: a 10,000-row list of list cards (title, subtitle, icon) in a 1000 × 800
// window, on the real clock.
//  - first screenful: from creating the list to the end of its first synchronous paint;
//  - wheel scrolling: one notch every 60 ms for 4 s (glides chain), then 3 s of notches every
//    450 ms; for every animation frame, the time from the frame's start to the end of a synchronous
//    repaint of the window (layout of the rows, recycling, painting);
//  - widgets: how many row widgets the list made in all.
// Usage: bench_kit_scroll [--rows N]   (QT_QPA_PLATFORM=offscreen by default through scripts/bench)
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/frame_timing.h"
#include "components/animation/kit_animation.h"
#include "components/icons/app_icon.h"
#include "components/item_list_card.h"
#include "components/kit_text.h"
#include "components/smooth_scroll/lazy_list_view.h"
#include "utils/app_fonts.h"
#include "utils/app_theme.h"

namespace bench_kit_scroll {

// One row: a list card with a title, a subtitle and a trailing icon; rebindable.
class Row : public ItemListCard {
public:
    Row(KitText* title, KitText* subtitle, QWidget* content)
        : ItemListCard(content, [] {}, {}, new AppIcon(AppIcons::chevronRight(), 24)), title_(title), subtitle_(subtitle)
    {
    }
    static Row* make(int index)
    {
        const MyTheme& theme = MyTheme::current();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(2);
        auto* title = new KitText(QString(), theme.bodyTextStyle, Qt::AlignLeft, 1);
        auto* subtitle = new KitText(QString(), theme.secondaryTextStyle, Qt::AlignLeft, 1);
        layout->addWidget(title);
        layout->addWidget(subtitle);
        auto* row = new Row(title, subtitle, content);
        row->bind(index);
        return row;
    }
    void bind(int index)
    {
        title_->setText(QStringLiteral("Тайтл номер %1 — длинное название для проверки").arg(index + 1));
        subtitle_->setText(QStringLiteral("%1 эпизодов · %2 год").arg(12 + index % 13).arg(1990 + index % 35));
    }

private:
    KitText* title_;
    KitText* subtitle_;
};

} // namespace bench_kit_scroll

int main(int argc, char** argv)
{
    using namespace bench_kit_scroll;
    QApplication app(argc, argv);
    AppFonts::load();
    AppTheme::defaultTheme().apply();
    const int rows = bench_support::intArgument(app.arguments(), QStringLiteral("--rows"), 10000);

    QWidget window;
    window.resize(1000, 800);
    window.setAutoFillBackground(true);
    window.show();
    QApplication::processEvents();

    QElapsedTimer first;
    first.start();
    SmoothScrollController controller;
    auto* list = new LazyListView(&controller, Qt::Vertical, &window);
    list->setGeometry(window.rect());
    list->setItemExtent(72);
    list->setSpacing(6);
    list->setPadding(QMarginsF(16, 16, 16, 16));
    list->setItemBuilder([](int i) -> QWidget* { return Row::make(i); },
                         [](QWidget* w, int i) {
                             static_cast<Row*>(w)->bind(i);
                             return true;
                         });
    list->setItemCount(rows);
    list->show();
    window.repaint();
    const double firstScreenfulMs = bench_support::msSince(first);
    const int builtAtStart = list->createdWidgetCount();

    const bench_support::FrameTimes frames = bench_support::timeWheelScrolling(list, &window, QPointF(500, 400));
    const double seconds = frames.seconds;

    const bench_support::Stats s = bench_support::stats(frames.wall);
    std::printf("rows: %d\n", rows);
    std::printf("first screenful: %.2f ms (%d row widgets built)\n", firstScreenfulMs, builtAtStart);
    std::printf("wheel scrolling: %zu frames in %.1f s, scrolled to %.0f px\n", s.count, seconds,
                list->position()->pixels());
    std::printf("frame time (layout + repaint): mean %.2f ms, p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                s.mean, s.p50, s.p95, s.p99, s.max);
    std::printf("frame budget at %lld ms per frame: %s\n", static_cast<long long>(FrameTicker::frameIntervalMs()),
                s.p95 <= double(FrameTicker::frameIntervalMs()) ? "met (p95)" : "missed (p95)");
    std::printf("row widgets made in all: %d\n", list->createdWidgetCount());
    return 0;
}
