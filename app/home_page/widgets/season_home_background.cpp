#include "home_page/widgets/season_home_background.h"

#include <QEvent>
#include <QFuture>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "home_page/widgets/particle_background.h"
#include "season_list_page/models/season_model.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace season_home_background_detail {
constexpr double kBlurSigma = 22;
constexpr int kBlurScale = 4; // the ribbon is blurred at a quarter of its size
constexpr double kGlowStretchX = 1.55;
constexpr double kGlowStretchY = 0.62;
constexpr double kEdgeMarginPx = 3; // beyond a shape's edge: antialiasing and curve approximation

QColor withAlpha(const QColor& c, int alpha)
{
    QColor out = c;
    out.setAlpha(alpha);
    return out;
}

// Three box blurs approximate a Gaussian of `sigma` (in the image's pixels).
void boxBlur(QImage& img, double sigma)
{
    const int radius = std::max(1, int(std::lround(sigma * std::sqrt(12.0 / 3 + 1) / 2)));
    QImage tmp = img;
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int w = img.width();
            const int h = img.height();
            const int lines = dir == 0 ? h : w;
            const int len = dir == 0 ? w : h;
            for (int l = 0; l < lines; ++l) {
                int acc[4] = {0, 0, 0, 0};
                const auto px = [&](int i) -> QRgb* {
                    const int x = dir == 0 ? i : l;
                    const int y = dir == 0 ? l : i;
                    return reinterpret_cast<QRgb*>(img.scanLine(y)) + x;
                };
                const auto out = [&](int i) -> QRgb* {
                    const int x = dir == 0 ? i : l;
                    const int y = dir == 0 ? l : i;
                    return reinterpret_cast<QRgb*>(tmp.scanLine(y)) + x;
                };
                for (int i = -radius; i <= radius; ++i) {
                    const QRgb c = *px(std::clamp(i, 0, len - 1));
                    acc[0] += qAlpha(c), acc[1] += qRed(c), acc[2] += qGreen(c), acc[3] += qBlue(c);
                }
                const int n = 2 * radius + 1;
                for (int i = 0; i < len; ++i) {
                    *out(i) = qRgba(acc[1] / n, acc[2] / n, acc[3] / n, acc[0] / n);
                    const QRgb add = *px(std::min(i + radius + 1, len - 1));
                    const QRgb sub = *px(std::max(i - radius, 0));
                    acc[0] += qAlpha(add) - qAlpha(sub);
                    acc[1] += qRed(add) - qRed(sub);
                    acc[2] += qGreen(add) - qGreen(sub);
                    acc[3] += qBlue(add) - qBlue(sub);
                }
            }
            std::swap(img, tmp);
        }
    }
}

// A transparent layer as wide and as high as the backdrop, cut at `columns` × `rows` device pixels:
// what is drawn into it lands on the same pixels as in the whole layer, whatever falls beyond is
// left out.
QImage layer(const SeasonHomeBackgroundPainter::Key& key, int columns, int rows)
{
    const QSize whole = key.size * key.dpr;
    QImage img(std::clamp(columns, 1, whole.width()), std::clamp(rows, 1, whole.height()),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(key.dpr);
    img.fill(Qt::transparent);
    return img;
}

// Glow: a tilted ellipse around c. Its layer ends at the ellipse's bounding box (with a margin for
// the edge's antialiasing and the curve's approximation).
QImage drawGlow(const SeasonHomeBackgroundPainter::Key& key)
{
    using P = SeasonHomeBackgroundPainter;
    const double W = key.size.width();
    const double B = P::bandHeight(key.size.height());
    const QPointF c(0.12 * W, 0.2 * B);
    const double R = 0.55 * W;
    const double angle = -0.42;
    const double halfWidth = R * std::hypot(kGlowStretchX * std::cos(angle), kGlowStretchY * std::sin(angle));
    const double halfHeight = R * std::hypot(kGlowStretchX * std::sin(angle), kGlowStretchY * std::cos(angle));
    const double margin = kEdgeMarginPx + 0.01 * R;
    QImage img = layer(key, int(std::ceil((c.x() + halfWidth + margin) * key.dpr)),
                       int(std::ceil((c.y() + halfHeight + margin) * key.dpr)));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(0, 0), R);
    g.setColorAt(0, withAlpha(key.season, P::alphaOf(0.24)));
    g.setColorAt(0.45, withAlpha(key.season, P::alphaOf(0.07)));
    g.setColorAt(1, withAlpha(key.season, 0));
    p.translate(c);
    p.rotate(angle * 180 / M_PI);
    p.scale(kGlowStretchX, kGlowStretchY);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), R, R);
    return img;
}

