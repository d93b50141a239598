#include "anime_description_page/widgets/player/player_state_icon.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

PlayerStateIcon::PlayerStateIcon(Glyph glyph, QString stateKey, double size, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)), key_(std::move(stateKey)), size_(size), color_(std::move(color)),
      animation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_->setDuration(kSwitchMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        previous_ = nullptr;
        update();
    });
}

void PlayerStateIcon::setIcon(Glyph glyph, QString stateKey)
{
    if (stateKey == key_) {
        glyph_ = std::move(glyph);
        update();
        return;
    }
    previous_ = glyph_;
    glyph_ = std::move(glyph);
    key_ = std::move(stateKey);
    progress_ = 0.0;
    animation_->stop();
    animation_->start();
    update();
}

void PlayerStateIcon::setIconSize(double size)
{
    size_ = size;
    updateGeometry();
    update();
}

void PlayerStateIcon::setColor(QColor color)
{
    color_ = std::move(color);
    update();
}

QSize PlayerStateIcon::sizeHint() const
{
    const int s = int(std::ceil(size_));
    return {s, s};
}

void PlayerStateIcon::paintGlyph(QPainter& p, const Glyph& glyph, double t) const
{
    if (!glyph || t <= 0.0)
        return;
    const QPointF centre = QRectF(rect()).center();
    p.save();
    p.setOpacity(t);
    p.translate(centre.x() + (1.0 - t) * kSlideShare * size_, centre.y());
    p.rotate((1.0 - t) * kTurns * 360.0);
    glyph(p, QRectF(-size_ / 2, -size_ / 2, size_, size_), color_);
    p.restore();
}

void PlayerStateIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (progress_ >= 1.0 || !previous_) {
        paintGlyph(p, glyph_, 1.0);
        return;
    }
    paintGlyph(p, previous_, QEasingCurve(QEasingCurve::InCubic).valueForProgress(1.0 - progress_));
    paintGlyph(p, glyph_, QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress_));
}
