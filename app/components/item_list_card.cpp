#include "components/item_list_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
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

// The pixels fully inside the card, away from the rounded corners and the outline: there the
// opaque gradient covers whatever the shadows drew beneath it.
QRegion innerRegion(const QRect& card, int radius)
{
    const int r = std::max(radius, kRimWidth);
    QRegion inner;
    const QRect across = card.adjusted(r, kRimWidth, -r, -kRimWidth);
    const QRect down = card.adjusted(kRimWidth, r, -kRimWidth, -r);
    if (across.isValid())
        inner += across;
    if (down.isValid())
        inner += down;
    return inner;
}

void paintShadowAndFill(QPainter& p, const QRectF& card, double r)
{
    for (int i = 4; i >= 1; --i) {
        QPainterPath sp;
        sp.addRoundedRect(card.adjusted(-i * 0.25, 0, i * 0.25, i * 0.5), r, r);
        p.fillPath(sp, QColor(0, 0, 0, 14));
    }
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    p.fillPath(path, CardBotGradient::gradient(card));
}

} // namespace item_list_card_detail

QPixmap ItemListCard::cachedFill(const QRectF& card, qreal dpr) const
{
    // Shared by every card of the same key (a list's rows are all alike): a global picture cache.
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
                            .arg(dpr) +
                        QStringLiteral("|%1").arg(theme.borderRadius);
    QPixmap fill;
    if (QPixmapCache::find(key, &fill))
        return fill;
    fill = QPixmap(QSize(qCeil(width() * dpr), qCeil(height() * dpr)));
    fill.setDevicePixelRatio(dpr);
    fill.fill(Qt::transparent);
    {
        QPainter p(&fill);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(card, theme.borderRadius, theme.borderRadius);
        p.fillPath(path, CardBotGradient::gradient(card));
    }
    QPixmapCache::insert(key, fill);
    return fill;
}

void ItemListCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    const double r = theme.borderRadius;
    const qreal dpr = devicePixelRatioF();
    // The copied inside is exact only where the gradient is opaque and pixels map one to one.
    const bool opaque = theme.listCardGradientStart.alpha() == 255 && theme.listCardGradientEnd.alpha() == 255;
    const QRegion inner = opaque && dpr == std::floor(dpr)
                              ? item_list_card_detail::innerRegion(rect().marginsRemoved(margin_), int(std::floor(r)))
                              : QRegion();
    if (inner.isEmpty()) {
        item_list_card_detail::paintShadowAndFill(p, card, r);
    } else {
        p.save();
        p.setClipRegion(inner);
        p.drawPixmap(0, 0, cachedFill(card, dpr));
        p.setClipRegion(QRegion(rect()) - inner);
        item_list_card_detail::paintShadowAndFill(p, card, r);
        p.restore();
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
    p.setPen(QPen(KitColors::withOpacity(theme.bodyTextStyle.color, 0.2), 1.5));
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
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