// Ribbon: filled with its gradient at a quarter of the size, blurred, then scaled up. Its layer
// ends below the last row of the small picture that shows anything (with the scaling's margin), and
// only its rows that show are kept.
QList<PaintedBand> drawRibbon(const SeasonHomeBackgroundPainter::Key& key)
{
    using P = SeasonHomeBackgroundPainter;
    const double W = key.size.width();
    const double H = key.size.height();
    const double B = P::bandHeight(H);
    const QSize small(std::max(1, int(W / kBlurScale)), std::max(1, int(H / kBlurScale)));
    QImage img(small, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.0 / kBlurScale, 1.0 / kBlurScale);
    QPainterPath path;
    path.moveTo(-0.08 * W, 0.48 * B);
    path.cubicTo(0.2 * W, 0.27 * B, 0.52 * W, 0.64 * B, 1.08 * W, 0.32 * B);
    path.lineTo(1.08 * W, 0.54 * B);
    path.cubicTo(0.58 * W, 0.82 * B, 0.22 * W, 0.48 * B, -0.08 * W, 0.72 * B);
    path.closeSubpath();
    QLinearGradient g(QPointF(0, 0.36 * B), QPointF(W, 0.56 * B));
    g.setColorAt(0, withAlpha(key.season, 0));
    g.setColorAt(0.25, withAlpha(key.season, P::alphaOf(0.1)));
    g.setColorAt(0.72, withAlpha(key.deep, P::alphaOf(0.13)));
    g.setColorAt(1, withAlpha(key.deep, 0));
    p.fillPath(path, g);
    p.end();
    boxBlur(img, kBlurSigma / kBlurScale);
    int lastRow = img.height() - 1;
    while (lastRow >= 0) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(lastRow));
        if (std::any_of(row, row + img.width(), [](QRgb px) { return px != 0; }))
            break;
        --lastRow;
    }
    if (lastRow < 0)
        return {};
    const double scaleY = H / img.height();
    QImage ribbon = layer(key, int(std::ceil(W * key.dpr)),
                          int(std::ceil(((lastRow + 2) * scaleY + kEdgeMarginPx) * key.dpr)));
    QPainter q(&ribbon);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    q.drawImage(QRectF(0, 0, W, H), img);
    q.end();
    return paintedBands(ribbon);
}

// Fade into the page and side shading. Below the fade (from the first row it does not touch) every
// row is the side shading alone: the layer keeps that row once, and it is repeated down to the
// bottom.
QImage drawShading(const SeasonHomeBackgroundPainter::Key& key)
{
    using P = SeasonHomeBackgroundPainter;
    const double W = key.size.width();
    const double H = key.size.height();
    const double B = P::bandHeight(H);
    QImage img = layer(key, int(std::ceil(W * key.dpr)), int(std::ceil(B * key.dpr)) + 1);
    QPainter p(&img);
    QLinearGradient v(QPointF(0, 0), QPointF(0, B));
    v.setColorAt(0, withAlpha(key.background, P::alphaOf(0.04)));
    v.setColorAt(0.72, withAlpha(key.background, P::alphaOf(0.26)));
    v.setColorAt(1, withAlpha(key.background, 255));
    p.fillRect(QRectF(0, 0, W, B), v);
    QLinearGradient h(QPointF(0, 0), QPointF(W, 0));
    h.setColorAt(0, withAlpha(key.background, P::alphaOf(0.78)));
    h.setColorAt(0.42, withAlpha(key.background, 0));
    h.setColorAt(1, withAlpha(key.background, P::alphaOf(0.7)));
    p.fillRect(QRectF(0, 0, W, H), h);
    return img;
}
} // namespace season_home_background_detail

