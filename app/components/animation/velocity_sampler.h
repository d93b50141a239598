#pragma once
// Release velocity of a drag from its recent moves: positions with their time are kept for the
// last 100 ms (at least two samples stay); the velocity is the displacement between the oldest and
// the newest kept sample over their time apart, in units per second. A release that comes more
// than 100 ms after the last move has no velocity (the pointer had stopped). 2-D; a 1-D drag uses
// one axis.
#include <QPointF>
#include <deque>
#include <utility>

class VelocitySampler {
public:
    static constexpr qint64 kWindowMs = 100;

    void reset() { samples_.clear(); }
    void add(qint64 ms, QPointF pos);
    // Units per second at release time `nowMs`; zero with fewer than two samples.
    QPointF velocity(qint64 nowMs) const;

private:
    std::deque<std::pair<qint64, QPointF>> samples_;
};
