/*
 * Builds the raised card gradient from the current theme, holding the card colour up to the first
 * stop.
 */
#include "components/gradients/card_top_gradient.h"

#include "utils/my_theme.h"

QLinearGradient CardTopGradient::gradient(const QRectF& rect, std::optional<std::pair<double, double>> stops)
{
    const MyTheme& theme = MyTheme::current();
    const auto [a, b] = stops.value_or(std::pair<double, double>{0.4, 1.0});
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, theme.cardColor);
    g.setColorAt(a, theme.cardColor);
    g.setColorAt(b, theme.cardGradientEnd);
    // With stops 0.2 and 0.8, the end colour is held from 0.8 to 1.
    if (b < 1)
        g.setColorAt(1, theme.cardGradientEnd);
    g.setSpread(QGradient::PadSpread);
    return g;
}
