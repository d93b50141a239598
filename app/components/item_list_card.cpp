#include "components/item_list_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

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

void ItemListCard::paintEvent(QPaintEvent*)
{
    const MyTheme& theme = MyTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    const double r = theme.borderRadius;
    for (int i = 4; i >= 1; --i) {
        QPainterPath sp;
        sp.addRoundedRect(card.adjusted(-i * 0.25, 0, i * 0.25, i * 0.5), r, r);
        p.fillPath(sp, QColor(0, 0, 0, 14));
    }
    QPainterPath path;
    path.addRoundedRect(card, r, r);
    p.fillPath(path, CardBotGradient::gradient(card));
    if (hovered_ || pressed_)
        p.fillPath(path, KitColors::withOpacity(theme.foregroundColor, pressed_ ? 0.12 : 0.05));
    p.setPen(QPen(KitColors::withOpacity(theme.bodyTextStyle.color, 0.2), 1.5));
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), r, r);
}

void ItemListCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    pressMs_ = Clock::instance().monotonicMs();
    update();
}

void ItemListCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = pressed_;
    pressed_ = false;
    update();
    if (!was || !rect().contains(event->position().toPoint()))
        return;
    const bool longPress = Clock::instance().monotonicMs() - pressMs_ >= 500;
    auto cb = longPress && onLongPress_ ? onLongPress_ : onTap_;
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
