#include "user_profile_page/widgets/profile_image.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <cmath>

#include "utils/image_loader.h"
#include "utils/my_theme.h"
#include "utils/size_extensions.h"

namespace profile_image_detail {

// The hue of our own drawing of built-in avatar `n`.
QColor avatarColor(int n)
{
    return QColor::fromHsv((n * 33) % 360, 150, 200);
}

QImage drawnAvatar(int n, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, avatarColor(n).lighter(120));
    g.setColorAt(1, avatarColor(n).darker(160));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawEllipse(QPointF(size / 2.0, size * 0.39), size * 0.19, size * 0.19);
    p.drawEllipse(QPointF(size / 2.0, size * 0.98), size * 0.33, size * 0.28);
    return img;
}

} // namespace profile_image_detail

using namespace profile_image_detail;

namespace BuiltInPictures {

bool isDefaultAvatar(const std::optional<QString>& reference)
{
    if (!reference)
        return true;
    bool ok = false;
    const int n = reference->toInt(&ok);
    return ok && n >= 0 && n <= 10 && QString::number(n) == *reference;
}

QImage avatar(const QString& id, int size)
{
    const QString key = isDefaultAvatar(id) ? id : QStringLiteral("0");
    QImage asset(QStringLiteral(":/images/") + key + QStringLiteral(".jpg"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return drawnAvatar(key.toInt(), size);
}

QImage quilloryLogo(int size)
{
    QImage asset(QStringLiteral(":/images/quillory_logo.png"));
    if (!asset.isNull())
        return asset.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0x70, 0x43));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QPainterPath book;
    book.moveTo(size * 0.28, size * 0.24);
    book.lineTo(size * 0.72, size * 0.24);
    book.lineTo(size * 0.72, size * 0.78);
    book.lineTo(size * 0.5, size * 0.64);
    book.lineTo(size * 0.28, size * 0.78);
    book.closeSubpath();
    p.fillPath(book, Qt::white);
    return img;
}

} // namespace BuiltInPictures

void paintCrown(QPainter& p, qreal W, qreal H, qreal b, qreal d, qreal r)
{
    const qreal c = W / 2, e = (W - b * W) / 2, D = d * H, T = D / 2.5, S = W / (2 * b + 2), k = 0.25 * r + 0.25;
    const qreal M = T + (D - T) * 0.25, Q = D - (D - T) / 2 + ((D - T) / 2) * 1.25 * r;
    const qreal V = (c - S) / 2, P = D / 2 + 1.25 * r * (D / 2), X = (W - c - S) * k;
    QPainterPath path;
    path.moveTo(e, H);
    path.quadTo(c, H + H / 8, W - e, H);
    path.lineTo(W, T);
    path.lineTo(W - S * k, M);
    path.quadTo(W - S / 2 + (S / 2) * r, Q, W - S, D);
    path.quadTo(c + V - V * r, P, c + X, D / 4);
    path.lineTo(c, 0);
    path.lineTo(c - X, D / 4);
    path.quadTo(V + V * r + S, P, S, D);
    path.quadTo(S / 2 - (S / 2) * r, Q, S * k, M);
    path.lineTo(0, T);
    path.closeSubpath();
    p.fillPath(path.translated(0, 1), QColor(0, 0, 0, 0x5A));
    QLinearGradient g(W / 2, H, W / 2, 0);
    QColor base(0xFF, 0xCD, 0x00);
    QColor a = base, z = base;
    a.setAlphaF(0.2);
    z.setAlphaF(0.5);
    g.setColorAt(0, a);
    g.setColorAt(1, z);
    p.fillPath(path, g);
    QColor stroke(0xFF, 0xE6, 0x00);
    stroke.setAlphaF(0.75);
    p.setPen(QPen(stroke, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

ProfileImage::ProfileImage(std::optional<QString> imageUrl, qreal size, std::optional<qreal> ringWidth,
                           std::optional<UserRank> rank, QList<double> crown, QWidget* parent)
    : QWidget(parent), imageUrl_(std::move(imageUrl)), size_(size), ring_(ringWidth.value_or(kDefaultRingWidth)),
      rank_(std::move(rank)), crown_(std::move(crown))
{
    setFixedSize(int(size_), int(size_));
    if (isDefault()) {
        picture_ = BuiltInPictures::avatar(imageUrl_.value_or(QStringLiteral("0")), int(size_));
        return;
    }
    const QUrl url(*imageUrl_);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return; // only network pictures are loaded
    QPointer<ProfileImage> self = this;
    ImageLoader::instance().load(url, int(size_ * 2), this, [self](const QImage& image) {
        if (self && !image.isNull()) {
            self->picture_ = image;
            self->update();
        }
    });
}

bool ProfileImage::hasTwoColourRing() const
{
    return rank_ && rank_->firstColor && rank_->secondColor;
}

void ProfileImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer(0, 0, size_, size_);
    if (hasTwoColourRing()) {
        QLinearGradient g(outer.topLeft(), outer.bottomRight());
        g.setColorAt(0, *rank_->firstColor);
        g.setColorAt(1, *rank_->secondColor);
        p.setBrush(g);
    } else {
        p.setBrush(QColor(0xBD, 0xBD, 0xBD));
    }
    p.setPen(Qt::NoPen);
    p.drawEllipse(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF inner = outer.adjusted(ring_, ring_, -ring_, -ring_);
    p.setBrush(MyTheme::current().cardColor);
    p.drawEllipse(inner);
    if (!picture_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        p.save();
        p.setClipPath(clip);
        const QImage scaled = picture_.scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                              Qt::SmoothTransformation);
        p.drawImage(inner.center() - QPointF(scaled.width() / 2.0, scaled.height() / 2.0), scaled);
        p.restore();
    }
    // The crown leans over the upper-left rim (a widget paints only inside its own box).
    if (crown_.size() == 5) {
        const qreal box = size_ / 3;
        p.save();
        p.translate(size_ / 8 - 2 + box / 2, box / 2);
        p.rotate(-20);
        const qreal w = crown_[1] * box, h = crown_[0] * box;
        p.translate(-w / 2, box / 2 - h);
        paintCrown(p, w, h, crown_[2], crown_[3], crown_[4]);
        p.restore();
    }
}

// ---- tiles --------------------------------------------------------------------------------------

namespace profile_image_detail {

void paintTile(QPainter& p, const QRectF& r, bool selected, bool small, std::optional<qreal> dividerX)
{
    const MyTheme& t = MyTheme::current();
    QColor border = t.bodyTextStyle.color;
    border.setAlphaF(0.2);
    if (selected) {
        border = t.accentColor;
        border.setAlphaF(0.5);
    }
    QColor fill = t.backgroundColor;
    fill.setAlphaF(0.6);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1.5));
    p.setBrush(small ? QBrush(Qt::NoBrush) : QBrush(fill));
    p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    if (dividerX) {
        p.setPen(QPen(border, 1.5));
        p.drawLine(QPointF(*dividerX, r.top()), QPointF(*dividerX, r.bottom()));
    }
}

} // namespace profile_image_detail

