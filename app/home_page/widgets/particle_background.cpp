/*
 * Animates small season icons drifting behind other content. The particle field holds the
 * positions and is advanced by a shared frame ticker, which runs only while the widget is visible,
 * has a size and its window is not minimised. Each tick marks the old and new particle areas for
 * repainting, and paintEvent draws each particle from a cached pixmap. Show, hide, resize and
 * window events all lead to updateTicking, the one place that starts or stops the ticker.
 */
#include "home_page/widgets/particle_background.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTransform>
#include <cmath>

#include "components/animation/kit_animation.h"
#include "utils/clock.h"

namespace particle_background_detail {
// The season icons as shapes in a 24 × 24 box.
QPainterPath shape(const QString& icon, bool* stroked)
{
    // Sets stroked for shapes made of open lines, which would have no area to fill; the caller
    // then draws them with a pen instead of a brush.
    QPainterPath p;
    *stroked = false;
    if (icon == QLatin1String("snowflake")) {
        *stroked = true;
        // Three full diameters, 60 degrees apart, make six arms. For i = 1 the line runs from
        // about (17, 20.7) to (7, 3.3).
        for (int i = 0; i < 3; ++i) {
            const double a = M_PI / 3 * i;
            p.moveTo(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
            p.lineTo(12 - 10 * std::cos(a), 12 - 10 * std::sin(a));
        }
    } else if (icon == QLatin1String("snowman")) {
        p.addEllipse(QPointF(12, 7), 4.5, 4.5);
        p.addEllipse(QPointF(12, 17), 6.5, 6.5);
    } else if (icon == QLatin1String("flower")) {
        // Petal centres lie 6 from the middle with a radius of 4.5, so a small opening of radius
        // 1.5 remains there.
        for (int i = 0; i < 5; ++i) {
            const double a = 2 * M_PI / 5 * i;
            p.addEllipse(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)), 4.5, 4.5);
        }
    } else if (icon == QLatin1String("leaf")) {
        p.moveTo(3, 21);
        p.cubicTo(3, 8, 10, 3, 21, 3);
        p.cubicTo(21, 14, 16, 21, 3, 21);
    } else if (icon == QLatin1String("sun")) {
        p.addEllipse(QPointF(12, 12), 5, 5);
        // The dots reach from 7.9 to 11.1 from the centre, clear of the disc of radius 5 and
        // inside the box.
        for (int i = 0; i < 8; ++i) {
            const double a = M_PI / 4 * i;
            p.addEllipse(QPointF(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a)), 1.6, 1.6);
        }
    } else if (icon == QLatin1String("wave")) {
        *stroked = true;
        p.moveTo(2, 14);
        p.cubicTo(6, 6, 10, 6, 12, 12);
        p.cubicTo(14, 18, 18, 18, 22, 10);
    } else if (icon == QLatin1String("umbrella")) {
        p.moveTo(2, 12);
        // Starts at the left end (2, 12), where the path already is; the negative sweep runs
        // clockwise over the top to (22, 12).
        p.arcTo(QRectF(2, 3, 20, 18), 180, -180);
        p.lineTo(2, 12);
        p.addRect(QRectF(11.2, 12, 1.6, 9));
    } else { // maple_leaf and anything else: a five-pointed leaf
        // Ten points, 36 degrees apart, alternate between radius 11 for tips and 4.5 for notches,
        // starting with the top tip at (12, 1).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 4.5 : 11;
            const double a = -M_PI / 2 + M_PI / 5 * i;
            const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
            if (i == 0)
                p.moveTo(pt);
            else
                p.lineTo(pt);
        }
        p.closeSubpath();
    }
    return p;
}

double uniform()
{
    return QRandomGenerator::global()->generateDouble();
}
} // namespace particle_background_detail

namespace pb_d = particle_background_detail;

// Draws an icon once per combination of name, size, colour and pixel ratio. Anything else that
// comes to affect the picture must join the key, or a stale pixmap would be returned.
QPixmap ParticleBackground::glyph(const QString& icon, int size, const QColor& color, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = icon + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name(QColor::HexArgb)
                        + QLatin1Char('/') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // A size of 20 at ratio 2 allocates 40 × 40 device pixels, while drawing stays in logical
    // units, so the scale below maps the 24 unit box onto 20.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    bool stroked = false;
    const QPainterPath path = pb_d::shape(icon, &stroked);
    if (stroked) {
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    p.drawPath(path);
    // Painting must end before the pixmap is copied into the cache.
    p.end();
    cache.insert(key, pm);
    return pm;
}

ParticleBackground::ParticleBackground(int maxParticles, double spawnRate, const QColor& color, const QStringList& icons,
                                       QWidget* parent)
    : QWidget(parent),
      field_(std::make_unique<ParticleField>(maxParticles, spawnRate, icons, &pb_d::uniform)),
      color_(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("ParticleBackground"));
}

