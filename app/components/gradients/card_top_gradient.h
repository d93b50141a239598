#pragma once
// The gradient of raised cards: from the top-left to the bottom-right corner, the card colour then
// the card gradient end colour, at stops 0.4 and 1.0 unless other stops are given; clamped beyond
// the ends.
#include <QLinearGradient>
#include <optional>
#include <utility>

class CardTopGradient {
public:
    static QLinearGradient gradient(const QRectF& rect, std::optional<std::pair<double, double>> stops = std::nullopt);
};