namespace shb_d = season_home_background_detail;

double SeasonHomeBackgroundPainter::bandHeight(double height)
{
    return std::clamp(0.78 * height, 560.0, 860.0);
}

double SeasonHomeBackgroundPainter::parallax(double scrollOffset, double band)
{
    return -0.34 * std::clamp(scrollOffset, 0.0, band);
}

double SeasonHomeBackgroundPainter::bob(double pulse)
{
    const double d = 2 * std::abs(pulse - 0.5);
    return -18 + 36 * KitCurves::easeInOut(d);
}

int SeasonHomeBackgroundPainter::alphaOf(double opacity)
{
    return int(std::floor(opacity * 255 + 0.5));
}

void SeasonHomeBackgroundPainter::setColors(const QColor& background, const QColor& season, const QColor& deep)
{
    if (background == background_ && season == season_ && deep == deep_)
        return;
    background_ = background;
    season_ = season;
    deep_ = deep;
}

SeasonHomeBackgroundPainter::Layers SeasonHomeBackgroundPainter::build(const Key& key)
{
    // The glow and the shading are drawn on pool threads while this one draws the ribbon.
    QFuture<QImage> glow = QtConcurrent::run(&shb_d::drawGlow, key);
    QFuture<QImage> shading = QtConcurrent::run(&shb_d::drawShading, key);
    Layers layers;
    layers.key = key;
    layers.deviceHeight = int(key.size.height() * key.dpr);
    layers.ribbon = shb_d::drawRibbon(key);
    layers.glow = glow.result();
    layers.shading = shading.result();
    return layers;
}

