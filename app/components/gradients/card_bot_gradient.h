#pragma once
// The gradient of list cards: from the top-left to the bottom-right corner, the list card gradient
// start colour then its end colour, at stops 0.0 and 0.9; clamped beyond the ends.
#include <QLinearGradient>

class CardBotGradient {
public:
    static QLinearGradient gradient(const QRectF& rect);
};
