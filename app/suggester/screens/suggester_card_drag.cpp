/*
 * Turns a card's offset into action progress, a direction lock, a mark and an exit point. Moves go
 * through update(), which shifts the offset before it judges the lock; release() then looks at the
 * locked direction alone, so progress elsewhere fires nothing. Results depend on the window size,
 * which has to be current before the values are read.
 */
#include "suggester/screens/suggester_card_drag.h"

#include <algorithm>
#include <cmath>

namespace suggester_card_drag_detail {

constexpr double kUpDeadZone = 35;
constexpr double kSideDeadZone = 40;
constexpr double kDownDeadZone = 50;
// Divisors of the window side, not pixels: at a height of 720 the upward span is 720 / 9.5, about
// 75.8 px.
constexpr double kUpSpan = 9.5;
constexpr double kSideSpan = 7.4;
constexpr double kDownSpan = 8;
constexpr double kMarkStep = 50;
constexpr double kMaxMark = 10;
constexpr double kMaxRotation = 0.25;

} // namespace suggester_card_drag_detail

using namespace suggester_card_drag_detail;

const std::array<SuggesterDirection, 4>& SuggesterCardDrag::order()
{
    static const std::array<SuggesterDirection, 4> kOrder{SuggesterDirection::up, SuggesterDirection::right,
                                                         SuggesterDirection::left, SuggesterDirection::down};
    return kOrder;
}

UserAnimeState SuggesterCardDrag::stateOf(SuggesterDirection direction)
{
    switch (direction) {
    case SuggesterDirection::up:
        return UserAnimeState::completed;
    case SuggesterDirection::right:
        return UserAnimeState::planToWatch;
    case SuggesterDirection::left:
        return UserAnimeState::banned;
    case SuggesterDirection::down:
        break;
    }
    return UserAnimeState::skip;
}

double SuggesterCardDrag::actionValue(SuggesterDirection direction) const
{
    const double w = window_.width();
    const double h = window_.height();
    const double dx = position_.x();
    const double dy = position_.y();
    double value = 0;
    switch (direction) {
    case SuggesterDirection::up:
        value = std::max(0.0, -dy - kUpDeadZone) / (h / kUpSpan);
        break;
    case SuggesterDirection::right:
        value = std::max(0.0, dx - kSideDeadZone) / (w / kSideSpan);
        break;
    case SuggesterDirection::left:
        value = std::max(0.0, -dx - kSideDeadZone) / (w / kSideSpan);
        break;
    case SuggesterDirection::down:
        value = std::max(0.0, dy - kDownDeadZone) / (h / kDownSpan);
        break;
    }
    return std::min(1.0, value);
}

double SuggesterCardDrag::markValue() const
{
    const double h = window_.height();
    const double u = h / kMarkStep;
    // Offset so that the mark is 1 at the firing point: at a height of 720 a step is 14.4 px and
    // completing fires at 110.8 px, so the mark starts from 0 at 96.4 px, is 2 at 125.2 px and
    // reaches 10 at 240.4 px.
    const double numerator = -position_.y() - (h / kUpSpan + kUpDeadZone) + u;
    if (numerator < 0 || u <= 0)
        return 0;
    return std::clamp(numerator / u, 0.0, kMaxMark);
}

double SuggesterCardDrag::overlayStrength(SuggesterDirection direction) const
{
    if (!locked_)
        return actionValue(direction);
    return *locked_ == direction ? actionValue(direction) : 0.0;
}

double SuggesterCardDrag::update(QPointF delta)
{
    const std::optional<SuggesterDirection> lockedBefore = locked_;
    position_ += delta;
    // Judged by the lock from before the move, so the move that locks upward still reports 0.
    const double gauge = lockedBefore == SuggesterDirection::up ? markValue() : 0.0;
    // A lock holds until its own direction falls below the threshold, even if another one grows
    // past it; the move that unlocks does not lock anew. When several pass in one move, the
    // earlier in order() wins.
    if (!locked_) {
        for (SuggesterDirection d : order()) {
            if (actionValue(d) > kLockThreshold) {
                locked_ = d;
                break;
            }
        }
    } else if (actionValue(*locked_) < kLockThreshold) {
        locked_.reset();
    }
    return gauge;
}

QPointF SuggesterCardDrag::outPoint(SuggesterDirection direction) const
{
    const double w = window_.width() * kOutFactor;
    const double h = window_.height() * kOutFactor;
    // The offset across the exit is kept: released at (300, 20) to the right in a 1280 px window,
    // the card leaves for (1536, 20).
    switch (direction) {
    case SuggesterDirection::up:
        return {position_.x(), -h};
    case SuggesterDirection::right:
        return {w, position_.y()};
    case SuggesterDirection::left:
        return {-w, position_.y()};
    case SuggesterDirection::down:
        break;
    }
    return {position_.x(), h};
}

SuggesterCardDrag::Release SuggesterCardDrag::release() const
{
    Release out;
    if (locked_ && actionCompleted(*locked_)) {
        out.state = stateOf(*locked_);
        if (*locked_ == SuggesterDirection::up)
            out.rating = qint64(std::floor(markValue()));
        out.target = outPoint(*locked_);
    }
    return out;
}

std::optional<QPointF> SuggesterCardDrag::returnPoint(UserAnimeState state) const
{
    const double w = window_.width() * kOutFactor;
    const double h = window_.height() * kOutFactor;
    switch (state) {
    case UserAnimeState::planToWatch:
        return QPointF(w, 0);
    case UserAnimeState::banned:
        return QPointF(-w, 0);
    case UserAnimeState::completed:
        return QPointF(0, -h);
    case UserAnimeState::skip:
        return QPointF(0, h);
    case UserAnimeState::suggested:
        break;
    }
    return std::nullopt;
}

double SuggesterCardDrag::rotation() const
{
    const double half = window_.width() / 2;
    // Not capped: 320 px in a 1280 px window gives 0.125 rad, and the exit at 1536 px gives 0.6
    // rad.
    return half > 0 ? position_.x() / half * kMaxRotation : 0.0;
}
