#pragma once
// The season backdrop of the home screen on medium and large windows: a season-coloured glow and
// ribbon that rise at a third of the scrolling speed (stopping once the page has scrolled by the
// band height B) and bob on a 16 s pulse, a fade into the page background with side shading, and a
// band of drifting season icons along the top. It ignores the pointer.
//
// Cheap when idle: nothing ticks while it is hidden, off the current page or the window is
// minimised; the blurred ribbon, the glow and the fade are drawn once per (size, colours) and only
// translated afterwards.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class ParticleBackground;
class ScrollController;

class SeasonHomeBackgroundPainter {
public:
    static constexpr qint64 kPulseMs = 16000;

    // Band height: 0.78 H clamped to [560, 860].
    static double bandHeight(double height);
    // Parallax: -0.34 × the offset clamped to [0, B].
    static double parallax(double scrollOffset, double band);
    // Bob of the glow at pulse value v: -18 + 36 × ease-in-out(2 |v - 0.5|).
    static double bob(double pulse);
    // x × 255 rounded, halves upwards.
    static int alphaOf(double opacity);

    void setColors(const QColor& background, const QColor& season, const QColor& deep);
    // The cached layers are ready for this size (painting then only translates them).
    bool isReadyFor(const QSize& size, qreal dpr) const { return size == cachedSize_ && dpr == cachedDpr_; }
    void paint(QPainter& p, const QSize& size, double scrollOffset, double pulse);

private:
    void rebuild(const QSize& size, qreal dpr);
    QColor background_;
    QColor season_;
    QColor deep_;
    QSize cachedSize_;
    qreal cachedDpr_ = 0;
    QPixmap glow_;     // the tilted glow, at its place for parallax 0 and bob 0
    QPixmap ribbon_;   // the blurred ribbon, at its place for parallax 0
    QPixmap shading_;  // the fade and the side shading (they stay in place)
};

class SeasonHomeBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr double kParticleBandFactor = 0.72;
    static constexpr int kParticleBandMin = 520;
    static constexpr int kParticleBandMax = 760;
    static constexpr int kMaxParticles = 8;
    static constexpr double kSpawnRate = 0.22;

    explicit SeasonHomeBackground(ScrollController* pageScroll, QWidget* parent = nullptr);
    ~SeasonHomeBackground() override;

    static int particleBandHeight(double windowHeight);
    ParticleBackground* particles() const { return particles_; }
    bool isTicking() const { return tickerId_ != 0; }
    void setWind(double wind);
    void burst();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateTicking();
    QPointer<ScrollController> scroll_;
    ParticleBackground* particles_ = nullptr;
    SeasonHomeBackgroundPainter painter_;
    double pulse_ = 0;
    int paintedBob_ = 0;
    bool layersRequested_ = false;
    qint64 lastTickMs_ = -1;
    int tickerId_ = 0;
    QPointer<QWidget> watchedWindow_;
};
