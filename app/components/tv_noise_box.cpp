#include "components/tv_noise_box.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

TvNoiseBox::TvNoiseBox(bool active, QWidget* parent)
    : QWidget(parent), active_(active), random_(QRandomGenerator::securelySeeded())
{
    setFixedSize(kWidth, kHeight);
    if (active_)
        start();
}

TvNoiseBox::~TvNoiseBox()
{
    stop();
}

void TvNoiseBox::setActive(bool active)
{
    active_ = active;
    if (active_ && !running_)
        start();
    else if (!active_ && running_)
        stop();
}

void TvNoiseBox::start()
{
    if (running_)
        return;
    running_ = true;
    scheduleTick();
}

void TvNoiseBox::stop()
{
    running_ = false;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void TvNoiseBox::scheduleTick()
{
    timer_ = Clock::instance().schedule(kTickMs, this, [this] {
        if (!running_)
            return;
        tick();
        scheduleTick();
    });
}

QImage TvNoiseBox::noiseFrame(int w, int h, QRandomGenerator& random)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar grey = uchar(32 + random.bounded(192));
            row[x * 4 + 0] = grey;
            row[x * 4 + 1] = grey;
            row[x * 4 + 2] = grey;
            row[x * 4 + 3] = 255;
        }
    }
    return img;
}

void TvNoiseBox::tick()
{
    const int w = std::max(8, int(std::lround(kWidth / 8.0)));
    const int h = std::max(8, int(std::lround(kHeight / 8.0)));
    gridW_ = w;
    gridH_ = h;
    intensity_ = random_.generateDouble();
    image_ = noiseFrame(w, h, random_);
    ++frames_;
    update();
}

void TvNoiseBox::paintEvent(QPaintEvent*)
{
    const double i = intensity_;
    QPainter p(this);
    const QRectF box(rect());
    // Content: noise (hard-edged blocks), scanlines, vignette, flicker.
    p.fillRect(box, Qt::black);
    if (!image_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(box, image_);
    }
    QColor scan(0, 0, 0);
    scan.setAlphaF(0.08 + 0.04 * i);
    for (int y = 0; y < height(); y += 2)
        p.fillRect(QRectF(0, y, width(), 1), scan);
    const double radius = 1.2 * std::min(width(), height());
    QRadialGradient vignette(box.center(), radius);
    QColor edge(0, 0, 0);
    edge.setAlphaF(0.15 + 0.1 * i);
    vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, edge);
    p.fillRect(box, vignette);
    QColor flicker(255, 255, 255);
    flicker.setAlphaF(std::clamp(0.02 * i, 0.0, 1.0));
    p.fillRect(box, flicker);
    // Frame: a 1-pixel border.
    QColor border(255, 255, 255);
    border.setAlphaF(0.1 + 0.08 * i);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}
