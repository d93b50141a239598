// The yardstick of the start-up benchmark: a bare Qt Widgets window of the main window's size that
// paints once. Prints what startup_probe.h describes and exits 0. Started by bench_startup.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "startup_probe.h"

class BareWindow : public QWidget {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x20, 0x28));
        if (painted_)
            return;
        painted_ = true;
        startup_probe::printFirstFrame();
        QTimer::singleShot(startup_probe::kIdleMs, qApp, [] {
            startup_probe::printIdleRss();
            QCoreApplication::quit();
        });
    }

private:
    bool painted_ = false;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(BareWindow::kWidth, BareWindow::kHeight);
    window.show();
    return app.exec();
}
