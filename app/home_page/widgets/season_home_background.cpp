#include "home_page/widgets/season_home_background.h"

#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "components/animation/kit_animation.h"
#include "components/smooth_scroll/scroll_controller.h"
#include "home_page/widgets/particle_background.h"
#include "season_list_page/models/season_model.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

namespace season_home_background_detail {
constexpr double kBlurSigma = 22;
constexpr int kBlurScale = 4; // the ribbon is blurred at a quarter of its size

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
    cachedSize_ = QSize();
}

void SeasonHomeBackgroundPainter::rebuild(const QSize& size, qreal dpr)
{
    cachedSize_ = size;
    cachedDpr_ = dpr;
    const double W = size.width();
    const double H = size.height();
    const double B = bandHeight(H);
    const auto layer = [&](const QSize& s) {
        QPixmap pm(s * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        return pm;
    };
    // Glow: a tilted ellipse around c, drawn into a layer of the page's size.
    glow_ = layer(size);
    {
        QPainter p(&glow_);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(0.12 * W, 0.2 * B);
        const double R = 0.55 * W;
        QRadialGradient g(QPointF(0, 0), R);
        g.setColorAt(0, shb_d::withAlpha(season_, alphaOf(0.24)));
        g.setColorAt(0.45, shb_d::withAlpha(season_, alphaOf(0.07)));
        g.setColorAt(1, shb_d::withAlpha(season_, 0));
        p.translate(c);
        p.rotate(-0.42 * 180 / M_PI);
        p.scale(1.55, 0.62);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 0), R, R);
    }
    // Ribbon: filled with its gradient at a quarter of the size, blurred, then scaled up.
    {
        const QSize small(std::max(1, int(W / shb_d::kBlurScale)), std::max(1, int(H / shb_d::kBlurScale)));
        QImage img(small, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / shb_d::kBlurScale, 1.0 / shb_d::kBlurScale);
        QPainterPath path;
        path.moveTo(-0.08 * W, 0.48 * B);
        path.cubicTo(0.2 * W, 0.27 * B, 0.52 * W, 0.64 * B, 1.08 * W, 0.32 * B);
        path.lineTo(1.08 * W, 0.54 * B);
        path.cubicTo(0.58 * W, 0.82 * B, 0.22 * W, 0.48 * B, -0.08 * W, 0.72 * B);
        path.closeSubpath();
        QLinearGradient g(QPointF(0, 0.36 * B), QPointF(W, 0.56 * B));
        g.setColorAt(0, shb_d::withAlpha(season_, 0));
        g.setColorAt(0.25, shb_d::withAlpha(season_, alphaOf(0.1)));
        g.setColorAt(0.72, shb_d::withAlpha(deep_, alphaOf(0.13)));
        g.setColorAt(1, shb_d::withAlpha(deep_, 0));
        p.fillPath(path, g);
        p.end();
        shb_d::boxBlur(img, shb_d::kBlurSigma / shb_d::kBlurScale);
        ribbon_ = layer(size);
        QPainter q(&ribbon_);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.drawImage(QRectF(0, 0, W, H), img);
    }
    // Fade into the page and side shading.
    shading_ = layer(size);
    {
        QPainter p(&shading_);
        QLinearGradient v(QPointF(0, 0), QPointF(0, B));
        v.setColorAt(0, shb_d::withAlpha(background_, alphaOf(0.04)));
        v.setColorAt(0.72, shb_d::withAlpha(background_, alphaOf(0.26)));
        v.setColorAt(1, shb_d::withAlpha(background_, 255));
        p.fillRect(QRectF(0, 0, W, B), v);
        QLinearGradient h(QPointF(0, 0), QPointF(W, 0));
        h.setColorAt(0, shb_d::withAlpha(background_, alphaOf(0.78)));
        h.setColorAt(0.42, shb_d::withAlpha(background_, 0));
        h.setColorAt(1, shb_d::withAlpha(background_, alphaOf(0.7)));
        p.fillRect(QRectF(0, 0, W, H), h);
    }
}

void SeasonHomeBackgroundPainter::paint(QPainter& p, const QSize& size, double scrollOffset, double pulse)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (size != cachedSize_ || dpr != cachedDpr_)
        rebuild(size, dpr);
    const double B = bandHeight(size.height());
    const double par = parallax(scrollOffset, B);
    p.fillRect(QRect(QPoint(0, 0), size), background_);
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.drawPixmap(QPointF(0, par + bob(pulse)), glow_);
    p.restore();
    p.drawPixmap(QPointF(0, par), ribbon_);
    p.drawPixmap(QPointF(0, 0), shading_);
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

void SeasonHomeBackground::paintEvent(QPaintEvent*)
{
    const SeasonModel& season = Seasons::currentSeason();
    painter_.setColors(MyTheme::current().backgroundColor, season.color, season.secondColor);
    QPainter p(this);
    if (!painter_.isReadyFor(size(), devicePixelRatioF()) && !layersRequested_) {
        // Nothing heavy before the first frame: the page background now, the glow and the
        // blurred ribbon on the next turn of the event loop.
        layersRequested_ = true;
        p.fillRect(rect(), MyTheme::current().backgroundColor);
        QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
        return;
    }
    layersRequested_ = false;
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
}

void SeasonHomeBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

bool SeasonHomeBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
                                      || event->type() == QEvent::Hide))
        updateTicking();
    return QWidget::eventFilter(watched, event);
}
