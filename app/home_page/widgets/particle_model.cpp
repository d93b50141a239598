#include "home_page/widgets/particle_model.h"

#include <algorithm>
#include <cmath>

#include "components/animation/kit_animation.h"

double ParticleModel::applyCurve(ParticleCurve curve, double t)
{
    switch (curve) {
    case ParticleCurve::linear:
        return t;
    case ParticleCurve::easeIn:
        return KitCurves::cubic(0.42, 0, 1, 1, t);
    case ParticleCurve::easeOut:
        return KitCurves::cubic(0, 0, 0.58, 1, t);
    case ParticleCurve::decelerate:
        return 1 - (1 - t) * (1 - t);
    case ParticleCurve::slowMiddle:
        return KitCurves::cubic(0.15, 0.85, 0.85, 0.15, t);
    case ParticleCurve::linearToEaseOut:
        return KitCurves::cubic(0.35, 0.91, 0.33, 0.97, t);
    }
    return t;
}

double ParticleModel::progress(double phase) const
{
    return phase >= birthPhase ? phase - birthPhase : 1 - birthPhase + phase;
}

double ParticleModel::eased(double phase) const
{
    return applyCurve(curve, std::clamp(progress(phase), 0.0, 1.0));
}

QPointF ParticleModel::position(double phase) const
{
    const double t = eased(phase);
    const QPointF p = spawn + (dest - spawn) * t;
    return p + QPointF(0, (0.5 - std::abs(t - 0.5)) * t * heightDelta);
}

bool ParticleModel::hasLeft(double phase) const
{
    const double t = eased(phase);
    return spawn.x() + (dest.x() - spawn.x()) * t + size + sizeChange * t <= 0;
}

ParticleField::ParticleField(int maxParticles, double spawnRate, QStringList icons, std::function<double()> random)
    : max_(maxParticles), rate_(spawnRate), icons_(std::move(icons)), random_(std::move(random))
{
}

qint64 ParticleField::durationForWidth(double width)
{
    return std::llround(kBasePeriodMs * std::clamp(width / kBaseWidth, kMinFactor, kMaxFactor));
}

void ParticleField::setSize(double width, double height)
{
    width_ = width;
    height_ = height;
}

void ParticleField::syncDuration()
{
    if (width_ <= 0)
        return;
    if (syncedWidth_ && std::abs(width_ - *syncedWidth_) < kWidthHysteresis)
        return;
    syncedWidth_ = width_;
    periodMs_ = durationForWidth(width_);
}

void ParticleField::resume()
{
    lastTickMs_.reset();
    credit_ = 0;
    resumed_ = true;
}

void ParticleField::tick(qint64 nowMs)
{
    syncDuration();
    double dt = lastTickMs_ ? (nowMs - *lastTickMs_) / 1000.0 : 0.0;
    lastTickMs_ = nowMs;
    if (resumed_ || dt > kMaxDtSeconds) {
        credit_ = 0;
        resumed_ = false;
        dt = 0;
    }
    loop_ = std::fmod(loop_ + dt * 1000.0 / double(periodMs_), 1.0);
    smoothedWind_ += (targetWind_ - smoothedWind_) * kWindSmoothing;
    windOffset_ = std::fmod(windOffset_ + smoothedWind_ * dt * kWindPhaseFactor, 1.0);
    if (windOffset_ < 0)
        windOffset_ += 1.0;
    credit_ += rate_ * dt;
    int n = int(std::floor(credit_));
    if (n >= 1) {
        n = std::min(n, kMaxSpawnPerTick);
        credit_ -= n;
        if (particles_.size() < max_)
            spawn(n);
    }
    const double f = phase();
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [f](const ParticleModel& p) { return p.hasLeft(f); }),
                     particles_.end());
}

double ParticleField::phase() const
{
    double f = std::fmod(loop_ + windOffset_, 1.0);
    if (f < 0)
        f += 1.0;
    return f;
}

void ParticleField::spawn(int count)
{
    if (width_ <= 0 || height_ <= 0 || icons_.isEmpty())
        return;
    const int room = std::clamp(max_ - int(particles_.size()), 0, max_);
    if (room == 0)
        return;
    for (int i = 0; i < std::min(count, room); ++i)
        particles_.append(make());
}

ParticleModel ParticleField::make()
{
    static const ParticleCurve kCurves[] = {ParticleCurve::linear,    ParticleCurve::easeIn,     ParticleCurve::easeOut,
                                            ParticleCurve::easeOut,   ParticleCurve::decelerate, ParticleCurve::slowMiddle,
                                            ParticleCurve::linearToEaseOut};
    const double W = width_;
    const double H = height_;
    ParticleModel p;
    p.birthPhase = phase();
    p.icon = icons_[std::min(int(random_() * icons_.size()), int(icons_.size()) - 1)];
    p.curve = kCurves[std::min(int(random_() * 7), 6)];
    p.spawn = QPointF(W + 20, random_() * H / 6);
    p.dest = QPointF(-30, H - random_() * H / 1.2);
    p.size = 18 + 6 * random_();
    p.sizeChange = (random_() - 0.5) * 6;
    p.opacityDelta = 0.5 * random_();
    p.heightDelta = (random_() - 0.5) * H / 3;
    p.spinSpeed = 2 * random_();
    return p;
}
