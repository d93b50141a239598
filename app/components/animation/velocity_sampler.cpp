/*
 * Keeps a short sliding window of timed positions and divides its end-to-end displacement by its
 * time span.
 */
#include "components/animation/velocity_sampler.h"

void VelocitySampler::add(qint64 ms, QPointF pos)
{
    samples_.emplace_back(ms, pos);
    // With samples at 0, 60 and 130 ms, adding the last drops the first, since 130 - 0 > 100.
    while (samples_.size() > 2 && ms - samples_.front().first > kWindowMs)
        samples_.pop_front();
}

QPointF VelocitySampler::velocity(qint64 nowMs) const
{
    if (samples_.size() < 2)
        return {};
    const auto& first = samples_.front();
    const auto& last = samples_.back();
    if (nowMs - last.first > kWindowMs || last.first <= first.first)
        return {};
    return (last.second - first.second) * (1000.0 / double(last.first - first.first));
}