ProfileIconButton::ProfileIconButton(QString icon, std::function<void()> onTap, QString label,
                                     std::optional<QString> value, bool selected, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), label_(std::move(label)), value_(std::move(value)),
      onTap_(std::move(onTap)), selected_(selected)
{
    setMinimumHeight(58 + 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
}

void ProfileIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF tile(0, 0, width(), 58);
    const bool small = SizeExtensions::isSm(qreal(window()->width()));
    QFont valueFont = font();
    valueFont.setPixelSize(17);
    const qreal valueW = value_ ? qMax<qreal>(56, QFontMetricsF(valueFont).horizontalAdvance(*value_) + 24) : 0;
    std::optional<qreal> divider;
    if (value_)
        divider = tile.right() - valueW;
    paintTile(p, tile, selected_, small, divider);
    const MyTheme& t = MyTheme::current();
    p.setPen(selected_ ? t.accentColor : t.foregroundColor);
    QFont f = font();
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 58, 58), Qt::AlignCenter, icon_);
    f.setPixelSize(17);
    p.setFont(f);
    p.setPen(t.bodyTextStyle.color);
    p.drawText(QRectF(78, 0, tile.width() - 78 - valueW, 58), Qt::AlignVCenter | Qt::AlignLeft, label_);
    if (value_) {
        p.setFont(valueFont);
        p.setPen(t.secondaryTextStyle.color);
        p.drawText(QRectF(*divider, 0, valueW, 58), Qt::AlignCenter, *value_);
    }
}

void ProfileIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap_ && event->position().y() < 58)
        onTap_();
}

ProfileIconWidgetButton::ProfileIconWidgetButton(QWidget* icon, std::function<void()> onTap, QWidget* label,
                                                 QWidget* value, std::optional<QString> badge, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), badge_(std::move(badge)), value_(value)
{
    setFixedHeight(58);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 0, 0);
    if (icon)
        row->addWidget(icon);
    row->addSpacing(16);
    if (label)
        row->addWidget(label, 1);
    if (value) {
        value->setMinimumWidth(56);
        row->addWidget(value);
    }
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
}

void ProfileIconWidgetButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    std::optional<qreal> divider;
    if (value_)
        divider = value_->geometry().left() - 1;
    paintTile(p, QRectF(rect()), false, SizeExtensions::isSm(qreal(window()->width())), divider);
    if (badge_) {
        const MyTheme& t = MyTheme::current();
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        const qreal w = QFontMetricsF(f).horizontalAdvance(*badge_) + 8;
        const QRectF r(width() - w, 0, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentColor);
        p.drawRoundedRect(r, 5, 5);
        p.setPen(t.backgroundColor);
        p.drawText(r, Qt::AlignCenter, *badge_);
    }
}

void ProfileIconWidgetButton::mouseReleaseEvent(QMouseEvent*)
{
    if (onTap_)
        onTap_();
}
