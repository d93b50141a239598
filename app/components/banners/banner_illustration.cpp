/*
 * Paints a fixed-size picture from a list of layers, each a rounded rectangle, a text or an icon.
 * For each layer the paint event first works out a size, then has the layer placed in the box, and
 * finally draws it in an opaque mix of the theme's two colours. Since list order is paint order, a
 * later layer hides what it covers.
 */
#include "components/banners/banner_illustration.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "components/animation/kit_animation.h"
#include "utils/my_theme.h"

BannerIllustration::BannerIllustration(const QSizeF& box, QList<IllustrationLayer> layers, QWidget* parent)
    : QWidget(parent), box_(box), layers_(std::move(layers))
{
    // Fractional box sizes are rounded up, so the widget is never smaller than the box that layers
    // are placed in.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor BannerIllustration::tint(double share)
{
    const MyTheme& theme = MyTheme::current();
    return KitColors::over(theme.foregroundColor, share, theme.backgroundColor);
}

QSize BannerIllustration::sizeHint() const
{
    return QSize(int(std::ceil(box_.width())), int(std::ceil(box_.height())));
}

// Each axis is settled on its own: left wins over right, top over bottom, and an axis with neither
// is centred. A 50 wide layer with right = 70 in a 185 wide box starts at 185 - 70 - 50 = 65.
QRectF BannerIllustration::layerRect(const IllustrationLayer& l, const QSizeF& s) const
{
    double x = (box_.width() - s.width()) / 2;
    double y = (box_.height() - s.height()) / 2;
    if (l.left)
        x = *l.left;
    else if (l.right)
        x = box_.width() - *l.right - s.width();
    if (l.top)
        y = *l.top;
    else if (l.bottom)
        y = box_.height() - *l.bottom - s.height();
    return QRectF(QPointF(x, y), s);
}

void BannerIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const IllustrationLayer& l : layers_) {
        const QColor c = tint(l.tint);
        QSizeF s(l.size, l.size);
        if (!l.roundedRect.isEmpty())
            s = l.roundedRect;
        QFont font;
        if (!l.text.isEmpty()) {
            ThemeTextStyle style = MyTheme::current().bodyTextStyle;
            style.size = l.size;
            style.weight = l.weight;
            font = style.font();
            const QFontMetricsF m(font);
            s = QSizeF(m.horizontalAdvance(l.text), m.height());
        }
        const QRectF r = layerRect(l, s);
        p.save();
        // Moving the origin to the layer's centre and back makes it turn in place instead of
        // around the widget's corner.
        if (l.rotation != 0) {
            p.translate(r.center());
            p.rotate(l.rotation * 180 / std::numbers::pi);
            p.translate(-r.center());
        }
        if (!l.roundedRect.isEmpty()) {
            QPainterPath path;
            path.addRoundedRect(r, l.cornerRadius, l.cornerRadius);
            p.fillPath(path, c);
        } else if (!l.text.isEmpty()) {
            p.setFont(font);
            p.setPen(c);
            p.drawText(r, Qt::AlignCenter, l.text);
        } else {
            AppIcons::paint(p, r, l.icon, c);
        }
        p.restore();
    }
}
