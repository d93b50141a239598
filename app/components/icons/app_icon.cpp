/*
 * Shows one registry icon in a widget fixed to the icon's size. The setters store their value and
 * schedule a repaint, and those that can change the size go through updateSize() first. Painting
 * puts the shadows down before the icon, both taken from AppIcons, and the colour is looked up at
 * that moment.
 */
#include "components/icons/app_icon.h"

#include <QEvent>
#include <QPainter>

#include "components/blur/kit_blur.h"
#include "utils/app_theme.h"

AppIcon::AppIcon(const AppIconData& icon, double size, std::optional<QColor> color, QList<IconShadow> shadows,
                 QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color), shadows_(std::move(shadows))
{
    setAttribute(Qt::WA_TranslucentBackground);
    updateSize();
}

void AppIcon::setIcon(const AppIconData& icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    updateSize();
    update();
}

void AppIcon::setIconSize(double size)
{
    size_ = size;
    updateSize();
    update();
}

void AppIcon::setColor(std::optional<QColor> color)
{
    color_ = color;
    update();
}

void AppIcon::setShadows(QList<IconShadow> shadows)
{
    shadows_ = std::move(shadows);
    update();
}

QColor AppIcon::effectiveColor() const
{
    // With no colour set, the theme is asked on each call, so the icon follows a theme change at
    // its next repaint.
    return color_.value_or(AppTheme::current().components().iconColor);
}

QSize AppIcon::sizeHint() const
{
    if (!icon_.isValid())
        return QSize(0, 0);
    // Rounded up so that a fractional size is not clipped: 18.5 gives a widget of 19, with the
    // icon still drawn 18.5 wide from the top-left corner.
    const int s = int(std::ceil(size_));
    return QSize(s, s);
}

void AppIcon::updateSize()
{
    setFixedSize(sizeHint());
    updateGeometry();
}

void AppIcon::paintEvent(QPaintEvent*)
{
    if (!icon_.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, size_, size_);
    for (const IconShadow& s : shadows_) {
        const qreal dpr = devicePixelRatioF();
        const QPixmap pm = AppIcons::pixmap(icon_, size_, s.color, dpr);
        if (pm.isNull())
            continue;
        const int pad = int(std::ceil(s.blurRadius * 2 * dpr));
        QImage canvas(pm.width() + 2 * pad, pm.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter cp(&canvas);
            cp.drawPixmap(pad, pad, pm);
        }
        canvas = KitBlur::gaussian(canvas, s.blurRadius * dpr / 2.0);
        canvas.setDevicePixelRatio(dpr);
        p.drawImage(box.topLeft() + s.offset - QPointF(pad / dpr, pad / dpr), canvas);
    }
    AppIcons::paint(p, box, icon_, effectiveColor());
}

void AppIcon::changeEvent(QEvent* event)
{
    // The theme colour is not stored here, so a repaint is enough to pick up a new one.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
