// The floor of the start-up benchmark: a plain Qt Widgets window of velmora2's size with a label
// and a 30-row list. Prints "first_frame_ms <ms since the process started>" once its first frame
// is painted, then stays open until bench_startup ends it. Started by bench_startup.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "startup_probe.h"

class FloorWindow : public QWidget {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;
    static constexpr int kRows = 30;

    FloorWindow()
    {
        setWindowTitle(QStringLiteral("floor"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Список тайтлов"), this));
        auto* list = new QListWidget(this);
        for (int i = 1; i <= kRows; ++i)
            list->addItem(QStringLiteral("Тайтл %1").arg(i));
        layout->addWidget(list);
        resize(kWidth, kHeight);
    }

protected:
    bool event(QEvent* e) override
    {
        const bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, this, [] { startup_probe::printFirstFrame(); });
        }
        return handled;
    }

private:
    bool reported_ = false;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FloorWindow window;
    window.show();
    return app.exec();
}
