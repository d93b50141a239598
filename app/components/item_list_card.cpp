#include "components/item_list_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QImage>
#include <QList>
#include <QRegion>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "components/animation/kit_animation.h"
#include "components/gradients/card_bot_gradient.h"
#include "utils/clock.h"
#include "utils/my_theme.h"

ItemListCard::ItemListCard(QWidget* content, std::function<void()> onTap, std::function<void()> onLongPress,
                           QWidget* trailing, const QMargins& margin, bool fixedHeight, QWidget* parent)
    : QWidget(parent), content_(content), trailing_(trailing), onTap_(std::move(onTap)),
      onLongPress_(std::move(onLongPress)), margin_(margin), fixed_(fixedHeight)
{
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin);
    layout->setSpacing(0);
    if (content) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (fixedHeight)
            content->setFixedHeight(kHeight);
        layout->addWidget(content, 1);
    }
    if (trailing)
        layout->addWidget(trailing);
    if (fixedHeight)
        setFixedHeight(kHeight + margin.top() + margin.bottom());
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

namespace item_list_card_detail {

// How far inside the card's edge a pixel is fully covered by the card and untouched by the
// outline (1.5 wide at 0.75 inside, plus its antialiased pixel).
constexpr int kRimWidth = 3;
constexpr int kShadowLayers = 4;
// The pictures of one card look, in painting order: the shadow layers, the gradient, the outline.
constexpr int kFillLayer = kShadowLayers;
constexpr int kOutlineLayer = kShadowLayers + 1;

QPainterPath shadowPath(const QRectF& card, double r, int layer)
{
    const int i = kShadowLayers - layer; // 4 (widest) first
    QPainterPath sp;
    sp.addRoundedRect(card.adjusted(-i * 0.25, 0, i * 0.25, i * 0.5), r, r);
    return sp;
}

QColor shadowColor()
{
    return QColor(0, 0, 0, 14);
}

QColor outlineColor(const MyTheme& theme)
{
    return KitColors::withOpacity(theme.bodyTextStyle.color, 0.2);
}

void paintShadowAndFill(QPainter& p, const QRectF& card, double r)
{
    for (int layer = 0; layer < kShadowLayers; ++layer)
        p.fillPath(shadowPath(card, r, layer), shadowColor());
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    p.fillPath(path, CardBotGradient::gradient(card));
}

void paintOutline(QPainter& p, const QRectF& card, double r, const MyTheme& theme)
{
    p.setPen(QPen(outlineColor(theme), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
}

// One layer alone on a transparent picture. Each pixel then holds the layer's colour times its
// coverage, exactly what painting the layer blends onto what lies below; copying the pictures in
// order over the same background therefore gives the same pixels as painting the layers.
QPixmap paintLayer(const QSize& size, const QRectF& card, double r, int layer, const MyTheme& theme)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (layer < kShadowLayers) {
            p.fillPath(shadowPath(card, r, layer), shadowColor());
        } else if (layer == kFillLayer) {
            QPainterPath path;
            path.addRoundedRect(card, r, r);
            p.fillPath(path, CardBotGradient::gradient(card));
        } else {
            paintOutline(p, card, r, theme);
        }
    }
    return QPixmap::fromImage(std::move(image));
}

// The card's inside that the opaque gradient fully covers, away from the corners and the outline.
QRect innerRect(const QRect& card, int radius)
{
    const int r = std::max(radius, kRimWidth);
    return card.adjusted(r, kRimWidth, -r, -kRimWidth);
}

// The area the layers draw in, less the inside: the bands where the layers are copied.
QList<QRect> rimBands(const QRect& widget, const QRect& inner)
{
    QList<QRect> bands;
    const auto add = [&](const QRect& band) {
        const QRect b = band.intersected(widget);
        if (!b.isEmpty())
            bands << b;
    };
    add(QRect(QPoint(widget.left(), widget.top()), QPoint(widget.right(), inner.top() - 1)));
    add(QRect(QPoint(widget.left(), inner.bottom() + 1), QPoint(widget.right(), widget.bottom())));
    add(QRect(QPoint(widget.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())));
    add(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(widget.right(), inner.bottom())));
    return bands;
}

// Where the gradient only partly covers a pixel: its four rounded corners (the card's straight
// edges stand on whole pixels). A copied gradient differs there from a painted one by a rounding
// step (gradients blend at a higher precision), so the corners are painted.
QRegion cornerRegion(const QRect& card, int radius)
{
    QRegion corners;
    corners += QRect(card.left(), card.top(), radius, radius);
    corners += QRect(card.right() - radius + 1, card.top(), radius, radius);
    corners += QRect(card.left(), card.bottom() - radius + 1, radius, radius);
    corners += QRect(card.right() - radius + 1, card.bottom() - radius + 1, radius, radius);
    return corners;
}

// The card less its inside and its corners, as whole rectangles: where the gradient is copied.
QList<QRect> gradientStrips(const QRect& card, const QRect& inner, int radius)
{
    QList<QRect> strips;
    const auto add = [&](const QRect& strip) {
        if (!strip.isEmpty())
            strips << strip;
    };
    add(QRect(QPoint(inner.left(), card.top()), QPoint(inner.right(), inner.top() - 1)));
    add(QRect(QPoint(inner.left(), inner.bottom() + 1), QPoint(inner.right(), card.bottom())));
    add(QRect(QPoint(card.left(), card.top() + radius), QPoint(inner.left() - 1, card.bottom() - radius)));
    add(QRect(QPoint(inner.right() + 1, card.top() + radius), QPoint(card.right(), card.bottom() - radius)));
    return strips;
}

} // namespace item_list_card_detail

