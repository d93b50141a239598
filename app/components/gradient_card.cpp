/*
 * Paints a rounded card in layers from back to front: shadow, gradient fill, outline. The layout
 * insets the child by margin plus padding, while the painting insets the card by the margin alone,
 * which leaves the shadow its room.
 */
#include "components/gradient_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/gradients/card_top_gradient.h"
#include "utils/my_theme.h"

double GradientCard::borderWidth()
{
    return MyTheme::current().themeID == 2 ? 2.0 : 0.5;
}

GradientCard::GradientCard(QWidget* child, double elevation, const QMargins& padding, const QMargins& margin,
                           QWidget* parent)
    : QWidget(parent), child_(child), elevation_(elevation), margin_(margin)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin + padding);
    if (child)
        layout->addWidget(child);
}

void GradientCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(margin_));
    // Stacked faint layers darken towards the card. For elevation 4 the widest reaches 1.2 pixels
    // sideways and 2 down, within the default margins.
    for (int i = int(std::ceil(elevation_)); i >= 1; --i) {
        QPainterPath sp;
        sp.addRoundedRect(card.adjusted(-i * 0.3, 0, i * 0.3, i * 0.5), 12, 12);
        p.fillPath(sp, QColor(0, 0, 0, 14));
    }
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p.fillPath(path, CardTopGradient::gradient(card, std::pair<double, double>{0.0, 1.0}));
    const double w = borderWidth();
    p.setPen(QPen(MyTheme::current().outlineColor, w));
    // A pen is centred on its path, so half its width is taken off inside.
    p.drawRoundedRect(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
}
