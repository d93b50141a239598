#include "admin_page/widgets/admin_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "components/animation/kit_animation.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/image_loader.h"

namespace admin_avatar_detail {

constexpr int kFadeMs = 300;
constexpr double kRadius = 12;

bool isBuiltIn(const QString& reference)
{
    bool ok = false;
    const int id = reference.toInt(&ok);
    return ok && id >= 0 && id <= 10 && reference == QString::number(id);
}

} // namespace admin_avatar_detail

AdminAvatar::Source AdminAvatar::sourceOf(const QString& imageUrl)
{
    if (admin_avatar_detail::isBuiltIn(imageUrl))
        return Source::BuiltIn;
    const QUrl url(imageUrl);
    if (imageUrl.size() >= 3 && url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty())
        return Source::Network;
    return Source::Dead;
}

QImage AdminAvatar::deadPicture(int size)
{
    const QImage asset(QStringLiteral(":/images/velmora_dead.png"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Without the bundled picture (a stripped build): a grey face with crossed-out eyes.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x3A, 0x3A, 0x40));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB8), size / 20.0, Qt::SolidLine, Qt::RoundCap));
    const double s = size;
    for (double cx : {s * 0.33, s * 0.67}) {
        p.drawLine(QPointF(cx - s * 0.08, s * 0.35), QPointF(cx + s * 0.08, s * 0.51));
        p.drawLine(QPointF(cx + s * 0.08, s * 0.35), QPointF(cx - s * 0.08, s * 0.51));
    }
    p.drawLine(QPointF(s * 0.35, s * 0.72), QPointF(s * 0.65, s * 0.72));
    return image;
}

AdminAvatar::AdminAvatar(const QString& imageUrl, QWidget* parent) : QWidget(parent), source_(sourceOf(imageUrl))
{
    setFixedSize(kSize, kSize);
    switch (source_) {
    case Source::BuiltIn:
        picture_ = BuiltInPictures::avatar(imageUrl, kSize * 2);
        break;
    case Source::Dead:
        picture_ = deadPicture(kSize * 2);
        break;
    case Source::Network: {
        fade_ = new KitAnimationController(admin_avatar_detail::kFadeMs, this);
        connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        QPointer<AdminAvatar> self(this);
        ImageLoader::instance().load(QUrl(imageUrl), kSize * 2, this, [self](const QImage& image) {
            if (!self)
                return;
            if (image.isNull()) {
                self->failed_ = true;
                self->picture_ = deadPicture(kSize * 2);
                self->fade_->setValue(1);
            } else {
                self->picture_ = image;
                KitMotion::animateWhileVisible(self->fade_, self, 1, admin_avatar_detail::kFadeMs);
            }
            self->update();
        });
        break;
    }
    }
}

void AdminAvatar::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), admin_avatar_detail::kRadius, admin_avatar_detail::kRadius);
    p.setClipPath(clip);
    if (fade_)
        p.setOpacity(fade_->value());
    // Cover the square: crop the picture's longer side.
    const QSizeF src = picture_.size();
    const double side = std::min(src.width(), src.height());
    const QRectF from((src.width() - side) / 2, (src.height() - side) / 2, side, side);
    p.drawImage(QRectF(rect()), picture_, from);
}