// Unregisters the callback, which the ticker would otherwise keep calling for a widget that is
// gone.
ParticleBackground::~ParticleBackground()
{
    if (tickerId_)
        FrameTicker::instance().remove(tickerId_);
}

void ParticleBackground::spawn(int count)
{
    field_->spawn(count);
    if (isVisible())
        update(particleRegion());
}

// Can be called at any time: a tickerId_ of 0 means not registered, so a repeated call with the
// same conditions changes nothing.
void ParticleBackground::updateTicking()
{
    QWidget* window = this->window();
    // Moving to another parent can change the window, so the filter moves from the old one to the
    // new.
    if (window != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        if (window && window != this)
            window->installEventFilter(this);
    }
    const bool shouldTick = isVisible() && window && !window->isMinimized() && width() > 0 && height() > 0;
    if (shouldTick && !tickerId_) {
        // The field hears of the restart before the first tick of the new run reaches it.
        field_->resume();
        QPointer<ParticleBackground> self(this);
        tickerId_ = FrameTicker::instance().add([self](qint64) {
            if (!self)
                return;
            self->field_->tick(Clock::instance().monotonicMs());
            // Only where particles were and are now: the cards over the field are left alone.
            const QRegion now = self->particleRegion();
            const QRegion dirty = now.united(self->lastRegion_);
            self->lastRegion_ = now;
            if (!dirty.isEmpty())
                self->update(dirty);
        });
    } else if (!shouldTick && tickerId_) {
        FrameTicker::instance().remove(tickerId_);
        tickerId_ = 0;
    }
}

// Uses the same phase and position as paintEvent; if the two drifted apart, moving icons would
// leave traces or be cut off.
QRegion ParticleBackground::particleRegion() const
{
    QRegion region;
    const double f = field_->phase();
    for (const ParticleModel& m : field_->particles()) {
        const QPointF pos = m.position(f);
        // The icon turns about its centre: its box fits in a square of side size · √2.
        const double side = std::max(m.size, m.sizeAt(f)) * 1.5 + 4;
        const QPointF centre = pos + QPointF(m.size / 2, m.size / 2);
        region += QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side).toAlignedRect();
    }
    return region;
}

void ParticleBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The field gets its new size before ticking can start.
    field_->setSize(width(), height());
    updateTicking();
}

void ParticleBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void ParticleBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

bool ParticleBackground::eventFilter(QObject* watched, QEvent* event)
{
    // Minimising is reported as a state change of the window, so this child has to watch for it
    // there.
    if (watched == watchedWindow_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show
                                      || event->type() == QEvent::Hide))
        updateTicking();
    return QWidget::eventFilter(watched, event);
}

void ParticleBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double f = field_->phase();
    const qreal dpr = devicePixelRatioF();
    for (const ParticleModel& m : field_->particles()) {
        const double size = m.sizeAt(f);
        // Rounding to whole pixels limits the number of cached pixmaps: 20.4 uses the glyph for
        // 20, stretched slightly when drawn. The minimum of 1 avoids an empty pixmap for a tiny
        // particle.
        const int whole = std::max(1, int(std::lround(size)));
        const QPointF pos = m.position(f);
        p.save();
        p.setOpacity(std::clamp(m.opacityAt(f), 0.0, 1.0));
        // Moves the origin to the particle's centre, turns, then moves back by half its size, so
        // the icon spins in place. The angle is in radians and QPainter wants degrees.
        p.translate(pos + QPointF(m.size / 2, m.size / 2));
        p.rotate(m.angleAt(f) * 180.0 / M_PI);
        p.translate(-m.size / 2, -m.size / 2);
        const QPixmap pm = glyph(m.icon, whole, color_, dpr);
        // The source rectangle counts device pixels, 40 × 40 for size 20 at ratio 2, while the
        // target is in logical units.
        p.drawPixmap(QRectF(0, 0, size, size), pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
        p.restore();
    }
}
