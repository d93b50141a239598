/*
 * Paints a cached backdrop image and a tint over it, beneath a child that fills the widget.
 * Painting just reads what BackdropCache holds, while a palette change gives the tint a new target
 * and the controller requests a repaint as its value moves.
 */
#include "components/blurred_material.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/animation/kit_animation.h"
#include "components/blur/backdrop_cache.h"
#include "utils/my_theme.h"

BlurredMaterial::BlurredMaterial(QWidget* child, std::optional<double> borderRadius, double opacity, double blur,
                                 QWidget* parent)
    : QWidget(parent), child_(child), radius_(borderRadius), opacity_(opacity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    backdrop_ = new BackdropCache(this);
    backdrop_->setSigma(blur);
    // With both ends equal, the tint is the plain background colour until the theme changes it.
    fromColor_ = toColor_ = MyTheme::current().backgroundColor;
    colorAnim_ = new KitAnimationController(200, this, 1.0);
    connect(colorAnim_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

QColor BlurredMaterial::tintColor() const
{
    return KitColors::withOpacity(KitColors::lerp(fromColor_, toColor_, colorAnim_->value()), opacity_);
}

void BlurredMaterial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    if (radius_)
        clip.addRoundedRect(QRectF(rect()), *radius_, *radius_);
    else
        clip.addRect(QRectF(rect()));
    p.setClipPath(clip);
    const QImage& img = backdrop_->image();
    // The image is null until the first grab; the tint is then drawn alone.
    if (!img.isNull())
        p.drawImage(QPointF(0, 0), img);
    p.fillPath(clip, tintColor());
}

void BlurredMaterial::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        const QColor next = MyTheme::current().backgroundColor;
        // Palette changes that leave the background colour as it was do not restart the animation.
        if (next != toColor_) {
            // Starts from the colour shown now, so a change in mid-animation does not jump. This
            // must be worked out before toColor_ and the controller's value are overwritten.
            fromColor_ = KitColors::lerp(fromColor_, toColor_, colorAnim_->value());
            toColor_ = next;
            colorAnim_->setValue(0);
            colorAnim_->animateTo(1.0, 200);
        }
    }
    QWidget::changeEvent(event);
}
