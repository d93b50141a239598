/*
 * Each Clock tick picks a random intensity, makes a new noise image and restarts a short
 * animation. The picture content uses the new intensity at once, while border and shadow read the
 * eased value, and every animation step repaints both widgets. The shadow is a sibling in the
 * box's parent, so box events must keep its place, stacking and visibility in step, and the box
 * deletes it explicitly. Stopping cancels the timer but leaves the image in place.
 */
#include "components/tv_noise_box.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <map>

#include "components/animation/kit_animation.h"
#include "components/blur/kit_blur.h"

namespace tv_noise_box_detail {

// Room around the box for the widest shadow (blur radius 16, spread 1).
constexpr int kShadowMargin = 36;

// The box's shadow: black, spread 1, blur radius 10 + 6 i, opacity 0.3 + 0.2 i. The blurred shape
// is made once per whole blur radius and kept; only its opacity changes from frame to frame.
class TvNoiseShadow : public QWidget {
public:
    // Being a child of the box's parent, the shadow can outlive the box, hence the guarded pointer
    // and the null check when painting. It also overlaps neighbours, so it lets mouse events
    // through.
    explicit TvNoiseShadow(TvNoiseBox* box, QWidget* parent) : QWidget(parent), box_(box)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!box_)
            return;
        const double i = box_->frameIntensity();
        // Intensity 0.5 gives radius 13 and opacity 0.4. Rounding to whole radii keeps the cache
        // to the seven values from 10 to 16 for intensities between 0 and 1.
        const int radius = int(std::lround(10 + 6 * i));
        QPainter p(this);
        p.setOpacity(std::clamp(0.3 + 0.2 * i, 0.0, 1.0));
        p.drawImage(QPointF(0, 0), shape(radius));
    }

private:
    // The key holds only the radius, which relies on the shadow's size staying constant, as the
    // box's fixed size ensures. References into the map stay valid when more entries are added.
    const QImage& shape(int radius)
    {
        auto it = cache_.find(radius);
        if (it != cache_.end())
            return it->second;
        QImage img(size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            // The extra pixel on each side is the spread: a 154 × 102 rectangle is blurred.
            p.fillRect(QRectF(kShadowMargin - 1, kShadowMargin - 1, TvNoiseBox::kWidth + 2, TvNoiseBox::kHeight + 2),
                       Qt::black);
        }
        // A blur radius r is a Gaussian of standard deviation r × 0.57735 + 0.5.
        return cache_.emplace(radius, KitBlur::gaussian(img, radius * 0.57735 + 0.5)).first->second;
    }

    QPointer<TvNoiseBox> box_;
    std::map<int, QImage> cache_;
};

} // namespace tv_noise_box_detail

TvNoiseBox::TvNoiseBox(bool active, QWidget* parent)
    : QWidget(parent), active_(active), random_(QRandomGenerator::securelySeeded())
{
    setFixedSize(kWidth, kHeight);
    frameAnim_ = new KitAnimationController(120, this, 1.0);
    connect(frameAnim_, &KitAnimationController::valueChanged, this, [this] {
        update();
        if (shadow_)
            shadow_->update();
    });
    attachShadow();
    if (active_)
        start();
}

TvNoiseBox::~TvNoiseBox()
{
    stop();
    // The parent may have deleted the shadow already; the QPointer is then null and the delete
    // does nothing.
    delete shadow_.data();
}

double TvNoiseBox::frameIntensity() const
{
    // Halfway through the eased change from 0.2 to 0.8 this gives 0.5. Before the first tick both
    // ends are 0, so the result is 0.
    return frameFrom_ + (frameTo_ - frameFrom_) * KitCurves::easeInOut(frameAnim_->value());
}

void TvNoiseBox::attachShadow()
{
    // The old shadow sits in the previous parent and cannot follow by itself. Without a new parent
    // the box simply has none.
    delete shadow_.data();
    if (!parentWidget())
        return;
    shadow_ = new tv_noise_box_detail::TvNoiseShadow(this, parentWidget());
    placeShadow();
}

void TvNoiseBox::placeShadow()
{
    if (!shadow_)
        return;
    using tv_noise_box_detail::kShadowMargin;
    // A box at (50, 50) gets a shadow widget at (14, 14) of 224 × 172 pixels, which matches the
    // margin used when the shape is drawn.
    shadow_->setGeometry(geometry().adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
    shadow_->stackUnder(this);
    // Visibility is taken relative to the parent, so a hidden ancestor does not count as the box
    // being hidden.
    shadow_->setVisible(isVisibleTo(parentWidget()));
}

bool TvNoiseBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        attachShadow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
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
    // The first noise frame comes one tick interval after the start, not immediately.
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
    // Each callback arms the next one after its own tick, so the chain ends as soon as running_ is
    // false.
    timer_ = Clock::instance().schedule(kTickMs, this, [this] {
        if (!running_)
            return;
        tick();
        scheduleTick();
    });
}

QImage TvNoiseBox::noiseFrame(int w, int h, QRandomGenerator& random)
{
    // This format stores the bytes in the order R, G, B, A on every platform, so they can be
    // written by index.
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // bounded(192) yields 0 to 191, which gives greys from 32 to 223.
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
    // 152 / 8 is 19, and 100 / 8 = 12.5 rounds to 13, so both stay above the minimum of 8.
    const int w = std::max(8, int(std::lround(kWidth / 8.0)));
    const int h = std::max(8, int(std::lround(kHeight / 8.0)));
    gridW_ = w;
    gridH_ = h;
    intensity_ = random_.generateDouble();
    // The frame moves from what it shows now to the new intensity over 120 ms.
    frameFrom_ = frameIntensity();
    // The starting value above had to be read before this line changes the target. Ticks come
    // every 100 ms and the change takes 120 ms, so a tick usually interrupts it; starting from the
    // shown value avoids a jump.
    frameTo_ = intensity_;
    frameAnim_->setValue(0);
    frameAnim_->animateTo(1.0, 120);
    image_ = noiseFrame(w, h, random_);
    ++frames_;
    update();
}

void TvNoiseBox::paintEvent(QPaintEvent*)
{
    const double i = intensity_;
    QPainter p(this);
    // Frame: black fill and a 1-pixel white border; the content sits inside the border.
    p.fillRect(rect(), Qt::black);
    QColor border(255, 255, 255);
    border.setAlphaF(std::clamp(0.1 + 0.08 * frameIntensity(), 0.0, 1.0));
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel pen on the outermost pixel ring.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setClipRect(box);
    // Content: noise (hard-edged blocks), scanlines, vignette, flicker.
    if (!image_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The 19 × 13 image is stretched over 150 × 98 pixels, so a block is about 7.9 × 7.5
        // pixels.
        p.drawImage(box, image_);
    }
    QColor scan(0, 0, 0);
    scan.setAlphaF(0.08 + 0.04 * i);
    // Every second row is darkened, 49 of the 98.
    for (int y = 0; y < int(box.height()); y += 2)
        p.fillRect(QRectF(box.left(), box.top() + y, box.width(), 1), scan);
    // The radius is 1.2 × 98 = 117.6, and the gradient stays clear up to 0.6 of it, about 70.6
    // pixels. Only the left and right ends, up to 75 pixels from the centre and further in the
    // corners, get darker.
    const double radius = 1.2 * std::min(box.width(), box.height());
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
}