QPixmap ItemListCard::cachedLayer(int layer) const
{
    namespace d = item_list_card_detail;
    // Shared by every card of the same key (a list's rows are all alike): the global picture cache.
    const MyTheme& theme = MyTheme::current();
    const QString key = QStringLiteral("ItemListCard|%1x%2|%3,%4,%5,%6|%7|%8|%9")
                            .arg(width())
                            .arg(height())
                            .arg(margin_.left())
                            .arg(margin_.top())
                            .arg(margin_.right())
                            .arg(margin_.bottom())
                            .arg(theme.listCardGradientStart.rgba())
                            .arg(theme.listCardGradientEnd.rgba())
                            .arg(d::outlineColor(theme).rgba()) +
                        QStringLiteral("|%1|%2").arg(theme.borderRadius).arg(layer);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    picture = d::paintLayer(size(), card, theme.borderRadius, layer, theme);
    QPixmapCache::insert(key, picture);
    return picture;
}

void ItemListCard::paintEvent(QPaintEvent*)
{
    namespace d = item_list_card_detail;
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    const double r = theme.borderRadius;
    // Copies match painting only where pixels map one to one and the gradient is opaque (it then
    // hides what the shadows left inside the card).
    const bool opaque = theme.listCardGradientStart.alpha() == 255 && theme.listCardGradientEnd.alpha() == 255;
    const int cornerSize = std::max(int(std::ceil(r)), d::kRimWidth);
    const QRect inner = d::innerRect(rect().marginsRemoved(margin_), cornerSize);
    const bool copied = opaque && devicePixelRatioF() == 1.0 && inner.isValid() &&
                        inner.height() > 2 * (cornerSize - d::kRimWidth);
    // The bands need only reach as far as the widest shadow (the layers are empty elsewhere).
    const QRect drawn = rect().intersected(d::shadowPath(card, r, 0).boundingRect().toAlignedRect().united(card.toAlignedRect()));
    const QList<QRect> bands = copied ? d::rimBands(drawn, inner) : QList<QRect>();
    if (copied) {
        for (int layer = 0; layer < d::kShadowLayers; ++layer) {
            const QPixmap picture = cachedLayer(layer);
            for (const QRect& band : bands)
                p.drawPixmap(band, picture, band);
        }
        const QRect cardRect = rect().marginsRemoved(margin_);
        const QPixmap fill = cachedLayer(d::kFillLayer);
        p.drawPixmap(inner, fill, inner);
        for (const QRect& strip : d::gradientStrips(cardRect, inner, cornerSize))
            p.drawPixmap(strip, fill, strip);
        p.save();
        p.setClipRegion(d::cornerRegion(cardRect, cornerSize));
        QPainterPath shape;
        shape.addRoundedRect(card, r, r);
        p.fillPath(shape, CardBotGradient::gradient(card));
        p.restore();
    } else {
        d::paintShadowAndFill(p, card, r);
    }
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    if ((hovered_ || pressed_) && (onTap_ || onLongPress_)) {
        // The ripple covers the tappable area only (the part before `trailing`), clipped to the corners.
        QRectF area = card;
        if (trailing_ && trailing_->isVisible())
            area.setRight(std::min(area.right(), double(trailing_->geometry().left())));
        QPainterPath tapArea;
        tapArea.addRect(area);
        p.fillPath(path.intersected(tapArea), KitColors::withOpacity(theme.foregroundColor, pressed_ ? 0.12 : 0.05));
    }
    if (copied) {
        const QPixmap outline = cachedLayer(d::kOutlineLayer);
        for (const QRect& band : bands)
            p.drawPixmap(band, outline, band);
    } else {
        d::paintOutline(p, card, r, theme);
    }
}

bool ItemListCard::inTapArea(const QPointF& at) const
{
    // The tappable area is the part before `trailing`; the trailing widget is not part of it.
    QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    if (trailing_ && trailing_->isVisible())
        area.setRight(std::min(area.right(), double(trailing_->geometry().left())));
    return area.contains(at);
}

void ItemListCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !inTapArea(event->position()) || (!onTap_ && !onLongPress_)) {
        event->ignore();
        return;
    }
    pressed_ = true;
    longPressed_ = false;
    if (onLongPress_) {
        // A long press fires while the button is still held.
        longPressTimer_ = Clock::instance().schedule(kLongPressMs, this, [this] {
            if (!pressed_)
                return;
            longPressed_ = true;
            pressed_ = false;
            update();
            auto cb = onLongPress_;
            if (cb)
                cb();
        });
    }
    update();
}

void ItemListCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = pressed_;
    pressed_ = false;
    if (longPressTimer_) {
        longPressTimer_->cancel();
        longPressTimer_.reset();
    }
    update();
    if (!was || longPressed_ || !inTapArea(event->position()))
        return;
    auto cb = onTap_;
    if (cb)
        cb();
}

void ItemListCard::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void ItemListCard::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}