void SeasonHomeBackgroundPainter::paint(QPainter& p, const QSize& size, double scrollOffset, double pulse)
{
    if (size.isEmpty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (!isReadyFor(size, dpr))
        layers_ = build(keyFor(size, dpr));
    const double B = bandHeight(size.height());
    const double par = parallax(scrollOffset, B);
    p.fillRect(QRect(QPoint(0, 0), size), background_);
    if (!layers_.glow.isNull()) {
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.drawImage(QPointF(0, par + bob(pulse)), layers_.glow);
        p.restore();
    }
    drawPaintedBands(p, QPointF(0, par), layers_.ribbon, dpr);
    const QImage& shading = layers_.shading;
    if (shading.isNull())
        return;
    p.drawImage(QPointF(0, 0), shading);
    // The rows below the kept ones repeat its last row.
    const int last = shading.height() - 1;
    const int rest = layers_.deviceHeight - shading.height();
    if (rest > 0)
        p.drawImage(QRectF(0, shading.height() / dpr, shading.width() / dpr, rest / dpr), shading,
                    QRectF(0, last, shading.width(), 1));
}

// ---- SeasonHomeBackground --------------------------------------------------------------------

SeasonHomeBackground::SeasonHomeBackground(ScrollController* pageScroll, QWidget* parent)
    : QWidget(parent), scroll_(pageScroll)
{
    setObjectName(QStringLiteral("SeasonHomeBackground"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const SeasonModel& season = Seasons::currentSeason();
    particles_ = new ParticleBackground(kMaxParticles, kSpawnRate, season.color, season.decorationIcons, this);
    if (scroll_)
        connect(scroll_, &ScrollController::changed, this, qOverload<>(&QWidget::update));
    connect(&build_, &QFutureWatcherBase::finished, this, [this] { takeBuilt(true); });
}

SeasonHomeBackground::~SeasonHomeBackground()
{
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
}

int SeasonHomeBackground::particleBandHeight(double windowHeight)
{
    return int(std::clamp(kParticleBandFactor * windowHeight, double(kParticleBandMin), double(kParticleBandMax)));
}

void SeasonHomeBackground::setWind(double wind)
{
    particles_->setWind(wind);
}

void SeasonHomeBackground::burst()
{
    particles_->spawn(1);
}

void SeasonHomeBackground::updateTicking()
{
    QWidget* window = this->window();
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (window && window != this)
            window->installEventFilter(this);
    }
    const bool shouldTick = isVisible() && window && !window->isMinimized();
    if (shouldTick && !tickerId_) {
        lastTickMs_ = -1; // resuming counts no time
        QPointer<SeasonHomeBackground> self(this);
        tickerId_ = FrameTicker::instance().add([self](qint64) {
            if (!self)
                return;
            const qint64 now = Clock::instance().monotonicMs();
            if (self->lastTickMs_ >= 0)
                self->pulse_ = std::fmod(self->pulse_ + double(now - self->lastTickMs_) / SeasonHomeBackgroundPainter::kPulseMs, 1.0);
            self->lastTickMs_ = now;
            // The glow bobs 36 px in 8 s: a new picture only when it moved by a whole pixel.
            const int bob = int(std::lround(SeasonHomeBackgroundPainter::bob(self->pulse_)));
            if (bob != self->paintedBob_)
                self->update();
        });
    } else if (!shouldTick && tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        tickerId_ = 0;
    }
}

void SeasonHomeBackground::startBuild()
{
    const SeasonModel& season = Seasons::currentSeason();
    painter_.setColors(MyTheme::current().backgroundColor, season.color, season.secondColor);
    const SeasonHomeBackgroundPainter::Key key = painter_.keyFor(size(), devicePixelRatioF());
    if (key.size.isEmpty() || painter_.isReadyFor(key.size, key.dpr) || (building_ && buildKey_ == key))
        return;
    buildKey_ = key;
    building_ = true;
    build_.setFuture(QtConcurrent::run(&SeasonHomeBackgroundPainter::build, key));
}

void SeasonHomeBackground::takeBuilt(bool repaint)
{
    if (!building_ || !build_.isFinished())
        return;
    building_ = false;
    // Layers that came in after the backdrop was hidden (or for an older size) are not kept.
    const bool wanted = isVisible() && buildKey_ == painter_.keyFor(size(), devicePixelRatioF());
    if (wanted)
        painter_.setLayers(build_.result());
    // The watcher lets go of the pictures.
    build_.setFuture(QFuture<SeasonHomeBackgroundPainter::Layers>());
    if (wanted && repaint)
        update();
}

void SeasonHomeBackground::paintEvent(QPaintEvent*)
{
    const SeasonModel& season = Seasons::currentSeason();
    painter_.setColors(MyTheme::current().backgroundColor, season.color, season.secondColor);
    QPainter p(this);
    if (!painter_.isReadyFor(size(), devicePixelRatioF())) {
        if (!firstLayersShown_) {
            // Nothing heavy before the first frame, on the UI thread or beside it: the page
            // background now, the first layers drawn from the next turn of the event loop.
            p.fillRect(rect(), MyTheme::current().backgroundColor);
            QTimer::singleShot(0, this, &SeasonHomeBackground::startBuild);
            return;
        }
        startBuild();
        // Shown again, or a new size: this frame waits for its layers (started when it showed).
        build_.waitForFinished();
        takeBuilt(false);
    }
    firstLayersShown_ = true;
    const double offset = scroll_ && scroll_->hasClients() ? std::max(0.0, scroll_->offset()) : 0.0;
    paintedBob_ = int(std::lround(SeasonHomeBackgroundPainter::bob(pulse_)));
    painter_.paint(p, size(), offset, pulse_);
}

void SeasonHomeBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* w = window();
    particles_->setGeometry(0, 0, width(), particleBandHeight(w ? w->height() : height()));
}

void SeasonHomeBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
    // Shown again: its layers are drawn while the frame is prepared (the first ones wait for the
    // first frame).
    if (firstLayersShown_)
        startBuild();
}

void SeasonHomeBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
    // A hidden backdrop keeps no pictures.
    painter_.drop();
}

bool SeasonHomeBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
                                      || event->type() == QEvent::Hide))
        updateTicking();
    return QWidget::eventFilter(watched, event);
}
