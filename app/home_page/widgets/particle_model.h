#pragma once
// The drifting season icons behind the season row and along the top of the page backdrop, as a
// widget-free model over ticks of a clock and an injected random source.
//
// Every tick: the loop period follows the field's width (8 s up to 430 px, 8 s · W / 430 up to
// 56 s, changed only when the width moved by 24 px or more); dt is the time since the last tick,
// taken as 0 on the first tick, after a resume and after a gap over 0.25 s (the spawn credit is
// then dropped too, so a field that was hidden never floods); the wind is smoothed towards its
// target and shifts the phase; the spawn credit grows by rate · dt and spends at most two particles
// per tick (spent also when the field is full); particles whose right edge left the field go.
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class ParticleCurve { linear, easeIn, easeOut, decelerate, slowMiddle, linearToEaseOut };

struct ParticleModel {
    QString icon;
    double birthPhase = 0;
    ParticleCurve curve = ParticleCurve::linear;
    QPointF spawn;
    QPointF dest;
    double size = 18;
    double sizeChange = 0;
    double opacityDelta = 0;
    double heightDelta = 0;
    double spinSpeed = 0;

    // Progress at phase f (wrapping past 1), then through the curve.
    double progress(double phase) const;
    double eased(double phase) const;
    static double applyCurve(ParticleCurve curve, double t);

    // Where and how the icon is drawn at phase f.
    QPointF position(double phase) const;
    double sizeAt(double phase) const { return size + sizeChange * eased(phase); }
    double opacityAt(double phase) const { return 0.5 + opacityDelta * eased(phase); }
    double angleAt(double phase) const { return 10 * eased(phase) * spinSpeed; }
    // The right edge has left the field.
    bool hasLeft(double phase) const;
};

class ParticleField {
public:
    static constexpr qint64 kBasePeriodMs = 8000;
    static constexpr double kBaseWidth = 430;
    static constexpr double kMinFactor = 1;
    static constexpr double kMaxFactor = 7;
    static constexpr double kWidthHysteresis = 24;
    static constexpr double kMaxDtSeconds = 0.25;
    static constexpr double kWindSmoothing = 0.15;
    static constexpr double kWindPhaseFactor = 0.5;
    static constexpr int kMaxSpawnPerTick = 2;

    // `random` draws uniformly from [0, 1).
    ParticleField(int maxParticles, double spawnRate, QStringList icons, std::function<double()> random);

    static qint64 durationForWidth(double width);

    void setSize(double width, double height);
    void setTargetWind(double wind) { targetWind_ = wind; }
    // One frame at monotonic time `nowMs`.
    void tick(qint64 nowMs);
    // The field was hidden: the next tick counts no time.
    void resume();
    // Adds min(count, room) particles at the current phase.
    void spawn(int count = 1);

    double phase() const;
    qint64 periodMs() const { return periodMs_; }
    double spawnCredit() const { return credit_; }
    double smoothedWind() const { return smoothedWind_; }
    const QList<ParticleModel>& particles() const { return particles_; }
    double width() const { return width_; }
    double height() const { return height_; }

private:
    void syncDuration();
    ParticleModel make();

    int max_;
    double rate_;
    QStringList icons_;
    std::function<double()> random_;
    QList<ParticleModel> particles_;
    double width_ = 0;
    double height_ = 0;
    std::optional<double> syncedWidth_;
    qint64 periodMs_ = kBasePeriodMs;
    double loop_ = 0;
    double targetWind_ = 0;
    double smoothedWind_ = 0;
    double windOffset_ = 0;
    std::optional<qint64> lastTickMs_;
    double credit_ = 0;
    bool resumed_ = false;
};
