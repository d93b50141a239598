/*
 * Chooses a picture for an avatar reference, rounds its corners and paints it. The constructor
 * sorts the reference with sourceOf: built-in and dead pictures come at once from a process-wide
 * cache through showShared, while a network picture arrives later in a callback and fades in.
 * paintEvent turns picture_ into rounded_ when needed and then just draws it. A non-empty
 * sharedKey_ marks a picture whose rounded form is shared too, so whoever changes picture_ must
 * also clear rounded_.
 */
#include "admin_page/widgets/admin_avatar.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "components/animation/kit_animation.h"
#include "user_profile_page/widgets/profile_image.h"
#include "utils/image_loader.h"

namespace admin_avatar_detail {

constexpr int kFadeMs = 300;
constexpr double kRadius = 12;

// Comparing with the number written back admits only the plain spelling: "7" passes, while "07"
// and "+7" parse as 7 but are refused. Each built-in picture thus has a single cache key.
bool isBuiltIn(const QString& reference)
{
    bool ok = false;
    const int id = reference.toInt(&ok);
    return ok && id >= 0 && id <= 10 && reference == QString::number(id);
}

// Pictures shared by every avatar that shows them (built-in and dead ones: a long list shows the
// same eleven again and again), by reference, and their rounded forms by reference and pixel ratio.
struct SharedPictures {
    QHash<QString, QImage> sources;
    // Keys join the reference and the ratio, such as "3|1.5" or "dead|2".
    QHash<QString, QImage> rounded;
};

SharedPictures& shared()
{
    static SharedPictures pictures;
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Runs when the application object is destroyed, so the images are released then rather
        // than during static destruction. The flag keeps the routine from being added on each
        // call.
        qAddPostRoutine([] {
            shared().sources.clear();
            shared().rounded.clear();
        });
    }
    return pictures;
}

// `source` cropped to a square, scaled to the avatar's size at `dpr` and cut to its rounded corners.
QImage roundedPicture(const QImage& source, qreal dpr)
{
    // Device pixels, rounded up so that a fractional ratio never leaves the picture short: 80 at
    // ratio 1.5 gives 120.
    const int side = int(std::ceil(AdminAvatar::kSize * dpr));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units, so the box and the radius below need no
    // scaling.
    out.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised pixels, and the corners outside the clip are never painted.
    out.fill(Qt::transparent);
    if (source.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, AdminAvatar::kSize, AdminAvatar::kSize);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.setClipPath(clip);
    // Cover the square: crop the picture's longer side.
    const QSizeF src = source.size();
    const double crop = std::min(src.width(), src.height());
    // Takes the centred square: a 300 × 200 source has crop 200 and is read from x = 50, y = 0.
    p.drawImage(box, source, QRectF((src.width() - crop) / 2, (src.height() - crop) / 2, crop, crop));
    return out;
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
    // Each eye is a cross with arms of 8 % of the size around its centre. At size 160 the centres
    // lie at x = 52.8 and 107.2, and both crosses span y = 56 to 81.6.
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
    case Source::Dead:
        showShared(source_ == Source::BuiltIn ? imageUrl : QString());
        break;
    case Source::Network: {
        fade_ = new KitAnimationController(admin_avatar_detail::kFadeMs, this);
        connect(fade_, &KitAnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        // The picture may arrive after the avatar is gone; the guarded pointer turns the callback
        // into a no-op then.
        QPointer<AdminAvatar> self(this);
        ImageLoader::instance().load(QUrl(imageUrl), kSize * 2, this, [self](const QImage& image) {
            if (!self)
                return;
            // Drops any rounded form of the earlier picture; paintEvent would otherwise go on
            // drawing it.
            self->rounded_ = QImage();
            if (image.isNull()) {
                self->failed_ = true;
                self->showShared(QString());
                // Opacity follows fade_, so the dead picture is made fully visible at once,
                // without a fade. source_ stays Network; only failed_ records the change.
                self->fade_->setValue(1);
            } else {
                // sharedKey_ is still empty here, so the rounded form stays with this widget and
                // does not fill the shared cache.
                self->picture_ = image;
                KitMotion::animateWhileVisible(self->fade_, self, 1, admin_avatar_detail::kFadeMs);
            }
            self->update();
        });
        break;
    }
    }
}

void AdminAvatar::showShared(const QString& builtIn)
{
    auto& sources = admin_avatar_detail::shared().sources;
    // "dead" cannot clash with a built-in key, since those are all numbers.
    sharedKey_ = builtIn.isEmpty() ? QStringLiteral("dead") : builtIn;
    auto it = sources.constFind(sharedKey_);
    if (it == sources.constEnd())
        it = sources.insert(sharedKey_, builtIn.isEmpty() ? deadPicture(kSize * 2) : BuiltInPictures::avatar(builtIn, kSize * 2));
    // QImage shares its pixels implicitly, so each avatar holds a reference and not a copy of the
    // 160-pixel picture.
    picture_ = *it;
    rounded_ = QImage();
}

void AdminAvatar::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    // The rounded picture is made once per pixel ratio (shared for built-in and dead pictures), so
    // that a frame only copies it.
    const qreal dpr = devicePixelRatioF();
    // The ratio changes when the window moves to another screen; the picture is then rounded
    // afresh for it.
    if (rounded_.isNull() || rounded_.devicePixelRatio() != dpr) {
        if (!sharedKey_.isEmpty()) {
            auto& rounded = admin_avatar_detail::shared().rounded;
            const QString key = sharedKey_ + QLatin1Char('|') + QString::number(dpr);
            auto it = rounded.constFind(key);
            if (it == rounded.constEnd())
                it = rounded.insert(key, admin_avatar_detail::roundedPicture(picture_, dpr));
            rounded_ = *it;
        } else {
            rounded_ = admin_avatar_detail::roundedPicture(picture_, dpr);
        }
    }
    QPainter p(this);
    // Built-in and dead references have no controller and paint at full opacity.
    if (fade_)
        p.setOpacity(fade_->value());
    p.drawImage(QPointF(0, 0), rounded_);
}
