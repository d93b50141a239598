/*
 * Builds the list card gradient from the theme current at the call, so callers need a new one
 * after a theme change.
 */
#include "components/gradients/card_bot_gradient.h"

#include "utils/my_theme.h"

QLinearGradient CardBotGradient::gradient(const QRectF& rect)
{
    const MyTheme& theme = MyTheme::current();
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, theme.listCardGradientStart);
    g.setColorAt(0.9, theme.listCardGradientEnd);
    g.setColorAt(1.0, theme.listCardGradientEnd);
    g.setSpread(QGradient::PadSpread);
    return g;
}
